// Process-wide platform services: the log, options from WOLK_OPTIONS, the clock,
// sleeping, mutexes, the message box, the growable array and name interning.
// Nothing here calls into the game.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes one formatted, time-stamped line to the log (see log.cpp for how the first
// message chooses the file). Safe to call from any thread.
int log_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Logs "Error: <text>" and keeps the text as the last error.
void log_error(const char* text);
const char* log_last_error();

// Options from WOLK_OPTIONS, e.g. "[dsnd:no][sound-rate:44100]".
int option_flag(const char* name, int default_value);
int option_int(const char* name, int default_value);

// Worker threads for batches of independent jobs, the caller included: the option
// "threads" (e.g. "[threads:1]") pins their number; otherwise it is the processors of
// the process's affinity that other work leaves free (at most 8, at least 1), looked
// at again every 1024 batches.
int workers_count();
// Runs job(0 .. items - 1, user) side by side on the worker threads and returns when
// every one has finished. With one thread the jobs run on the caller in order. One
// thread (the game thread) runs batches; jobs must not call workers_run themselves.
void workers_run(int items, void (*job)(int item, void* user), void* user);

// Keeps up to 64 MB of memory that the process frees at the top of its heap for its
// own reuse instead of handing it back to the system at every free. A frame of a
// software GL frees megabytes of per-frame lists of triangles and takes them again
// for the next frame; handed back, every page of them would be faulted in and
// cleared anew on the game thread each frame. Start-up calls it once.
void keep_freed_memory();

// Monotonic clock since the program started (64-bit, never wraps).
int clock_now(int* seconds, int* microseconds);
int64_t clock_ms();
// Sleeps with millisecond accuracy; a non-positive time only yields.
void sleep_for(int seconds, int microseconds);

// A replacement for the wall clock, for tests that drive time themselves: while one
// is set, clock_now and clock_ms read now_us (microseconds since start, taken as they
// are) and sleep_for calls sleep instead of waiting. Passing null restores the real
// clock. The source record is copied.
struct clock_source {
  int64_t (*now_us)(void* user);
  void (*sleep)(void* user, int seconds, int microseconds);
  void* user;
};
void clock_set_source(const clock_source* source);

struct platform_mutex;
platform_mutex* mutex_create();  // recursive
int mutex_lock(platform_mutex* m);
void mutex_unlock(platform_mutex* m);
void mutex_close(platform_mutex* m);

// Shows a modal box (when a display exists) and always writes the text to standard
// error and the log.
void message_box(const char* title, const char* format, ...) __attribute__((format(printf, 2, 3)));

struct growable_array {
  void* items;
  int capacity;
  int count;
  int element_size;
};
int array_append(growable_array* array, const void* element);

// The platform's own interned names (keys, buttons, axes, devices).
const char* intern_name(const char* text);
