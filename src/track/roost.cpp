// Roost dirt particles: emission from the wheels' ground contacts by the ground tile's
// roost types, the fixed pool with its free and flying lists, flight, landing and the
// optional erosion through terrain_deform. Called by the race tick (bike_roost,
// roost_update) and the race restart (roost_reset); the scene draws the sprites.
#include "track/roost.h"

#include <ode/ode.h>

#include <cmath>

#include "bike/bike.h"
#include "bike/contact_terrain.h"
#include "files/random.h"
#include "game/cmdline.h"
#include "game/race.h"
#include "track/track_objects.h"

// Moves pool particles between a free list and a flying list. bike_roost sets a particle budget
// for each wheel, wheel_roost finds the contact and the ground tile under it, and splash or dirt
// works out start points and velocities for roost_spawn. roost_update then flies each particle and
// returns it to the free list when it lands. Particles keep a pointer to their roost type, and
// sprites are reached through the shared billboards array. The random draws share one generator,
// so their number and order affect later results.
static roost_particle* free_list;
static roost_particle* flying_list;
// Lets roost_spawn build the free list itself when no reset has run yet; before that both lists
// are empty.
static int pool_ready;

static constexpr float tick_dt = 1.0f / 128.0f;

// 24 bits fit a float exactly, so the result stays below 1. The 31-bit version on the next line is
// rounded to float and can come out as exactly 1.
static float u24() { return (float)(random_next() & 0xffffffu) * (1.0f / 16777216.0f); }
static float u31() { return (float)((double)(random_next() & 0x7fffffffu) * (1.0 / 2147483648.0)); }

// Null when there are no billboards or the index is out of range. Callers test for it, so
// particles also fly without sprites.
static billboard* sprite_of(const roost_particle* p) {
  if (!billboards || p->billboard < 0 || p->billboard >= billboard_count) return nullptr;
  return &billboards[p->billboard];
}

void roost_reset() {
  flying_list = nullptr;
  free_list = nullptr;
  // Counts down because each particle is pushed at the head, which leaves index 0 first.
  for (int i = roost_pool_size - 1; i >= 0; i--) {
    roost_particles[i].next = free_list;
    free_list = &roost_particles[i];
    billboard* s = sprite_of(&roost_particles[i]);
    if (s) s->texture = 0;
  }
  pool_ready = 1;
}

int roost_flying_count() {
  int n = 0;
  for (const roost_particle* p = flying_list; p; p = p->next) n++;
  return n;
}

const roost_particle* roost_flying_head() { return flying_list; }

static void deform(float x, float z, float amount) {
  if (erode > 0.0f && amount != 0.0f && current_terrain) terrain_deform(current_terrain, x, z, amount);
}

int roost_spawn(const float position[3], const float velocity[3], float amount, const roost_type* type) {
  if (!pool_ready) roost_reset();
  roost_particle* p = free_list;
  if (!p) return 0;
  free_list = p->next;
  for (int k = 0; k < 3; k++) {
    p->position[k] = position[k];
    p->velocity[k] = velocity[k];
  }
  // Written as a negated test so that a NaN also becomes 0.
  if (!(amount > 0.0f)) amount = 0.0f;
  if (amount > 0.25f) amount = 0.25f;
  // 1020 is 255 / 0.25, so the cap of 0.25 maps to 255 and an amount of 0.1 to 102.
  int byte = (int)(amount * 1020.0f);
  p->amount = (unsigned char)(byte < 0 ? 0 : byte > 255 ? 255 : byte);
  // Only the pointer is kept, so the roost type must stay in place for as long as the particle
  // flies.
  p->type = type;
  // Digs by the stored byte and not by amount, so landing puts back the same quantity if erode has
  // not changed: 102 * erode / 1020 both times.
  deform(p->position[0], p->position[2], -(float)p->amount * erode / 1020.0f);
  billboard* s = sprite_of(p);
  if (s) {
    s->height = type->size;
    s->texture = type->texture;
    s->x = p->position[0];
    s->y = p->position[1];
    s->z = p->position[2];
    for (int c = 0; c < 4; c++) s->colour[c] = type->colour[c];
  }
  p->next = flying_list;
  flying_list = p;
  return 1;
}

void roost_update() {
  // link is the address of the pointer that leads to p, so a landed particle can be unlinked
  // without tracking its predecessor.
  roost_particle** link = &flying_list;
  while (roost_particle* p = *link) {
    const roost_type* type = p->type;
    for (int k = 0; k < 3; k++) p->position[k] += p->velocity[k] * tick_dt;
    float c = tick_dt * type->drag;
    // Drag removes a fixed share of the velocity per tick: a drag of 0.5 takes 1/256 of it.
    // Gravity follows and takes 0.25 from the vertical speed.
    for (int k = 0; k < 3; k++) p->velocity[k] -= p->velocity[k] * c;
    p->velocity[1] -= tick_dt * 32.0f;
    billboard* s = sprite_of(p);
    if (s) {
      s->x = p->position[0];
      s->y = p->position[1];
      s->z = p->position[2];
      s->height += tick_dt * type->grow;
      for (int ch = 0; ch < 4; ch++) {
        // Computed as int and clamped, so a fading channel stops at 0 and does not wrap: 1 with a
        // fade of -2 gives 0.
        int v = (int)s->colour[ch] + type->fade[ch];
        s->colour[ch] = (unsigned char)(v < 0 ? 0 : v > 255 ? 255 : v);
      }
    }
    // Only falling particles can land; one thrown upward from a point slightly under the surface
    // would otherwise vanish on its first tick.
    if (p->velocity[1] < 0.0f && current_terrain && current_terrain->heights &&
        terrain_height(current_terrain, p->position[0], p->position[2]) > p->position[1]) {
      if (s) s->texture = 0;
      deform(p->position[0], p->position[2], (float)p->amount * erode / 1020.0f);
      *link = p->next;
      p->next = free_list;
      free_list = p;
      // link stays where it is, because *link already points at the next particle.
      continue;
    }
    link = &p->next;
  }
}

static void cross(const float a[3], const float b[3], float out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// Velocity of the body's material at world point p, including the part that comes from its
// rotation.
static void point_velocity(dBodyID body, const float p[3], float out[3]) {
  dVector3 v;
  dBodyGetPointVel(body, p[0], p[1], p[2], v);
  for (int k = 0; k < 3; k++) out[k] = (float)v[k];
}

// The number of particles of one roost type this tick: the count's whole part, one
// more with the probability of its fraction, at most budget.
static int particle_count(const roost_type* r, int budget) {
  float whole = floorf(r->count);
  // A count of 2.25 gives 2 particles, and 3 in a quarter of the ticks. The draw is taken for
  // whole counts too.
  float draw = u31();
  int m = (int)whole + (draw < r->count - whole ? 1 : 0);
  return m < budget ? m : budget;
}

// Throws particles to both sides of the direction of travel. The velocity along the ground gives
// speed s; E0 and E1 point 45 degrees up to either side and, for a unit normal, again have length
// s. A body at rest leaves only the random part.
static void splash(const wheel_contact* w, const roost_type* r, int m, float amount) {
  const dReal* lv = dBodyGetLinearVel(w->body);
  float V[3] = {(float)lv[0], (float)lv[1], (float)lv[2]};
  const float* N = w->normal;
  float d = V[0] * N[0] + V[1] * N[1] + V[2] * N[2];
  float T[3] = {V[0] - N[0] * d, V[1] - N[1] * d, V[2] - N[2] * d};
  float s = sqrtf(T[0] * T[0] + T[1] * T[1] + T[2] * T[2]);
  float u[3] = {0, 0, 0};
  if (s > 0.0f)
    for (int k = 0; k < 3; k++) u[k] = T[k] / s;
  float side[3];
  cross(N, u, side);
  float s2 = s * 0.70710677f;
  float E0[3], E1[3];
  for (int k = 0; k < 3; k++) {
    E0[k] = s2 * (N[k] + side[k]);
    E1[k] = s2 * (N[k] - side[k]);
  }
  for (int i = 0; i < m; i++) {
    // Alternates sides by particle and by tick, so a single particle per tick does not always go
    // the same way.
    const float* E = ((race_state.tick ^ i) & 1) == 0 ? E0 : E1;
    // Spreads the starts over the tick so that they do not leave as one clump: with m = 4 they are
    // 1/512 s apart. With m = 0 the loop does not run, so nothing is divided by zero.
    float t = (float)i * tick_dt / (float)m;
    float position[3], velocity[3];
    for (int k = 0; k < 3; k++) position[k] = w->point[k] + E[k] * t;
    float rx = u24(), ry = u24(), rz = u24();
    float scale = u31();
    float jitter[3] = {rx - 0.5f, ry - 0.5f, rz - 0.5f};
    for (int k = 0; k < 3; k++) velocity[k] = (E[k] + r->randomize * jitter[k]) * r->vscale * scale;
    roost_spawn(position, velocity, amount, r);
  }
}

// p rotated about the axis (unit) through centre by angle (right-hand rule).
static void rotate_about(const float p[3], const float centre[3], const float axis[3], float angle, float out[3]) {
  float v[3] = {p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
  // Rodrigues' rotation formula: the part of v along the axis is kept and the part across it
  // turns.
  float c = cosf(angle), s = sinf(angle);
  float kv[3];
  cross(axis, v, kv);
  float kd = axis[0] * v[0] + axis[1] * v[1] + axis[2] * v[2];
  for (int k = 0; k < 3; k++) out[k] = centre[k] + v[k] * c + kv[k] * s + axis[k] * kd * (1.0f - c);
}

static void dirt(const wheel_contact* w, const roost_type* r, int m, float amount, float max_spread) {
  const float* pv = w->point_velocity;
  // Compares squares to spare a root: a contact point slower than the threshold throws nothing.
  if (r->slip_threshold * r->slip_threshold > pv[0] * pv[0] + pv[1] * pv[1] + pv[2] * pv[2]) return;
  const dReal* lv = dBodyGetLinearVel(w->body);
  float angle;
  // If the contact point moves along with the body, the dirt gets a narrow spread of pi/64.
  // Otherwise the wheel is spinning against its travel and the spread depends on its rotation.
  if ((float)lv[0] * pv[0] + (float)lv[1] * pv[1] + (float)lv[2] * pv[2] >= 0.0f) {
    angle = 0.049087387f;
  } else {
    const dReal* av = dBodyGetAngularVel(w->body);
    float w2 = (float)(av[0] * av[0] + av[1] * av[1] + av[2] * av[2]);
    float slow2 = r->slow_speed * r->slow_speed, fast2 = r->fast_speed * r->fast_speed;
    // Interpolates over squared speeds. With the defaults 0 and 64, a spin of 32 gives f = 1024 /
    // 4096 = 0.25 and an angle of about 1.227. Equal limits would divide by zero, so they act as a
    // step.
    float f = fast2 != slow2 ? (w2 - slow2) / (fast2 - slow2) : (w2 >= slow2 ? 1.0f : 0.0f);
    if (!(f > 0.0f)) f = 0.0f;
    if (f > 1.0f) f = 1.0f;
    angle = r->slow_angle + (r->fast_angle - r->slow_angle) * f;
  }
  if (angle > max_spread) angle = max_spread;
  dVector3 ax;
  dBodyVectorToWorld(w->body, 1, 0, 0, ax);
  float axis[3] = {(float)ax[0], (float)ax[1], (float)ax[2]};
  float length = sqrtf(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
  if (length > 0.0f)
    for (float& a : axis) a /= length;
  const dReal* bp = dBodyGetPosition(w->body);
  float centre[3] = {(float)bp[0], (float)bp[1], (float)bp[2]};
  for (int i = 0; i < m; i++) {
    // Each particle starts at the contact point turned about the wheel's axis by a random part of
    // the spread, and takes the wheel's own velocity at that place.
    float theta = u24() * angle;
    float point[3], velocity[3], position[3];
    rotate_about(w->point, centre, axis, -theta, point);
    point_velocity(w->body, point, velocity);
    float t = (float)i * tick_dt / (float)m;
    for (int k = 0; k < 3; k++) position[k] = point[k] + velocity[k] * t;
    float rx = u24(), ry = u24(), rz = u24();
    float jitter[3] = {rx - 0.5f, ry - 0.5f, rz - 0.5f};
    for (int k = 0; k < 3; k++) velocity[k] = (velocity[k] + r->randomize * jitter[k]) * r->vscale;
    roost_spawn(position, velocity, amount, r);
  }
}

void wheel_roost(wheel_contact* w, int reuse_contact, int budget, float max_spread) {
  terrain* t = current_terrain;
  if (!t || !t->heights || !w->body) return;
  if (!reuse_contact) {
    float point[3], normal[3], depth = 0.0f;
    if (!wheel_terrain_contact(t, w, point, normal, &depth)) {
      // Clears the depth so that a contact from an earlier tick is not used again.
      w->depth = 0.0f;
      return;
    }
    for (int k = 0; k < 3; k++) {
      w->point[k] = point[k];
      w->normal[k] = normal[k];
    }
    w->depth = depth;
    point_velocity(w->body, w->point, w->point_velocity);
  }
  if (!(w->depth > 0.0f)) return;
  if (!t->tilemap) return;
  int side = 1 << t->n;
  // One tilemap cell covers two height spacings: with a spacing of 1, x = 7 gives 3.5 and so
  // column 3.
  float scale = (1.0f / t->spacing) * 0.5f;
  float cx = w->point[0] * scale, cz = w->point[2] * scale;
  // Clamped before the cast, so points outside the track use the nearest edge tile; the negated
  // test also sends NaN to 0.
  int column = !(cx > 0.0f) ? 0 : cx > (float)(side - 1) ? side - 1 : (int)cx;
  int row = !(cz > 0.0f) ? 0 : cz > (float)(side - 1) ? side - 1 : (int)cz;
  const ground_tile* tile = &t->tiles[t->tilemap[(size_t)row * side + column]];
  // Depth counts up to 0.1 only; dig scales it afterwards, and roost_spawn caps the product at
  // 0.25.
  float amount = (w->depth < 0.1f ? w->depth : 0.1f);
  for (int k = 0; k < 4; k++) {
    const roost_type* r = &tile->roost[k];
    // The loaders fill roost slots from the front, so the first unused one ends the list.
    if (r->kind == 0) break;
    int m = particle_count(r, budget);
    if (r->kind == 2) splash(w, r, m, amount * r->dig);
    else if (r->kind == 1) dirt(w, r, m, amount * r->dig, max_spread);
  }
}

void bike_roost(bike* b, int reuse_contact) {
  int D = roost_frequency;
  uint32_t draw = random_next();
  // roost_frequency is in hundredths of a particle: 250 gives 2, and 3 in about half of the ticks.
  // Both wheels share the result.
  int n = D / 100 + ((int)(draw % 100u) < D % 100 ? 1 : 0);
  if (n <= 0) return;
  // The spread limits are pi/8 for the front wheel and a full turn for the rear, which in effect
  // leaves the rear to its roost type.
  wheel_roost(&b->front_contact, reuse_contact, n, 0.3926991f);
  wheel_roost(&b->rear_contact, reuse_contact, n, 6.2831855f);
}
