// The child's X window for the end-to-end tests: look-up, frame counts, keys and
// pixels (see e2e_window.h).
#include "support/e2e_window.h"

#include <dlfcn.h>
#include <poll.h>
#include <signal.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/platform_xvfb.h"

namespace {

using Damage = unsigned long;

// Watches the child's window from the test process over short-lived X connections, through one
// shared table of libX11 and libXdamage functions looked up at run time. After e2e_window_start
// has found all it needs, e2e_find_window gives the window id that the other calls take. Frames
// are counted as damage events, keys go out through xdotool and are followed by a frame count, and
// e2e_window_wait alternates between grabbing the picture and waiting for one more frame. The
// loops drain the child's pipes as they go.
struct x_calls {
  bool loaded = false;
  void* lib = nullptr;
  void* damage_lib = nullptr;
  Display* (*open)(const char*) = nullptr;
  Status (*attributes)(Display*, ::Window, XWindowAttributes*) = nullptr;
  XImage* (*get_image)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int) = nullptr;
  int (*close)(Display*) = nullptr;
  int (*pending)(Display*) = nullptr;
  int (*next_event)(Display*, XEvent*) = nullptr;
  int (*sync)(Display*, Bool) = nullptr;
  XErrorHandler (*set_error_handler)(XErrorHandler) = nullptr;
  Bool (*damage_query)(Display*, int*, int*) = nullptr;
  Damage (*damage_create)(Display*, Drawable, int) = nullptr;
  void (*damage_destroy)(Display*, Damage) = nullptr;
  void (*damage_subtract)(Display*, Damage, unsigned long, unsigned long) = nullptr;
};
x_calls x;

// A window that went away under a request is an answer here, not a reason for Xlib
// to end the test.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

template <typename F>
void bind(void* lib, F* f, const char* name) {
  *f = (F)dlsym(lib, name);
}

bool load() {
  // The libraries are tried once per process; afterwards a null lib is the mark of failure, also
  // when the library opened but lacked a function.
  if (x.loaded) return x.lib != nullptr;
  x.loaded = true;
  x.lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (!x.lib) return false;
  bind(x.lib, &x.open, "XOpenDisplay");
  bind(x.lib, &x.attributes, "XGetWindowAttributes");
  bind(x.lib, &x.get_image, "XGetImage");
  bind(x.lib, &x.close, "XCloseDisplay");
  bind(x.lib, &x.pending, "XPending");
  bind(x.lib, &x.next_event, "XNextEvent");
  bind(x.lib, &x.sync, "XSync");
  bind(x.lib, &x.set_error_handler, "XSetErrorHandler");
  if (!(x.open && x.attributes && x.get_image && x.close && x.pending && x.next_event && x.sync &&
        x.set_error_handler)) {
    x.lib = nullptr;
    return false;
  }
  // Set once for this libX11 and in force for every later connection; Xlib's default handler would
  // exit the process.
  x.set_error_handler(ignore_x_error);
  // Optional at this point: grabbing a picture needs libX11 alone, and only the frame count asks
  // for have_damage.
  x.damage_lib = dlopen("libXdamage.so.1", RTLD_NOW | RTLD_LOCAL);
  if (x.damage_lib) {
    bind(x.damage_lib, &x.damage_query, "XDamageQueryExtension");
    bind(x.damage_lib, &x.damage_create, "XDamageCreate");
    bind(x.damage_lib, &x.damage_destroy, "XDamageDestroy");
    bind(x.damage_lib, &x.damage_subtract, "XDamageSubtract");
    if (!(x.damage_query && x.damage_create && x.damage_destroy && x.damage_subtract)) x.damage_lib = nullptr;
  }
  return true;
}

bool have_damage() { return load() && x.damage_lib; }

}  // namespace

unsigned long e2e_find_window(pid_t pid, int tries) {
  // tries of 600 gives 60 s and 900 gives 90 s, while 100 would give 10 s and is raised to 60.
  double seconds = tries * 0.1 < 60 ? 60 : tries * 0.1;
  return platform_window_of(pid, seconds);
}

std::string e2e_window_start() {
  if (!platform_display_start()) return "no X display: neither the Xvfb program nor DISPLAY";
  if (platform_shell("command -v xdotool >/dev/null 2>&1") != 0) return platform_display_missing("xdotool is not installed");
  // Asked before have_damage, which also fails without libX11 and would then name the wrong
  // library.
  if (!load()) return platform_display_missing("libX11 is not available");
  if (!have_damage()) return platform_display_missing("libXdamage is not available");
  return "";
}

void e2e_window_stop(e2e_child* c) {
  // The child ends before the display does, so that it can shut down with its X connection intact.
  // For a child already reaped both calls return without waiting.
  if (c->pid > 0) {
    e2e_signal(c, SIGTERM);
    e2e_wait(c, 60);
  }
  platform_display_stop();
}

bool e2e_window_frames(e2e_child* c, unsigned long window, int frames, double seconds) {
  if (!have_damage() || !window) return false;
  Display* d = x.open(nullptr);
  if (!d) return false;
  int event_base = 0, error_base = 0;
  // The query also yields the extension's first event number. DamageNotify is event 0 of the
  // extension, so its type equals event_base.
  if (!x.damage_query(d, &event_base, &error_base)) {
    x.close(d);
    return false;
  }
  // Every presented frame puts new pixels into the window: one DamageNotify each
  // time its damage goes from empty to not, emptied again at once. Frames that come
  // faster than they are counted merge, so the count never runs ahead.
  const int report_non_empty = 3;
  Damage damage = x.damage_create(d, (Drawable)window, report_non_empty);
  // Waits until the server has handled the create request, so reporting is on before the clock
  // starts.
  x.sync(d, False);
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int seen = 0;
  bool alive = true;
  while (seen < frames && alive && std::chrono::steady_clock::now() < end) {
    // XPending sends the buffered subtract request and also sees events Xlib has already read,
    // which a poll of the socket would miss.
    while (seen < frames && x.pending(d)) {
      XEvent e;
      x.next_event(d, &e);
      if (e.type == event_base) {
        seen++;
        // Two zero regions clear the whole damage; without this it would stay non-empty and no
        // further event would come.
        x.damage_subtract(d, damage, 0, 0);
      }
    }
    if (seen >= frames) break;
    pollfd p = {ConnectionNumber(d), POLLIN, 0};
    // Wakes after 20 ms even without an event, so that the child's pipes are drained and its end
    // is noticed.
    poll(&p, 1, 20);
    if (c) {
      e2e_drain(c);
      alive = e2e_running(c);
    }
  }
  x.damage_destroy(d, damage);
  x.close(d);
  return seen >= frames;
}

bool e2e_window_wait(e2e_child* c, unsigned long window, const std::function<bool(const e2e_frame&)>& ready,
                     e2e_frame* f, double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    // Looks before testing the time, so at least one grab is made. A failed grab counts as not
    // ready.
    if (e2e_window_grab(window, f) && ready(*f)) return true;
    if (c) {
      e2e_drain(c);
      if (!e2e_running(c)) return false;
    }
    // The frame wait below is limited to 5 s and its result is ignored, so a window that stands
    // still is looked at again; the total may overrun by about that much.
    if (std::chrono::steady_clock::now() > end) return false;
    // The next look is at a new frame.
    e2e_window_frames(c, window, 1, 5);
  }
}

bool e2e_window_key_frames(e2e_child* c, unsigned long window, const char* name, int frames) {
  // xdotool has finished before the count begins, so frames shown while it ran are not counted.
  platform_shell("xdotool key --window " + std::to_string(window) + " " + name);
  e2e_drain(c);
  return e2e_window_frames(c, window, frames, 60);
}

void e2e_window_key(e2e_child* c, unsigned long window, const char* name, int settle_ms) {
  (void)settle_ms;
  e2e_window_key_frames(c, window, name, 3);
}

bool e2e_window_grab(unsigned long window, e2e_frame* f) {
  if (!load()) return false;
  Display* d = x.open(nullptr);
  if (!d) return false;
  XWindowAttributes a;
  bool ok = false;
  // For a window that is gone this returns 0, as the error handler ignores the error, and f keeps
  // its earlier picture.
  if (x.attributes(d, (::Window)window, &a)) {
    XImage* im = x.get_image(d, (::Window)window, 0, 0, (unsigned)a.width, (unsigned)a.height, AllPlanes, ZPixmap);
    if (im) {
      f->width = a.width;
      f->height = a.height;
      f->rgb.resize((size_t)a.width * a.height * 3);
      for (int y = 0; y < a.height; y++)
        for (int xx = 0; xx < a.width; xx++) {
          // The image carries its own function pointers, so pixel access and release need no
          // further symbols from the library.
          unsigned long p = im->f.get_pixel(im, xx, y);
          unsigned char* o = &f->rgb[((size_t)y * a.width + xx) * 3];
          // Takes pixels as 0xRRGGBB: 0x336699 becomes the bytes 0x33, 0x66, 0x99.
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
