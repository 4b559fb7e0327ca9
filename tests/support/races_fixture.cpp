/*
 * Fills the race globals directly, so that race logic can be tested without loading a track. The
 * lap table and its checkpoint live in static storage here and the globals point at them until
 * race_fixture_clear resets those pointers. A flag for each slot records which bikes were made
 * here.
 */
#include "races_fixture.h"

#include <cstring>
#include <vector>

#include "bike/bike.h"
#include "bike_fixture.h"
#include "game/race.h"
#include "track/timing_gates.h"

static std::vector<int> fixture_sequence;
static checkpoint fixture_checkpoint;
static bool fixture_bikes[max_riders];

void race_fixture_laps(int F, int N) {
  // At least one entry is kept, so F = N = 0 still gives a usable pointer.
  fixture_sequence.assign((size_t)(F + N > 0 ? F + N : 1), 0);
  lap_sequence = fixture_sequence.data();
  checkpoints = &fixture_checkpoint;
  checkpoint_count = 1;
  first_lap_all = F;
  normal_lap_all = N;
  first_lap_sections = F;
  normal_lap_sections = N;
}

bike* race_fixture_rider(int slot, const char* plate, const char* model, std::initializer_list<int> ticks) {
  bike* b = bike_fixture_make(model);
  bike_set_plate_text(b, plate);
  int i = 0;
  for (int t : ticks) bike_set_gate_tick(b, i++, t);
  // Skipped gates count too: ticks {100, -1, 300} leave next_gate at 3.
  b->next_gate = i;
  b->slot = slot;
  rider_slots[slot] = b;
  slot_kind[slot] = 2;
  fixture_bikes[slot] = true;
  return b;
}

void race_fixture_race(int time_limit, int laps, int start_tick) {
  race_state.tick = 0;
  race_state.start_mark = race_start_mark;
  race_state.start_tick = start_tick;
  race_state.time_limit = time_limit;
  race_state.laps = laps;
  race_state.final_lap = time_limit == 0 ? laps : race_undecided_lap;
  // Half the laps, rounded up: 5 laps give 3 and 4 give 2. With a time limit the lap stays
  // undecided.
  race_state.halfway_lap = time_limit == 0 ? (laps + 1) / 2 : race_undecided_lap;
  race_state.order_count = 0;
  race_state.final_count = 0;
  race_state.finished = 0;
  race_state.time_trial = 0;
}

void race_fixture_clear() {
  for (int s = 0; s < max_riders; s++) {
    // Bikes made here are freed; another bike found in a slot is only unlinked by the next line.
    if (fixture_bikes[s]) bike_fixture_free(rider_slots[s]);
    if (fixture_bikes[s] || rider_slots[s]) rider_slots[s] = nullptr;
    fixture_bikes[s] = false;
    slot_kind[s] = 1;
  }
  lap_sequence = nullptr;
  checkpoints = nullptr;
  checkpoint_count = 0;
  first_lap_all = normal_lap_all = first_lap_sections = normal_lap_sections = 0;
  race_state.order_count = race_state.final_count = 0;
  race_state.finished = 0;
}
