// The log file, the last error text and the message box. The first log message
// chooses the file (WOLK_LOGFILE, or a first message "WOLK_LOGFILE=<path>"); every
// line carries the "[h:mm:ss.cc] " prefix of the platform clock and is flushed at
// once. Called from the game thread, the window message thread and the audio thread:
// each line is formatted into one buffer and written with one call under a lock.
#include <SDL.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/sys.h"

namespace {

std::recursive_mutex log_lock;  // constexpr-constructed, no start-up side effect
bool log_opened = false;
FILE* log_file = nullptr;
char last_error[1024] = "Unknown";  // the latest log_error text, cut to fit

// Writes one line, with the time prefix, to the open file. Called under log_lock.
void write_line(const char* text, size_t length) {
  if (!log_file) return;
  int s, us;
  clock_now(&s, &us);
  char prefix[64];
  int n = snprintf(prefix, sizeof prefix, "[%d:%02d:%02d.%02d] ", s / 3600, s / 60 % 60, s % 60,
                   us / 10000);
  if (n < 0) n = 0;
  std::string line;
  line.reserve((size_t)n + length);
  line.append(prefix, (size_t)n);
  line.append(text, length);
  fwrite(line.data(), 1, line.size(), log_file);
  fflush(log_file);
}

void write_text(const char* text) { write_line(text, strlen(text)); }

// Opens the file the first message asks for. Returns true when that message was
// the "WOLK_LOGFILE=" request itself and must not be written.
bool open_log(const char* first_message) {
  log_opened = true;
  static const char request[] = "WOLK_LOGFILE=";
  bool is_request = strncmp(first_message, request, sizeof request - 1) == 0;
  std::string path;
  if (const char* env = getenv("WOLK_LOGFILE")) {
    path = env;
  } else if (is_request) {
    path = first_message + sizeof request - 1;
    // The request is a message like any other and may end its line.
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
  } else {
    return false;  // no file: nothing is ever logged
  }
  const char* mode = "w";
  size_t skip = 0;
  if (path.compare(0, 2, ">>") == 0) {
    mode = "a";
    skip = 2;
  } else if (path.compare(0, 1, ">") == 0) {
    skip = 1;
  }
  path.erase(0, skip);
  if (!path.empty()) log_file = fopen(path.c_str(), mode);
  if (log_file) {
    std::string opened = "Logfile \"" + path + "\" opened\n";
    write_text(opened.c_str());
    write_text("WOLK 0.31\n");
  }
  return is_request;
}

void log_vprintf(const char* format, va_list ap) {
  char small[1024];
  va_list copy;
  va_copy(copy, ap);
  int n = vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return;
  std::string big;
  const char* text = small;
  if ((size_t)n >= sizeof small) {
    big.resize((size_t)n + 1);
    vsnprintf(big.data(), big.size(), format, ap);
    text = big.c_str();
  }
  std::lock_guard<std::recursive_mutex> guard(log_lock);
  if (!log_opened && open_log(text)) return;
  write_line(text, (size_t)n);
}

}  // namespace

int log_printf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  log_vprintf(format, ap);
  va_end(ap);
  return 0;
}

void log_error(const char* text) {
  // Callers pass whole lines ("Can't create window!\n") as well as bare texts.
  size_t length = strlen(text);
  log_printf("Error: %s%s", text, length && text[length - 1] == '\n' ? "" : "\n");
  std::lock_guard<std::recursive_mutex> guard(log_lock);
  snprintf(last_error, sizeof last_error, "%s", text);
}

const char* log_last_error() {
  // The text stays valid until the next log_error.
  std::lock_guard<std::recursive_mutex> guard(log_lock);
  return last_error;
}

namespace {

// A box can only be shown on a real display; without one (tests of the fatal paths
// run with DISPLAY unset, or with a headless SDL driver) it would fail or block.
bool display_exists() {
  const char* driver = getenv("SDL_VIDEODRIVER");
  if (driver && (strcmp(driver, "dummy") == 0 || strcmp(driver, "offscreen") == 0)) return false;
  const char* x = getenv("DISPLAY");
  const char* wayland = getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

}  // namespace

void message_box(const char* title, const char* format, ...) {
  char text[1024];  // at most 1023 characters, always terminated
  va_list ap;
  va_start(ap, format);
  int n = vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  if (n < 0) text[0] = 0;
  size_t length = strlen(text);
  const char* end = length && text[length - 1] == '\n' ? "" : "\n";
  fprintf(stderr, "%s: %s%s", title, text, end);
  fflush(stderr);
  log_printf("%s: %s%s", title, text, end);
  if (display_exists()) SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title, text, nullptr);
}
