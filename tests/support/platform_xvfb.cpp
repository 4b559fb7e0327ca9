// Private Xvfb servers, shell commands and a close request for the window tests.
#include "support/platform_xvfb.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
pid_t xvfb_pid = -1;
std::string saved_display;
}  // namespace

bool platform_display_start() {
  const char* display = getenv("DISPLAY");
  if (!display || !*display) return false;
  if (xvfb_pid > 0) return true;
  saved_display = display;
  if (system("command -v Xvfb >/dev/null 2>&1") != 0) return true;
  int fds[2];
  if (pipe(fds) != 0) return true;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    char fd_text[16];
    snprintf(fd_text, sizeof fd_text, "%d", fds[1]);
    int null_fd = open("/dev/null", 0);
    if (null_fd >= 0) {
      dup2(null_fd, 1);
      dup2(null_fd, 2);
    }
    execlp("Xvfb", "Xvfb", "-displayfd", fd_text, "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset",
           (char*)nullptr);
    _exit(127);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return true;
  }
  // Xvfb writes the display number once it accepts connections.
  std::string number;
  pollfd p = {fds[0], POLLIN, 0};
  while (poll(&p, 1, 10000) > 0) {
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return true;  // keep the DISPLAY we were given
  }
  xvfb_pid = pid;
  setenv("DISPLAY", (":" + number).c_str(), 1);
  return true;
}

void platform_display_stop() {
  if (xvfb_pid <= 0) return;
  kill(xvfb_pid, SIGTERM);
  waitpid(xvfb_pid, nullptr, 0);
  xvfb_pid = -1;
  setenv("DISPLAY", saved_display.c_str(), 1);
}

int platform_shell(const std::string& command) {
  int status = system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string platform_shell_output(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[256];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// Xlib is loaded at run time: the tests link no X library of their own.
bool platform_send_close_request(unsigned long x_window) {
  void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (!lib) return false;
  using open_fn = void* (*)(const char*);
  using atom_fn = unsigned long (*)(void*, const char*, int);
  using send_fn = int (*)(void*, unsigned long, int, long, void*);
  using flush_fn = int (*)(void*);
  using close_fn = int (*)(void*);
  auto x_open = (open_fn)dlsym(lib, "XOpenDisplay");
  auto x_atom = (atom_fn)dlsym(lib, "XInternAtom");
  auto x_send = (send_fn)dlsym(lib, "XSendEvent");
  auto x_flush = (flush_fn)dlsym(lib, "XFlush");
  auto x_close = (close_fn)dlsym(lib, "XCloseDisplay");
  bool sent = false;
  if (x_open && x_atom && x_send && x_flush && x_close) {
    if (void* display = x_open(nullptr)) {
      // The layout of an XClientMessageEvent on 64-bit Linux.
      struct {
        int type;
        unsigned long serial;
        int send_event;
        void* display;
        unsigned long window;
        unsigned long message_type;
        int format;
        long data[5];
      } ev;
      static_assert(sizeof(ev) <= 24 * sizeof(long));
      long raw[24] = {};
      memset(&ev, 0, sizeof ev);
      ev.type = 33;  // ClientMessage
      ev.display = display;
      ev.window = x_window;
      ev.message_type = x_atom(display, "WM_PROTOCOLS", 0);
      ev.format = 32;
      ev.data[0] = (long)x_atom(display, "WM_DELETE_WINDOW", 0);
      ev.data[1] = 0;  // CurrentTime
      memcpy(raw, &ev, sizeof ev);
      sent = x_send(display, x_window, 0, 0, raw) != 0;
      x_flush(display);
      x_close(display);
    }
  }
  dlclose(lib);
  return sent;
}

// Under LeakSanitizer: the desktop libraries under SDL (D-Bus, the Mesa GL driver,
// which is unloaded before the leak check) keep allocations of their own for the
// life of the process. Full stacks are needed to see whose they are.
extern "C" const char* __lsan_default_options() { return "fast_unwind_on_malloc=0"; }
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n"
         "leak:libGLX_mesa.so\n"
         "leak:swrast_dri.so\n"
         "leak:libGLX.so\n"
         "leak:libX11.so\n";
}
