// Private Xvfb servers, shell commands, window look-up and a close request for the
// tests that need a display (see platform_xvfb.h).
#include "support/platform_xvfb.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {
pid_t xvfb_pid = -1;
pid_t xvfb_owner = -1;  // the process that started it (forked children leave it alone)
bool had_display = false;
std::string saved_display;

bool ci() {
  const char* v = getenv("CI");
  return v && strcmp(v, "true") == 0;
}

bool have_program(const char* name) {
  return platform_shell(std::string("command -v ") + name + " >/dev/null 2>&1") == 0;
}

// Starts Xvfb and reads the display number it writes once it accepts connections;
// the number, or "" when it did not come up.
std::string start_xvfb(int width, int height, pid_t* pid_out) {
  int fds[2];
  if (pipe(fds) != 0) return "";
  char screen[32];
  snprintf(screen, sizeof screen, "%dx%dx24", width, height);
  pid_t parent = getpid();
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    // The server ends with the test process, however that ends (a CTest timeout
    // kills the test with SIGKILL): SIGTERM lets it remove its lock and socket.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(1);
    close(fds[0]);
    char fd_text[16];
    snprintf(fd_text, sizeof fd_text, "%d", fds[1]);
    int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
      dup2(null_fd, 0);
      dup2(null_fd, 1);
      dup2(null_fd, 2);
    }
    execlp("Xvfb", "Xvfb", "-displayfd", fd_text, "-screen", "0", screen, "-nolisten", "tcp", "-noreset",
           (char*)nullptr);
    _exit(127);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return "";
  }
  // A generous bound: only a server that never comes up waits this long.
  std::string number;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                   .count();
    if (left <= 0) break;
    pollfd p = {fds[0], POLLIN, 0};
    int ready = poll(&p, 1, left);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char c;
    ssize_t n = read(fds[0], &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return "";
  }
  *pid_out = pid;
  return number;
}
}  // namespace

std::string platform_display_missing(const std::string& why) {
  // A fatal failure: the test body after a skip in SetUp must not run either.
  if (ci())
    GTEST_MESSAGE_AT_(__FILE__, __LINE__, ("CI=true: this test needs an X display and has none (" + why + ")").c_str(),
                      ::testing::TestPartResult::kFatalFailure);
  return why;
}

bool platform_display_try(int width, int height) {
  // Started here or, for a forked child, by its parent: DISPLAY already names it.
  if (xvfb_pid > 0) return true;
  const char* display = getenv("DISPLAY");
  if (have_program("Xvfb")) {
    pid_t pid = -1;
    std::string number = start_xvfb(width, height, &pid);
    if (!number.empty()) {
      had_display = display && *display;
      saved_display = had_display ? display : "";
      xvfb_pid = pid;
      xvfb_owner = getpid();
      setenv("DISPLAY", (":" + number).c_str(), 1);
      unsetenv("WAYLAND_DISPLAY");  // SDL must take the private X server
      return true;
    }
    fprintf(stderr, "platform_xvfb: Xvfb did not come up\n");
  }
  // No Xvfb: the display given, if any.
  return display && *display;
}

bool platform_display_start(int width, int height) {
  if (platform_display_try(width, height)) return true;
  platform_display_missing("neither the Xvfb program nor DISPLAY");
  return false;
}

void platform_display_stop() {
  if (xvfb_pid <= 0 || xvfb_owner != getpid()) return;
  kill(xvfb_pid, SIGTERM);
  // It ends at once; a server stuck past the bound is killed.
  bool ended = false;
  for (int i = 0; i < 3000 && !ended; i++) {
    ended = waitpid(xvfb_pid, nullptr, WNOHANG) == xvfb_pid;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!ended) {
    kill(xvfb_pid, SIGKILL);
    waitpid(xvfb_pid, nullptr, 0);
  }
  xvfb_pid = -1;
  if (had_display) setenv("DISPLAY", saved_display.c_str(), 1);
  else unsetenv("DISPLAY");
}

unsigned long platform_window_of(pid_t pid, double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    std::string id = platform_shell_output("xdotool search --pid " + std::to_string(pid) + " 2>/dev/null | head -1");
    unsigned long window = strtoul(id.c_str(), nullptr, 10);
    if (window || std::chrono::steady_clock::now() > end) return window;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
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
// life of the process. (Every GL test links this file: full stacks on every malloc,
// which the window tests ask for themselves, would deadlock llvmpipe's shader
// compiler in libgcc's unwinder.)
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n"
         "leak:libGLX_mesa.so\n"
         "leak:swrast_dri.so\n"
         "leak:libGLX.so\n"
         "leak:libX11.so\n";
}

// Under AddressSanitizer: the leak check at exit stops every thread and reads its
// dynamic TLS, which this toolchain's runtime tracks through __tls_get_addr. Now and
// then it reads the dynamic TLS of a GL driver thread while that thread tears it down,
// and the checker itself crashes ("Tracer caught signal 11") after the test passed.
// Not tracking dynamic TLS avoids that; what the driver keeps there is its own and is
// suppressed above in any case.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
