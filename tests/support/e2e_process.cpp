// The built program as a child process for the end-to-end tests (see e2e_process.h).
#include "support/e2e_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/files_roots.h"
#include "support/platform_xvfb.h"

// Starts the built program with posix_spawn and gathers its output through pipes into the strings
// of an e2e_child. e2e_spawn fills that record; the timed waits then loop over draining the pipes,
// testing their condition and checking whether the child still runs, with a short sleep between
// passes. e2e_next_frame instead polls standard output and cuts whole frames off the front of the
// same buffer. Log and error tails go into one list for the whole file, which a test listener
// clears when a test starts and prints when it has failed.
extern char** environ;

namespace {

// The game logs and standard error tails seen during the current test, printed after
// it when it failed: a failing end-to-end test shows what the game said.
struct seen_text {
  std::string label, tail;
};
std::vector<seen_text> seen;

// Keyed by label: a later text for the same log replaces the earlier tail, so a log noted by
// e2e_wait and again by a destructor is printed once. Empty texts are dropped, which the report
// relies on when it looks at tail.back().
void note(const std::string& label, const std::string& text) {
  if (text.empty()) return;
  for (seen_text& s : seen)
    if (s.label == label) {
      s.tail = e2e_tail(text);
      return;
    }
  seen.push_back({label, e2e_tail(text)});
}

struct report_on_failure : ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { seen.clear(); }
  // Runs after the test object and its locals are destroyed, so the tails noted by the destructors
  // of e2e_child and e2e_home are already in the list.
  void OnTestEnd(const ::testing::TestInfo& info) override {
    if (info.result()->Failed())
      for (const seen_text& s : seen)
        fprintf(stderr, "---- %s (the end) ----\n%s%s---- end of %s ----\n", s.label.c_str(), s.tail.c_str(),
                s.tail.back() == '\n' ? "" : "\n", s.label.c_str());
    seen.clear();
  }
};

// The initializer runs before main and so registers the listener without a call from any test;
// googletest takes ownership of the object.
const bool report_installed = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new report_on_failure);
  return true;
}();

}  // namespace

// Steps back over one newline per wanted line and returns what follows the last one found. For
// "a\nb\nc\n" and 2 lines, at goes from 5 to 3 to 1, and the result is "b\nc\n". A text with fewer
// lines comes back whole.
std::string e2e_tail(const std::string& text, int lines) {
  size_t at = text.size();
  // A final newline closes the last line; counted as a separator it would use up one of the wanted
  // lines.
  if (at && text[at - 1] == '\n') at--;
  for (int n = 0; n < lines && at != std::string::npos && at > 0; n++) at = text.rfind('\n', at - 1);
  return at == std::string::npos || at == 0 ? text : text.substr(at + 1);
}

void e2e_note_log(const std::string& path) {
  if (!path.empty()) note("the game's log " + path, e2e_read_file(path));
}

// Declare the e2e_home before the child: the child is then destroyed first, and its log file still
// exists when it is noted here.
e2e_child::~e2e_child() {
  // A reaped pid may belong to another process by now, so only a child not yet reaped is killed.
  if (pid > 0 && !exited) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  if (out_fd >= 0) close(out_fd);
  if (err_fd >= 0) close(err_fd);
  if (pid > 0) {
    e2e_note_log(log_path);
    note("the game's standard error (pid " + std::to_string(pid) + ")", err);
  }
}

e2e_home::e2e_home(bool stub_track) {
  // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
  // not a pointer to a literal.
  char pattern[] = "/tmp/kv_e2e_XXXXXX";
  if (!mkdtemp(pattern)) abort();
  dir = pattern;
  qz = dir + "/qz";
  xdg = dir + "/xdg";
  log = dir + "/log.txt";
  config = xdg + "/Kelvane/config";
  mkdir(qz.c_str(), 0755);
  mkdir(xdg.c_str(), 0755);
  mkdir((xdg + "/Kelvane").c_str(), 0755);
  symlink(KV_ARCHIVE_PATH, (qz + "/zzzz.saf").c_str());
  if (stub_track) {
    mkdir((qz + "/e2e-track").c_str(), 0755);
    std::ofstream((qz + "/e2e-track/terrain.hf").c_str()).put('\n');
  }
}

// The log has to be noted before the folder goes. remove_all deletes the zzzz.saf link itself and
// leaves the archive it points to.
e2e_home::~e2e_home() {
  e2e_note_log(log);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

e2e_options e2e_home_options(const e2e_home& home) {
  e2e_options o;
  o.qz_home = home.qz;
  o.xdg_data_home = home.xdg;
  o.log_file = home.log;
  return o;
}

e2e_options e2e_roots_options(const files_temp_roots& roots) {
  e2e_options o;
  o.qz_home = roots.install;
  o.xdg_data_home = roots.base + "/xdg";
  return o;
}

static bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Sets up one of the child's output descriptors; the read end of a new pipe in *read_end.
static bool plan_output(posix_spawn_file_actions_t* fa, e2e_output how, int fd, int* read_end, int* write_end) {
  *read_end = *write_end = -1;
  if (how == e2e_discard) return posix_spawn_file_actions_addopen(fa, fd, "/dev/null", O_WRONLY, 0) == 0;
  // An inherited stream needs no action, as a spawned process keeps the parent's descriptor.
  if (how != e2e_pipe) return true;
  int p[2];
  if (pipe(p) != 0) return false;
  *read_end = p[0];
  *write_end = p[1];
  posix_spawn_file_actions_adddup2(fa, p[1], fd);
  return true;
}

// Expects a fresh e2e_child: pid and both descriptors are overwritten without reaping or closing
// what they held.
bool e2e_spawn(e2e_child* c, const e2e_options& o, const std::vector<std::string>& args) {
  // The test's own X server, never one another test shares.
  if (!o.no_display) platform_display_try();
  std::vector<std::string> env;
  for (char** e = environ; *e; e++) {
    std::string v = *e;
    // Dropped here and set again below, so that a look-up stopping at the first match cannot find
    // the test runner's own value.
    if (starts_with(v, "QZ_HOME=") || starts_with(v, "XDG_DATA_HOME=") || starts_with(v, "WOLK_")) continue;
    if (o.no_display && (starts_with(v, "DISPLAY=") || starts_with(v, "WAYLAND_DISPLAY="))) continue;
    env.push_back(v);
  }
  env.push_back("QZ_HOME=" + o.qz_home);
  env.push_back("XDG_DATA_HOME=" + o.xdg_data_home);
  if (!o.log_file.empty()) env.push_back("WOLK_LOGFILE=" + o.log_file);
  if (o.dummy_audio) env.push_back("SDL_AUDIODRIVER=dummy");
  for (const std::string& e : o.env) env.push_back(e);
  std::vector<char*> envp, argv;
  // Pointers are taken only once env is complete; a later push_back could move the strings and
  // leave them dangling.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string binary = o.binary;
  std::vector<std::string> copy = args;
  argv.push_back(binary.data());
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (o.null_stdin) posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  int out_w = -1, err_w = -1;
  bool planned = plan_output(&fa, o.out, 1, &c->out_fd, &out_w) &&
                 plan_output(&fa, o.err == e2e_to_out ? e2e_inherit : o.err, 2, &c->err_fd, &err_w);
  // File actions run in the order they were added, so descriptor 1 already points at its new
  // target when 2 is copied from it. The other way round, errors would go to the test's own
  // standard output.
  if (planned && o.err == e2e_to_out) posix_spawn_file_actions_adddup2(&fa, 1, 2);
  // The child keeps only the write ends.
  if (c->out_fd >= 0) posix_spawn_file_actions_addclose(&fa, c->out_fd);
  if (c->err_fd >= 0) posix_spawn_file_actions_addclose(&fa, c->err_fd);
  int rc = planned ? posix_spawn(&c->pid, binary.c_str(), &fa, nullptr, argv.data(), envp.data()) : -1;
  posix_spawn_file_actions_destroy(&fa);
  // While the parent held a write end, read would never report the end of the stream after the
  // child is gone.
  if (out_w >= 0) close(out_w);
  if (err_w >= 0) close(err_w);
  // Only the read ends become non-blocking. The write ends have their own file status flags, so
  // the child still sees ordinary blocking pipes.
  for (int fd : {c->out_fd, c->err_fd})
    if (fd >= 0) fcntl(fd, F_SETFL, O_NONBLOCK);
  c->log_path = !o.log_file.empty() ? o.log_file : o.xdg_data_home + "/Kelvane/lastlog.txt";
  // posix_spawn returns the error number itself. Marking the record as exited keeps e2e_running
  // from calling waitpid with -1, which would reap any child of the test.
  if (rc != 0) {
    c->pid = -1;
    c->exited = true;
    ADD_FAILURE() << "could not start " << binary;
    return false;
  }
  return true;
}

void e2e_drain(e2e_child* c) {
  char buffer[65536];
  for (int* fd : {&c->out_fd, &c->err_fd}) {
    if (*fd < 0) continue;
    for (;;) {
      ssize_t n = read(*fd, buffer, sizeof buffer);
      if (n > 0) (fd == &c->out_fd ? c->out : c->err).append(buffer, (size_t)n);
      // Zero means that all write ends are closed; a negative result, usually EAGAIN, means the
      // pipe is empty for now and stays open for the next drain.
      if (n == 0) {
        close(*fd);
        *fd = -1;
      }
      if (n <= 0) break;
    }
  }
}

bool e2e_running(e2e_child* c) {
  if (c->exited) return false;
  // With WNOHANG, waitpid gives 0 while the child runs and its pid once, when it has ended; exited
  // then prevents a second wait.
  if (waitpid(c->pid, &c->status, WNOHANG) != c->pid) return true;
  c->exited = true;
  return false;
}

void e2e_signal(e2e_child* c, int sig) {
  // If the child ends between check and kill, it stays a zombie that holds its pid, so the signal
  // cannot reach another process.
  if (e2e_running(c)) kill(c->pid, sig);
}

int e2e_wait(e2e_child* c, double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    e2e_drain(c);
    if (!e2e_running(c)) break;
    if (std::chrono::steady_clock::now() > end) {
      kill(c->pid, SIGKILL);
      waitpid(c->pid, &c->status, 0);
      c->exited = true;
      c->timed_out = true;
      e2e_drain(c);
      e2e_note_log(c->log_path);
      fprintf(stderr, "e2e: the game (pid %d) did not end within %.0f s and was killed\n", (int)c->pid, seconds);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Picks up what the child wrote between the last drain and its end.
  e2e_drain(c);
  e2e_note_log(c->log_path);
  return WIFEXITED(c->status) ? WEXITSTATUS(c->status) : -1;
}

bool e2e_wait_for_log(e2e_child* c, const std::string& log_path, const std::string& text, double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    e2e_drain(c);
    // The whole file is searched on each pass, before the child's state, so text already logged
    // counts even if the child has ended since.
    if (e2e_read_file(log_path).find(text) != std::string::npos) return true;
    if (!e2e_running(c)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

bool e2e_wait_for_size(e2e_child* c, const std::string& path, size_t bytes, double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    e2e_drain(c);
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && (size_t)st.st_size >= bytes) return true;
    if (!e2e_running(c)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

std::string e2e_read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Reads standard output until it holds `want` unread bytes or the deadline passes.
static bool fill(e2e_child* c, size_t want, std::chrono::steady_clock::time_point deadline) {
  char chunk[65536];
  // The buffer is tested before the descriptor, so bytes that e2e_drain collected still serve
  // after the stream was closed.
  while (c->out.size() < want) {
    if (c->out_fd < 0) return false;
    int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd p = {c->out_fd, POLLIN, 0};
    int ready = poll(&p, 1, left);
    // An interrupted poll goes round again, and the time left is worked out anew from the fixed
    // deadline.
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      fprintf(stderr, "e2e: no output from the game (poll %d, errno %d)\n", ready, errno);
      return false;
    }
    ssize_t n = read(c->out_fd, chunk, sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      fprintf(stderr, "e2e: the game's output ended (read %zd, errno %d) after %zu bytes\n", n, errno, c->out.size());
      return false;
    }
    c->out.append(chunk, (size_t)n);
  }
  return true;
}

bool e2e_next_frame(e2e_child* c, e2e_frame* f, std::chrono::steady_clock::time_point deadline) {
  if (!fill(c, 32, deadline)) return false;
  int w = 0, h = 0, header = 0;
  // %n does not count in the result, so 2 means both sizes were read; header stays 0 when the 255
  // after them did not match.
  if (sscanf(c->out.c_str(), "P6\n%d %d\n255\n%n", &w, &h, &header) != 2 || header == 0 || w <= 0 || h <= 0) {
    fprintf(stderr, "e2e: the game's output is not a P6 frame: \"%.32s\"\n", c->out.c_str());
    return false;
  }
  size_t size = (size_t)w * h * 3;
  // The count starts at the front of the buffer, so it includes the header. A 1024 x 512 frame has
  // 1572864 bytes of pixels.
  if (!fill(c, (size_t)header + size, deadline)) return false;
  f->width = w;
  f->height = h;
  f->rgb.assign(c->out.begin() + header, c->out.begin() + header + (long)size);
  // Bytes of the following frame stay in the buffer and become its start. On a failed read nothing
  // is consumed.
  c->out.erase(0, (size_t)header + size);
  return true;
}
