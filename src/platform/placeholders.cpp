// Weak placeholders of the platform layer (see game/placeholder.h). The log writes to
// standard error until the real log exists.
#include <cstdarg>
#include <cstdio>
#include "game/placeholder.h"
#include "platform/sys.h"

KV_PLACEHOLDER int log_printf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = vfprintf(stderr, format, ap);
  va_end(ap);
  return n;
}
KV_PLACEHOLDER void log_error(const char* text) { log_printf("Error: %s\n", text); }
KV_PLACEHOLDER const char* log_last_error() { return "Unknown"; }
KV_PLACEHOLDER int option_flag(const char*, int default_value) { return default_value; }
KV_PLACEHOLDER int option_int(const char*, int default_value) { return default_value; }
KV_PLACEHOLDER int clock_now(int* s, int* us) { *s = 0; *us = 0; return 1; }
KV_PLACEHOLDER int64_t clock_ms() { return 0; }
KV_PLACEHOLDER void sleep_for(int, int) {}
KV_PLACEHOLDER platform_mutex* mutex_create() { return nullptr; }
KV_PLACEHOLDER int mutex_lock(platform_mutex*) { return 1; }
KV_PLACEHOLDER void mutex_unlock(platform_mutex*) {}
KV_PLACEHOLDER void mutex_close(platform_mutex*) {}
KV_PLACEHOLDER void message_box(const char* title, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  fprintf(stderr, "%s: ", title);
  vfprintf(stderr, format, ap);
  va_end(ap);
}
KV_PLACEHOLDER int array_append(growable_array*, const void*) { return 0; }
KV_PLACEHOLDER const char* intern_name(const char* text) { return text; }
