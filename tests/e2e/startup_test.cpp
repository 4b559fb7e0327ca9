// The real program started from outside: the command line's messages and exit codes,
// the window under Xvfb, video capture on standard output, and the orderly shutdown
// on SIGINT, SIGTERM and the window's close request. Every run gets fresh QZ_HOME and
// XDG_DATA_HOME folders; QZ_HOME links the built zzzz.saf.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

struct Home {
  std::string dir, qz, xdg, log;
  Home() {
    char pattern[] = "/tmp/kv_e2e_XXXXXX";
    dir = mkdtemp(pattern);
    qz = dir + "/qz";
    xdg = dir + "/xdg";
    log = dir + "/log.txt";
    mkdir(qz.c_str(), 0755);
    mkdir(xdg.c_str(), 0755);
    symlink(KV_ARCHIVE_PATH, (qz + "/zzzz.saf").c_str());
    // An installed track of its own, so that start-up never ends on "No tracks found"
    // whatever the shipped data holds; no test races on it.
    mkdir((qz + "/e2e-track").c_str(), 0755);
    std::ofstream((qz + "/e2e-track/terrain.hf").c_str()).put('\n');
  }
  ~Home() { std::system(("rm -rf '" + dir + "'").c_str()); }
};

struct RunResult {
  int exit_code = -1;
  std::string out, err, log;
};

struct Child {
  pid_t pid = -1;
  int out_fd = -1, err_fd = -1;
  std::string out, err;
};

Child spawn(const Home& home, const std::vector<std::string>& args, const std::vector<std::string>& extra_env) {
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
  for (const std::string& e : extra_env) env.push_back(e);
  std::vector<char*> envp, argv;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string binary = KV_BINARY;
  argv.push_back(binary.data());
  std::vector<std::string> copy = args;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out[2], err[2];
  EXPECT_EQ(pipe(out), 0);
  EXPECT_EQ(pipe(err), 0);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  posix_spawn_file_actions_addclose(&fa, err[0]);
  Child c;
  EXPECT_EQ(posix_spawn(&c.pid, binary.c_str(), &fa, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&fa);
  close(out[1]);
  close(err[1]);
  c.out_fd = out[0];
  c.err_fd = err[0];
  fcntl(c.out_fd, F_SETFL, O_NONBLOCK);
  fcntl(c.err_fd, F_SETFL, O_NONBLOCK);
  return c;
}

void drain(Child& c) {
  char buffer[65536];
  for (int* fd : {&c.out_fd, &c.err_fd}) {
    if (*fd < 0) continue;
    for (;;) {
      ssize_t n = read(*fd, buffer, sizeof buffer);
      if (n > 0) (fd == &c.out_fd ? c.out : c.err).append(buffer, (size_t)n);
      if (n == 0) {
        close(*fd);
        *fd = -1;
      }
      if (n <= 0) break;
    }
  }
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Waits for the child to end (killing it after the timeout); the exit code, or -1.
int wait_for(Child& c, double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int status = 0;
  for (;;) {
    drain(c);
    pid_t r = waitpid(c.pid, &status, WNOHANG);
    if (r == c.pid) break;
    if (std::chrono::steady_clock::now() > end) {
      kill(c.pid, SIGKILL);
      waitpid(c.pid, &status, 0);
      drain(c);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  drain(c);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

RunResult run(const std::vector<std::string>& args, const std::vector<std::string>& env = {}, double timeout = 30) {
  Home home;
  Child c = spawn(home, args, env);
  RunResult r;
  r.exit_code = wait_for(c, timeout);
  r.out = c.out;
  r.err = c.err;
  r.log = read_file(home.log);
  return r;
}

// Waits until the log holds the text (the child keeps running).
bool wait_for_log(const Home& home, Child& c, const std::string& text, double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    drain(c);
    if (read_file(home.log).find(text) != std::string::npos) return true;
    int status;
    if (waitpid(c.pid, &status, WNOHANG) == c.pid) {
      c.pid = -1;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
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
    Home home;
    Child c = spawn(home, {"--nosound"}, {});
    ASSERT_TRUE(wait_for_log(home, c, "GL_VERSION:", 30)) << read_file(home.log) << c.err;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    kill(c.pid, sig);
    EXPECT_EQ(wait_for(c, 30), 0) << read_file(home.log);
    std::string log = read_file(home.log);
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
  Home home;
  Child c = spawn(home, {"--nosound", "--debug", "--lock-fps=32", "--record-video", "--track=duruvuzuri"}, {});
  ASSERT_TRUE(wait_for_log(home, c, "GL_VERSION:", 30)) << read_file(home.log) << c.err;
  // Keep reading while the game runs: a frame is far larger than the pipe's buffer.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < until) {
    drain(c);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(c.pid, SIGINT);
  EXPECT_EQ(wait_for(c, 30), 0);
  std::string log = read_file(home.log);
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
  Home home;
  Child c = spawn(home, {"--nosound"}, {});
  ASSERT_TRUE(wait_for_log(home, c, "GL_VERSION:", 30)) << read_file(home.log) << c.err;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(send_close_request());
  EXPECT_EQ(wait_for(c, 30), 0) << read_file(home.log);
  std::string log = read_file(home.log);
  EXPECT_NE(log.find("Deallocating bikes"), std::string::npos) << log;
  EXPECT_NE(log.find("Finished deallocating bikes"), std::string::npos) << log;
}

}  // namespace
