// Time trial: a new attempt on the same track (reset_time_trial, from race restart and
// the main loop's back-up abort) and the lap handling of every race tick: the ghost's
// lap sets the best time, the player's lap closes "lastlap.qzdemo", keeps it as
// "fastlap.qzdemo" when the ghost is beaten or there is none, and starts the next lap
// against the fastest lap as the ghost.
#include <cmath>
#include <cstring>
#include <string>

#include "bike/bike.h"
#include "bike/bike_create.h"
#include "files/stream.h"
#include "game/demo.h"
#include "game/physics.h"
#include "game/race.h"
#include "game/results.h"
#include "robots/robots.h"
#include "track/safe_write.h"
#include "track/timing_gates.h"
#include "track/track.h"

static std::string track_file(const char* file) { return std::string("@") + track.folder + "/" + file; }

static int lap_start_position() { return first_lap_all - 1 > 0 ? first_lap_all - 1 : 0; }

// The ticks of the lap from gate position F - 1 to F + N - 1, 0 when a gate is missing.
static int lap_ticks(const bike* b) {
  int a = first_lap_all - 1, e = first_lap_all + normal_lap_all - 1;
  if (a < 0 || normal_lap_all <= 0) return 0;
  for (int k = a; k <= e; k++)
    if (bike_get_gate_tick(b, k) == -1) return 0;
  return bike_get_gate_tick(b, e) - bike_get_gate_tick(b, a);
}

static void note_best(int lap) {
  if (lap > 0 && (race_state.best_lap == 0 || lap < race_state.best_lap)) race_state.best_lap = lap;
}

// Copies the recorded lap over the ghost through a temporary file, so that a failed
// copy never leaves a truncated ghost.
static void keep_as_fastest() {
  stream* in = stream_open(track_file("lastlap.qzdemo").c_str(), "rb");
  if (!in) return;
  safe_write out;
  if (!safe_write_open(&out, track_file("fastlap.qzdemo").c_str())) {
    stream_close(in);
    return;
  }
  char block[1024];
  int n;
  while ((n = stream_read(in, block, sizeof block)) > 0) safe_write_bytes(&out, block, (size_t)n);
  stream_close(in);
  safe_write_close(&out);
}

static void free_other_slots() {
  for (int s = 1; s < max_riders; s++) race_free_slot(s);
}

void reset_time_trial() {
  demo_playback_close();
  demo_record_stop();
  free_other_slots();
  bike* b = rider_slots[0];
  if (!b || checkpoint_count <= 0 || !lap_sequence) return;
  int k = first_lap_all - 2 > 0 ? first_lap_all - 2 : 0;
  int pos = k;
  if (k >= first_lap_all) {
    if (normal_lap_all <= 0) return;
    pos = first_lap_all + (k - first_lap_all) % normal_lap_all;
  }
  int entry = lap_sequence[pos];
  if (entry >= gate_no_section_flag) entry -= gate_no_section_flag;
  if (entry < 0 || entry >= checkpoint_count) return;
  const checkpoint* c = &checkpoints[entry];
  race_place_bike(b, c->x, c->z, atan2f(-c->dx, -c->dz));
  if (contact_group) dJointGroupEmpty(contact_group);
  bike_reset_progress(b, k);
  race_state.last_lap = 0;
  update_results();
}

void time_trial_tick(int player_laps_before, int ghost_laps_before) {
  bike* ghost = rider_slots[1];
  if (ghost && bike_get_laps_completed(ghost) > ghost_laps_before) note_best(lap_ticks(ghost));

  bike* player = rider_slots[0];
  if (!player || bike_get_laps_completed(player) <= player_laps_before) return;

  int p = bike_get_next_gate(player);
  int g = ghost ? bike_get_next_gate(ghost) : -1;
  demo_playback_close();
  demo_record_stop();
  free_other_slots();
  if (checkpoint_count <= 0) return;

  stream* fast = stream_open(track_file("fastlap.qzdemo").c_str(), "rb");
  int have_fastest = fast != nullptr;
  if (fast) stream_close(fast);
  int lap = lap_ticks(player);
  note_best(lap);
  race_state.last_lap = lap;
  if (!have_fastest || (g < p && p >= 0 && lap > 0)) keep_as_fastest();

  demo_playback_open();
  demo_record_start();
  int ghosts = demo_state.riders < max_riders - 1 ? demo_state.riders : max_riders - 1;
  for (int i = 0; i < ghosts; i++) {
    const demo_rider* d = &demo_riders[i];
    bike* b = bike_create(bike_model_current_name(d->model ? d->model : ""), i + 1, d->plate, d->body, d->helmet,
                          d->bike, d->wheels);
    if (!b) continue;
    rider_slots[i + 1] = b;
    slot_kind[i + 1] = slot_outside;
    race_start_engine_sound(i + 1, b, d->bike);
    bike_disable(b);
    bike_reset_progress(b, lap_start_position());
  }
  bike_reset_progress(player, lap_start_position());
  gates_and_lines_update(player);
  update_results();
}
