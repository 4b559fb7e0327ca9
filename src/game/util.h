// Common utilities of the game shell: the console ring, allocation that never fails,
// string interning and an in-place heap sort. Used by every subsystem.
#pragma once

#include <cstddef>

constexpr int console_lines = 1000;
constexpr int console_line_size = 128;

struct console_ring_t {
  char lines[console_lines][console_line_size];
  int write_index;     // the line written next, 0..999
  int visible;         // newest lines the race overlay shows, 0..5
  double deadline;     // game_clock seconds when the next visible line goes
};
extern console_ring_t console_ring;

// Seconds of game time, advanced by every frame's advance.
extern double game_clock;

// Index arithmetic for rings: i modulo n, always in 0..n-1 (also for negative i).
inline int ring_index(int i, int n) {
  int r = i % n;
  return r < 0 ? r + n : r;
}

// Logs the text and keeps it in the console ring; returns the new visible count.
int console_print(const char* text);
// printf-style convenience over console_print.
int console_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Drops one visible console line when the deadline has passed (main loop, per frame).
void console_expire();
// Empties every line of the ring and hides them all (start-up).
void console_clear();
// The kept line `age` messages back (0 = the newest); empty for lines never written.
const char* console_line(int age);

// Allocation that never returns empty-handed: on failure it closes audio and the
// window, shows "Error" / "Out of virtual memory" and exits with code 1.
void* xmalloc(size_t size);
void* xcalloc(size_t count, size_t size);
void* xrealloc(void* p, size_t size);
char* xstrdup(const char* text);
// a, b and c joined in one xmalloc'd string (the caller frees).
char* xstrjoin(const char* a, const char* b, const char* c = "");
[[noreturn]] void out_of_memory();

// The single shared copy of a text.
const char* intern_string(const char* text);

// In-place heap sort of fixed-size records; not stable.
void heap_sort(void* base, size_t count, size_t size, int (*compare)(const void*, const void*));
