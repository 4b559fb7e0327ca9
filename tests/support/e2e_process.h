// Test helpers for the end-to-end tests: the built program started as a child process
// with its own QZ_HOME and XDG_DATA_HOME (the rest of the environment passed on, the
// WOLK_ variables dropped) and, unless it is to have none, the test's own X display
// (platform_xvfb.h); its standard output and error collected without ever blocking
// it; waits for its end, a log line or a frame, bounded only against a hang; and the
// P6 frames of --record-video. When a test fails, the tail of every game log and of
// the standard error collected in it is printed after the test's own messages.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

struct files_temp_roots;

// Where one of the child's output streams goes.
enum e2e_output {
  e2e_pipe,     // collected into e2e_child::out / err
  e2e_inherit,  // the test's own stream
  e2e_discard,  // /dev/null
  e2e_to_out,   // (standard error only) the same pipe as standard output
};

struct e2e_options {
  std::string binary = KV_BINARY;
  std::string qz_home;           // QZ_HOME
  std::string xdg_data_home;     // XDG_DATA_HOME
  std::string log_file;          // WOLK_LOGFILE, when not empty
  bool dummy_audio = true;       // SDL_AUDIODRIVER=dummy
  bool no_display = false;       // drop DISPLAY and WAYLAND_DISPLAY (else the test's own display)
  bool null_stdin = false;       // standard input from /dev/null
  std::vector<std::string> env;  // more "NAME=value" entries, last
  e2e_output out = e2e_pipe, err = e2e_pipe;
};

// A started child. Its destructor kills and reaps it if it still runs, and closes
// the pipes.
struct e2e_child {
  pid_t pid = -1;
  int out_fd = -1, err_fd = -1;
  std::string out, err;   // what was read so far (e2e_next_frame consumes from out)
  bool exited = false;    // reaped; status holds the wait status
  bool timed_out = false; // e2e_wait had to kill it
  int status = 0;
  std::string log_path;   // where the game logs (its WOLK_LOGFILE or lastlog.txt)
  e2e_child() = default;
  e2e_child(const e2e_child&) = delete;
  e2e_child& operator=(const e2e_child&) = delete;
  ~e2e_child();
};

// A fresh temporary folder: qz (QZ_HOME, linking the built zzzz.saf), xdg
// (XDG_DATA_HOME, with an empty Kelvane home folder), log (a log file path) and
// config (the home folder's config file). With stub_track, qz also holds an installed
// track of its own ("e2e-track"), so that start-up never ends on "No tracks found"
// whatever the shipped data holds. The destructor removes the folder.
struct e2e_home {
  std::string dir, qz, xdg, log, config;
  explicit e2e_home(bool stub_track = true);
  ~e2e_home();
  e2e_home(const e2e_home&) = delete;
  e2e_home& operator=(const e2e_home&) = delete;
};

// Options with the home's QZ_HOME, XDG_DATA_HOME and log file.
e2e_options e2e_home_options(const e2e_home& home);
// Options with the roots' QZ_HOME and XDG_DATA_HOME and no log file: the game logs
// to lastlog.txt in the home root.
e2e_options e2e_roots_options(const files_temp_roots& roots);

// Starts options.binary with args; false (with a test failure) when it could not.
bool e2e_spawn(e2e_child* c, const e2e_options& options, const std::vector<std::string>& args);
// Reads whatever the pipes hold now, without waiting.
void e2e_drain(e2e_child* c);
// True while the child runs (reaps it when it has ended).
bool e2e_running(e2e_child* c);
// Sends a signal to the child if it still runs.
void e2e_signal(e2e_child* c, int sig);
// Waits for the child to end, draining its pipes, and kills it after the timeout
// (timed_out). The exit code, or -1 when it was killed or died of a signal.
int e2e_wait(e2e_child* c, double seconds);
// Waits until the log file holds the text while the child keeps running; false when
// the child ended or the time ran out first.
bool e2e_wait_for_log(e2e_child* c, const std::string& log_path, const std::string& text, double seconds);
// Waits until the file holds at least `bytes` bytes while the child keeps running.
bool e2e_wait_for_size(e2e_child* c, const std::string& path, size_t bytes, double seconds);

// The last `lines` lines of a text, for failure messages.
std::string e2e_tail(const std::string& text, int lines = 40);
// Keeps the tail of a game's log file for the report printed when the test fails
// (the children and homes of this header do it themselves).
void e2e_note_log(const std::string& path);

// The whole content of a file ("" when missing).
std::string e2e_read_file(const std::string& path);

// One "P6\n<w> <h>\n255\n" frame of --record-video.
struct e2e_frame {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  const unsigned char* at(int x, int y) const { return &rgb[((size_t)y * width + x) * 3]; }
};

// Reads the next frame from the child's standard output (a pipe); false when the
// stream ended, broke off or the deadline passed first.
bool e2e_next_frame(e2e_child* c, e2e_frame* f, std::chrono::steady_clock::time_point deadline);
