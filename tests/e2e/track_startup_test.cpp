// The built game started on the default track (run under a virtual X server): the log
// lists the installed tracks and the timing-gate summary of the loaded track, with no
// warning on the way.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/files_roots.h"

extern char** environ;

TEST(TrackStartup, DebugRunOnTheDefaultTrackLogsTheTrackListAndItsGates) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  files_temp_roots roots;
  // The shipped archive is the installation.
  ASSERT_TRUE(files_write(roots.install + "zzzz.saf", files_slurp(KV_ARCHIVE_PATH)));
  std::vector<std::string> env;
  for (char** e = environ; *e; e++) {
    std::string v = *e;
    if (v.rfind("QZ_HOME=", 0) == 0 || v.rfind("XDG_DATA_HOME=", 0) == 0 || v.rfind("WOLK_", 0) == 0) continue;
    env.push_back(v);
  }
  env.push_back("QZ_HOME=" + roots.install);
  env.push_back("XDG_DATA_HOME=" + roots.base + "/xdg");
  env.push_back("SDL_AUDIODRIVER=dummy");
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string binary = KV_BINARY;
  std::vector<std::string> args = {binary, "--debug", "--nosound", "--track=duruvuzuri"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  ASSERT_EQ(posix_spawn(&pid, binary.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);

  const std::string log_path = roots.home + "lastlog.txt";
  std::string log;
  auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
    log = files_slurp(log_path);
    if (log.find("Found ") != std::string::npos) break;
    int status;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      pid = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (pid > 0) {
    kill(pid, SIGTERM);
    int status;
    waitpid(pid, &status, 0);
  }
  log = files_slurp(log_path);
  EXPECT_NE(log.find("duruvuzuri -> Duruvuzuri"), std::string::npos) << log;
  EXPECT_NE(log.find("Loading '@duruvuzuri'"), std::string::npos);
  EXPECT_NE(log.find("Found 12 timing gates, first lap has 12 gates, normal lap has 12"), std::string::npos);
  EXPECT_EQ(log.find("Warning"), std::string::npos) << log;
  // With --debug the texture cache names every optional normal and specular map it
  // looked for; any other file that cannot be opened is a fault of the data.
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("Can't open") == std::string::npos) continue;
    bool optional_map = line.find("_norm.") != std::string::npos || line.find("_spec.") != std::string::npos ||
                        line.find("_norm-") != std::string::npos || line.find("_spec-") != std::string::npos;
    EXPECT_TRUE(optional_map) << line;
  }
}
