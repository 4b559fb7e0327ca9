// The config file across runs of the real program: start-up reads "@config" before the
// command line (an option overrides a config value), shutdown writes it, and a second
// run keeps what the first one changed. Each run ends through the orderly shutdown
// (SIGINT once the window is up). Fresh QZ_HOME and XDG_DATA_HOME; QZ_HOME links the
// built zzzz.saf.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

struct Home {
  std::string dir, qz, xdg, log, config;
  Home() {
    char pattern[] = "/tmp/kv_settings_e2e_XXXXXX";
    dir = mkdtemp(pattern);
    qz = dir + "/qz";
    xdg = dir + "/xdg";
    config = xdg + "/Kelvane/config";
    mkdir(qz.c_str(), 0755);
    mkdir(xdg.c_str(), 0755);
    mkdir((xdg + "/Kelvane").c_str(), 0755);
    symlink(KV_ARCHIVE_PATH, (qz + "/zzzz.saf").c_str());
    // A track of its own, so start-up never ends on "No tracks found".
    mkdir((qz + "/e2e-track").c_str(), 0755);
    std::ofstream((qz + "/e2e-track/terrain.hf").c_str()).put('\n');
  }
  ~Home() { std::system(("rm -rf '" + dir + "'").c_str()); }
};

// Runs the game with the arguments until its window is up, then asks it to shut down;
// the exit code (-1 when it never came up or did not end). The log goes to log_path.
int run_game(const Home& home, const std::vector<std::string>& args, const std::string& log_path) {
  std::vector<std::string> env;
  for (char** e = environ; *e; e++) {
    std::string v = *e;
    if (v.rfind("QZ_HOME=", 0) == 0 || v.rfind("XDG_DATA_HOME=", 0) == 0 || v.rfind("WOLK_", 0) == 0) continue;
    env.push_back(v);
  }
  env.push_back("QZ_HOME=" + home.qz);
  env.push_back("XDG_DATA_HOME=" + home.xdg);
  env.push_back("WOLK_LOGFILE=" + log_path);
  env.push_back("SDL_AUDIODRIVER=dummy");
  std::vector<char*> envp, argv;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string binary = KV_BINARY;
  std::vector<std::string> copy = args;
  argv.push_back(binary.data());
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int spawned = posix_spawn(&pid, binary.c_str(), &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (spawned != 0) return -1;

  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool up = false;
  int status = 0;
  while (std::chrono::steady_clock::now() < end) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? -100 - WEXITSTATUS(status) : -1;
    if (read_file(log_path).find("GL_VERSION:") != std::string::npos) {
      up = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (up) kill(pid, SIGINT);
  while (std::chrono::steady_clock::now() < end) {
    if (waitpid(pid, &status, WNOHANG) == pid) return up && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

bool has_line(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

class SettingsPersist : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!getenv("DISPLAY") || !*getenv("DISPLAY")) GTEST_SKIP() << "no X display (make test runs these under Xvfb)";
  }
};

TEST_F(SettingsPersist, WithoutAConfigTheDefaultsAreWrittenAtExit) {
  Home home;
  ASSERT_EQ(run_game(home, {"--nosound"}, home.dir + "/log1.txt"), 0) << read_file(home.dir + "/log1.txt");
  std::string config = read_file(home.config);
  EXPECT_EQ(config.rfind("xres=640\nyres=480\n", 0), 0u) << config;
  EXPECT_TRUE(has_line(config, "laps=5.000000"));
  EXPECT_TRUE(has_line(config, "bike=crf250(2009)"));
  EXPECT_TRUE(has_line(config, "rider_texture=default"));
  EXPECT_TRUE(has_line(config, "video_mode=Default Fullscreen"));
  EXPECT_TRUE(has_line(config, "screenshot_key=(k)s"));
  EXPECT_FALSE(std::ifstream(home.config + ".tmp").good());
}

TEST_F(SettingsPersist, AnOptionOverridesTheConfigAndASecondRunKeepsTheFirstRunsChanges) {
  Home home;
  {
    std::ofstream f(home.config, std::ios::binary);
    f << "xres=1024\r\nlaps=7\nbike=yz125\nbike_texture=alt2\nname=Second Run\nthrottle_key=(0.5,1)Joystick1-Y\n";
  }
  // First run: the option beats the file's xres; everything else comes from the file.
  ASSERT_EQ(run_game(home, {"--nosound", "--width=800"}, home.dir + "/log1.txt"), 0)
      << read_file(home.dir + "/log1.txt");
  std::string first = read_file(home.config);
  EXPECT_TRUE(has_line(first, "xres=800")) << first;
  EXPECT_TRUE(has_line(first, "laps=7.000000"));
  EXPECT_TRUE(has_line(first, "bike=yz125"));
  EXPECT_TRUE(has_line(first, "bike_texture=alt2"));
  EXPECT_TRUE(has_line(first, "name=Second Run"));
  EXPECT_TRUE(has_line(first, "throttle_key=(0.500000,1.000000)Joystick1-Y"));

  // Second run without options: the first run's width stays.
  ASSERT_EQ(run_game(home, {"--nosound"}, home.dir + "/log2.txt"), 0) << read_file(home.dir + "/log2.txt");
  EXPECT_EQ(read_file(home.config), first);
}

}  // namespace
