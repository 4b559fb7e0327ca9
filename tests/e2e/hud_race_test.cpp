// The built game started on the default track under a virtual X server with
// --record-video: the loading screen logs every step of the race restart, and the
// recorded frames of the race show the HUD (the tachometer dial in the bottom-right
// corner with its needle, the pit board in the bottom-left corner).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/files_roots.h"

extern char** environ;

namespace {

struct ppm_frame {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  const unsigned char* at(int x, int y) const { return &rgb[((size_t)y * width + x) * 3]; }
};

// Reads bytes from fd until `want` are buffered or the deadline passes.
bool fill(int fd, std::string& buffer, size_t want, std::chrono::steady_clock::time_point deadline) {
  char chunk[65536];
  while (buffer.size() < want) {
    int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, left) <= 0) return false;
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n <= 0) return false;
    buffer.append(chunk, (size_t)n);
  }
  return true;
}

// The next "P6\n%d %d\n255\n" frame of the stream.
bool next_frame(int fd, std::string& buffer, ppm_frame* f, std::chrono::steady_clock::time_point deadline) {
  if (!fill(fd, buffer, 32, deadline)) return false;
  int w = 0, h = 0, header = 0;
  if (sscanf(buffer.c_str(), "P6\n%d %d\n255\n%n", &w, &h, &header) != 2 || header == 0 || w <= 0 || h <= 0) return false;
  size_t size = (size_t)w * h * 3;
  if (!fill(fd, buffer, (size_t)header + size, deadline)) return false;
  f->width = w;
  f->height = h;
  f->rgb.assign(buffer.begin() + header, buffer.begin() + header + (long)size);
  buffer.erase(0, (size_t)header + size);
  return true;
}

TEST(HudRace, RestartMessagesOnTheLoadingScreenAndTheHudInTheRace) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  files_temp_roots roots;
  ASSERT_TRUE(files_write(roots.install + "zzzz.saf", files_slurp(KV_ARCHIVE_PATH)));
  std::vector<std::string> env;
  for (char** e = environ; *e; e++) {
    std::string v = *e;
    if (v.rfind("QZ_HOME=", 0) == 0 || v.rfind("XDG_DATA_HOME=", 0) == 0 || v.rfind("WOLK_", 0) == 0) continue;
    env.push_back(v);
  }
  env.push_back("QZ_HOME=" + roots.install);
  env.push_back("XDG_DATA_HOME=" + roots.base + "/xdg");
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string binary = KV_BINARY;
  std::vector<std::string> args = {binary, "--nosound", "--track=duruvuzuri", "--lock-fps=32", "--record-video",
                                   "--width=640", "--height=480"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid;
  ASSERT_EQ(posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);

  // Frame 40 at 32 frames per second: the race clock is past the opening, the riders
  // wait behind the gates.
  std::string buffer;
  ppm_frame frame;
  int frames = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (frames < 40 && next_frame(out[0], buffer, &frame, deadline)) frames++;
  kill(pid, SIGTERM);
  // Keep draining so that the game never blocks on a full pipe while it shuts down.
  char sink[65536];
  int status = 0;
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       std::chrono::steady_clock::now() < end;) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      pid = -1;
      break;
    }
    pollfd p = {out[0], POLLIN, 0};
    if (poll(&p, 1, 100) > 0 && read(out[0], sink, sizeof sink) <= 0) usleep(10000);
  }
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  close(out[0]);

  std::string log = files_slurp(roots.home + "lastlog.txt");
  for (const char* step : {"Resetting...\n", "Remembering lines...\n", "Cleaning up...\n", "Analyzing lines...\n",
                           "Loading bikes...\n"})
    EXPECT_NE(log.find(step), std::string::npos) << step << log;
  // In the order the restart takes them.
  EXPECT_LT(log.find("Resetting...\n"), log.find("Loading bikes...\n"));

  ASSERT_EQ(frames, 40) << log;
  if (const char* dir = getenv("KV_HUD_PNG")) {
    FILE* f = fopen((std::string(dir) + "/race_frame.ppm").c_str(), "wb");
    if (f) {
      fprintf(f, "P6\n%d %d\n255\n", frame.width, frame.height);
      fwrite(frame.rgb.data(), 1, frame.rgb.size(), f);
      fclose(f);
    }
  }
  const int W = frame.width, H = frame.height;
  // The dial's radius is 0.2334 of half the screen height; its face is dark (28, 28, 32),
  // and the needle (191, 0, 0) lies within it, inside the dial's red zone (from 0.8 of
  // the radius out).
  const int r = (int)(0.2334025 * H / 2);
  const int cx = W - r, cy = H - r;
  int dark = 0, needle = 0;
  for (int y = cy - r; y < H; y++)
    for (int x = cx - r; x < W; x++) {
      const unsigned char* p = frame.at(x, y);
      dark += p[0] == 28 && p[1] == 28 && p[2] == 32;
      bool inner = (x - cx) * (x - cx) + (y - cy) * (y - cy) < (int)(0.78 * r) * (int)(0.78 * r);
      needle += inner && p[0] == 191 && p[1] == 0 && p[2] == 0;
    }
  EXPECT_GT(dark, r * r);
  EXPECT_GT(needle, 20);
  // The pit board's light panel (242, 238, 222) in the bottom-left corner.
  int panel = 0;
  for (int y = H / 2; y < H; y++)
    for (int x = 0; x < W / 3; x++) {
      const unsigned char* p = frame.at(x, y);
      panel += std::abs(p[0] - 242) < 6 && std::abs(p[1] - 238) < 6 && std::abs(p[2] - 222) < 6;
    }
  EXPECT_GT(panel, W * H / 60);
}

}  // namespace
