// The bike record's accessors: clamping setters, the crash rule, the edge-triggered
// shift, flags, gate ticks, laps, lap times and the finished test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "bike/bike.h"
#include "support/bike_fixture.h"
#include "game/race.h"
#include "track/timing_gates.h"

namespace {

// Owns one fixture bike for the length of a test, so it is freed however the scope ends. Tests
// pass the raw pointer h.b around and do not copy the holder, since each holder frees its pointer.
struct bike_holder {
  bike* b;
  explicit bike_holder(const char* name) : b(bike_fixture_make(name)) {}
  ~bike_holder() { bike_fixture_free(b); }
};

// A track with a first lap of 3 entries (one flagged) and a normal lap of 2 entries.
struct lap_track {
  // Indices 0 to 2 form the first lap and 3 to 4 the normal lap, which repeats. The flagged entry
  // takes up a position but is not a section, so the first lap has 3 entries in all and 2
  // sections, while the normal lap has 2 of both.
  int sequence[5] = {0, 1 + gate_no_section_flag, 2, 3, 4};
  checkpoint points[5] = {};
  // Points the global track data at this object's own arrays, so it must outlive every call that
  // reads laps or gates, and two of them cannot be in use at once.
  lap_track() {
    lap_sequence = sequence;
    first_lap_all = 3;
    normal_lap_all = 2;
    first_lap_sections = 2;
    normal_lap_sections = 2;
    checkpoints = points;
    checkpoint_count = 5;
    // The cast to void* tells the compiler that clearing the whole record bytewise is intended.
    memset(static_cast<void*>(&race_state), 0, sizeof race_state);
    // The first lap is timed from this tick: crossing position 2 at tick 2280 gives 2280 - 1000 =
    // 1280 ticks.
    race_state.start_tick = 1000;
    // Stands for a final lap that is not decided yet, so no bike can finish until a test sets a
    // real number.
    race_state.final_lap = 1000000;
    // A test that needs a race order has to fill its slots after constructing the track, because
    // they are emptied here.
    for (bike*& s : rider_slots) s = nullptr;
  }
  // Drops the pointers into this object before its arrays go away and returns the lap counts to
  // zero, so the next test starts with no track loaded.
  ~lap_track() {
    lap_sequence = nullptr;
    checkpoints = nullptr;
    checkpoint_count = 0;
    first_lap_all = normal_lap_all = first_lap_sections = normal_lap_sections = 0;
    memset(static_cast<void*>(&race_state), 0, sizeof race_state);
    for (bike*& s : rider_slots) s = nullptr;
  }
};

// Records the ticks for positions 0 to n - 1 and marks them as passed. Ticks already stored at n
// or above are left alone, so call bike_reset_progress first when going back to fewer gates.
void pass_gates(bike* b, const int* ticks, int n) {
  for (int i = 0; i < n; i++) bike_set_gate_tick(b, i, ticks[i]);
  b->next_gate = n;
}

}  // namespace

TEST(BikeControls, SettersClampAndNaNReadsAsZero) {
  bike_holder h("crf250(2009)");
  bike* b = h.b;
  // Each row pairs a setter with the field it should write through a member pointer, so one loop
  // can check every control.
  struct control_case {
    const char* name;
    void (*set)(bike*, float);
    float bike_controls::*field;
    float in, stored;
  };
  const control_case cases[] = {
      {"throttle", bike_set_throttle, &bike_controls::throttle, 1.7f, 1.0f},
      {"throttle", bike_set_throttle, &bike_controls::throttle, -0.2f, 0.0f},
      {"throttle", bike_set_throttle, &bike_controls::throttle, 0.4f, 0.4f},
      {"throttle", bike_set_throttle, &bike_controls::throttle, NAN, 0.0f},
      {"clutch", bike_set_clutch, &bike_controls::clutch, 2.0f, 1.0f},
      {"clutch", bike_set_clutch, &bike_controls::clutch, NAN, 0.0f},
      {"front brake", bike_set_front_brake, &bike_controls::front_brake, -1.0f, 0.0f},
      {"front brake", bike_set_front_brake, &bike_controls::front_brake, 0.75f, 0.75f},
      {"rear brake", bike_set_rear_brake, &bike_controls::rear_brake, INFINITY, 1.0f},
      {"steer", bike_set_steer, &bike_controls::steer, -3.0f, -1.0f},
      {"steer", bike_set_steer, &bike_controls::steer, 3.0f, 1.0f},
      {"steer", bike_set_steer, &bike_controls::steer, -0.25f, -0.25f},
      {"steer", bike_set_steer, &bike_controls::steer, NAN, 0.0f},
      {"sit/dab", bike_set_sit_dab, &bike_controls::sit_dab, 5.0f, 1.0f},
      {"back up", bike_set_back_up, &bike_controls::back_up, -INFINITY, 0.0f},
      {"lean", bike_set_lean, &bike_controls::lean, -1.5f, -1.0f},
      {"lean", bike_set_lean, &bike_controls::lean, 0.5f, 0.5f},
      {"lean", bike_set_lean, &bike_controls::lean, NAN, 0.0f},
  };
  for (const control_case& c : cases) {
    c.set(b, c.in);
    // Exact comparison works because the expected values are the same float constants that a clamp
    // or a plain store yields. A NaN that slipped through would fail here, as NaN equals nothing.
    EXPECT_EQ(b->controls.*c.field, c.stored) << c.name << " set to " << c.in;
  }
}

// The rider's body inputs and the throttle are forced to 0 during a crash, while clutch, brakes
// and steering still take the value they are given.
TEST(BikeControls, CrashTimerZeroesThrottleSitDabBackUpAndLeanOnly) {
  bike_holder h("cr125");
  bike* b = h.b;
  b->crash_timer = 300;
  bike_set_throttle(b, 1.0f);
  bike_set_sit_dab(b, 1.0f);
  bike_set_back_up(b, 1.0f);
  bike_set_lean(b, -0.7f);
  bike_set_clutch(b, 0.6f);
  bike_set_front_brake(b, 0.5f);
  bike_set_rear_brake(b, 0.4f);
  bike_set_steer(b, -0.3f);
  EXPECT_EQ(bike_get_throttle(b), 0.0f);
  EXPECT_EQ(b->controls.sit_dab, 0.0f);
  EXPECT_EQ(b->controls.back_up, 0.0f);
  EXPECT_EQ(b->controls.lean, 0.0f);
  EXPECT_EQ(bike_get_clutch(b), 0.6f);
  EXPECT_EQ(b->controls.front_brake, 0.5f);
  EXPECT_EQ(b->controls.rear_brake, 0.4f);
  EXPECT_EQ(b->controls.steer, -0.3f);
  // A value stored before the crash is overwritten with 0, not kept.
  b->crash_timer = 0;
  bike_set_throttle(b, 0.8f);
  // A timer of 1 blocks the throttle just as 300 did above: the rule depends on the timer running,
  // not on how much of it is left.
  b->crash_timer = 1;
  bike_set_throttle(b, 0.8f);
  EXPECT_EQ(bike_get_throttle(b), 0.0f);
  b->crash_timer = 0;
  bike_set_throttle(b, 0.8f);
  EXPECT_FLOAT_EQ(bike_get_throttle(b), 0.8f);
}

TEST(BikeShift, EdgeTriggeredAndStopsBelowAMissingGear) {
  bike_holder h("crf250(2009)");  // sixth ratio -1
  bike* b = h.b;
  struct shift_step {
    int input, gear;
  };
  // The rows run in order on one bike, so each expected gear builds on the row before. From index
  // 0 the first +1 gives 1, the repeated +1 does nothing because the input has not changed, and a
  // 0 is needed before the next +1 can give 2.
  const shift_step steps[] = {
      {+1, 1}, {+1, 1},  // held: shifts once
      {0, 1},  {+1, 2}, {0, 2}, {+1, 3}, {0, 3}, {+1, 4},
      {0, 4},  {+1, 4},  // the sixth gear does not exist: stays in fifth (index 4)
      {-1, 3}, {-1, 3}, {0, 3}, {-1, 2}, {0, 2}, {-1, 1}, {0, 1}, {-1, 0}, {0, 0},
      {-1, 0},           // below first gear
      {2, 0},  {-7, 0},  // not a shift input: ignored, and last_shift is kept
  };
  for (const shift_step& s : steps) {
    bike_set_shift(b, s.input);
    EXPECT_EQ(bike_get_gear(b), s.gear) << "after input " << s.input;
  }
  // The last accepted input was -1. Had 2 or -7 been recorded, the next -1 would look like a new
  // press.
  EXPECT_EQ(b->last_shift, -1);

  bike_holder k("kx125");  // a real sixth gear
  bike_set_shift(k.b, 0);
  // Six presses are one more than the five that lead from index 0 to index 5, so the last one also
  // tests the upper end.
  for (int i = 0; i < 6; i++) {
    bike_set_shift(k.b, 1);
    bike_set_shift(k.b, 0);
  }
  EXPECT_EQ(bike_get_gear(k.b), 5);

  k.b->crash_timer = 10;
  // During a crash the shift is refused and also not recorded: last_shift keeps the 0 of the last
  // release.
  bike_set_shift(k.b, -1);
  EXPECT_EQ(bike_get_gear(k.b), 5);
  EXPECT_EQ(k.b->last_shift, 0);
}

// NaN goes to the lower bound here, which need not be 0: 16 for the dab speed and 1 for the slow
// damping factor. The steer and lean controls differ, as their NaN becomes 0 although their range
// starts at -1.
TEST(BikeOptions, SettersClampToTheirRangesAndNaNToTheLowerBound) {
  bike_holder h("yz125");
  bike* b = h.b;
  struct option_case {
    const char* name;
    void (*set)(bike*, float);
    float bike::*field;
    float in, stored;
  };
  const option_case cases[] = {
      {"max dab speed", bike_set_max_dab_speed_fps, &bike::max_dab_speed, 10, 16},
      {"max dab speed", bike_set_max_dab_speed_fps, &bike::max_dab_speed, 45, 30},
      {"max dab speed", bike_set_max_dab_speed_fps, &bike::max_dab_speed, 20, 20},
      {"max dab speed", bike_set_max_dab_speed_fps, &bike::max_dab_speed, NAN, 16},
      {"direct steering", bike_set_direct_steering, &bike::direct_steering, 1.5f, 1},
      {"slow damping speed", bike_set_slow_damping_speed, &bike::slow_damping_speed, 101, 100},
      {"slow damping factor", bike_set_slow_damping_factor, &bike::slow_damping_factor, 0, 1},
      {"slow damping factor", bike_set_slow_damping_factor, &bike::slow_damping_factor, NAN, 1},
      {"landing falloff", bike_set_landing_damping_falloff, &bike::land_damping_falloff, 2, 1},
      {"landing factor", bike_set_landing_damping_factor, &bike::land_damping_factor, 0.5f, 1},
      {"landing factor", bike_set_landing_damping_factor, &bike::land_damping_factor, 4, 3},
      {"auto clutch", bike_set_auto_clutch_rpms, &bike::auto_clutch_rpms, 6000, 5000},
      {"front braking", bike_set_front_braking_torque, &bike::brake_torque, -5, 0},
      {"rear braking", bike_set_rear_braking_torque, &bike::rear_brake_torque, 900, 500},
      {"leveling", bike_set_leveling, &bike::leveling, 250, 200},
      {"max steering force", bike_set_max_steering_force, &bike::max_steering_force, 1e9f, 1000},
      {"roll damping", bike_set_roll_damping, &bike::roll_damping, -1, 0},
      {"roll limit angle", bike_set_roll_limit_angle_rad, &bike::roll_limit_angle, 4, 3.1415927f},
      {"roll limit factor", bike_set_roll_limit_factor, &bike::roll_limit_factor, 65, 64},
      {"steering damping", bike_set_steering_damping, &bike::steering_damping, 100.5f, 100},
      {"steering strength", bike_set_steering_strength, &bike::steering_strength, 199, 199},
      {"steering strength", bike_set_steering_strength, &bike::steering_strength, NAN, 0},
  };
  for (const option_case& c : cases) {
    c.set(b, c.in);
    EXPECT_EQ(b->*c.field, c.stored) << c.name << " set to " << c.in;
  }
}

TEST(BikeOptions, FlagSettersWriteTheirBitsAndKeepBitZero) {
  bike_holder h("rm125");
  bike* b = h.b;
  b->flags = 0;
  // The two-bit value goes to bits 1 and 2, and the setter also sets bit 0: 3 gives 0x06 + 0x01 =
  // 0x07, and 2 gives 0x04 + 0x01 = 0x05.
  bike_set_stop_wheelies(b, 3);
  EXPECT_EQ(b->flags, 0x07);
  bike_set_stop_wheelies(b, 2);
  EXPECT_EQ(b->flags, 0x05);
  bike_set_stop_wheelies(b, 6);  // & 3 = 2
  EXPECT_EQ(b->flags, 0x05);
  bike_set_front_brake_antilock(b, 1);
  bike_set_rear_brake_antilock(b, 3);  // low bit
  bike_set_automatic_shifting(b, 1);
  bike_set_dab_when_stopped(b, 1);
  bike_set_arcade_physics(b, 1);
  // The five switches fill bits 3 to 7, which is 0xF8. Added to the 0x05 from before, that makes
  // 0xFD.
  EXPECT_EQ(b->flags, 0xFD);
  bike_set_rear_brake_antilock(b, 2);  // low bit 0: off
  bike_set_arcade_physics(b, 0);
  bike_set_stop_wheelies(b, 0);
  // Turning off the rear antilock and arcade physics clears 0x10 and 0x80, and stop wheelies 0
  // clears 0x04: 0xFD - 0x94 = 0x69. Bit 0 stays set even with stop wheelies at 0.
  EXPECT_EQ(b->flags, 0x69);
}

TEST(BikeProgress, GateTicksGrowWithUnpassedEntriesAndRejectBadPositions) {
  bike_holder h("crf250(2009)");
  bike* b = h.b;
  EXPECT_EQ(bike_get_gate_tick(b, 0), -1);
  // Writing far past the end of an empty list grows it to 41 entries. The skipped positions 0 to
  // 39 must read as -1, the mark of a gate that was not passed.
  bike_set_gate_tick(b, 40, 777);
  EXPECT_EQ(b->gate_ticks.count, 41);
  EXPECT_GE(b->gate_ticks.capacity, 41);
  for (int i = 0; i < 40; i++) EXPECT_EQ(bike_get_gate_tick(b, i), -1) << i;
  EXPECT_EQ(bike_get_gate_tick(b, 40), 777);
  EXPECT_EQ(bike_get_gate_tick(b, 41), -1);   // i = count
  EXPECT_EQ(bike_get_gate_tick(b, -1), -1);
  bike_set_gate_tick(b, 3, 12);
  EXPECT_EQ(bike_get_gate_tick(b, 3), 12);
  // Negative and absurd positions change nothing.
  bike_set_gate_tick(b, -1, 5);
  // The limit itself is already out of range, so the highest valid position is one below it.
  bike_set_gate_tick(b, bike_max_gate_positions, 5);
  // For the largest int, a count of position + 1 would overflow, so the position has to be refused
  // before any such sum.
  bike_set_gate_tick(b, 0x7fffffff, 5);
  EXPECT_EQ(b->gate_ticks.count, 41);

  b->next_gate = 41;
  b->finished = 1;
  b->down_state = 1;
  // Going back from gate 41 to 10 cuts the ticks to 10 entries and clears both finished and
  // down_state, since the bike has to ride that stretch again.
  bike_reset_progress(b, 10);
  EXPECT_EQ(b->finished, 0);
  EXPECT_EQ(b->gate_ticks.count, 10);
  EXPECT_EQ(bike_get_next_gate(b), 10);
  EXPECT_EQ(b->down_state, 0);
  b->finished = 1;
  bike_reset_progress(b, 20);  // forward: finished stays, count stays
  EXPECT_EQ(b->finished, 1);
  EXPECT_EQ(b->gate_ticks.count, 10);
  // A negative target counts as 0, which empties the tick list.
  bike_reset_progress(b, -4);
  EXPECT_EQ(bike_get_next_gate(b), 0);
  EXPECT_EQ(b->gate_ticks.count, 0);
}

TEST(BikeProgress, LapsAndLapTimesOverAFirstAndNormalLap) {
  lap_track track;
  bike_holder h("kx250f(2009)");
  bike* b = h.b;
  // First lap: positions 0-2 (position 1 is a flagged gate), then two per lap.
  const int ticks[] = {1500, 1700, 2280, 2500, 3560, 3800, 4840};
  // The lap lines lie at positions 2, 4 and 6, so 3, 5 and 7 passed gates complete 1, 2 and 3
  // laps. Four passed gates are still one lap, because position 3 lies inside the second.
  struct lap_case {
    int gates_passed, laps;
    float lap1, lap2, lap3, last;
  };
  const lap_case cases[] = {
      {0, 0, 0, 0, 0, 0},
      {2, 0, 0, 0, 0, 0},
      {3, 1, (2280 - 1000) / 128.0f, 0, 0, (2280 - 1000) / 128.0f},
      {4, 1, (2280 - 1000) / 128.0f, 0, 0, (2280 - 1000) / 128.0f},
      {5, 2, (2280 - 1000) / 128.0f, (3560 - 2280) / 128.0f, 0, (3560 - 2280) / 128.0f},
      {7, 3, (2280 - 1000) / 128.0f, (3560 - 2280) / 128.0f, (4840 - 3560) / 128.0f, (4840 - 3560) / 128.0f},
  };
  for (const lap_case& c : cases) {
    SCOPED_TRACE(c.gates_passed);
    bike_reset_progress(b, 0);
    pass_gates(b, ticks, c.gates_passed);
    EXPECT_EQ(bike_get_laps_completed(b), c.laps);
    EXPECT_FLOAT_EQ(bike_get_lap_time(b, 1), c.lap1);
    EXPECT_FLOAT_EQ(bike_get_lap_time(b, 2), c.lap2);
    EXPECT_FLOAT_EQ(bike_get_lap_time(b, 3), c.lap3);
    // Lap -1 asks for the latest completed lap and gives 0 while there is none.
    EXPECT_FLOAT_EQ(bike_get_lap_time(b, -1), c.last);
    EXPECT_EQ(bike_get_lap_time(b, 0), 0.0f);
    EXPECT_EQ(bike_get_lap_time(b, 4), 0.0f);
  }
  // A skipped lap line gives no time for the laps on either side of it.
  bike_reset_progress(b, 0);
  pass_gates(b, ticks, 7);
  bike_set_gate_tick(b, 4, -1);
  // Laps are counted from the gates passed, here 7, so a missing tick does not lower the count. It
  // only removes the times of laps 2 and 3, which end and start at position 4.
  EXPECT_EQ(bike_get_laps_completed(b), 3);
  EXPECT_EQ(bike_get_lap_time(b, 2), 0.0f);
  EXPECT_EQ(bike_get_lap_time(b, 3), 0.0f);
  EXPECT_GT(bike_get_lap_time(b, 1), 0.0f);
}

TEST(BikeProgress, NoTimingGatesAndAnEmptyNormalLapNeverDivide) {
  bike_holder h("kx250f(2009)");
  bike* b = h.b;
  const int ticks[] = {10, 20, 30, 40};
  pass_gates(b, ticks, 4);
  EXPECT_EQ(bike_get_laps_completed(b), 0);  // no track loaded
  EXPECT_EQ(bike_get_lap_time(b, 1), 0.0f);

  lap_track track;
  // Overrides the track's normal lap after construction. Of the 4 gates passed, 3 complete the
  // first lap and the rest can complete nothing.
  normal_lap_all = 0;
  normal_lap_sections = 0;
  EXPECT_EQ(bike_get_laps_completed(b), 1);
  EXPECT_EQ(bike_get_lap_time(b, 2), 0.0f);
  // The arguments are gates passed, first lap length and normal lap length. With a normal length
  // of 0 the result stays at 1 however many gates follow, instead of dividing by zero.
  EXPECT_EQ(bike_laps_from_gates(100, 3, 0), 1);
  EXPECT_EQ(bike_lap_end_position(2, 3, 0), -1);
  EXPECT_EQ(bike_lap_end_position(1, 3, 0), 2);
  // Lap 3 ends at 3 + 2 * 2 - 1 = 6: the first lap, two normal laps, and one less because
  // positions start at 0.
  EXPECT_EQ(bike_lap_end_position(3, 3, 2), 6);
  race_state.final_lap = 3;
  race_state.order_count = 1;
  race_state.order_table[0].slot = 0;
  // The order table holds slot numbers, not bikes, so the leader is found only when its slot is
  // filled as well.
  rider_slots[0] = b;
  EXPECT_EQ(bike_check_finished(b), 1);  // the leader passed its only lap line
}

TEST(BikeProgress, FinishedWhenTheLeaderHasFinishedAndTheBikeCrossesItsLapLine) {
  lap_track track;
  race_state.final_lap = 2;  // finishing position 3 + 2 - 1 = 4
  bike_holder leader_h("crf250(2009)"), other_h("cr125");
  bike* leader = leader_h.b;
  bike* other = other_h.b;
  rider_slots[3] = leader;
  rider_slots[7] = other;
  race_state.order_count = 2;
  race_state.order_table[0].slot = 3;
  race_state.order_table[1].slot = 7;

  // Entry 4 is the leader's finish at tick 3300. Another bike finishes with its first lap line at
  // or after that tick, even if it has done fewer laps.
  const int leader_ticks[] = {1400, 1600, 2100, 2300, 3300};
  const int other_ticks[] = {1450, 1700, 2200, 2500, 3400, 3600};
  pass_gates(leader, leader_ticks, 4);
  pass_gates(other, other_ticks, 4);
  EXPECT_EQ(bike_check_finished(leader), 0);  // the leader is not past position 4 yet
  EXPECT_EQ(bike_check_finished(other), 0);

  pass_gates(leader, leader_ticks, 5);
  EXPECT_EQ(bike_check_finished(leader), 1);
  // The check also stores its result in the bike, and bike_is_down reads it further down.
  EXPECT_EQ(leader->finished, 1);
  // The other bike's lap line is position 2 (tick 2200), before the leader's finish.
  EXPECT_EQ(bike_check_finished(other), 0);
  pass_gates(other, other_ticks, 5);  // lap line 4 at 3400 >= 3300
  EXPECT_EQ(bike_check_finished(other), 1);
  EXPECT_EQ(bike_is_down(other), 0);
  other->down_state = 1;
  EXPECT_EQ(bike_is_down(other), 0);  // finished riders are not down
  other->finished = 0;
  // Only finished changed since the last call while down_state stayed 1, so the finish hides the
  // down state without erasing it.
  EXPECT_EQ(bike_is_down(other), 1);

  // An undecided final lap never finishes anyone.
  leader->finished = other->finished = 0;
  race_state.final_lap = 1000000;
  EXPECT_EQ(bike_check_finished(leader), 0);
  // A broken race order is no leader.
  race_state.final_lap = 2;
  // The leader's ticks still meet the finish for final lap 2, so the 0 below comes from the bad
  // slot number alone.
  race_state.order_table[0].slot = 99;
  EXPECT_EQ(bike_check_finished(leader), 0);
}

TEST(BikeGetters, NamesPlateAndModelFlags) {
  bike_holder h("rm125");
  bike* b = h.b;
  bike_set_plate_text(b, "42");
  EXPECT_STREQ(bike_get_model_name(b), "rm125");
  EXPECT_STREQ(bike_get_plate_number(b), "42");
  bike_set_plate_text(b, "1234567890");  // cut to 7 characters
  EXPECT_STREQ(bike_get_plate_number(b), "1234567");
  // Index 7 holds the terminator, which is why the text stops at 7 characters.
  EXPECT_EQ(b->plate_text[7], 0);
  bike_set_plate_text(b, nullptr);
  EXPECT_STREQ(bike_get_plate_number(b), "");
  EXPECT_EQ(bike_is_two_stroke(b), 1);
  bike_holder f("yz250f(2008)");
  EXPECT_EQ(bike_is_two_stroke(f.b), 0);
}

TEST(BikePersonality, KnownNamesAndTheUnknownDefault) {
  bike_holder h("rm125");
  bike* b = h.b;
  const char* names[] = {"heron", "plover", "kestrel", "tester"};
  // The number is the name's place in the personality table, where row 0 is taken, so the first
  // name here gives 1.
  for (int i = 0; i < 4; i++) {
    bike_set_personality(b, names[i]);
    EXPECT_EQ(b->personality, i + 1) << names[i];
  }
  // The loop left personality at 4, so reading 1 shows that a refused name selects the default
  // instead of keeping the old choice.
  bike_set_personality(b, "empty");  // row 0 is not a robot personality
  EXPECT_EQ(b->personality, 1);
  bike_set_personality(b, "%s%s%n");  // logged through "%s", not used as a format
  EXPECT_EQ(b->personality, 1);
}
