// The platform clock and sleeping: a 64-bit monotonic millisecond count from the
// first use of the clock (it never wraps), and a sleep accurate to the millisecond.
// Used by the log prefix, event time stamps, the main loop's pacing and the audio
// thread. Tests may replace the clock with clock_set_source.
#include <sched.h>
#include <time.h>

#include <atomic>
#include <cerrno>

#include "platform/sys.h"

namespace {

// The injected source, read without a lock: tests set it before the code under test
// runs. The record is copied into slots that are only replaced whole.
std::atomic<const clock_source*> injected{nullptr};
clock_source injected_slots[2];
int injected_next = 0;

int64_t monotonic_us() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

int64_t start_us() {
  static const int64_t start = monotonic_us();  // first use is time zero
  return start;
}

// Microseconds since start; the real clock counts whole milliseconds.
int64_t clock_us() {
  const clock_source* source = injected.load(std::memory_order_acquire);
  if (source) return source->now_us(source->user);
  int64_t base = start_us();
  int64_t ms = (monotonic_us() - base) / 1000;
  return ms * 1000;
}

void system_sleep_ms(int64_t ms) {
  if (ms <= 0) {
    sched_yield();
    return;
  }
  timespec ts;
  ts.tv_sec = (time_t)(ms / 1000);
  ts.tv_nsec = (long)(ms % 1000) * 1000000L;
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

}  // namespace

void clock_set_source(const clock_source* source) {
  if (!source) {
    injected.store(nullptr, std::memory_order_release);
    return;
  }
  clock_source* slot = &injected_slots[injected_next];
  injected_next ^= 1;
  *slot = *source;
  injected.store(slot, std::memory_order_release);
}

int clock_now(int* seconds, int* microseconds) {
  int64_t us = clock_us();
  *seconds = (int)(us / 1000000);
  *microseconds = (int)(us % 1000000);
  return 1;
}

int64_t clock_ms() { return clock_us() / 1000; }

void sleep_for(int seconds, int microseconds) {
  const clock_source* source = injected.load(std::memory_order_acquire);
  if (source) {
    if (source->sleep) source->sleep(source->user, seconds, microseconds);
    return;
  }
  int64_t want_us = (int64_t)seconds * 1000000 + microseconds;
  if (want_us <= 0) {
    sched_yield();
    return;
  }
  int64_t start = clock_us();
  // The system sleep may overshoot by a fraction of a millisecond; sleep one less
  // and yield the rest of the way to the deadline.
  int64_t ms = (int64_t)seconds * 1000 + microseconds / 1000;
  system_sleep_ms(ms < 2 ? ms : ms - 1);
  int64_t deadline = start + want_us;
  while (clock_us() < deadline) sched_yield();
}
