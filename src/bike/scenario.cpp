// Headless physics scenarios for the bike_scenario tool and the physics tests: an
// in-memory terrain or a loaded track, bikes placed on it, scripted controls, the race
// tick's physics (contacts, world step, force steps) and per-tick measurements. Owns
// nothing the game uses; the world it makes is released by scenario_end.
#include "bike/scenario.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bike/bike.h"
#include "bike/bike_create.h"
#include "bike/bike_model.h"
#include "bike/bike_physics.h"
#include "bike/body_util.h"
#include "bike/collide.h"
#include "bike/drivetrain.h"
#include "bike/physics_math.h"
#include "files/stream.h"
#include "game/physics.h"
#include "game/race.h"
#include "platform/sys.h"
#include "track/statue_collide.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track.h"

using namespace bike_math;

namespace {

// Builds and steps a small physics world around a list of bikes kept here. scenario_begin must
// come first, because it creates that list and the world; then a terrain or track is set up, bikes
// are added, and each tick applies controls, steps the physics and takes measurements. The flags
// below record what was made, so that scenario_end releases the right things. The world, contact
// group, terrain record and tick counter are the program's shared globals, so only one scenario
// can run at a time.
std::vector<bike*>* bikes;
// Set only when scenario_begin made the world itself; a world that already existed is borrowed,
// and scenario_end leaves it standing.
bool own_world = false;
bool ode_started = false;
bool track_loaded = false;
int solver_messages = 0;

void ode_to_log(int num, const char* msg, va_list ap) {
  char text[1024];
  vsnprintf(text, sizeof text, msg, ap);
  log_printf("ODE error %d: %s\n", num, text);
}

void ode_message(int num, const char* msg, va_list ap) {
  char text[1024];
  vsnprintf(text, sizeof text, msg, ap);
  log_printf("ODE message %d: %s\n", num, text);
  solver_messages++;
}

float wheel_rolling_radius(const bike* b, int front) {
  return front ? b->model.front_ring_radius + b->model.front_section_radius
               : b->model.rear_ring_radius + b->model.rear_section_radius;
}

void collide_all() {
  std::vector<bike*>& list = *bikes;
  for (bike* b : list) {
    if (track_loaded) track_collide_rider(b);
    else bike_collide_world(b);
  }
  // Fastest first, as the race tick orders them.
  std::vector<bike*> order(list);
  // The sort works on a copy, so the list keeps the order in which bikes were added. It is stable,
  // so bikes of equal speed, such as a standing field, keep that order too and runs stay
  // repeatable. The loops below then visit each pair once, faster bike first: four bikes give six
  // pairs.
  std::stable_sort(order.begin(), order.end(), [](const bike* a, const bike* c) {
    float va[3], vc[3];
    body_velocity(a->bodies[bike_body_frame], va);
    body_velocity(c->bodies[bike_body_frame], vc);
    return dot3(va, va) > dot3(vc, vc);
  });
  for (size_t i = 0; i < order.size(); i++)
    for (size_t j = i + 1; j < order.size(); j++) bike_collide_bikes(order[i], order[j], 0);
}

void append(std::string& out, const void* p, size_t n) { out.append((const char*)p, n); }

}  // namespace

int scenario_begin() {
  if (!bikes) bikes = new std::vector<bike*>();
  if (!physics_world) {
    // ODE is started once per process: scenario_end destroys the world but does not shut the
    // library down, so a later scenario skips this block and only makes a new world.
    if (!ode_started) {
      dInitODE2(0);
      dSetErrorHandler(ode_to_log);
      dSetDebugHandler(ode_to_log);
      ode_started = true;
    }
    physics_world = dWorldCreate();
    dWorldSetGravity(physics_world, 0, -32, 0);
    contact_group = dJointGroupCreate(0);
    own_world = true;
  }
  // Solver complaints (LCP failures and the like) go to the log and are counted.
  dSetMessageHandler(ode_message);
  solver_messages = 0;
  race_state.tick = 0;
  bike_create_display = 0;
  return physics_world && contact_group ? 1 : 0;
}

int scenario_solver_messages() { return solver_messages; }

void scenario_end() {
  if (bikes) {
    // Bikes go first, while the world that holds their bodies and joints still exists; the contact
    // joints follow, and the world is destroyed last.
    for (bike* b : *bikes) bike_free(b);
    bikes->clear();
  }
  if (contact_group) dJointGroupEmpty(contact_group);
  if (track_loaded) {
    free_track();
    track_loaded = false;
  } else {
    terrain_free(&terrain_record);
    // Clearing the record leaves no stale pointers for the next scenario_terrain, which frees the
    // record again before filling it.
    memset(&terrain_record, 0, sizeof terrain_record);
  }
  if (own_world) {
    dJointGroupDestroy(contact_group);
    dWorldDestroy(physics_world);
    contact_group = nullptr;
    physics_world = nullptr;
    own_world = false;
  }
}

void scenario_terrain(scenario_ground kind, float grade, int n, float spacing) {
  terrain* t = &terrain_record;
  if (track_loaded) {
    free_track();
    track_loaded = false;
  }
  terrain_free(t);
  memset(t, 0, sizeof *t);
  if (n < 2) n = 2;
  if (n > terrain_max_n) n = terrain_max_n;
  t->n = n;
  // With the default n = 7 and spacing 2 there are 257 samples per side, 512 ft of ground and 128
  // tiles of 4 ft per side, so the tilemap takes 16384 bytes. W is a division by 7 rounded up:
  // (256 / 64 + 6) / 7 = 1.
  t->S = (1 << (n + 1)) + 1;
  t->spacing = spacing;
  t->tile_size = 2 * spacing;
  t->world_size = (float)(1 << (n + 1)) * spacing;
  t->W = (((1 << (n + 1)) / 64) + 6) / 7;
  t->camera_cell_x = t->camera_cell_z = -1000000;
  size_t S = (size_t)t->S;
  t->heights = (float*)calloc(S * S, sizeof(float));
  t->shadows = (unsigned char*)calloc(S * S, 1);
  t->tilemap = (unsigned char*)calloc((size_t)1 << (2 * n), 1);
  float mn = 1e30f, mx = -1e30f;
  for (size_t j = 0; j < S; j++)
    for (size_t i = 0; i < S; i++) {
      float x = (float)i * spacing, z = (float)j * spacing;
      float h = 0.0f;
      // The slope is 0 at the far z edge and highest at z = 0, so a bike with heading 0 rides
      // uphill. A grade of 0.1 over 512 ft tops out at 51.2 ft.
      if (kind == scenario_slope) h = grade * (t->world_size - z);
      else if (kind == scenario_bumps) h = grade * sinf(x * 0.21f) * sinf(z * 0.17f);
      t->heights[j * S + i] = h;
      mn = std::min(mn, h);
      mx = std::max(mx, h);
    }
  t->min_height = mn;
  t->max_height = mx;
  t->tile_count = 1;
  ground_tile_defaults(&t->tiles[0]);
  current_terrain = t;
}

const char* scenario_missing_data(const char* model) {
  static const int shapes[] = {bike_file_frame_shape,       bike_file_fork_upper_shape, bike_file_fork_lower_shape,
                               bike_file_swingarm_shape,    bike_file_front_wheel_shape, bike_file_rear_wheel_shape,
                               bike_file_rider_shape};
  const bike_model* row = bike_model_choose(model);
  for (int f : shapes) {
    const char* name = row->files[f];
    stream* s = name ? stream_open(name, "rb") : nullptr;
    if (!s) return name ? name : "(unnamed shape)";
    stream_close(s);
  }
  return nullptr;
}

int scenario_gate_spot(int gate, float* x, float* z, float* heading) {
  if (gate < 0 || gate >= start_gate_count) return 0;
  start_gate_spot(&start_gates[gate], 0.0f, x, z, heading);
  return 1;
}

int scenario_load_track(const char* folder) {
  if (track_list.count == 0) collect_tracks();
  snprintf(track.folder, sizeof track.folder, "%s", folder);
  track_loaded = load_track() != 0;
  return track_loaded ? 1 : 0;
}

void scenario_centre(float* x, float* z) {
  float half = terrain_record.world_size * 0.5f;
  *x = half;
  *z = half;
}

bike* scenario_add_bike(const char* model, float x, float z, float heading, float drop, int upside_down) {
  bike* b = bike_create(model, (int)bikes->size(), "1", nullptr, nullptr, nullptr, nullptr);
  if (upside_down) {
    // Turned over about the bike's own length; its lowest point becomes the rider's top.
    bike_rotate(b, 0, 0, 1, 3.14159265f);
    // Height is judged by body centres, with 1 ft allowed for the rider alone, so the rider's top
    // normally sets the lowest point. Moving it to y = 0 restores the rule that the final
    // translation relies on: the bike stands on y = 0.
    float lowest = 1e30f;
    for (int i = 0; i < bike_body_count; i++) {
      float p[3];
      body_position(b->bodies[i], p);
      float r = i == bike_body_rider ? 1.0f : 0.0f;
      lowest = std::min(lowest, p[1] - r);
    }
    bike_translate(b, 0, -lowest, 0);
  }
  if (heading != 0.0f) {
    // Turn about the vertical through the frame centre, rotations composed.
    dMatrix3 r;
    dRFromAxisAndAngle(r, 0, 1, 0, heading);
    for (int i = 0; i < bike_body_count; i++) {
      dBodyID body = b->bodies[i];
      const dReal* p = dBodyGetPosition(body);
      const dReal* q = dBodyGetRotation(body);
      dMatrix3 out;
      // The turn is about the world origin, but the translation afterwards puts the frame at (x,
      // z), so the result equals a turn about the frame. A heading of pi / 2 makes the bike face
      // -x. p and q point into the body's own storage, so both products must be finished before
      // either setter runs.
      dMultiply0_333(out, r, q);
      dVector3 np;
      for (int k = 0; k < 3; k++) np[k] = r[k * 4 + 0] * p[0] + r[k * 4 + 1] * p[1] + r[k * 4 + 2] * p[2];
      dBodySetRotation(body, out);
      dBodySetPosition(body, np[0], np[1], np[2]);
    }
  }
  // The rest pose stands on y = 0 at the origin's frame position; move it over (x, z).
  float f[3];
  body_position(b->bodies[bike_body_frame], f);
  float ground = terrain_height(current_terrain, x, z);
  bike_translate(b, x - f[0], ground + drop, z - f[2]);
  bike_cache_positions(b);
  bikes->push_back(b);
  return b;
}

void scenario_settle_clear(bike* b) {
  // Each test creates contact joints, which must be emptied before the next one and at the end, or
  // they would act in the following world step. The limit of 400 steps stops the climb at 100 ft.
  for (int i = 0; i < 400 && bike_collide_world(b); i++) {
    dJointGroupEmpty(contact_group);
    bike_translate(b, 0, 0.25f, 0);
  }
  dJointGroupEmpty(contact_group);
}

const std::vector<bike*>& scenario_bikes() { return *bikes; }

void scenario_set_speed(bike* b, float speed) {
  float fwd[3], x[3];
  body_vector(b->bodies[bike_body_frame], 0.0f, 0.0f, -1.0f, fwd);
  body_vector(b->bodies[bike_body_frame], 1.0f, 0.0f, 0.0f, x);
  for (int i = 0; i < bike_body_count; i++) {
    dBodySetLinearVel(b->bodies[i], fwd[0] * speed, fwd[1] * speed, fwd[2] * speed);
    dBodySetAngularVel(b->bodies[i], 0, 0, 0);
  }
  for (int w = 0; w < 2; w++) {
    // Forward is -z, so rolling forwards is a negative turn about the x axis. At 30 ft/s a wheel
    // of radius 1 gets -30 rad/s, which brings its contact point to rest. This must follow the
    // loop above, which zeroes every body's spin.
    float spin = -speed / wheel_rolling_radius(b, w == 0);
    dBodySetAngularVel(b->bodies[w == 0 ? bike_body_front_wheel : bike_body_rear_wheel], x[0] * spin, x[1] * spin,
                       x[2] * spin);
  }
  // The crash test compares with the rider's velocity four ticks back: he had it already.
  for (float* v : b->rider_velocity_ring) scale3(v, fwd, speed);
}

void scenario_apply(bike* b, const scenario_controls& c) {
  bike_set_throttle(b, c.throttle);
  bike_set_clutch(b, c.clutch);
  bike_set_front_brake(b, c.front_brake);
  bike_set_rear_brake(b, c.rear_brake);
  bike_set_steer(b, c.steer);
  bike_set_lean(b, c.lean);
  bike_set_sit_dab(b, c.sit_dab);
  bike_set_back_up(b, c.back_up);
  bike_set_shift(b, c.shift);
}

int scenario_tick() {
  // Contacts have to exist before the world step and are dropped right after it, since they hold
  // for one step only. The bikes' force steps come last, so forces they add act in the next tick's
  // world step. The counter advances even when the step fails; 128 ticks make one second.
  collide_all();
  int ok = dWorldStep(physics_world, 1.0 / 128.0);
  dJointGroupEmpty(contact_group);
  if (!ok) log_printf("world step failed at tick %d\n", race_state.tick);
  for (bike* b : *bikes) bike_physics_step(b, 1);
  race_state.tick++;
  return ok ? 1 : 0;
}

scenario_sample scenario_measure(const bike* b, int index) {
  scenario_sample s;
  memset(&s, 0, sizeof s);
  dBodyID frame = b->bodies[bike_body_frame];
  float v[3], fwd[3], p[3];
  body_velocity(frame, v);
  body_vector(frame, 0.0f, 0.0f, -1.0f, fwd);
  body_position(frame, p);
  s.tick = race_state.tick;
  s.bike = index;
  s.speed = len3(v);
  s.forward_speed = dot3(v, fwd);
  s.rpm = bike_get_rpm(b);
  s.gear = b->gear;
  s.lean = body_lean_angle(frame);
  // Fork and shock are negated so that compression reads as positive.
  s.fork = -(float)dJointGetSliderPosition(b->joints[bike_joint_fork_slider]);
  s.shock = -(float)dJointGetHingeAngle(b->joints[bike_joint_swingarm_pivot]);
  s.steer_angle = (float)dJointGetHingeAngle(b->joints[bike_joint_steering]);
  s.front = b->front_contact.depth > 0.0f;
  s.rear = b->rear_contact.depth > 0.0f;
  s.front_depth = b->front_contact.depth;
  s.rear_depth = b->rear_contact.depth;
  s.crash_timer = b->crash_timer;
  s.rider_attached = dJointGetBody(b->joints[bike_joint_rider_mount], 0) != nullptr;
  s.x = p[0];
  s.y = p[1];
  s.z = p[2];
  return s;
}

std::string scenario_csv_header() {
  return "tick,bike,speed,forward_speed,rpm,gear,lean,fork,shock,steer_angle,front,rear,front_depth,rear_depth,crash_timer,"
         "rider_attached,x,y,z\n";
}

std::string scenario_csv_row(const scenario_sample& s) {
  char line[512];
  // The 19 fields must stay in the order of scenario_csv_header, as nothing else ties the columns
  // to their names.
  snprintf(line, sizeof line, "%d,%d,%.4f,%.4f,%.1f,%d,%.5f,%.4f,%.5f,%.5f,%d,%d,%.5f,%.5f,%d,%d,%.4f,%.4f,%.4f\n", s.tick,
           s.bike, s.speed, s.forward_speed, s.rpm, s.gear, s.lean, s.fork, s.shock, s.steer_angle, s.front, s.rear, s.front_depth,
           s.rear_depth, s.crash_timer, s.rider_attached, s.x, s.y, s.z);
  return line;
}

std::string scenario_state_bytes() {
  std::string out;
  for (const bike* b : *bikes) {
    for (int i = 0; i < bike_body_count; i++) {
      dBodyID body = b->bodies[i];
      append(out, dBodyGetPosition(body), 3 * sizeof(dReal));
      // Twelve values, because ODE pads each of the three rows to four. The bytes are compared
      // exactly, so even 0 and -0 count as different.
      append(out, dBodyGetRotation(body), 12 * sizeof(dReal));
      append(out, dBodyGetLinearVel(body), 3 * sizeof(dReal));
      append(out, dBodyGetAngularVel(body), 3 * sizeof(dReal));
    }
    append(out, &b->engine_speed, sizeof b->engine_speed);
    append(out, &b->drive_angle, sizeof b->drive_angle);
    append(out, &b->crash_timer, sizeof b->crash_timer);
    append(out, &b->gear, sizeof b->gear);
  }
  return out;
}

int scenario_script_add(std::vector<scenario_script_entry>& script, const char* text) {
  char* end = nullptr;
  long tick = strtol(text, &end, 10);
  if (end == text || *end != ':' || tick < 0 || tick > 100000000) return 0;
  scenario_script_entry e;
  e.tick = (int)tick;
  // An entry stores a full set of controls, starting from those in force at its tick. After
  // "0:throttle=1", adding "64:lean=0.5" gives throttle 1 and lean 0.5 at tick 64. Entries already
  // stored for later ticks are not updated, so add entries in tick order if later ones should
  // inherit. The script is changed only after the whole text has parsed, so a bad entry leaves it
  // as it was.
  e.controls = scenario_script_at(script, e.tick);
  const char* p = end + 1;
  while (*p) {
    const char* eq = strchr(p, '=');
    if (!eq) return 0;
    std::string key(p, (size_t)(eq - p));
    char* vend = nullptr;
    double v = strtod(eq + 1, &vend);
    if (vend == eq + 1 || !std::isfinite(v)) return 0;
    scenario_controls& c = e.controls;
    float f = (float)v;
    if (key == "throttle") c.throttle = f;
    else if (key == "clutch") c.clutch = f;
    else if (key == "front") c.front_brake = f;
    else if (key == "rear") c.rear_brake = f;
    else if (key == "brakes") c.front_brake = c.rear_brake = f;
    else if (key == "steer") c.steer = f;
    else if (key == "lean") c.lean = f;
    else if (key == "sit") c.sit_dab = f;
    else if (key == "backup") c.back_up = f;
    else if (key == "shift") c.shift = v > 0.5 ? 1 : (v < -0.5 ? -1 : 0);
    else return 0;
    p = vend;
    if (*p == ',') p++;
    else if (*p) return 0;
  }
  // Keep the script in tick order; a later entry for the same tick replaces it.
  auto it = std::find_if(script.begin(), script.end(), [&](const scenario_script_entry& x) { return x.tick >= e.tick; });
  if (it != script.end() && it->tick == e.tick) *it = e;
  else script.insert(it, e);
  return 1;
}

scenario_controls scenario_script_at(const std::vector<scenario_script_entry>& script, int tick) {
  scenario_controls c;
  for (const scenario_script_entry& e : script) {
    // Stopping here relies on the tick order that scenario_script_add keeps. Before the first
    // entry the defaults apply: clutch 1, everything else 0.
    if (e.tick > tick) break;
    c = e.controls;
  }
  return c;
}

double scenario_benchmark(const char* model, int count, int ticks) {
  for (int i = 0; i < count; i++) {
    float x, z, heading = 0.0f;
    // Bikes beyond the available gates stand in rows of eight from the terrain centre, 4 ft apart
    // with 10 ft between rows: i = 10 is 8 ft along x and 10 ft along z.
    if (!scenario_gate_spot(i, &x, &z, &heading)) {
      scenario_centre(&x, &z);
      x += (float)(i % 8) * 4.0f;
      z += (float)(i / 8) * 10.0f;
    }
    bike* b = scenario_add_bike(model, x, z, heading, 0.0f);
    scenario_settle_clear(b);
    bike_set_automatic_shifting(b, 1);
    bike_set_dab_when_stopped(b, 1);
  }
  scenario_controls c;
  c.throttle = 1.0f;
  auto t0 = std::chrono::steady_clock::now();
  for (int t = 0; t < ticks; t++) {
    for (bike* b : *bikes) scenario_apply(b, c);
    scenario_tick();
  }
  auto t1 = std::chrono::steady_clock::now();
  double us = std::chrono::duration<double, std::micro>(t1 - t0).count();
  // Bikes added before the call are driven, counted and freed as well, so pointers to them are no
  // longer valid afterwards. With 16 bikes and 1000 ticks, one second of run time gives 1000000 /
  // 16000 = 62.5.
  int n = (int)bikes->size();
  for (bike* b : *bikes) bike_free(b);
  bikes->clear();
  return n > 0 && ticks > 0 ? us / ((double)n * ticks) : 0.0;
}
