// Weak placeholders of the game shell (see placeholder.h).
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "game/placeholder.h"
#include "game/startup.h"
#include "game/util.h"

KV_PLACEHOLDER int game_main(int, char**) { return 0; }

KV_PLACEHOLDER console_ring_t console_ring;
KV_PLACEHOLDER double game_clock = 0.0;
KV_PLACEHOLDER int console_print(const char* text) { fprintf(stderr, "%s", text); return 0; }
KV_PLACEHOLDER int console_printf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  vfprintf(stderr, format, ap);
  va_end(ap);
  return 0;
}
KV_PLACEHOLDER void console_expire() {}
KV_PLACEHOLDER void out_of_memory() { fputs("Out of virtual memory\n", stderr); exit(1); }
KV_PLACEHOLDER void* xmalloc(size_t size) { void* p = malloc(size ? size : 1); if (!p) out_of_memory(); return p; }
KV_PLACEHOLDER void* xcalloc(size_t n, size_t size) { void* p = calloc(n ? n : 1, size ? size : 1); if (!p) out_of_memory(); return p; }
KV_PLACEHOLDER void* xrealloc(void* q, size_t size) { void* p = realloc(q, size ? size : 1); if (!p) out_of_memory(); return p; }
KV_PLACEHOLDER char* xstrdup(const char* t) { size_t n = strlen(t) + 1; char* p = (char*)xmalloc(n); memcpy(p, t, n); return p; }
KV_PLACEHOLDER const char* intern_string(const char* text) { return xstrdup(text); }
KV_PLACEHOLDER void heap_sort(void* base, size_t count, size_t size, int (*compare)(const void*, const void*)) {
  qsort(base, count, size, compare);
}
