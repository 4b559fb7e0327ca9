// The race on screen from the real program under Xvfb: with --lock-fps every frame
// advances the same game time, so the same frame of the default track comes out
// byte for byte the same in two runs, with shader programs on and off; the frame
// shows sky above and the track's dirt and grass below.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct frame {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
};

// Runs the game on the default track until it has written frame `index` of its video
// and returns that frame (empty when the game ended first). shaders: the config's
// "Use Shader Programs".
frame run_and_grab(int index, bool shaders, std::string* log) {
  char pattern[] = "/tmp/kv_e2e_scene_XXXXXX";
  std::string dir = mkdtemp(pattern);
  std::string qz = dir + "/qz", xdg = dir + "/xdg";
  mkdir(qz.c_str(), 0755);
  mkdir(xdg.c_str(), 0755);
  mkdir((xdg + "/Kelvane").c_str(), 0755);
  symlink(KV_ARCHIVE_PATH, (qz + "/zzzz.saf").c_str());
  std::ofstream(xdg + "/Kelvane/config") << "use_shader=" << (shaders ? "Yes" : "No") << "\n";

  std::vector<std::string> env;
  for (char** e = environ; *e; e++) {
    std::string v = *e;
    if (v.rfind("QZ_HOME=", 0) == 0 || v.rfind("XDG_DATA_HOME=", 0) == 0 || v.rfind("WOLK_", 0) == 0) continue;
    env.push_back(v);
  }
  env.push_back("QZ_HOME=" + qz);
  env.push_back("XDG_DATA_HOME=" + xdg);
  env.push_back("WOLK_LOGFILE=" + dir + "/log.txt");
  env.push_back("SDL_AUDIODRIVER=dummy");
  std::vector<std::string> args = {KV_BINARY, "--nosound", "--lock-fps=32", "--record-video", "--track=duruvuzuri"};
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) return {};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, KV_BINARY, &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  close(out[1]);
  frame result;
  if (rc == 0) {
    std::string data;
    size_t at = 0;
    int frames = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < until && result.rgb.empty()) {
      pollfd p = {out[0], POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) continue;
      char buffer[1 << 16];
      ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      data.append(buffer, (size_t)n);
      for (;;) {
        int w = 0, h = 0, header = 0;
        if (data.size() - at < 20 || sscanf(data.c_str() + at, "P6\n%d %d\n255\n%n", &w, &h, &header) != 2 || !header)
          break;
        size_t end = at + (size_t)header + (size_t)w * h * 3;
        if (end > data.size()) break;
        if (frames == index) {
          result.width = w;
          result.height = h;
          result.rgb.assign(data.begin() + (long)(at + header), data.begin() + (long)end);
        }
        frames++;
        // Drop what was read so the buffer stays small.
        data.erase(0, end);
        at = 0;
      }
    }
    kill(pid, SIGINT);
    // Keep draining while the game shuts down.
    char buffer[1 << 16];
    while (read(out[0], buffer, sizeof buffer) > 0) {
    }
    int status = 0;
    waitpid(pid, &status, 0);
  }
  close(out[0]);
  std::ifstream in(dir + "/log.txt");
  if (log) log->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::system(("rm -rf '" + dir + "'").c_str());
  return result;
}

TEST(scene_e2e, TheSameFrameOfTheDefaultTrackTwiceWithShadersOnAndOff) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY";
  std::vector<unsigned char> with_shaders;
  for (bool shaders : {true, false}) {
    SCOPED_TRACE(shaders ? "shaders on" : "shaders off");
    std::string log;
    frame a = run_and_grab(48, shaders, &log);
    if (log.find("duruvuzuri -> ") == std::string::npos && a.rgb.empty())
      GTEST_SKIP() << "the data holds no default track";
    ASSERT_FALSE(a.rgb.empty()) << log;
    frame b = run_and_grab(48, shaders, nullptr);
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    EXPECT_TRUE(a.rgb == b.rgb) << "frame 48 differs between two runs";
    // Sky in the top eighth, the track's ground in the lower half.
    int sky = 0, ground = 0, w = a.width, h = a.height;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        const unsigned char* p = &a.rgb[((size_t)y * w + x) * 3];
        if (y < h / 8 && p[2] > 150 && p[2] > p[0] + 20) sky++;
        bool green = p[1] > p[0] + 10 && p[1] > p[2] + 10, dirt = p[0] > p[2] + 25 && p[0] >= p[1];
        if (y > h / 2 && (green || dirt)) ground++;
      }
    EXPECT_GT(sky, w * h / 8 / 2);
    EXPECT_GT(ground, w * h / 2 / 3);
    // The setting reaches the renderer: lighting per pixel draws another picture.
    if (shaders) with_shaders = a.rgb;
    else if (!with_shaders.empty()) EXPECT_FALSE(with_shaders == a.rgb);
  }
}

}  // namespace
