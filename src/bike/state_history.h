// The rider state history: per rider slot a ring of the version 5 state frames of its
// last 128 distinct ticks, and the lookup that returns a slot's frame for any tick by
// taking a stored frame or interpolating between the two around it. The multiplayer
// client appends received frames and the local rider's own frame each tick and resets
// the history for a new race; the race tick (spectating) and the demo writer (online)
// read it 127 ticks behind the race clock.
#pragma once

#include <cstdint>

#include "bike/state_frame.h"

constexpr int rider_history_slots = 40;
constexpr int rider_history_length = 128;

struct rider_state_ring {
  uint8_t frames[rider_history_length][rider_state_frame_size];
  int ticks[rider_history_length];  // race tick of each entry, -1 = empty
  int newest;                       // index of the entry written last, 0..127
};

extern rider_state_ring rider_state_history[rider_history_slots];

// Every slot: newest 0 and all ticks -1 (the frame bytes are left as they are).
void rider_state_history_reset();
// One slot's ring emptied the same way; a slot outside 0..39 is ignored.
void rider_state_history_reset_slot(int slot);

// Appends the frame of slot at tick. A tick later than the newest entry's is stored in
// the next entry; the newest entry's own tick is dropped (returns 0); a tick before it
// (a restart or a resync) empties the slot's ring first and is then stored. A slot
// outside 0..39, a negative tick or a null frame stores nothing. Returns 1 when stored.
int rider_state_history_append(int slot, int tick, const uint8_t frame[rider_state_frame_size]);

// The frame of slot at tick T: a stored frame whose tick is T; between two stored ticks
// the interpolation of the two; before the oldest entry of a ring not yet full that
// oldest frame; after the newest entry the newest frame (the rider's last known state);
// with nothing usable the slot's live bike packed (rider_slots), or 39 zero bytes for a
// slot without a bike or outside 0..39.
void rider_state_at(int slot, int tick, uint8_t out[rider_state_frame_size]);

// The frame f (clamped to 0..1; NaN counts as 0) of the way from the earlier frame p to
// the later frame q: linear fields by their fractions, quaternions by normalised
// linear blending on the shorter arc, axle angles forwards across the wrap. The state
// byte is p's whole byte: its high nibble is read according to its low bits (throttle,
// or a crash-timer count beside the crash mark), so both nibbles come from one frame.
void interpolate_rider_state(uint8_t out[rider_state_frame_size],
                             const uint8_t p[rider_state_frame_size],
                             const uint8_t q[rider_state_frame_size], float f);
