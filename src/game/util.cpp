// Common utilities: the console ring behind every user message, allocation that ends
// the program cleanly when memory runs out, string interning and heap sort. Called
// from everywhere; the main loop expires console lines once per frame.
#include "game/util.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/mainloop.h"
#include "game/subsystems.h"
#include "platform/sys.h"

// Keeps two long-lived stores, a ring of recent console lines and a table of interned strings,
// beside stateless allocation and sorting helpers. Printing writes to the log and the ring and
// sets a deadline on game_clock, which console_expire later compares to hide lines one at a time.
// The x-allocators return usable memory or end the program through out_of_memory, so their callers
// need no null check. The state has no locking.
console_ring_t console_ring;
double game_clock = 0.0;

int console_print(const char* text) {
  if (!text) text = "";
  size_t n = strlen(text);
  if (n > 0 && text[n - 1] == '\n')
    log_printf("%s", text);
  else
    log_printf("%s\n", text);

  // The slot is zeroed and at most console_line_size - 1 bytes are copied, so the stored line
  // stays terminated. A long line is cut here but logged whole.
  char* line = console_ring.lines[ring_index(console_ring.write_index, console_lines)];
  memset(line, 0, console_line_size);
  size_t keep = n < (size_t)(console_line_size - 1) ? n : (size_t)(console_line_size - 1);
  memcpy(line, text, keep);
  console_ring.write_index = ring_index(console_ring.write_index + 1, console_lines);

  // At most five lines show at once. Each print also restarts the countdown for the whole group.
  if (console_ring.visible < 5) console_ring.visible++;
  console_ring.deadline = game_clock + 2.0;
  return console_ring.visible;
}

int console_printf(const char* format, ...) {
  char buffer[1024];
  va_list ap;
  va_start(ap, format);
  vsnprintf(buffer, sizeof buffer, format, ap);
  va_end(ap);
  return console_print(buffer);
}

// Hides one line per call once the deadline has passed. With three lines and the last print at
// clock 10, the first goes just after 12 and the others at intervals of about 5.
void console_expire() {
  if (game_clock > console_ring.deadline && console_ring.visible > 0) {
    console_ring.visible--;
    console_ring.deadline = game_clock + 5.0;
  }
}

void console_clear() {
  memset(&console_ring, 0, sizeof console_ring);
}

// Age 0 is the newest line. With write_index 0 the index becomes -1, so this relies on ring_index
// wrapping negative values to the end of the ring.
const char* console_line(int age) {
  return console_ring.lines[ring_index(console_ring.write_index - 1 - age, console_lines)];
}

// Does not return. Each global is emptied before its close, so an allocation that fails during the
// close and comes back here does not close the same object twice.
void out_of_memory() {
  if (main_audio) {
    audio_context* a = main_audio;
    main_audio = nullptr;
    audio_close(a);
  }
  if (main_window) {
    window* w = main_window;
    main_window = nullptr;
    gl_window_close(w);
  }
  message_box("Error", "%s", "Out of virtual memory");
  exit(1);
}

void* xmalloc(size_t size) {
  // malloc(0) may return null, which would look like exhausted memory, so at least one byte is
  // requested.
  void* p = malloc(size ? size : 1);
  if (!p) out_of_memory();
  return p;
}

void* xcalloc(size_t count, size_t size) {
  void* p = calloc(count ? count : 1, size ? size : 1);
  if (!p) out_of_memory();
  return p;
}

void* xrealloc(void* old, size_t size) {
  void* p = realloc(old, size ? size : 1);
  if (!p) out_of_memory();
  return p;
}

char* xstrdup(const char* text) {
  size_t n = strlen(text) + 1;
  char* p = (char*)xmalloc(n);
  memcpy(p, text, n);
  return p;
}

char* xstrjoin(const char* a, const char* b, const char* c) {
  size_t na = strlen(a), nb = strlen(b), nc = strlen(c);
  char* p = (char*)xmalloc(na + nb + nc + 1);
  memcpy(p, a, na);
  memcpy(p + na, b, nb);
  // The extra byte copies the terminator of c. The caller owns the result and frees it.
  memcpy(p + na + nb, c, nc + 1);
  return p;
}

// The interning table: copies owned for the rest of the run.
static const char** intern_items;
static int intern_count;
static int intern_capacity;

// Equal texts normally share one pointer, which callers must not free. The search is linear, so
// the cost grows with the number of distinct strings.
const char* intern_string(const char* text) {
  if (!text) return nullptr;
  for (int i = 0; i < intern_count; i++)
    if (strcmp(intern_items[i], text) == 0) return intern_items[i];
  char* copy = xstrdup(text);
  if (intern_count == intern_capacity) {
    int capacity = intern_capacity ? intern_capacity * 2 : 16;
    // Plain realloc rather than xrealloc: on failure the old table stays intact and the program
    // goes on.
    void* grown = realloc(intern_items, (size_t)capacity * sizeof *intern_items);
    if (!grown) return copy;  // still a valid copy, just not shared
    intern_items = (const char**)grown;
    intern_capacity = capacity;
  }
  intern_items[intern_count++] = copy;
  return copy;
}

static void swap_bytes(unsigned char* a, unsigned char* b, size_t size) {
  for (size_t i = 0; i < size; i++) {
    unsigned char t = a[i];
    a[i] = b[i];
    b[i] = t;
  }
}

// Restores the max-heap below a: the larger child moves up until the parent is at least as large.
// Both subtrees must already be heaps.
static void sift_down(unsigned char* base, size_t a, size_t n, size_t size,
                      int (*compare)(const void*, const void*)) {
  size_t c = 2 * a + 1;
  while (c < n) {
    if (c + 1 < n && compare(base + (c + 1) * size, base + c * size) > 0) c++;
    if (compare(base + c * size, base + a * size) <= 0) break;
    swap_bytes(base + a * size, base + c * size, size);
    a = c;
    c = 2 * a + 1;
  }
}

void heap_sort(void* data, size_t count, size_t size, int (*compare)(const void*, const void*)) {
  if (count < 2) return;
  unsigned char* base = (unsigned char*)data;
  // Starts at the last parent; for 5 elements a takes 1, then 0. Testing before the decrement ends
  // the unsigned loop properly.
  for (size_t a = count / 2; a-- > 0;) sift_down(base, a, count, size, compare);
  // Moves the largest element to the end and shrinks the heap by one, giving ascending order.
  // Equal elements may change their relative order.
  for (size_t n = count - 1; n >= 1; n--) {
    swap_bytes(base, base + n * size, size);
    sift_down(base, 0, n, size, compare);
  }
}
