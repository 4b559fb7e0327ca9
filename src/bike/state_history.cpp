// The rider state history: a ring of the last 128 distinct ticks' state frames per
// rider slot, the append and reset the multiplayer client performs, and the lookup
// (rider_state_at) with its interpolation between two stored frames. The race tick
// and the demo writer read it 127 ticks behind the race clock.
#include "bike/state_history.h"

#include <cmath>
#include <cstring>

#include "game/race.h"

rider_state_ring rider_state_history[rider_history_slots];

namespace {

// The rings start zeroed, which would read as 128 entries at tick 0; the first use
// empties them properly unless a reset already did.
int history_ready;

void ensure_ready() {
  if (!history_ready) rider_state_history_reset();
}

int valid_slot(int slot) { return slot >= 0 && slot < rider_history_slots; }

int ring_prev(int i) { return (i + rider_history_length - 1) % rider_history_length; }
int ring_next(int i) { return (i + 1) % rider_history_length; }

float clamp01(float v) {
  if (!(v >= 0.0f)) return 0.0f;  // NaN too
  return v > 1.0f ? 1.0f : v;
}

// A linear field of n bytes at offset: its fraction moved f of the way to q's.
void lerp_field(uint8_t* out, const uint8_t* p, const uint8_t* q, int offset, int n, float f) {
  float a = state_field_read(p + offset, n);
  float b = state_field_read(q + offset, n);
  state_field_write(out + offset, n, clamp01(a + f * (b - a)));
}

// The quaternion at offset (four 2-byte components): normalised blend on the shorter arc.
void lerp_quaternion(uint8_t* out, const uint8_t* p, const uint8_t* q, int offset, float f) {
  float a[4], b[4], r[4];
  float dot = 0.0f;
  for (int i = 0; i < 4; i++) {
    a[i] = 2.0f * state_field_read(p + offset + 2 * i, 2) - 1.0f;
    b[i] = 2.0f * state_field_read(q + offset + 2 * i, 2) - 1.0f;
    dot += a[i] * b[i];
  }
  if (dot < 0.0f)
    for (float& c : a) c = -c;
  float sum = 0.0f;
  for (int i = 0; i < 4; i++) {
    r[i] = a[i] + f * (b[i] - a[i]);
    sum += r[i] * r[i];
  }
  float len = std::sqrt(sum);
  if (!(len > 0.0f)) {  // cannot happen for decoded components, which are never 0
    memcpy(out + offset, p + offset, 8);
    return;
  }
  for (int i = 0; i < 4; i++) {
    float c = r[i] / len;
    if (c < -1.0f) c = -1.0f;
    if (c > 1.0f) c = 1.0f;
    state_field_write(out + offset + 2 * i, 2, (c + 1.0f) / 2.0f);
  }
}

// An axle angle byte (a fraction of a whole turn): the wheel is taken to have turned
// less than 1/8 turn backwards or less than 7/8 turn forwards.
void lerp_axle(uint8_t* out, const uint8_t* p, const uint8_t* q, int offset, float f) {
  float a = state_field_read(p + offset, 1);
  float b = state_field_read(q + offset, 1);
  if (b < a - 0.125f)
    a -= 1.0f;
  else if (b > a + 0.875f)
    b -= 1.0f;
  float r = a + f * (b - a);
  if (r < 0.0f) r += 1.0f;
  state_field_write(out + offset, 1, clamp01(r));
}

void live_or_zero(int slot, uint8_t out[rider_state_frame_size]) {
  const bike* b = valid_slot(slot) && slot < max_riders ? rider_slots[slot] : nullptr;
  if (b)
    bike_pack_state(b, out);
  else
    memset(out, 0, rider_state_frame_size);
}

}  // namespace

void rider_state_history_reset_slot(int slot) {
  if (!valid_slot(slot)) return;
  ensure_ready();
  rider_state_ring* r = &rider_state_history[slot];
  r->newest = 0;
  for (int& t : r->ticks) t = -1;
}

void rider_state_history_reset() {
  history_ready = 1;
  for (int s = 0; s < rider_history_slots; s++) rider_state_history_reset_slot(s);
}

int rider_state_history_append(int slot, int tick, const uint8_t frame[rider_state_frame_size]) {
  if (!valid_slot(slot) || tick < 0 || !frame) return 0;
  ensure_ready();
  rider_state_ring* r = &rider_state_history[slot];
  if (r->newest < 0 || r->newest >= rider_history_length) rider_state_history_reset_slot(slot);
  int last = r->ticks[r->newest];
  if (tick == last) return 0;
  // Ticks must rise from the oldest entry to the newest for the lookup; a tick going
  // back means the sender restarted or resynchronised, so the old entries are dropped.
  if (tick < last) rider_state_history_reset_slot(slot);
  r->newest = ring_next(r->newest);
  r->ticks[r->newest] = tick;
  memcpy(r->frames[r->newest], frame, rider_state_frame_size);
  return 1;
}

void rider_state_at(int slot, int tick, uint8_t out[rider_state_frame_size]) {
  if (!valid_slot(slot)) {
    memset(out, 0, rider_state_frame_size);
    return;
  }
  ensure_ready();
  const rider_state_ring* r = &rider_state_history[slot];
  int newest = r->newest >= 0 && r->newest < rider_history_length ? r->newest : 0;
  // Walk back from the newest entry over every entry at or after the tick; an empty
  // entry (-1) always stops the walk.
  int i = newest;
  int walked = 0;
  while (walked < rider_history_length && r->ticks[i] >= 0 && r->ticks[i] >= tick) {
    i = ring_prev(i);
    walked++;
  }
  if (walked == rider_history_length) {
    // Every entry at or after the tick. The oldest entry may hold the tick itself; a
    // stored frame for the tick is always returned as it is.
    int oldest = ring_next(newest);
    if (r->ticks[oldest] == tick)
      memcpy(out, r->frames[oldest], rider_state_frame_size);
    else
      live_or_zero(slot, out);
    return;
  }
  int b = i, c = ring_next(i);
  int tb = r->ticks[b], tc = r->ticks[c];
  if (tb < 0 && tc < 0) {  // nothing stored
    live_or_zero(slot, out);
    return;
  }
  if (tb < 0 || tc == tick) {  // before the oldest entry of a ring not yet full, or a match
    memcpy(out, r->frames[c], rider_state_frame_size);
    return;
  }
  if (b == newest) {
    // After the newest entry: the rider's last known state. (c is then the oldest
    // entry, before the tick, or an empty one.)
    memcpy(out, r->frames[b], rider_state_frame_size);
    return;
  }
  float f = (float)(tick - tb) / (float)(tc - tb);
  interpolate_rider_state(out, r->frames[b], r->frames[c], f);
}

void interpolate_rider_state(uint8_t out[rider_state_frame_size],
                             const uint8_t p[rider_state_frame_size],
                             const uint8_t q[rider_state_frame_size], float f) {
  f = clamp01(f);
  uint8_t result[rider_state_frame_size];  // out may be p or q
  for (int k = 0; k < 3; k++) lerp_field(result, p, q, 3 * k, 3, f);  // frame position
  lerp_quaternion(result, p, q, 9, f);
  for (int k = 17; k <= 19; k++) lerp_field(result, p, q, k, 1, f);  // steering, swingarm, fork
  for (int k = 0; k < 3; k++) lerp_field(result, p, q, 20 + 2 * k, 2, f);  // rider offset
  lerp_quaternion(result, p, q, 26, f);
  lerp_axle(result, p, q, 34, f);
  lerp_axle(result, p, q, 35, f);
  result[36] = p[36];
  lerp_field(result, p, q, 37, 2, f);  // rpm
  memcpy(out, result, rider_state_frame_size);
}
