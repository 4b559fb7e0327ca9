// The world step on the worker threads. ODE steps each island (a set of bodies joined
// by joints: a bike, or bikes touching each other through contact joints) on its own,
// and lets a world hand its calls to a threading implementation given as a table of
// functions. This is that table, over the workers of platform/sys.h: the step runs on
// one of them while the others serve its calls.
//
// Calls that ODE posts from outside any call (the start of each island search lane)
// go to a queue any thread takes from; calls posted from inside a call (the next island
// of a lane, an island's stepping stages) stay on the posting thread, which runs them
// itself, in its own order. So every island is stepped from start to end by one thread,
// doing what a single thread does in the same order, whatever the number of threads:
// a race gives the same result, to the bit, on one thread and on many.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "game/physics.h"
#include "platform/sys.h"

namespace {

struct call;

// The calls a thread posted from inside a call, ready to run, and its spare records.
struct lane {
  std::vector<call*> ready;
  std::vector<call*> spare;
};

struct call_wait {
  std::atomic<int> done{0};
};

struct call {
  // Before the call starts: the dependencies it still waits for. Once it runs: 1 for
  // itself plus the dependencies added from inside it; it completes at 0.
  std::atomic<long> count{0};
  std::atomic<bool> started{false};
  std::atomic<int> fault{0};
  call* releasee = nullptr;  // the call that waits for this one, or null
  call_wait* wait = nullptr;
  int* summary_fault = nullptr;
  lane* owner = nullptr;  // the lane it runs on; null: any thread
  dThreadedCallFunction* function = nullptr;
  void* context = nullptr;
  dcallindex_t index = 0;
};

struct threads_impl {
  std::mutex lock;
  std::vector<call*> shared;  // ready calls any thread may take (under lock)
  std::atomic<int> shared_count{0};
  std::atomic<unsigned> threads{1};
};

threads_impl the_impl;

thread_local lane* this_lane;
thread_local int running;  // calls this thread is inside

lane* my_lane() {
  if (!this_lane) this_lane = new lane;  // kept as long as the thread lives (the workers never end)
  return this_lane;
}

call* new_call() {
  lane* l = my_lane();
  if (l->spare.empty()) return new call;
  call* c = l->spare.back();
  l->spare.pop_back();
  return c;
}

void free_call(call* c) { my_lane()->spare.push_back(c); }

void make_ready(call* c) {
  lane* l = my_lane();
  if (c->owner == l) {
    l->ready.push_back(c);
    return;
  }
  std::lock_guard<std::mutex> hold(the_impl.lock);
  the_impl.shared.push_back(c);
  the_impl.shared_count.fetch_add(1, std::memory_order_release);
}

void complete(call* c);

// c's count changed by change: at 0 a call that runs is over, one that waits is ready.
void count_change(call* c, long change) {
  if (c->count.fetch_add(change, std::memory_order_acq_rel) + change != 0) return;
  if (c->started.load(std::memory_order_acquire))
    complete(c);
  else
    make_ready(c);
}

// One dependency of c (or, once c runs, one of its parts) is over.
void drop(call* c) { count_change(c, -1); }

void complete(call* c) {
  int fault = c->fault.load(std::memory_order_acquire);
  if (c->summary_fault) *c->summary_fault = fault;
  call* releasee = c->releasee;
  call_wait* wait = c->wait;
  free_call(c);
  if (releasee) {
    if (fault) releasee->fault.store(1, std::memory_order_release);
    drop(releasee);
  }
  if (wait) wait->done.store(1, std::memory_order_release);
}

void run(call* c) {
  c->started.store(true, std::memory_order_relaxed);
  c->count.store(1, std::memory_order_release);
  running++;
  int ok = c->function(c->context, c->index, (dCallReleaseeID)c);
  running--;
  if (!ok) c->fault.store(1, std::memory_order_release);
  drop(c);
}

// Runs one ready call, this thread's own first; 0 when there was none.
int run_one() {
  lane* l = my_lane();
  if (!l->ready.empty()) {
    call* c = l->ready.back();
    l->ready.pop_back();
    run(c);
    return 1;
  }
  if (the_impl.shared_count.load(std::memory_order_acquire) == 0) return 0;
  call* c = nullptr;
  {
    std::lock_guard<std::mutex> hold(the_impl.lock);
    if (!the_impl.shared.empty()) {
      c = the_impl.shared.back();
      the_impl.shared.pop_back();
      the_impl.shared_count.fetch_sub(1, std::memory_order_relaxed);
    }
  }
  if (!c) return 0;
  run(c);
  return 1;
}

// A thread that found no call to run waits a moment; after many such moments in a row
// it gives its core away now and then, for a machine with fewer free cores than threads.
inline void idle(int* misses) {
  if (++*misses > 256 && (*misses & 63) == 0) {
    std::this_thread::yield();
    return;
  }
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

// ---- The function table ----------------------------------------------------------

struct mutex_group {
  std::mutex* mutexes;
};

dMutexGroupID alloc_mutex_group(dThreadingImplementationID, dmutexindex_t count, const char* const*) {
  mutex_group* g = new mutex_group;
  g->mutexes = new std::mutex[count ? count : 1];
  return (dMutexGroupID)g;
}

void free_mutex_group(dThreadingImplementationID, dMutexGroupID group) {
  mutex_group* g = (mutex_group*)group;
  delete[] g->mutexes;
  delete g;
}

void lock_group_mutex(dThreadingImplementationID, dMutexGroupID group, dmutexindex_t index) {
  ((mutex_group*)group)->mutexes[index].lock();
}

void unlock_group_mutex(dThreadingImplementationID, dMutexGroupID group, dmutexindex_t index) {
  ((mutex_group*)group)->mutexes[index].unlock();
}

dCallWaitID alloc_call_wait(dThreadingImplementationID) { return (dCallWaitID) new call_wait; }

void reset_call_wait(dThreadingImplementationID, dCallWaitID wait) {
  ((call_wait*)wait)->done.store(0, std::memory_order_relaxed);
}

void free_call_wait(dThreadingImplementationID, dCallWaitID wait) { delete (call_wait*)wait; }

void post_call(dThreadingImplementationID, int* out_summary_fault, dCallReleaseeID* out_post_releasee,
               ddependencycount_t dependencies, dCallReleaseeID dependent_releasee, dCallWaitID wait,
               dThreadedCallFunction* function, void* context, dcallindex_t index, const char*) {
  call* c = new_call();
  c->count.store((long)dependencies, std::memory_order_relaxed);
  c->started.store(false, std::memory_order_relaxed);
  c->fault.store(0, std::memory_order_relaxed);
  c->releasee = (call*)dependent_releasee;
  c->wait = (call_wait*)wait;
  c->summary_fault = out_summary_fault;
  c->owner = running ? my_lane() : nullptr;
  c->function = function;
  c->context = context;
  c->index = index;
  if (out_summary_fault) *out_summary_fault = 0;
  if (out_post_releasee) *out_post_releasee = (dCallReleaseeID)c;
  if (dependencies == 0) make_ready(c);
}

void alter_call_dependencies_count(dThreadingImplementationID, dCallReleaseeID target, ddependencychange_t change) {
  count_change((call*)target, (long)change);
}

// The waiting thread runs calls until the awaited one is over.
void wait_call(dThreadingImplementationID, int* out_wait_status, dCallWaitID wait, const dThreadedWaitTime* timeout,
               const char*) {
  call_wait* w = (call_wait*)wait;
  bool poll_only = timeout && timeout->wait_sec == 0 && timeout->wait_nsec == 0;
  int misses = 0;
  while (!w->done.load(std::memory_order_acquire)) {
    if (poll_only) break;
    if (run_one())
      misses = 0;
    else
      idle(&misses);
  }
  if (out_wait_status) *out_wait_status = w->done.load(std::memory_order_acquire) ? 1 : 0;
}

unsigned retrieve_thread_count(dThreadingImplementationID) { return the_impl.threads.load(std::memory_order_relaxed); }

int preallocate_resources_for_calls(dThreadingImplementationID, dsizeint) { return 1; }

const dThreadingFunctionsInfo functions = {
    sizeof(dThreadingFunctionsInfo),
    alloc_mutex_group,
    free_mutex_group,
    lock_group_mutex,
    unlock_group_mutex,
    alloc_call_wait,
    reset_call_wait,
    free_call_wait,
    post_call,
    alter_call_dependencies_count,
    wait_call,
    retrieve_thread_count,
    preallocate_resources_for_calls,
};

dWorldID threaded_world;  // the world that uses the table

struct step_job {
  dWorldID world;
  dReal step;
  int ok;
  std::atomic<int> over;
};

// Item 0 steps the world (serving calls while it waits for them); the others serve
// calls until the step is over.
void step_item(int item, void* user) {
  step_job* s = (step_job*)user;
  if (item == 0) {
    s->ok = dWorldStep(s->world, s->step);
    s->over.store(1, std::memory_order_release);
    return;
  }
  int misses = 0;
  while (!s->over.load(std::memory_order_acquire))
    if (run_one())
      misses = 0;
    else
      idle(&misses);
}

}  // namespace

void physics_use_workers(dWorldID world) {
  dWorldSetStepThreadingImplementation(world, &functions, (dThreadingImplementationID)&the_impl);
  threaded_world = world;
}

int physics_step(dWorldID world, dReal step, int most_islands) {
  if (world != threaded_world) return dWorldStep(world, step);
  int threads = std::min(workers_count(), std::max(most_islands, 1));
  the_impl.threads.store((unsigned)threads, std::memory_order_relaxed);
  if (threads <= 1) return dWorldStep(world, step);
  step_job s;
  s.world = world;
  s.step = step;
  s.ok = 0;
  s.over.store(0, std::memory_order_relaxed);
  workers_run(threads, step_item, &s);
  return s.ok;
}
