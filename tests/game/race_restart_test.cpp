// Race restart and the race tick on the tests' small track: the roster order and start
// tick from the race tick, every bike freed and made again, bikes standing clear on
// their start gates, the clock and classification reset, gates dropping at the start
// tick, the false-start hold of an online rider, and repeatable races.
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "bike/bike_create.h"
#include "bike/collide.h"
#include "bike/state_frame.h"
#include "game/cameras.h"
#include "game/mainloop.h"
#include "game/physics.h"
#include "game/race.h"
#include "game/race_online.h"
#include "net/client.h"
#include "support/races_world.h"
#include "support/track_builder.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track.h"
#include "track/track_objects.h"

namespace {

// Gives one entry per slot, with "-" for an empty one, so two lists are equal only when the same
// plates sit in the same slots.
std::vector<std::string> plates() {
  std::vector<std::string> out;
  for (int i = 0; i < max_riders; i++) out.push_back(rider_slots[i] ? bike_get_plate_number(rider_slots[i]) : "-");
  return out;
}

// Joins the state frames of the filled slots in slot order. Empty slots add nothing, and the
// length passed to append keeps zero bytes, so comparing two of these strings compares the riders'
// packed states byte for byte.
std::string packed_field() {
  std::string out;
  for (int i = 0; i < max_riders; i++) {
    if (!rider_slots[i]) continue;
    uint8_t f[rider_state_frame_size];
    bike_pack_state(rider_slots[i], f);
    out.append((const char*)f, sizeof f);
  }
  return out;
}

// The slot must be filled, as the bike is used unchecked. The result points into one static array
// that each call overwrites.
const float* frame_pos(int slot) {
  static float p[3];
  const dReal* q = dBodyGetPosition(bike_get_frame_body(rider_slots[slot]));
  for (int k = 0; k < 3; k++) p[k] = (float)q[k];
  return p;
}

TEST(race_restart, SameTickSameRosterAndStartTick) {
  races_world world;
  races_gates(40, gate_robot);
  // The restart draws the roster order and start tick from this value and then sets the tick to 0,
  // so it has to be set again before every restart that should repeat.
  race_state.tick = 5000;
  restart_race(gate_assignments, 0, 0, 0, 3, 0);
  ASSERT_STREQ(track.folder, "testtrack");
  // A copy, because the next restart writes roster_order anew.
  std::vector<int> order(roster_order, roster_order + 80);
  std::vector<std::string> first = plates();
  int start = race_state.start_tick;
  // At 128 ticks a second, 1664 is 13 s and 1919 is one tick short of 15 s.
  EXPECT_GE(start, 1664);
  EXPECT_LE(start, 1919);
  for (int i = 0; i < max_riders; i++) {
    ASSERT_NE(rider_slots[i], nullptr) << i;
    EXPECT_EQ(slot_kind[i], slot_robot);
  }
  std::string placed = packed_field();

  // Ride on and leave progress behind, then restart from the same tick.
  for (int t = 0; t < 200; t++) race_tick();
  // The 200 ticks end well before the start tick, which is at least 1664, so progress through the
  // timing gates is written in by hand to give the restart something to clear.
  bike_set_gate_tick(rider_slots[3], 0, 150);
  rider_slots[3]->next_gate = 1;
  race_state.finished = 1;
  race_state.tick = 5000;
  restart_race(gate_assignments, 0, 0, 0, 3, 0);
  EXPECT_EQ(std::vector<int>(roster_order, roster_order + 80), order);
  EXPECT_EQ(plates(), first);
  EXPECT_EQ(race_state.start_tick, start);
  EXPECT_EQ(race_state.tick, 0);
  EXPECT_EQ(race_state.finished, 0);
  // All 40 riders are back in the running order with no gates passed, and the final count is empty
  // again.
  EXPECT_EQ(race_state.order_count, 40);
  EXPECT_EQ(race_state.final_count, 0);
  for (int i = 0; i < race_state.order_count; i++) EXPECT_EQ(race_state.order_table[i].gates, 0);
  EXPECT_EQ(bike_get_next_gate(rider_slots[3]), 0);
  // Made again in the same place: the field packs the same as after the first restart.
  EXPECT_EQ(packed_field(), placed);

  // One tick of difference must be enough to change the order. The start tick is not compared: the
  // range above has only 256 values, so two ticks may share one.
  race_state.tick = 5001;
  restart_race(gate_assignments, 0, 0, 0, 3, 0);
  EXPECT_NE(std::vector<int>(roster_order, roster_order + 80), order);
}

TEST(race_restart, BikesStandClearOnTheirStartGates) {
  races_world world;
  // Five of the same model (plates 40..44 are all the same bike) on four start gates.
  for (int i = 0; i < max_riders; i++) gate_assignments[i] = i < 5 ? gate_series_robot + 40 + i : 0;
  restart_race(gate_assignments, 0, 0, 0, 3, 0);
  ASSERT_EQ(start_gate_count, 4);
  for (int i = 0; i < 5; i++) {
    ASSERT_NE(rider_slots[i], nullptr);
    EXPECT_STREQ(bike_get_plate_number(rider_slots[i]), std::to_string(40 + i).c_str());
    EXPECT_EQ(bike_collide_world(rider_slots[i]), 0) << "slot " << i << " touches the ground";
    // Empties the contact group after each check, so that no contact joint carries over to the
    // next slot's bike.
    dJointGroupEmpty(contact_group);
  }
  // Gate spacing between the first row, the second row 10 ft behind gate 0.
  for (int i = 1; i < 4; i++) {
    EXPECT_NEAR(frame_pos(i)[0] - frame_pos(0)[0], start_gates[i].x - start_gates[0].x, 1e-3);
    EXPECT_NEAR(frame_pos(i)[2], frame_pos(0)[2], 1e-3);
  }
  // With four gates the fifth bike wraps round to gate 0: the same x, and 10 further along z,
  // which is the direction away from the track here.
  EXPECT_NEAR(frame_pos(4)[0], frame_pos(0)[0], 1e-3);
  EXPECT_NEAR(frame_pos(4)[2] - frame_pos(0)[2], 10.0f, 1e-3);
  EXPECT_EQ(rider_slots[5], nullptr);
  // A fall angle of 1 is a gate standing up; it runs down to 0 as the gate falls.
  for (int g = 0; g < 4; g++) EXPECT_EQ(start_gates[g].fall_angle, 1.0f);
}

TEST(race_restart, AssignmentsDecideKindsAndTheViewedRider) {
  races_world world;
  races_gates(0, 0);
  // Of several human gates the first in slot order becomes the local rider, and that slot is the
  // one viewed.
  gate_assignments[2] = gate_human;
  gate_assignments[4] = gate_human;
  gate_assignments[5] = gate_robot_125;
  gate_assignments[6] = gate_robot_250;
  restart_race(gate_assignments, 0, 0, 0, 3, 0);
  EXPECT_EQ(viewed_slot, 2);
  EXPECT_EQ(slot_kind[2], slot_local);
  EXPECT_EQ(rider_slots[4], nullptr);  // a second human gate stays empty
  ASSERT_NE(rider_slots[5], nullptr);
  ASSERT_NE(rider_slots[6], nullptr);
  EXPECT_NE(strstr(bike_get_model_name(rider_slots[5]), "125"), nullptr);
  EXPECT_NE(strstr(bike_get_model_name(rider_slots[6]), "250"), nullptr);
  // The fourth number's successor, 3, is the lap count: the last lap is 3 and halfway is lap 2,
  // not 3 / 2 cut down to 1.
  EXPECT_EQ(race_state.final_lap, 3);
  EXPECT_EQ(race_state.halfway_lap, 2);

  // Nothing assigned and no demo: gate 1 (the first) gets a robot.
  races_gates(0, 0);
  // 60 * 128 ticks is a one-minute race followed by 2 laps, so the final lap cannot be known at
  // the restart.
  restart_race(gate_assignments, 0, 0, 60 * 128, 2, 0);
  ASSERT_NE(rider_slots[0], nullptr);
  EXPECT_EQ(slot_kind[0], slot_robot);
  EXPECT_EQ(rider_slots[1], nullptr);
  EXPECT_EQ(race_state.final_lap, race_undecided_lap);
}

TEST(race_restart, GatesDropAtTheStartTickAndOnlyABikeBeyondTheHingeHoldsOne) {
  races_world world;
  races_gates(4, gate_robot);
  restart_race(gate_assignments, 0, 0, 0, 3, 0);
  int start = race_state.start_tick;
  float first[9];
  int st = start_gates[0].statue;
  // The index is used on the statues array below, so a negative one must stop the test here.
  ASSERT_GE(st, 0);
  while (race_state.tick <= start) race_tick();
  // The loop leaves the tick at start + 1, so the tick numbered start has already run and the
  // gates still stand. The next one is the first to move them.
  for (int g = 0; g < 4; g++) EXPECT_EQ(start_gates[g].fall_angle, 1.0f);
  memcpy(first, statues[st].orientation, sizeof first);
  // Hits in this tick: gate 1 by a bike beyond its hinge (where it falls to), gate 2 by
  // a bike on its spot side, pushing against it. Only gate 1 holds still.
  const statue* s1 = &statues[start_gates[1].statue];
  const statue* s2 = &statues[start_gates[2].statue];
  // Both points are offsets along the statue's heading. With an angle of 0, beyond is 2 towards
  // negative z and spot_side is 1 towards positive z.
  float beyond[3] = {s1->x - 2.0f * sinf(s1->angle), s1->y, s1->z - 2.0f * cosf(s1->angle)};
  float spot_side[3] = {s2->x + 1.0f * sinf(s2->angle), s2->y, s2->z + 1.0f * cosf(s2->angle)};
  EXPECT_EQ(start_gate_of_statue(start_gates[1].statue), 1);
  // A hit is stamped with the tick it belongs to, so it is noted just before the race_tick that
  // runs that tick.
  start_gate_note_hit(1, beyond, race_state.tick);
  start_gate_note_hit(2, spot_side, race_state.tick);
  race_tick();
  // A free gate loses 1/16 per tick, so it stands at 0.9375 now and needs 16 ticks, an eighth of a
  // second, to come down.
  EXPECT_FLOAT_EQ(start_gates[0].fall_angle, 1.0f - 1.0f / 16.0f);
  EXPECT_EQ(start_gates[1].fall_angle, 1.0f);
  EXPECT_FLOAT_EQ(start_gates[2].fall_angle, 1.0f - 1.0f / 16.0f);
  // The statue itself has to turn along with the fall angle, not just the number change.
  EXPECT_NE(memcmp(first, statues[st].orientation, sizeof first), 0);
  // These 15 ticks and the one above make 16, and sixteenths are exact in a float, so the free
  // gates reach exactly 0. Gate 1 lost a tick to the hold and still has some way to fall.
  for (int t = 0; t < 15; t++) race_tick();
  EXPECT_EQ(start_gates[0].fall_angle, 0.0f);
  EXPECT_EQ(start_gates[2].fall_angle, 0.0f);
  EXPECT_GT(start_gates[1].fall_angle, 0.0f);
  for (int t = 0; t < 2; t++) race_tick();
  EXPECT_EQ(start_gates[1].fall_angle, 0.0f);
}

TEST(race_restart, TheFreeCameraStartsFiveFeetAboveTheViewedRiderAtEveryRestart) {
  races_world world;
  // Cleared first, so a position left by an earlier test cannot pass for one set by the restart.
  free_camera = {};
  races_gates(3, gate_robot);
  restart_race(gate_assignments, 0, 0, 0, 3, 0);
  for (int pass = 0; pass < 2; pass++) {
    ASSERT_GE(viewed_slot, 0);
    ASSERT_NE(rider_slots[viewed_slot], nullptr);
    const dReal* p = dBodyGetPosition(bike_get_frame_body(rider_slots[viewed_slot]));
    EXPECT_FLOAT_EQ(free_camera.position[0], (float)p[0]) << pass;
    EXPECT_FLOAT_EQ(free_camera.position[1], (float)p[1] + 5.0f) << pass;
    EXPECT_FLOAT_EQ(free_camera.position[2], (float)p[2]) << pass;
    // Fly it away, then restart with the viewed rider on another gate.
    free_camera.position[0] = free_camera.position[1] = free_camera.position[2] = 0.0f;
    // Only gate 2 is filled, so the viewed rider moves there and the second pass checks the camera
    // against a different bike.
    for (int i = 0; i < max_riders; i++) gate_assignments[i] = i == 2 ? gate_robot : gate_empty;
    restart_race(gate_assignments, 0, 0, 0, 3, 0);
    EXPECT_EQ(viewed_slot, 2);
  }
  free_camera = {};
}

TEST(race_restart, AGateHeldUpPastTenSecondsStillFallsOnceReleased) {
  races_world world;
  races_gates(1, gate_robot);
  restart_race(gate_assignments, 0, 0, 0, 3, 0);
  int start = race_state.start_tick;
  const statue* s = &statues[start_gates[0].statue];
  float beyond[3] = {s->x - 2.0f * sinf(s->angle), s->y, s->z - 2.0f * cosf(s->angle)};
  // A hit holds the gate only briefly, so it is noted again for every tick, up to 12 s after the
  // start.
  while (race_state.tick <= start + 12 * 128) {
    start_gate_note_hit(0, beyond, race_state.tick);
    race_tick();
  }
  EXPECT_EQ(start_gates[0].fall_angle, 1.0f);
  // Once the hits stop, the gate needs its full 16 ticks from upright, however long ago the start
  // was.
  for (int t = 0; t < 16; t++) race_tick();
  EXPECT_EQ(start_gates[0].fall_angle, 0.0f);
}

TEST(race_restart, OnlineFalseStartHoldsUntilFifteenSecondsAfterTheStart) {
  races_world world;
  for (int i = 0; i < max_riders; i++) online_gate_assignments[i] = 0;
  online_gate_assignments[0] = gate_human;
  // These three make the race count as online, with slot 0 as this client's own rider.
  client_socket_open = 1;
  client_race_slot = 0;
  client_slot = 0;
  // An online race runs on the server's track from the server's start tick.
  snprintf(client_track_folder, sizeof client_track_folder, "%s", "testtrack");
  client_start_tick = 1700;
  restart_race(online_gate_assignments, 0, 0, 0, 3, 0);
  EXPECT_EQ(race_state.start_tick, 1700);
  bike* b = rider_slots[0];
  ASSERT_NE(b, nullptr);
  int start = race_state.start_tick;
  int mark = console_mark();
  for (int t = 0; t < 100; t++) race_tick();
  EXPECT_FALSE(console_has(mark, "15 second false start penalty"));
  // Only about 100 ticks have run and the start is at 1700, so this jump of 4 along x leaves the
  // gate early.
  bike_translate(b, 4, 0, 0);
  race_tick();
  // race_tick has already moved the tick on, so the one that saw the jump is one less: 100. The
  // hold is then 1920 + 1700 - 100 = 3520 ticks.
  int at = race_state.tick - 1;
  EXPECT_TRUE(console_has(mark, "15 second false start penalty"));
  EXPECT_EQ(false_start_hold.ticks, 15 * 128 + start - at);
  // Counted now and again after the hold, to show that the penalty is announced once and not on
  // every held tick.
  int messages = 0;
  for (const std::string& line : console_since(mark)) messages += line.find("false start") != std::string::npos;
  while (false_start_hold.ticks > 0) {
    race_tick();
    // The tick that brings the hold to 0 may already give the controls back, so they are checked
    // only while some of it remains.
    if (false_start_hold.ticks > 0) {
      EXPECT_EQ(b->controls.front_brake, 1.0f);
      EXPECT_EQ(b->controls.throttle, 0.0f);
    }
  }
  // The hold was 3520 at tick 101 and drops by one per tick, which ends at 3621 = 1700 + 1920 + 1.
  EXPECT_EQ(race_state.tick, start + 15 * 128 + 1);
  int after = 0;
  for (const std::string& line : console_since(mark)) after += line.find("false start") != std::string::npos;
  EXPECT_EQ(after, messages);
  // The client state is global, so it goes back to offline, with no slot of its own, for the tests
  // that follow.
  client_socket_open = 0;
  client_race_slot = 40;
  client_slot = 40;
}

// Online, the local and the network riders take the bike and plate the server gives
// their slot.
TEST(race_restart, OnlineRidersWearTheServersRiderInfo) {
  races_world world;
  for (int i = 0; i < max_riders; i++) online_gate_assignments[i] = 0;
  online_gate_assignments[0] = gate_human;
  online_gate_assignments[1] = gate_network;
  // Starts from blank records, so only the two slots filled below carry a bike and a number.
  memset(client_rider_infos, 0, sizeof client_rider_infos);
  snprintf(client_rider_infos[0].bike, sizeof client_rider_infos[0].bike, "%s", "yz125");
  snprintf(client_rider_infos[0].number, sizeof client_rider_infos[0].number, "%s", "77");
  snprintf(client_rider_infos[1].bike, sizeof client_rider_infos[1].bike, "%s", "kx250f(2009)");
  snprintf(client_rider_infos[1].number, sizeof client_rider_infos[1].number, "%s", "5");
  client_socket_open = 1;
  client_race_slot = 0;
  client_slot = 0;
  snprintf(client_track_folder, sizeof client_track_folder, "%s", "testtrack");
  restart_race(online_gate_assignments, 0, 0, 0, 3, 0);
  ASSERT_NE(rider_slots[0], nullptr);
  ASSERT_NE(rider_slots[1], nullptr);
  EXPECT_STREQ(bike_get_model_name(rider_slots[0]), "yz125");
  EXPECT_STREQ(bike_get_plate_number(rider_slots[0]), "77");
  EXPECT_STREQ(bike_get_model_name(rider_slots[1]), "kx250f(2009)");
  EXPECT_STREQ(bike_get_plate_number(rider_slots[1]), "5");
  memset(client_rider_infos, 0, sizeof client_rider_infos);
  client_socket_open = 0;
  client_race_slot = 40;
  client_slot = 40;
}

TEST(race_restart, TheSameRaceRunsTheSameTwice) {
  races_world world;
  races_gates(6, gate_robot);
  std::string runs[2];
  for (std::string& run : runs) {
    // The tick has moved on during the previous run, so it is set back to give both runs the same
    // draw.
    race_state.tick = 77;
    restart_race(gate_assignments, 0, 0, 0, 3, 0);
    for (int t = 0; t < 400; t++) race_tick();
    // Taken after 400 ticks, a little over 3 s, so any difference in how the two fields were made
    // or stepped has had time to reach the packed bytes.
    run = packed_field();
  }
  EXPECT_EQ(runs[0], runs[1]);
}

}  // namespace
