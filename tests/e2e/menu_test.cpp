// The real program's menus under a private Xvfb: the game opens on the main menu with
// "New Race" selected, Enter reaches the New Race screen (its green "Start" row stands
// where the main menu's first button stood), and Start there restarts the race and
// closes the menu. Keys go to the game's window with xdotool; what is on screen is
// read back from the window's pixels.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/platform_xvfb.h"

extern char** environ;

namespace {

struct Home {
  std::string dir, qz, xdg, log;
  Home() {
    char pattern[] = "/tmp/kv_menu_e2e_XXXXXX";
    dir = mkdtemp(pattern);
    qz = dir + "/qz";
    xdg = dir + "/xdg";
    log = dir + "/log.txt";
    mkdir(qz.c_str(), 0755);
    mkdir(xdg.c_str(), 0755);
    symlink(KV_ARCHIVE_PATH, (qz + "/zzzz.saf").c_str());
  }
  ~Home() { std::system(("rm -rf '" + dir + "'").c_str()); }
};

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

pid_t spawn_game(const Home& home) {
  std::vector<std::string> env;
  for (char** e = environ; *e; e++) {
    std::string v = *e;
    if (v.rfind("QZ_HOME=", 0) == 0 || v.rfind("XDG_DATA_HOME=", 0) == 0 || v.rfind("WOLK_", 0) == 0) continue;
    env.push_back(v);
  }
  env.push_back("QZ_HOME=" + home.qz);
  env.push_back("XDG_DATA_HOME=" + home.xdg);
  env.push_back("WOLK_LOGFILE=" + home.log);
  env.push_back("SDL_AUDIODRIVER=dummy");
  std::vector<char*> envp, argv;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string binary = KV_BINARY, nosound = "--nosound";
  argv = {binary.data(), nosound.data(), nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, (home.dir + "/stderr.txt").c_str(), O_WRONLY | O_CREAT, 0644);
  pid_t pid = -1;
  if (posix_spawn(&pid, binary.c_str(), &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

bool wait_for_log_count(const Home& home, const std::string& text, int count, double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (count_of(read_file(home.log), text) >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// The window's pixels through libX11 (loaded at run time, as the other window tests do).
struct rgb {
  int r, g, b;
};
struct XPixels {
  void* lib = nullptr;
  Display* (*open)(const char*) = nullptr;
  Status (*attributes)(Display*, ::Window, XWindowAttributes*) = nullptr;
  XImage* (*get_image)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int) = nullptr;
  int (*close)(Display*) = nullptr;
  bool load() {
    lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
    open = (Display * (*)(const char*)) dlsym(lib, "XOpenDisplay");
    attributes = (Status(*)(Display*, ::Window, XWindowAttributes*))dlsym(lib, "XGetWindowAttributes");
    get_image = (XImage * (*)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int))
        dlsym(lib, "XGetImage");
    close = (int (*)(Display*))dlsym(lib, "XCloseDisplay");
    return open && attributes && get_image && close;
  }
  // The window's size and the colour at (x, y) given as fractions of its height.
  bool sample(unsigned long window, float fx, float fy, rgb* out, int* width, int* height) {
    Display* d = open(nullptr);
    if (!d) return false;
    XWindowAttributes a;
    bool ok = false;
    if (attributes(d, (::Window)window, &a)) {
      *width = a.width;
      *height = a.height;
      int x = (int)(fx * (float)a.height), y = (int)(fy * (float)a.height);
      XImage* im = get_image(d, (::Window)window, x, y, 1, 1, AllPlanes, ZPixmap);
      if (im) {
        unsigned long p = im->f.get_pixel(im, 0, 0);
        *out = rgb{(int)((p >> 16) & 255), (int)((p >> 8) & 255), (int)(p & 255)};
        im->f.destroy_image(im);
        ok = true;
      }
    }
    close(d);
    return ok;
  }
};

class MenuGame : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!platform_display_start()) GTEST_SKIP() << "no X display (make test runs these under Xvfb)";
    if (platform_shell("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
    if (!pixels.load()) GTEST_SKIP() << "libX11 is not available";
  }
  void TearDown() override {
    if (pid > 0) {
      kill(pid, SIGTERM);
      auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      int status;
      while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
          kill(pid, SIGKILL);
          waitpid(pid, &status, 0);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    platform_display_stop();
  }
  void key(const char* name) {
    platform_shell("xdotool key --window " + std::to_string(window) + " " + name);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a tick or more apart
  }
  rgb at(float fx, float fy) {
    rgb c{-1, -1, -1};
    int w = 0, h = 0;
    EXPECT_TRUE(pixels.sample(window, fx, fy, &c, &w, &h));
    return c;
  }

  XPixels pixels;
  pid_t pid = -1;
  unsigned long window = 0;
};

TEST_F(MenuGame, OpensOnTheMainMenuAndKeysReachNewRaceAndStartARace) {
  Home home;
  pid = spawn_game(home);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(wait_for_log_count(home, "GL_VERSION:", 1, 30)) << read_file(home.log);
  for (int i = 0; i < 100 && !window; i++) {
    std::string id = platform_shell_output("xdotool search --pid " + std::to_string(pid) + " 2>/dev/null | head -1");
    window = strtoul(id.c_str(), nullptr, 10);
    if (!window) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_NE(window, 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));

  // Layout units are a 32nd of the height in a 4:3 window. The main menu's first
  // button spans y 3.5..4.5 units and x 0..15; its right part holds no text.
  const float fx = 13.5f / 32, fy = 4.0f / 32;
  rgb main_menu = at(fx, fy);
  EXPECT_GT(main_menu.r, 165) << "the selected New Race button is light grey";
  EXPECT_GT(main_menu.g, 165);
  EXPECT_LT(std::abs(main_menu.r - main_menu.g), 25);

  key("Return");
  rgb new_race = at(fx, fy);  // the "Start" row, green
  EXPECT_GT(new_race.g, new_race.r + 40) << new_race.r << " " << new_race.g << " " << new_race.b;
  EXPECT_LT(new_race.r, main_menu.r - 40);

  int restarts = count_of(read_file(home.log), "Finished deallocating bikes");
  key("Down");
  key("Return");
  EXPECT_TRUE(wait_for_log_count(home, "Finished deallocating bikes", restarts + 1, 60)) << read_file(home.log);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  rgb racing = at(fx, fy);
  EXPECT_FALSE(racing.g > racing.r + 40 && racing.g > racing.b + 40) << "the menu closed when the race started";

  key("Escape");  // Esc opens the main menu again, New Race selected
  rgb again = at(fx, fy);
  EXPECT_GT(again.r, 165);
  EXPECT_LT(std::abs(again.r - again.g), 25);
}

}  // namespace
