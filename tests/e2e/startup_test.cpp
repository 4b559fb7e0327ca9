// The real program started from outside: the command line's messages and exit codes,
// the window under Xvfb, video capture on standard output, and the orderly shutdown
// on SIGINT, SIGTERM and the window's close request. Every run gets fresh QZ_HOME and
// XDG_DATA_HOME folders; QZ_HOME links the built zzzz.saf.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/e2e_process.h"

namespace {

struct RunResult {
  int exit_code = -1;
  std::string out, err, log;
};

RunResult run(const std::vector<std::string>& args, const std::vector<std::string>& env = {}, double timeout = 30) {
  e2e_home home;
  e2e_options options = e2e_home_options(home);
  options.env = env;
  e2e_child c;
  e2e_spawn(&c, options, args);
  RunResult r;
  r.exit_code = e2e_wait(&c, timeout);
  r.out = c.out;
  r.err = c.err;
  r.log = e2e_read_file(home.log);
  return r;
}

bool have_display() { return getenv("DISPLAY") && *getenv("DISPLAY"); }

// ---- the command line

TEST(CommandLine, BadValuesNameTheirOption) {
  const char* options[] = {"--texture-detail", "--ground-texture-detail", "--roostfrequency", "--erode",
                           "--detail",         "--max-detail-distance",   "--lod-scale",      "--lod-bias",
                           "--lock-fps",       "--fake-lag",              "--fake-loss",      "--chase-center"};
  for (const char* option : options) {
    RunResult r = run({std::string(option) + "=abc"});
    EXPECT_EQ(r.exit_code, 1) << option;
    EXPECT_EQ(r.err, std::string("Bad arg for ") + option + "\n") << option;
    // The same with the value as the next argument.
    RunResult r2 = run({option, "abc"});
    EXPECT_EQ(r2.exit_code, 1) << option;
    EXPECT_NE(r2.err.find(std::string("Bad arg for ") + option), std::string::npos) << option;
  }
  RunResult last = run({"--nosound", "--lod-scale"});  // given last: no value at all
  EXPECT_EQ(last.exit_code, 1);
  EXPECT_EQ(last.err, "Bad arg for --lod-scale\n");
}

TEST(CommandLine, UnknownOptionsAndSecondFile) {
  RunResult r = run({"--nosound", "--no-such-option"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "bad option '--no-such-option'\n");
  RunResult r2 = run({"first.qzdemo", "second.qzdemo"});
  EXPECT_EQ(r2.exit_code, 1);
  EXPECT_EQ(r2.err, "Too many files!\n");
  // After "--" a name with a hyphen is a file, and a second file is still too many.
  RunResult r3 = run({"--", "-x.qzdemo", "-y.qzdemo"});
  EXPECT_EQ(r3.exit_code, 1);
  EXPECT_EQ(r3.err, "Too many files!\n");
}

TEST(CommandLine, ValuesBothWaysClampsAndConnect) {
  // --debug logs what the options stored; with the dummy video driver the run then
  // ends where the window would open.
  struct Case {
    std::vector<std::string> args;
    std::string expect;
  } cases[] = {
      {{"--debug", "--texture-detail=9"}, "texture_mip_drop 4 ground_texture_mip_drop 4"},
      {{"--debug", "--texture-detail", "9"}, "texture_mip_drop 4 ground_texture_mip_drop 4"},
      {{"--debug", "--lod-scale=0"}, "lod_scale 1e-06"},
      {{"--debug", "--fake-lag=5000"}, "fake_lag 1 "},
      {{"--debug", "--fake-lag", "5000"}, "fake_lag 1 "},
      {{"--debug", "--connect=kelvane:race.example.org"}, "server 'race.example.org'"},
      {{"--debug", "--connect", "host.example.org"}, "server 'host.example.org'"},
  };
  for (Case& c : cases) {
    RunResult r = run(c.args, {"SDL_VIDEODRIVER=dummy"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.log.find(c.expect), std::string::npos) << c.args[1] << "\n" << r.log;
  }
}

TEST(CommandLine, DummyVideoDriverCannotOpenTheWindow) {
  RunResult r = run({"--nosound", "--debug"}, {"SDL_VIDEODRIVER=dummy"});
  EXPECT_EQ(r.exit_code, 1) << r.err << r.log;
  // It got past the data check, the options and the track scan to the window.
  EXPECT_NE(r.log.find("Options: "), std::string::npos) << r.log;
  EXPECT_EQ(r.err.find("No tracks found"), std::string::npos) << r.err;
}

// ---- the window (under Xvfb)

struct Window : ::testing::Test {
  void SetUp() override {
    if (!have_display()) GTEST_SKIP() << "no X display (make test runs these under Xvfb)";
  }
};

TEST_F(Window, OpensDrawsAndShutsDownOnSigint) {
  for (int sig : {SIGINT, SIGTERM}) {
    e2e_home home;
    e2e_child c;
    ASSERT_TRUE(e2e_spawn(&c, e2e_home_options(home), {"--nosound"}));
    ASSERT_TRUE(e2e_wait_for_log(&c, home.log, "GL_VERSION:", 30)) << e2e_read_file(home.log) << c.err;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    e2e_signal(&c, sig);
    EXPECT_EQ(e2e_wait(&c, 30), 0) << e2e_read_file(home.log);
    std::string log = e2e_read_file(home.log);
    size_t create = log.find("Creating window");
    size_t context = log.find("Creating OpenGL context");
    size_t dealloc = log.find("Deallocating bikes");
    size_t finished = log.find("Finished deallocating bikes");
    size_t closing = log.find("Deleting OpenGL context");
    EXPECT_NE(create, std::string::npos) << log;
    EXPECT_LT(create, context) << log;
    EXPECT_LT(context, dealloc) << log;
    EXPECT_LT(dealloc, finished) << log;
    EXPECT_LT(finished, closing) << log;
  }
}

TEST_F(Window, RecordVideoWritesP6FramesOfTheWindowSize) {
  e2e_home home;
  e2e_child c;
  ASSERT_TRUE(e2e_spawn(&c, e2e_home_options(home),
                        {"--nosound", "--debug", "--lock-fps=32", "--record-video", "--track=duruvuzuri"}));
  ASSERT_TRUE(e2e_wait_for_log(&c, home.log, "GL_VERSION:", 30)) << e2e_read_file(home.log) << c.err;
  // Keep reading while the game runs: a frame is far larger than the pipe's buffer.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < until) {
    e2e_drain(&c);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  e2e_signal(&c, SIGINT);
  EXPECT_EQ(e2e_wait(&c, 30), 0);
  std::string log = e2e_read_file(home.log);
  if (log.find("duruvuzuri -> ") == std::string::npos) GTEST_SKIP() << "the data holds no default track yet";
  // Frames follow each other: "P6\n<w> <h>\n255\n" and w*h*3 bytes, all of one size.
  const std::string& v = c.out;
  size_t at = 0;
  int frames = 0, w0 = 0, h0 = 0;
  while (at < v.size()) {
    int w = 0, h = 0, header = 0;
    ASSERT_EQ(sscanf(v.c_str() + at, "P6\n%d %d\n255\n%n", &w, &h, &header), 2) << "frame " << frames;
    ASSERT_GT(header, 0);
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);
    if (frames == 0) {
      w0 = w;
      h0 = h;
    }
    EXPECT_EQ(w, w0);
    EXPECT_EQ(h, h0);
    size_t end = at + (size_t)header + (size_t)w * h * 3;
    if (end > v.size()) break;  // the last frame may be cut by the signal
    at = end;
    frames++;
  }
  // About 32 frames a second over the 2 s: far more than a handful.
  EXPECT_GE(frames, 10);
}

// Sends the window manager's close request to the game's window, as a close button
// would: a WM_DELETE_WINDOW client message.
bool send_close_request() {
  void* x = dlopen("libX11.so.6", RTLD_NOW);
  if (!x) return false;
  auto open_display = (Display * (*)(const char*)) dlsym(x, "XOpenDisplay");
  auto intern = (Atom(*)(Display*, const char*, Bool))dlsym(x, "XInternAtom");
  auto query = (Status(*)(Display*, ::Window, ::Window*, ::Window*, ::Window**, unsigned*))dlsym(x, "XQueryTree");
  auto fetch = (Status(*)(Display*, ::Window, char**))dlsym(x, "XFetchName");
  auto send = (Status(*)(Display*, ::Window, Bool, long, XEvent*))dlsym(x, "XSendEvent");
  auto flush = (int (*)(Display*))dlsym(x, "XFlush");
  auto xfree = (int (*)(void*))dlsym(x, "XFree");
  auto close_display = (int (*)(Display*))dlsym(x, "XCloseDisplay");
  Display* d = open_display(nullptr);
  if (!d) return false;
  ::Window root = DefaultRootWindow(d), parent, *children = nullptr;
  unsigned n = 0;
  bool sent = false;
  if (query(d, root, &root, &parent, &children, &n)) {
    for (unsigned i = 0; i < n; i++) {
      char* name = nullptr;
      if (fetch(d, children[i], &name) && name) {
        if (strcmp(name, "Kelvane") == 0) {
          XEvent e;
          memset(&e, 0, sizeof e);
          e.xclient.type = ClientMessage;
          e.xclient.window = children[i];
          e.xclient.message_type = intern(d, "WM_PROTOCOLS", False);
          e.xclient.format = 32;
          e.xclient.data.l[0] = (long)intern(d, "WM_DELETE_WINDOW", False);
          e.xclient.data.l[1] = CurrentTime;
          sent = send(d, children[i], False, NoEventMask, &e) != 0;
        }
        xfree(name);
      }
    }
    if (children) xfree(children);
  }
  flush(d);
  close_display(d);
  return sent;
}

TEST_F(Window, CloseRequestEndsThroughTheOrderlyShutdown) {
  e2e_home home;
  e2e_child c;
  ASSERT_TRUE(e2e_spawn(&c, e2e_home_options(home), {"--nosound"}));
  ASSERT_TRUE(e2e_wait_for_log(&c, home.log, "GL_VERSION:", 30)) << e2e_read_file(home.log) << c.err;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(send_close_request());
  EXPECT_EQ(e2e_wait(&c, 30), 0) << e2e_read_file(home.log);
  std::string log = e2e_read_file(home.log);
  EXPECT_NE(log.find("Deallocating bikes"), std::string::npos) << log;
  EXPECT_NE(log.find("Finished deallocating bikes"), std::string::npos) << log;
}

}  // namespace
