// The child's X window for the end-to-end tests (see e2e_window.h).
#include "support/e2e_window.h"

#include <dlfcn.h>
#include <signal.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/platform_xvfb.h"

namespace {

struct x_calls {
  bool loaded = false;
  void* lib = nullptr;
  Display* (*open)(const char*) = nullptr;
  Status (*attributes)(Display*, ::Window, XWindowAttributes*) = nullptr;
  XImage* (*get_image)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int) = nullptr;
  int (*close)(Display*) = nullptr;
};
x_calls x;

bool load() {
  if (x.loaded) return x.lib != nullptr;
  x.loaded = true;
  x.lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (!x.lib) return false;
  x.open = (Display * (*)(const char*)) dlsym(x.lib, "XOpenDisplay");
  x.attributes = (Status(*)(Display*, ::Window, XWindowAttributes*))dlsym(x.lib, "XGetWindowAttributes");
  x.get_image = (XImage * (*)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int))
      dlsym(x.lib, "XGetImage");
  x.close = (int (*)(Display*))dlsym(x.lib, "XCloseDisplay");
  if (!(x.open && x.attributes && x.get_image && x.close)) x.lib = nullptr;
  return x.lib != nullptr;
}

}  // namespace

unsigned long e2e_find_window(pid_t pid, int tries) {
  unsigned long window = 0;
  for (int i = 0; i < tries && !window; i++) {
    std::string id = platform_shell_output("xdotool search --pid " + std::to_string(pid) + " 2>/dev/null | head -1");
    window = strtoul(id.c_str(), nullptr, 10);
    if (!window) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return window;
}

std::string e2e_window_start() {
  if (!platform_display_start()) return "no X display (make test runs these under Xvfb)";
  if (platform_shell("command -v xdotool >/dev/null 2>&1") != 0) return "xdotool is not installed";
  if (!load()) return "libX11 is not available";
  return "";
}

void e2e_window_stop(e2e_child* c) {
  if (c->pid > 0) {
    e2e_signal(c, SIGTERM);
    e2e_wait(c, 20);
  }
  platform_display_stop();
}

void e2e_window_key(e2e_child* c, unsigned long window, const char* name, int settle_ms) {
  platform_shell("xdotool key --window " + std::to_string(window) + " " + name);
  e2e_drain(c);
  std::this_thread::sleep_for(std::chrono::milliseconds(settle_ms));
}

bool e2e_window_grab(unsigned long window, e2e_frame* f) {
  if (!load()) return false;
  Display* d = x.open(nullptr);
  if (!d) return false;
  XWindowAttributes a;
  bool ok = false;
  if (x.attributes(d, (::Window)window, &a)) {
    XImage* im = x.get_image(d, (::Window)window, 0, 0, (unsigned)a.width, (unsigned)a.height, AllPlanes, ZPixmap);
    if (im) {
      f->width = a.width;
      f->height = a.height;
      f->rgb.resize((size_t)a.width * a.height * 3);
      for (int y = 0; y < a.height; y++)
        for (int xx = 0; xx < a.width; xx++) {
          unsigned long p = im->f.get_pixel(im, xx, y);
          unsigned char* o = &f->rgb[((size_t)y * a.width + xx) * 3];
          o[0] = (unsigned char)(p >> 16);
          o[1] = (unsigned char)(p >> 8);
          o[2] = (unsigned char)p;
        }
      im->f.destroy_image(im);
      ok = true;
    }
  }
  x.close(d);
  return ok;
}
