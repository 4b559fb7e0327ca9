// The real program as the track editor under a private Xvfb: started with --editor on
// the test track, Esc closes the main menu and Tab reaches the editor's top view (the
// dark sidebar on the left, the lit map beside it); 's' writes the track files and
// edinfo into the home folder and 'p' writes track.pov. The window's pixels are also
// kept in the build folder (editor_view.ppm) for a look at the view.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/files_roots.h"
#include "support/platform_xvfb.h"
#include "support/track_builder.h"

extern char** environ;

namespace {

struct XGrab {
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
  // The whole window as RGB rows.
  bool grab(unsigned long window, std::vector<unsigned char>* rgb, int* w, int* h) {
    Display* d = open(nullptr);
    if (!d) return false;
    XWindowAttributes a;
    bool ok = false;
    if (attributes(d, (::Window)window, &a)) {
      XImage* im = get_image(d, (::Window)window, 0, 0, (unsigned)a.width, (unsigned)a.height, AllPlanes, ZPixmap);
      if (im) {
        *w = a.width;
        *h = a.height;
        rgb->resize((size_t)a.width * a.height * 3);
        for (int y = 0; y < a.height; y++)
          for (int x = 0; x < a.width; x++) {
            unsigned long p = im->f.get_pixel(im, x, y);
            unsigned char* o = &(*rgb)[((size_t)y * a.width + x) * 3];
            o[0] = (unsigned char)(p >> 16);
            o[1] = (unsigned char)(p >> 8);
            o[2] = (unsigned char)p;
          }
        im->f.destroy_image(im);
        ok = true;
      }
    }
    close(d);
    return ok;
  }
};

class EditorGame : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!platform_display_start()) GTEST_SKIP() << "no X display (make test runs these under Xvfb)";
    if (platform_shell("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
    if (!x.load()) GTEST_SKIP() << "libX11 is not available";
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
  void spawn(const files_temp_roots& roots) {
    std::vector<std::string> env;
    for (char** e = environ; *e; e++) {
      std::string v = *e;
      if (v.rfind("QZ_HOME=", 0) == 0 || v.rfind("XDG_DATA_HOME=", 0) == 0 || v.rfind("WOLK_", 0) == 0) continue;
      env.push_back(v);
    }
    env.push_back("QZ_HOME=" + roots.install);
    env.push_back("XDG_DATA_HOME=" + roots.base + "/xdg");
    env.push_back("SDL_AUDIODRIVER=dummy");
    std::vector<char*> envp, argv;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = {KV_BINARY, "--nosound", "--editor", "--track=testtrack"};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, (roots.base + "/stderr.txt").c_str(), O_WRONLY | O_CREAT, 0644);
    if (posix_spawn(&pid, args[0].c_str(), &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
  }
  void key(const char* name) {
    platform_shell("xdotool key --window " + std::to_string(window) + " " + name);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
  }
  bool wait_for(const std::string& path, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (files_exists(path)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  XGrab x;
  pid_t pid = -1;
  unsigned long window = 0;
};

TEST_F(EditorGame, OpensTheEditorViewAndSavesTheTrack) {
  files_temp_roots roots;
  ASSERT_TRUE(build_test_track(roots.install + "testtrack", "testtrack"));
  ASSERT_TRUE(files_write(roots.install + "startgate.shp", "1\n0 2 0 1.5 1 5000 200\n"));
  ASSERT_TRUE(files_write(roots.install + "zzzz.saf", files_slurp(KV_ARCHIVE_PATH)));
  spawn(roots);
  ASSERT_GT(pid, 0);
  for (int i = 0; i < 300 && !window; i++) {
    std::string id = platform_shell_output("xdotool search --pid " + std::to_string(pid) + " 2>/dev/null | head -1");
    window = strtoul(id.c_str(), nullptr, 10);
    if (!window) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_NE(window, 0u) << files_slurp(roots.base + "/stderr.txt");
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  platform_shell("xdotool mousemove --window " + std::to_string(window) + " 420 240");
  key("Escape");  // close the main menu
  key("Tab");     // first person -> editor
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));

  std::vector<unsigned char> rgb;
  int w = 0, h = 0;
  ASSERT_TRUE(x.grab(window, &rgb, &w, &h));
  std::string shot = std::string(KV_BUILD_DIR) + "/editor_view.ppm";
  if (FILE* f = fopen(shot.c_str(), "wb")) {
    fprintf(f, "P6\n%d %d\n255\n", w, h);
    fwrite(rgb.data(), 1, rgb.size(), f);
    fclose(f);
  }
  auto px = [&](int X, int Y) {
    const unsigned char* p = &rgb[((size_t)Y * w + X) * 3];
    return (int)p[0] + p[1] + p[2];
  };
  // The sidebar panel (20 of 64 units of the height) is darker than the map beside it.
  int sidebar = 0, map = 0;
  for (int y = h / 4; y < h * 3 / 4; y += 8) {
    sidebar += px(h * 20 / 64 - 4, y);
    map += px(w * 3 / 4, y);
  }
  EXPECT_LT(sidebar * 4, map * 3) << "sidebar " << sidebar << " map " << map;
  EXPECT_GT(map, 0);

  key("s");
  const std::string folder = roots.base + "/xdg/Kelvane/testtrack/";
  EXPECT_TRUE(wait_for(folder + "edinfo", 10)) << files_slurp(roots.base + "/stderr.txt");
  for (const char* f : {"billboards", "timing_gates", "terrain.hf", "terrain.png", "statues"})
    EXPECT_TRUE(files_exists(folder + f)) << f;
  key("p");
  EXPECT_TRUE(wait_for(folder + "track.pov", 10));
  EXPECT_NE(files_slurp(folder + "track.pov").find("#declare ground = height_field {"), std::string::npos);
}

}  // namespace
