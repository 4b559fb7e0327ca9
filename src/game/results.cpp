// Race order, classification with cut-track penalties and the results file. Called
// through update_results by the gate progress, the race restart, time-trial resets,
// demo seeks and the client; the HUD and the series read the orders it keeps.
#include "game/results.h"

#include <ode/ode.h>

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "bike/bike.h"
#include "game/race.h"
#include "game/race_online.h"
#include "game/series.h"
#include "game/util.h"
#include "net/client.h"
#include "track/safe_write.h"
#include "track/timing_gates.h"
#include "track/track.h"

// Turns the gate ticks held by each bike into a running order and, at the end of a race, into a
// classification. update_results drives it: it sorts the occupied slots into
// race_state.order_table, settles the half-way and final laps, and returns while a counting rider
// is still out. After that it builds final_order, applies penalties, sorts again, writes the file
// and calls the series update. Penalties compare a rider with the field through
// average_segment_time, which reads order_table, so that table must be filled first.
static int laps_from_gates(int g) { return bike_laps_from_gates(g, first_lap_all, normal_lap_all); }

// The slot settles full ties, so two different riders never compare equal and the result does not
// depend on how the sort treats equal elements.
int compare_race_order(const void* a, const void* b) {
  const order_entry* x = (const order_entry*)a;
  const order_entry* y = (const order_entry*)b;
  if (x->gates != y->gates) return x->gates > y->gates ? -1 : 1;
  if (x->tick != y->tick) return x->tick < y->tick ? -1 : 1;
  return x->slot < y->slot ? -1 : (x->slot > y->slot ? 1 : 0);
}

int compare_rider_speed(const void* a, const void* b) {
  float sa = bike_get_speed(*(bike* const*)a), sb = bike_get_speed(*(bike* const*)b);
  if (sa > sb) return -1;
  if (sa < sb) return 1;
  return 0;
}

// The tick at gate position i of the slot's bike (-1 when unknown).
static int gate_tick(const bike* b, int i) { return bike_get_gate_tick(b, i); }

// Every position strictly between from and to has a tick.
static int passed_between(const bike* b, int from, int to) {
  for (int k = from + 1; k < to; k++)
    if (gate_tick(b, k) == -1) return 0;
  return 1;
}

// A rider who missed a gate inside the stretch is left out, so a cut cannot shorten the time it is
// measured against. Each rider adds one value however many laps it was averaged over.
int average_segment_time(int from, int to) {
  long long sum = 0;
  int count = 0;
  const int F = first_lap_all, N = normal_lap_all;
  for (int i = 0; i < race_state.order_count; i++) {
    const order_entry* e = &race_state.order_table[i];
    if (e->slot < 0 || e->slot >= max_riders) continue;
    const bike* b = rider_slots[e->slot];
    if (!b) continue;
    int a = e->gates;
    if (from < F) {
      long long c = from == -1 ? 0 : gate_tick(b, from);
      long long d = gate_tick(b, to);
      if (c == -1 || d == -1 || !passed_between(b, from, to) || d - c < 0) continue;
      sum += d - c;
      count++;
    } else {
      if (N <= 0) continue;  // no normal lap: nothing to compare with
      // The stretch is moved back to its first occurrence after the first lap, then followed lap
      // by lap while the rider has passed its end. With F = 10, N = 8, from = 20 and to = 22, bpos
      // starts at 10 + 10 % 8 = 12 and epos at 14; the next pair is 20 and 22.
      int bpos = F + (from - F) % N;
      int epos = to + bpos - from;
      long long rider_sum = 0;
      int copies = 0;
      for (; epos < a; bpos += N, epos += N) {
        long long c = gate_tick(b, bpos), d = gate_tick(b, epos);
        if (c == -1 || d == -1 || !passed_between(b, bpos, epos)) continue;
        rider_sum += d - c;
        copies++;
      }
      if (copies == 0) continue;
      long long average = rider_sum / copies;
      if (average < 0) continue;
      sum += average;
      count++;
    }
  }
  if (count == 0) return 60 * 128;
  long long average = sum / count;
  return average > INT_MAX ? INT_MAX : (int)average;
}

// m counts the current run of gates without a tick and p holds the last known tick. A run is
// judged once, at the next gate with a tick; one still open at the end adds nothing.
int cut_track_penalty(int slot) {
  const bike* b = slot >= 0 && slot < max_riders ? rider_slots[slot] : nullptr;
  if (!b) return 0;
  int gates = bike_get_next_gate(b);
  // Ticks come from the race and from other riders' gate events: their differences
  // are taken in 64 bits.
  int m = 0;
  long long p = 0;
  long long penalty = 0;
  for (int j = 0; j < gates; j++) {
    long long t = gate_tick(b, j);
    if (t == -1) {
      m++;
      continue;
    }
    if (m > 0) {
      // With gates 3 and 4 missed and j = 5, the stretch runs from 2 to 5. If the field averages
      // 600 ticks, expected is 728 with the extra second, and a rider who took 400 gets 328. A run
      // from the very first gate starts at position -1, which stands for tick 0, as p does.
      long long expected = (long long)average_segment_time(j - m - 1, j) + 128;
      if (t - p < expected) penalty += expected - (t - p);
      m = 0;
    }
    p = t;
  }
  return penalty > 0x3fffffff ? 0x3fffffff : (int)penalty;
}

int results_best_lap(const bike* b, float* seconds) {
  int laps = bike_get_laps_completed(b);
  int best = 0;
  float best_time = 0.0f;
  for (int n = 2; n <= laps; n++) {
    float t = bike_get_lap_time(b, n);
    if (t <= 0.0f) continue;
    if (best == 0 || t < best_time) {
      best = n;
      best_time = t;
    }
  }
  if (seconds) *seconds = best_time;
  return best;
}

// Riders whose finish decides the end of the race: offline all, online the local
// client's slot and riders heard from within the last second.
static int rider_counts(int slot) {
  if (!client_socket_open) return 1;
  if (slot == client_slot) return 1;
  return client_slot_last_tick[slot] > race_state.tick - 128;
}

// out needs room for max_riders entries. A rider with no gate yet, or an unknown tick at the last
// one, is sorted with tick 0.
static void fill_order(order_entry* out, int* count) {
  int n = 0;
  for (int s = 0; s < max_riders; s++) {
    const bike* b = rider_slots[s];
    if (!b) continue;
    int g = bike_get_next_gate(b);
    int t = g > 0 ? bike_get_gate_tick(b, g - 1) : 0;
    if (t < 0) t = 0;
    out[n++] = order_entry{s, g, t};
  }
  heap_sort(out, (size_t)n, sizeof(order_entry), compare_race_order);
  *count = n;
}

// Takes a large penalty as whole laps and the rest as time. With a best lap of 3840 ticks and a
// penalty of 5000, one lap of gates comes off and 1160 ticks are added. Without a usable best lap
// the whole penalty goes onto the tick.
static void apply_penalties(order_entry* e) {
  const bike* b = rider_slots[e->slot];
  int penalty = cut_track_penalty(e->slot);
  if (penalty <= 0) return;
  int best = results_best_lap(b, nullptr);
  if (best > 0 && normal_lap_all > 0) {
    int end = bike_lap_end_position(best, first_lap_all, normal_lap_all);
    int before = bike_lap_end_position(best - 1, first_lap_all, normal_lap_all);
    long long t1 = bike_get_gate_tick(b, end), t0 = bike_get_gate_tick(b, before);
    long long T = t1 - t0;
    if (t1 != -1 && t0 != -1 && T > 0)
      while (penalty > T && e->gates > first_lap_all) {
        e->gates -= normal_lap_all;
        penalty -= (int)T;
      }
  }
  long long tick = (long long)e->tick + penalty;
  e->tick = tick > INT_MAX ? INT_MAX : (int)tick;
}

static void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
static void appendf(std::string& out, const char* format, ...) {
  char buffer[512];
  va_list ap;
  va_start(ap, format);
  int n = vsnprintf(buffer, sizeof buffer, format, ap);
  va_end(ap);
  if (n > 0) out.append(buffer, (size_t)(n < (int)sizeof buffer ? n : (int)sizeof buffer - 1));
}

// Whole milliseconds of a time in seconds; kept to a range that converts safely
// whatever ticks a rider's gates hold.
static void append_time(std::string& out, double seconds) {
  if (!(seconds > -1e9)) seconds = -1e9;
  if (seconds > 1e9) seconds = 1e9;
  long long ms = (long long)(seconds * 1000.0);
  appendf(out, "%3lld:%02lld.%03lld", ms / 1000 / 60, ms / 1000 % 60, ms % 1000);
}

// 1 when gate position j is the last of a lap.
static int lap_end(int j) {
  // With F = 10 and N = 8, laps end at positions 9, 17 and 25. Testing N > 0 first avoids a modulo
  // by zero.
  int F = first_lap_all, N = normal_lap_all;
  if (j == F - 1) return 1;
  return N > 0 && j >= F && (j - (F - 1)) % N == 0;
}

std::string results_text(long date) {
  std::string out;
  const int start = race_state.start_tick;
  appendf(out, "Time=%.2f|Laps=%d|Track=%s|Date=%ld\r\n", race_state.time_limit / 128.0, race_state.laps,
          track.folder, date);
  appendf(out, "%4s | %12s | %4s | %10s | %4s | %10s\r\n", "No.", "Bike", "Laps", "Total Time", "BLap",
          "Best Time");
  for (int i = 0; i < race_state.final_count; i++) {
    const order_entry* e = &race_state.final_order[i];
    bike* b = rider_slots[e->slot];
    if (!b || !bike_check_finished(b)) continue;
    appendf(out, "%4s | %12s | %4d | ", bike_get_plate_number(b), bike_get_model_name(b), laps_from_gates(e->gates));
    // Race ticks include the wait before the start. With start at 1792, tick 13312 leaves 11520
    // ticks, or 90 s.
    append_time(out, ((double)e->tick - start) / 128.0);
    float best_time = 0.0f;
    int best = results_best_lap(b, &best_time);
    appendf(out, " | %4d | ", best);
    append_time(out, (double)best_time);
    out += "\r\n";
  }
  for (int i = 0; i < race_state.final_count; i++) {
    const order_entry* e = &race_state.final_order[i];
    bike* b = rider_slots[e->slot];
    if (!b || !bike_check_finished(b)) continue;
    // Read from the bike because penalties may have lowered e->gates; this list shows the gates as
    // ridden.
    int gates = bike_get_next_gate(b);
    appendf(out, "\r\n%d\r\n", gates);
    for (int j = 0; j < gates; j++) {
      int t = bike_get_gate_tick(b, j);
      if (t == -1) appendf(out, "%8d", -1);
      else appendf(out, "%8.3f", ((double)t - start) / 128.0);
      out += (lap_end(j) || j == gates - 1) ? "\r\n" : " ";
    }
  }
  return out;
}

static void write_results_file() {
  std::string text = results_text((long)time(nullptr));
  safe_write f;
  if (!safe_write_open(&f, "@results.txt")) {
    log_printf("Can't write @results.txt\n");
    return;
  }
  safe_write_bytes(&f, text.data(), text.size());
  safe_write_close(&f);
}

void update_results() {
  if (race_state.finished) return;
  fill_order(race_state.order_table, &race_state.order_count);
  int leader_gates = race_state.order_count > 0 ? race_state.order_table[0].gates : 0;

  if (race_state.halfway_lap == race_undecided_lap && race_state.tick >= race_state.time_limit / 2)
    race_state.halfway_lap = laps_from_gates(leader_gates) + 1;

  if (race_state.tick >= race_state.time_limit) {
    if (race_state.final_lap == race_undecided_lap) {
      // If the leader has done 5 laps when time runs out and laps is 2, the final lap becomes 8.
      race_state.final_lap = laps_from_gates(leader_gates) + race_state.laps + 1;
    } else {
      // Gate ticks may show on a later call that one more lap was completed before the limit. In
      // the example above lap is 8 - 2 = 6; a tick below time_limit at the end of lap 6 moves
      // final_lap to 9. One call adds at most one lap.
      int lap = race_state.final_lap - race_state.laps;
      int g = lap == 0 ? 0 : bike_lap_end_position(lap, first_lap_all, normal_lap_all);
      if (g >= 0)
        for (int i = 0; i < race_state.order_count; i++) {
          int t = bike_get_gate_tick(rider_slots[race_state.order_table[i].slot], g);
          if (t > 0 && t < race_state.time_limit) {
            race_state.final_lap++;
            break;
          }
        }
    }
  }

  for (int i = 0; i < race_state.order_count; i++) {
    int s = race_state.order_table[i].slot;
    if (rider_counts(s) && !bike_check_finished(rider_slots[s])) return;
  }

  // Filled separately so that penalties change final_order only. order_table keeps the gates that
  // average_segment_time reads, so one rider's penalty does not affect the next. Penalties can
  // upset the ranking, hence the second sort.
  fill_order(race_state.final_order, &race_state.final_count);
  for (int i = 0; i < race_state.final_count; i++) apply_penalties(&race_state.final_order[i]);
  heap_sort(race_state.final_order, (size_t)race_state.final_count, sizeof(order_entry), compare_race_order);
  if (race_state.final_count > 0 && bike_check_finished(rider_slots[race_state.final_order[0].slot]))
    write_results_file();
  // Must be set before the series call, which uses it to choose final_order over the live table.
  race_state.finished = 1;
  series_update_standings();
}
