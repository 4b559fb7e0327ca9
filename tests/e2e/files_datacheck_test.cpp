// The built game's start-up data check with copies of the shipped archive in fresh
// roots. A run that passes the check goes on to the command line, so an unknown
// option ("bad option") shows that it got past the check without opening a window.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/files_roots.h"

extern char** environ;

namespace {

struct result {
  int exit_code = -1;
  std::string err;
};

// Runs the game with the temporary roots, no display and no log override.
result run_game(const files_temp_roots& roots, const std::vector<std::string>& args) {
  std::vector<std::string> env;
  for (char** e = environ; *e; e++) {
    std::string v = *e;
    if (v.rfind("QZ_HOME=", 0) == 0 || v.rfind("XDG_DATA_HOME=", 0) == 0 || v.rfind("WOLK_", 0) == 0 ||
        v.rfind("DISPLAY=", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0)
      continue;
    env.push_back(v);
  }
  env.push_back("QZ_HOME=" + roots.install);
  env.push_back("XDG_DATA_HOME=" + roots.base + "/xdg");
  env.push_back("SDL_AUDIODRIVER=dummy");
  std::vector<char*> envp, argv;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string binary = KV_BINARY;
  argv.push_back(binary.data());
  std::vector<std::string> copy = args;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);

  result r;
  int err[2];
  if (pipe(err) != 0) return r;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  posix_spawn_file_actions_addclose(&fa, err[0]);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid;
  int rc = posix_spawn(&pid, binary.c_str(), &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  close(err[1]);
  if (rc != 0) {
    close(err[0]);
    return r;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    pollfd p = {err[0], POLLIN, 0};
    int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      kill(pid, SIGKILL);
      ADD_FAILURE() << "the game did not exit";
      break;
    }
    if (poll(&p, 1, left) <= 0) continue;
    char buf[4096];
    ssize_t n = read(err[0], buf, sizeof buf);
    if (n <= 0) break;
    r.err.append(buf, (size_t)n);
  }
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

const std::string& shipped() {
  static const std::string data = files_slurp(KV_ARCHIVE_PATH);
  return data;
}

std::string flipped(std::string data, size_t at) {
  data[at] ^= 0x20;
  return data;
}

void expect_passes(const result& r, const char* what) {
  EXPECT_EQ(r.err.find("Can't find game data"), std::string::npos) << what << ": " << r.err;
  EXPECT_NE(r.err.find("bad option"), std::string::npos) << what << ": " << r.err;
}

void expect_refused(const result& r, const char* what) {
  EXPECT_NE(r.err.find("Problem starting Kelvane: Can't find game data"), std::string::npos) << what << ": " << r.err;
  EXPECT_EQ(r.err.find("bad option"), std::string::npos) << what;
  EXPECT_EQ(r.exit_code, 0) << what;
}

const std::vector<std::string> probe = {"--files-datacheck-probe"};

TEST(FilesDataCheck, ShippedArchivePasses) {
  ASSERT_FALSE(shipped().empty()) << KV_ARCHIVE_PATH;
  files_temp_roots roots(false);
  files_write(roots.install + "zzzz.saf", shipped());
  result r = run_game(roots, probe);
  expect_passes(r, "shipped archive");
  // The home folder was made and the log went to its lastlog.txt.
  std::string log = files_slurp(roots.home + "lastlog.txt");
  EXPECT_NE(log.find("WOLK 0.31"), std::string::npos) << log;
}

TEST(FilesDataCheck, FlippedByteInTheFirstMiBIsRefused) {
  ASSERT_FALSE(shipped().empty());
  const size_t size = shipped().size();
  const size_t mib = 1048576;
  for (size_t at : {(size_t)0, std::min(size, mib) / 2, std::min(size, mib) - 1}) {
    files_temp_roots roots;
    files_write(roots.install + "zzzz.saf", flipped(shipped(), at));
    result r = run_game(roots, probe);
    expect_refused(r, ("byte " + std::to_string(at)).c_str());
    EXPECT_NE(files_slurp(roots.home + "lastlog.txt").find("Can't find game data"), std::string::npos);
  }
}

TEST(FilesDataCheck, NoArchiveIsRefused) {
  files_temp_roots roots;
  expect_refused(run_game(roots, probe), "no archive");
}

TEST(FilesDataCheck, BytesAfterTheFirstMiBDoNotMatter) {
  if (shipped().size() < 1048576) GTEST_SKIP() << "the shipped archive is smaller than 1 MiB";
  files_temp_roots roots;
  files_write(roots.install + "zzzz.saf", shipped() + "appended bytes");
  expect_passes(run_game(roots, probe), "appended");
  files_write(roots.install + "zzzz.saf", flipped(shipped() + "x", shipped().size()));
  expect_passes(run_game(roots, probe), "appended and changed");
}

TEST(FilesDataCheck, BadHomeArchiveWithAGoodInstalledOnePasses) {
  files_temp_roots roots;
  files_write(roots.home + "zzzz.saf", flipped(shipped(), shipped().size() / 2));
  files_write(roots.install + "zzzz.saf", shipped());
  expect_passes(run_game(roots, probe), "bad home, good installation");
  // And a good one in the home folder alone is enough.
  files_write(roots.home + "zzzz.saf", shipped());
  files_write(roots.install + "zzzz.saf", "garbage");
  expect_passes(run_game(roots, probe), "good home, bad installation");
}

}  // namespace
