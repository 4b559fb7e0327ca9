// The worker threads that run one batch of independent jobs side by side (the race
// tick's per-bike contact search and the islands of the world step). Their number
// follows the machine (the processors this process may run on that other work leaves
// free, looked at again every 1024 batches) and can be pinned with the option "threads" in
// WOLK_OPTIONS; the caller's own thread is one of them, so one thread means every job
// runs on the caller, in order. The threads start on first use and live as long as the
// process.
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/sys.h"

namespace {

// More threads than this find no work in a field of 40 bikes worth the wake-up.
constexpr int max_threads = 8;

// How long a helper that finished a batch watches for the next one before it sleeps.
// A race tick publishes its batches well within this, and a headless race its ticks,
// so there the helpers never sleep and the caller never pays for waking them; in the
// game, where a frame is drawn between ticks, they sleep between ticks (the first batch
// of a tick wakes them) and cost nothing in a menu or a pause.
constexpr int64_t watch_ns = 1000000;

struct worker_pool {
  std::mutex lock;
  std::condition_variable wake;
  // The batch being run, written under lock before its generation is published.
  std::atomic<unsigned> generation{0};
  void (*job)(int item, void* user) = nullptr;
  void* user = nullptr;
  int items = 0;
  int helpers = 0;   // how many helpers join it (those with the lowest indices)
  int sleepers = 0;  // helpers waiting on wake (under lock)
  // The batch's generation (high half) and its next item to take (low half): a thread
  // takes an item only while the generation is still the one it was woken for.
  std::atomic<uint64_t> ticket{0};
  std::atomic<int> done{0};  // items finished in this batch
};

worker_pool* pool;
int pool_threads;  // helper threads started (the caller not counted)

int64_t now_ns() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

// Takes items of the batch of generation until none is left or the batch is over.
void run_items(worker_pool* p, unsigned generation, void (*job)(int, void*), void* user, int items) {
  uint64_t v = p->ticket.load(std::memory_order_acquire);
  for (;;) {
    if ((unsigned)(v >> 32) != generation) return;
    int i = (int)(uint32_t)v;
    if (i >= items) return;
    if (!p->ticket.compare_exchange_weak(v, v + 1, std::memory_order_acq_rel)) continue;
    job(i, user);
    p->done.fetch_add(1, std::memory_order_release);
    v = p->ticket.load(std::memory_order_acquire);
  }
}

// A helper thread: watches for a new batch for a while, then sleeps until one is
// published, and helps with it. A helper that comes late finds the batch taken or over
// and goes back to watching; the caller never waits for a helper that holds no item.
void helper_main(worker_pool* p, int index) {
  unsigned seen = 0;
  for (;;) {
    if (p->generation.load(std::memory_order_acquire) == seen) {
      int64_t until = now_ns() + watch_ns;
      for (int spins = 0; p->generation.load(std::memory_order_acquire) == seen; spins++) {
        // Now and then the core is offered to other work, for a busy machine.
        if ((spins & 63) == 63)
          std::this_thread::yield();
        else
          cpu_relax();
        if ((spins & 255) == 255 && now_ns() > until) break;
      }
    }
    void (*job)(int, void*);
    void* user;
    int items;
    {
      std::unique_lock<std::mutex> hold(p->lock);
      if (p->generation.load(std::memory_order_relaxed) == seen) {
        p->sleepers++;
        p->wake.wait(hold, [&] { return p->generation.load(std::memory_order_relaxed) != seen; });
        p->sleepers--;
      }
      seen = p->generation.load(std::memory_order_relaxed);
      if (index >= p->helpers) continue;
      job = p->job;
      user = p->user;
      items = p->items;
    }
    run_items(p, seen, job, user, items);
  }
}

// The processors this process may run on (its affinity, which taskset or a container
// may narrow), else every one the system has.
int usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  return std::max(1, (int)std::thread::hardware_concurrency());
}

// What the processors of the process's affinity did up to one moment: the clock ticks
// they spent in all and idle (from /proc/stat), the wall clock and this process's
// processor time.
struct cpu_sample {
  bool valid = false;
  uint64_t total = 0, idle = 0;
  int cpus = 0;
  int64_t wall_ns = 0, own_ns = 0;
};

cpu_sample sample_cpus() {
  cpu_sample s;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return s;
  FILE* f = fopen("/proc/stat", "r");
  if (!f) return s;
  char line[512];
  while (fgets(line, sizeof line, f)) {
    int cpu;
    unsigned long long v[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    if (strncmp(line, "cpu", 3) != 0 || line[3] < '0' || line[3] > '9') continue;
    if (sscanf(line + 3, "%d %llu %llu %llu %llu %llu %llu %llu %llu", &cpu, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
               &v[6], &v[7]) < 5)
      continue;
    if (cpu < 0 || cpu >= CPU_SETSIZE || !CPU_ISSET(cpu, &set)) continue;
    for (unsigned long long x : v) s.total += x;
    s.idle += v[3] + v[4];  // idle and waiting for the disk
    s.cpus++;
  }
  fclose(f);
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  s.own_ns = (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
  s.wall_ns = now_ns();
  s.valid = s.cpus > 0;
  return s;
}

cpu_sample last_sample;

// How many threads the machine gives this process now, at most max_threads and at
// least 1: on a loaded machine, waking threads that then wait for a core costs the
// caller more than they save. From the second look on, that is the processors of the
// affinity that were idle since the last look plus those this process kept busy itself
// (its helpers watch for work, so the cores they hold never look idle). The first look
// has nothing to compare with and goes by the load average: the usable cores less the
// machine's load, or all of them when the process was given fewer processors than the
// machine has (those were chosen for it, and the load average counts the whole machine).
int machine_threads() {
  cpu_sample now = sample_cpus();
  cpu_sample before = last_sample;
  last_sample = now;
  int cores = usable_cores();
  if (before.valid && now.valid && now.cpus == before.cpus && now.total > before.total && now.wall_ns > before.wall_ns) {
    double per_cpu = (double)(now.total - before.total) / now.cpus;
    double idle = (double)(now.idle - before.idle) / per_cpu;
    double own = (double)(now.own_ns - before.own_ns) / (double)(now.wall_ns - before.wall_ns);
    int n = (int)(idle + own + 0.5);
    return std::max(1, std::min(std::min(n, cores), max_threads));
  }
  int all = std::max(1, (int)std::thread::hardware_concurrency());
  if (cores >= all) {
    double load[1];
    if (getloadavg(load, 1) == 1 && load[0] >= 0.0) cores -= (int)(load[0] + 0.5);
  }
  return std::max(1, std::min(cores, max_threads));
}

int pinned_threads() {
  static const int pinned = [] {
    int n = option_int("threads", 0);
    return n < 1 ? 0 : std::min(n, 64);
  }();
  return pinned;
}

int machine_count;        // the last look at the machine
int batches_since_look;   // batches run since then

}  // namespace

int workers_count() {
  if (pinned_threads()) return pinned_threads();
  if (machine_count == 0 || batches_since_look >= 1024) {
    machine_count = machine_threads();
    batches_since_look = 0;
  }
  return machine_count;
}

void workers_run(int items, void (*job)(int item, void* user), void* user) {
  int threads = std::min(workers_count(), items);
  batches_since_look++;
  if (threads <= 1) {
    for (int i = 0; i < items; i++) job(i, user);
    return;
  }
  if (!pool) pool = new worker_pool;  // lives as long as the process, as its threads do
  worker_pool* p = pool;
  while (pool_threads < threads - 1) {
    std::thread(helper_main, p, pool_threads).detach();
    pool_threads++;
  }
  unsigned generation;
  bool sleeping;
  {
    std::lock_guard<std::mutex> hold(p->lock);
    generation = p->generation.load(std::memory_order_relaxed) + 1;
    p->job = job;
    p->user = user;
    p->items = items;
    p->helpers = threads - 1;
    p->done.store(0, std::memory_order_relaxed);
    p->ticket.store((uint64_t)generation << 32, std::memory_order_release);
    p->generation.store(generation, std::memory_order_release);
    sleeping = p->sleepers > 0;
  }
  if (sleeping) p->wake.notify_all();
  run_items(p, generation, job, user, items);
  for (int spins = 0; p->done.load(std::memory_order_acquire) < items; spins++)
    if (spins > 64) std::this_thread::yield();
}
