// The race globals and the two race entry points: restart_race, which ends the
// running race and builds a new one (roster order, lines, track, bikes on their
// start gates, demos, clock and classification), and race_tick, which advances the
// whole field by one tick (contacts, world step, controllers and force steps, gate
// progress, roost, falling start gates, clock, demo frames, time-trial laps). Start-up,
// the menus, --warp, the client and the main loop call them; time_trial.cpp holds
// the time-trial parts.
#include "game/race.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "bike/bike.h"
#include "bike/bike_create.h"
#include "bike/bike_physics.h"
#include "bike/bike_setup.h"
#include "bike/collide.h"
#include "bike/state_frame.h"
#include "bike/state_history.h"
#include "files/random.h"
#include "game/cameras.h"
#include "game/cmdline.h"
#include "game/demo.h"
#include "game/mainloop.h"
#include "game/physics.h"
#include "game/race_online.h"
#include "game/results.h"
#include "game/series.h"
#include "game/settings.h"
#include "game/util.h"
#include "net/client.h"
#include "net/client.h"
#include "platform/audio.h"
#include "platform/sys.h"
#include "platform/window.h"
#include "render/engine_sound.h"
#include "render/mesh.h"
#include "render/texture.h"
#include "robots/lines.h"
#include "robots/robots.h"
#include "track/roost.h"
#include "track/statue_collide.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track.h"
#include "track/track_objects.h"
#include "ui/hud.h"
#include "ui/skins.h"

bike* rider_slots[max_riders];
int slot_kind[max_riders] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                             1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
int gate_assignments[max_riders];
int online_gate_assignments[max_riders];
engine_sound* slot_engine_sounds[max_riders];
float playback_present[max_riders];
race_state_t race_state;
false_start_hold_t false_start_hold;
int roster_order[80];

static const char* const lines_files[3] = {"lines_novice", "lines_amateur", "lines_expert"};

void race_free_slot(int slot) {
  engine_sound* e = slot_engine_sounds[slot];
  if (e && e->snd) {
    sound_free(e->snd);
    e->snd = nullptr;
  }
  if (rider_slots[slot]) bike_free(rider_slots[slot]);
  rider_slots[slot] = nullptr;
  slot_kind[slot] = slot_outside;
}

void race_start_engine_sound(int slot, bike* b, const char* skin) {
  if (!slot_engine_sounds[slot]) slot_engine_sounds[slot] = (engine_sound*)xcalloc(1, sizeof(engine_sound));
  engine_sound_init(slot_engine_sounds[slot], b, skin);
}

int race_place_bike(bike* b, float x, float z, float heading) {
  const terrain* t = current_terrain;
  float h = 0.0f, top = 100.0f;
  if (t && t->heights && t->spacing > 0.0f) {
    float fi = x / t->spacing, fj = z / t->spacing;
    int i = !(fi > 0.0f) ? 0 : fi > (float)(t->S - 1) ? t->S - 1 : (int)fi;
    int j = !(fj > 0.0f) ? 0 : fj > (float)(t->S - 1) ? t->S - 1 : (int)fj;
    h = t->heights[(size_t)j * t->S + i];
    top = t->max_height + 20.0f;
  }
  for (;;) {
    bike_reset(b);
    bike_rotate(b, 0, 1, 0, heading);
    bike_translate(b, x, h, z);
    int touching = bike_collide_world(b);
    if (contact_group) dJointGroupEmpty(contact_group);
    if (!touching) return 1;
    h += 0.25f;
    if (h > top) {
      log_printf("Bike of slot %d could not be placed clear of the ground\n", b->slot);
      return 0;
    }
  }
}

// 1 when the roster row's model name contains the text.
static int roster_model_has(int row, const char* text) {
  const char* m = robot_roster[row].model;
  return m && strstr(m, text) != nullptr;
}

// Searches the roster order from entry 79 down to (not including) next for a row that
// matches and swaps it into entry next.
template <typename Match>
static void roster_pick(int next, Match match) {
  for (int e = 79; e > next; e--)
    if (match(roster_order[e])) {
      int keep = roster_order[next];
      roster_order[next] = roster_order[e];
      roster_order[e] = keep;
      return;
    }
}

static const char* choice_option(const widget_choice& c) {
  return c.options && c.index >= 0 && c.index < c.count ? c.options[c.index] : nullptr;
}

// Step 11 of a restart for one gate.
static void create_gate_bike(int i, int value, int online, int* robots_placed, int* demo_used) {
  char plate[16] = "";
  const char* model = nullptr;
  const char* body = nullptr;
  const char* helmet = nullptr;
  const char* bike_skin = nullptr;
  const char* wheels = nullptr;
  const char* personality = nullptr;
  int kind = slot_outside;

  // The spot.
  float x, z, heading = 0.0f;
  int spot = i;
  if (online) {
    if (value == gate_human) spot = client_race_slot != 40 ? client_race_slot : client_slot;
  }
  if (online && value != gate_human) {
    x = 25.0f * (float)i + 25.0f;
    z = 25.0f;
  } else if (start_gate_count > 0) {
    start_gate_spot(&start_gates[spot % start_gate_count], (float)(spot / start_gate_count), &x, &z, &heading);
  } else {
    float W = current_terrain ? current_terrain->world_size : 0.0f;
    x = (float)spot * 5.0f + W / 2;
    z = W / 2;
  }

  int roster_row = -1;
  // Online, the local and the network riders wear what the server says of their slot.
  const rider_info* info = nullptr;
  if (online && (value == gate_human || value == gate_network) && i >= 0 && i < max_riders) info = &client_rider_infos[i];
  if (info) {
    kind = value == gate_human ? slot_local : slot_outside;
    snprintf(plate, sizeof plate, "%s", info->number);
    model = info->bike[0] ? info->bike : nullptr;
    body = info->gear[0] ? info->gear : nullptr;
    helmet = info->helmet[0] ? info->helmet : nullptr;
    bike_skin = info->bike_skin[0] ? info->bike_skin : nullptr;
    wheels = info->wheels[0] ? info->wheels : nullptr;
  } else if (value == gate_human) {
    kind = slot_local;
    snprintf(plate, sizeof plate, "%s", setting_number.text ? setting_number.text : "");
    model = choice_option(setting_bike);
    body = skin_path(&skins_rider_body, setting_rider_texture.index);
    helmet = skin_path(&skins_rider_head, setting_head_texture.index);
    bike_skin = skin_path(&skins_bike, setting_bike_texture.index);
    wheels = skin_path(&skins_wheels, setting_wheel_texture.index);
  } else if (value == gate_robot || value == gate_robot_125 || value == gate_robot_250 || value >= gate_series_robot) {
    int next = *robots_placed;
    if (next >= 80) return;  // every roster row is in the race already
    if (value == gate_robot_125) roster_pick(next, [](int row) { return roster_model_has(row, "125"); });
    if (value == gate_robot_250) roster_pick(next, [](int row) { return roster_model_has(row, "250"); });
    if (value >= gate_series_robot) {
      char number[16];
      snprintf(number, sizeof number, "%d", value - gate_series_robot);
      roster_pick(next, [&](int row) { return strcmp(robot_roster[row].plate, number) == 0; });
    }
    roster_row = roster_order[next];
    const robot_rider* r = &robot_roster[roster_row];
    kind = slot_robot;
    snprintf(plate, sizeof plate, "%s", r->plate);
    if (value >= gate_series_robot) snprintf(plate, sizeof plate, "%d", value - gate_series_robot);
    model = r->model;
    body = r->body_skin;
    helmet = r->helmet_skin;
    bike_skin = r->bike_skin;
    wheels = r->wheels_skin;
    personality = practice_mode ? "tester" : r->personality;
  } else if (value == gate_network) {
    kind = slot_outside;
  } else {
    if (*demo_used >= demo_state.riders) return;
    const demo_rider* d = &demo_riders[(*demo_used)++];
    kind = slot_outside;
    model = d->model;
    snprintf(plate, sizeof plate, "%s", d->plate);
    body = d->body;
    helmet = d->helmet;
    bike_skin = d->bike;
    wheels = d->wheels;
  }

  bike* b = bike_create(bike_model_current_name(model ? model : ""), i, plate, body, helmet, bike_skin, wheels);
  if (!b) {
    slot_kind[i] = slot_outside;
    return;
  }
  rider_slots[i] = b;
  slot_kind[i] = kind;
  race_start_engine_sound(i, b, bike_skin);
  race_place_bike(b, x, z, heading);
  if (kind == slot_local) {
    const dReal* p = dBodyGetPosition(bike_get_frame_body(b));
    for (int k = 0; k < 3; k++) false_start_hold.start[k] = (float)p[k];
    false_start_hold.ticks = 0;
  }
  if (kind == slot_outside) bike_disable(b);
  else bike_enable(b);
  if (kind == slot_robot) {
    bike_set_personality(b, personality);
    (*robots_placed)++;
  }
}

void restart_race(const int* assignments, int from_demo, int record_demo, int time_limit, int laps,
                  int robot_skill) {
  int online = assignments != nullptr && assignments == online_gate_assignments;
  if (robot_skill < 0 || robot_skill > 2) robot_skill = 0;

  // 1-2. Standings of a series event, then the roster order from the race tick.
  series_update_standings();
  loading_frame("Resetting...");
  for (int k = 0; k < 80; k++) roster_order[k] = k;
  random_seed((uint32_t)race_state.tick);
  for (int k = 79; k >= 1; k--) {
    int j = (int)((random_next() >> 16) % (uint32_t)k);
    int keep = roster_order[k];
    roster_order[k] = roster_order[j];
    roster_order[j] = keep;
  }

  // 3-5. Lines of the track being left, demos, bikes.
  loading_frame("Remembering lines...");
  if (track.folder[0]) {
    if (lines_file_index >= 0 && lines_file_index < 3) lines_save(lines_files[lines_file_index]);
    lines_clear();
    demo_playback_close();
  }
  demo_record_stop();
  demo_playback_close();
  loading_frame("Cleaning up...");
  log_printf("Deallocating bikes\n");
  for (int i = 0; i < max_riders; i++) race_free_slot(i);
  race_state.order_count = 0;
  race_state.final_count = 0;
  log_printf("Finished deallocating bikes\n");

  // 6. The race clock.
  race_state.tick = 0;
  race_state.time_limit = time_limit;
  race_state.laps = laps;
  race_state.start_mark = race_start_mark;
  double u = (double)(random_next() & 0x7fffffffu) * (1.0 / 2147483648.0);
  race_state.start_tick = online ? client_start_tick : (int)((13.0 + 2.0 * u) * 128.0);
  race_state.time_trial = assignments == nullptr;

  // 7. The track.
  char folder[track_name_size] = "";
  if (from_demo && demo_playback_open()) {
    snprintf(folder, sizeof folder, "%s", demo_playback_track());
  } else if (online) {
    snprintf(folder, sizeof folder, "%s", client_track_folder);
  } else if (setting_track.index >= 0 && setting_track.index < track_list.count && track_list.folders) {
    snprintf(folder, sizeof folder, "%s", track_list.folders[setting_track.index]);
  }
  int loaded = track.folder[0] != 0;
  if (!loaded || strcmp(folder, track.folder) != 0 || (online && current_terrain && current_terrain->modified)) {
    if (loaded) free_track();
    texture_generation++;
    model_generation++;
    texture_bytes = 0;
    snprintf(track.folder, sizeof track.folder, "%s", folder);
    if (!folder[0] || !load_track()) {
      track.folder[0] = 0;
      return;
    }
  }
  if (online && current_terrain) current_terrain->deform_lock = 1;

  // 8-9. Working assignments and the viewed slot.
  int work[max_riders];
  if (assignments) {
    memcpy(work, assignments, sizeof work);
  } else {
    // Gate 1 is the first gate: the player rides in slot 0, the ghost in slot 1.
    memset(work, 0, sizeof work);
    work[0] = gate_human;
    race_state.best_lap = 0;
    race_state.last_lap = 0;
    race_state.tick = time_trial_start_tick;
  }
  int first = -1, human = -1;
  for (int i = 0; i < max_riders; i++) {
    if (work[i] != 0 && first < 0) first = i;
    if (work[i] == gate_human) {
      if (human < 0) human = i;
      else work[i] = gate_empty;
    }
  }
  if (first < 0) {
    if (demo_state.riders == 0) work[0] = gate_robot;
    else viewed_slot = 0;
  } else {
    viewed_slot = first;
  }
  if (human >= 0) viewed_slot = human;

  // 10. Lines of the chosen skill.
  lines_load(robot_skill);
  loading_frame("Analyzing lines...");
  lines_prune();
  lines_analyze();
  loading_frame("Loading bikes...");

  // 11. Bikes.
  int robots_placed = 0, demo_used = 0;
  for (int i = 0; i < max_riders; i++) {
    playback_present[i] = 0;
    create_gate_bike(i, work[i], online, &robots_placed, &demo_used);
  }

  // 12-17.
  if (record_demo) demo_record_start();
  roost_reset();
  lines_forget_picks();
  console_printf("%d MB texture memory used\n", texture_bytes >> 20);
  purge_textures();
  purge_models();
  if (time_limit == 0) {
    race_state.final_lap = laps;
    race_state.halfway_lap = (laps + 1) / 2;
  } else {
    race_state.final_lap = race_undecided_lap;
    race_state.halfway_lap = race_undecided_lap;
  }
  for (int g = 0; g < start_gate_count; g++) {
    start_gates[g].fall_angle = 1.0f;
    start_gates[g].far_hit_tick = -1;
  }

  // 18-20.
  if (race_state.time_trial) reset_time_trial();
  demo_record_frame();
  demo_read_frames();
  race_state.finished = 0;
  update_results();
  if (viewed_slot < 0 || viewed_slot >= max_riders || !rider_slots[viewed_slot])
    if (race_state.order_count > 0) viewed_slot = race_state.order_table[0].slot;
  if (contact_group) dJointGroupEmpty(contact_group);

  // 21.
  if (viewed_slot >= 0 && viewed_slot < max_riders && rider_slots[viewed_slot] && slot_kind[viewed_slot] == slot_local)
    bike_apply_setup(rider_slots[viewed_slot]);
  // 22. The free camera starts above the viewed rider.
  if (viewed_slot >= 0 && viewed_slot < max_riders) free_camera_reset(rider_slots[viewed_slot]);
}

// ---- The race tick ---------------------------------------------------------------

static void false_start(bike* b) {
  if (false_start_hold.ticks > 0) {
    false_start_hold.ticks--;
    bike_set_front_brake(b, 1);
    bike_set_rear_brake(b, 1);
    bike_set_back_up(b, 0);
    bike_set_clutch(b, 0);
    bike_set_throttle(b, 0);
    bike_set_sit_dab(b, 1);
    return;
  }
  if (race_state.tick > race_state.start_tick) return;
  const dReal* p = dBodyGetPosition(bike_get_frame_body(b));
  float dx = (float)p[0] - false_start_hold.start[0];
  float dy = (float)p[1] - false_start_hold.start[1];
  float dz = (float)p[2] - false_start_hold.start[2];
  if (dx * dx + dy * dy + dz * dz >= 9.0f) {
    false_start_hold.ticks = 15 * 128 + race_state.start_tick - race_state.tick;
    console_print("15 second false start penalty");
  }
}

// Step 10: the start gates. Before the start every raised gate is posed standing; after
// the start tick each falls forwards about its hinge, away from the riders, flat in 16
// ticks. A gate hit in this tick by a bike beyond its hinge (where the plate falls to)
// does not move in this tick, so it never swings through that bike; a rider pushing
// against it from his spot does not hold it (the contact pushes him back). A gate still
// up goes on falling whenever nothing holds it, however long after the start, so no
// gate is left standing in the lane.
static void start_gates_fall() {
  for (int g = 0; g < start_gate_count; g++) {
    start_gate* gate = &start_gates[g];
    if (gate->statue < 0 || gate->statue >= statue_count || !(gate->fall_angle > 0.0f)) continue;
    statue* s = &statues[gate->statue];
    if (race_state.tick > race_state.start_tick && gate->far_hit_tick != race_state.tick) {
      gate->fall_angle -= 8.0f / 128.0f;
      if (gate->fall_angle < 0.0f) gate->fall_angle = 0.0f;
    }
    float m[9];
    ground_orientation(m, s->x, s->z, s->angle);
    float t = gate->fall_angle * start_gate_raised_angle;
    float c = cosf(t), sn = sinf(t);
    // m × rows (1, 0, 0), (0, c, -s), (0, s, c): the plate, modelled lying flat in front
    // of the hinge (-z), turns up about the hinge's x axis, its top face towards the riders.
    for (int r = 0; r < 3; r++) {
      float a = m[r * 3 + 0], b = m[r * 3 + 1], d = m[r * 3 + 2];
      s->orientation[r * 3 + 0] = a;
      s->orientation[r * 3 + 1] = b * c + d * sn;
      s->orientation[r * 3 + 2] = -b * sn + d * c;
    }
  }
}

// Each bike's contact joints of this tick and the statues it hit, gathered on the
// worker threads.
static contact_list track_contacts[max_riders];
static statue_hit_list statue_hits[max_riders];

static void collide_apart(int item, void* user) {
  bike** list = (bike**)user;
  physics_gather_contacts(&track_contacts[item]);
  bike_collide_world(list[item]);
  track_collide_statues_apart(list[item], &statue_hits[item]);
  physics_gather_contacts(nullptr);
}

// track_collide_rider for every bike of the list, in list order. With worker threads
// the contacts with the terrain and the statues (which touch only the bike's own bodies
// and records) are found side by side, and then, bike by bike, their joints are made
// and the statues marked as hit, so the joints come in the same order as on one thread.
static void collide_with_track(bike** list, int n) {
  if (workers_count() <= 1) {
    for (int i = 0; i < n; i++) track_collide_rider(list[i]);
    return;
  }
  workers_run(n, collide_apart, list);
  for (int i = 0; i < n; i++) {
    physics_make_contacts(&track_contacts[i]);
    track_note_statue_hits(&statue_hits[i]);
  }
}

void race_tick() {
  const int online = client_socket_open;
  const int tick = race_state.tick;

  // 1. Riders driven from outside, online.
  if (online)
    for (int s = 0; s < max_riders; s++) {
      bike* b = rider_slots[s];
      if (!b || slot_kind[s] != slot_outside) continue;
      if (client_race_slot == 40) {
        uint8_t frame[rider_state_frame_size];
        rider_state_at(s, tick - 127, frame);
        bike_unpack_state(b, frame, rider_state_frame_size, rider_state_version, 1);
      } else {
        int k = tick - client_slot_last_tick[s];
        if (k > 0) bike_extrapolate(b, k < 64 ? k : 64);
      }
    }

  // 2.
  int player_laps = 0, ghost_laps = 0;
  if (race_state.time_trial) {
    if (rider_slots[0]) player_laps = bike_get_laps_completed(rider_slots[0]);
    if (rider_slots[1]) ghost_laps = bike_get_laps_completed(rider_slots[1]);
  }

  // 3. Contacts.
  bike* list[max_riders];
  int n = 0;
  if (!online) {
    for (int s = 0; s < max_riders; s++) {
      bike* b = rider_slots[s];
      if (!b) continue;
      if (slot_kind[s] == slot_outside) {
        bike_collide_remote(b);
        continue;
      }
      list[n++] = b;
    }
    collide_with_track(list, n);
    heap_sort(list, (size_t)n, sizeof(bike*), compare_rider_speed);
    // Pairs whose bounds are apart cannot touch and are left out.
    bike_bounds bounds[max_riders];
    for (int i = 0; i < n; i++) bike_bounds_get(list[i], &bounds[i]);
    for (int i = 0; i < n; i++)
      for (int j = i + 1; j < n; j++)
        if (bike_bounds_meet(&bounds[i], &bounds[j])) bike_collide_bikes(list[i], list[j], 0);
  } else {
    for (int s = 0; s < max_riders; s++) {
      bike* b = rider_slots[s];
      if (!b || slot_kind[s] != slot_outside) continue;
      if (s == client_slot || client_slot_last_tick[s] > tick - 128) {
        list[n++] = b;
        bike_collide_remote(b);
      }
    }
    bike* own = client_slot >= 0 && client_slot < max_riders ? rider_slots[client_slot] : nullptr;
    if (own) {
      track_collide_rider(own);
      if (client_race_slot != 40) {
        heap_sort(list, (size_t)n, sizeof(bike*), compare_rider_speed);
        for (int i = 0; i < n; i++)
          if (list[i] != own) bike_collide_bikes(own, list[i], 1);
      }
    }
  }

  // 4. Roost, the first rider served rotating every tick.
  int occupied[max_riders];
  int m = 0;
  for (int s = 0; s < max_riders; s++)
    if (rider_slots[s]) occupied[m++] = s;
  for (int i = 0; i < m; i++) {
    int s = occupied[(int)(((unsigned)tick + (unsigned)i) % (unsigned)m)];
    bike_roost(rider_slots[s], slot_kind[s] != slot_outside);
  }

  // 5-7. The world step (remote bikes keep their velocities).
  if (online)
    for (int s = 0; s < max_riders; s++)
      if (rider_slots[s] && slot_kind[s] == slot_outside) bike_save_velocities(rider_slots[s]);
  if (physics_world && !physics_step(physics_world, 1.0 / 128.0, m)) log_printf("World step failed at tick %d\n", tick);
  if (contact_group) dJointGroupEmpty(contact_group);
  if (online)
    for (int s = 0; s < max_riders; s++)
      if (rider_slots[s] && slot_kind[s] == slot_outside) bike_restore_velocities(rider_slots[s]);

  // 8. Controllers, force steps and gates.
  for (int s = 0; s < max_riders; s++) {
    bike* b = rider_slots[s];
    if (!b) continue;
    int kind = slot_kind[s];
    if (kind == slot_robot) auto_pilot(b);
    if (online && kind == slot_outside) bike_disable(b);
    if (online && kind == slot_local) false_start(b);
    bike_physics_step(b, kind != slot_outside);
    if (!online || kind == slot_local) gates_and_lines_update(b);
  }

  // 9-11.
  roost_update();
  start_gates_fall();
  race_state.tick++;

  // 12-14.
  demo_record_frame();
  demo_read_frames();
  if (race_state.time_trial) time_trial_tick(player_laps, ghost_laps);
}
