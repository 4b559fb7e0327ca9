// Options of the platform layer from the environment variable WOLK_OPTIONS, a text of
// items "[name:value]" in any order, e.g. "[dsnd:no][sound-rate:44100]". The text is
// read on first use and kept; the first item of a name wins. Read by the window,
// input and audio code when they open.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/sys.h"

namespace {

const std::string& options_text() {
  static const std::string text = [] {
    const char* env = getenv("WOLK_OPTIONS");
    return std::string(env ? env : "");
  }();
  return text;
}

// The text after "[name:" of the first item with that name, or null.
const char* option_value(const char* name) {
  std::string key = "[";
  key.append(name, strnlen(name, 60));
  key += ':';
  const std::string& text = options_text();
  size_t at = text.find(key);
  if (at == std::string::npos) return nullptr;
  return text.c_str() + at + key.size();
}

bool starts_with(const char* text, const char* prefix) {
  return strncmp(text, prefix, strlen(prefix)) == 0;
}

}  // namespace

int option_flag(const char* name, int default_value) {
  const char* value = option_value(name);
  if (!value) return default_value;
  if (starts_with(value, "yes]") || starts_with(value, "on]")) return 1;
  if (starts_with(value, "no]") || starts_with(value, "off]")) return 0;
  log_printf("unrecognized setting for %s\n", name);
  return default_value;
}

int option_int(const char* name, int default_value) {
  const char* value = option_value(name);
  if (!value) return default_value;
  char* end = nullptr;
  errno = 0;
  long n = strtol(value, &end, 10);
  if (end == value) {
    log_printf("unrecognized setting for %s\n", name);
    return default_value;
  }
  if (n > INT_MAX) n = INT_MAX;
  if (n < INT_MIN) n = INT_MIN;
  return (int)n;
}
