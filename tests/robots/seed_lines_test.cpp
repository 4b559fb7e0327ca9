// The seed lines shipped with the default track: every skill's file loads into the
// store the track's timing gates make, section 0 holds a line from every start gate,
// every later section a line for each of the three lanes, side by side within 5 ft of
// the centre lane, each going on from where a line of the section before ends (so a
// robot finds its own lane continued at every section), and the lines carry the
// flights of the track's jumps.
#include <gtest/gtest.h>

#include <cmath>

#include "robots/line_store.h"
#include "robots/lines.h"
#include "support/physics_scenario.h"
#include "track/timing_gates.h"

namespace {

class SeedLines : public PhysicsScenario {};

// Whether point p lies on the way on from the end of one of the section's lines: within
// 2 ft of the straight through its last two points (the lanes lie 5 ft apart) and at
// most 20 ft past its end (the points are a quarter second apart, so a line stops short
// of its section's end, and a turn bends away from the straight).
bool continues_a_line(const line_slot* slots, const line_point& p) {
  for (int i = 0; i < line_slot_count; i++) {
    const line_slot& s = slots[i];
    if (s.point_count < 2) continue;
    const line_point& a = s.points[s.point_count - 2];
    const line_point& b = s.points[s.point_count - 1];
    float ux = b.x - a.x, uz = b.z - a.z, len = std::hypot(ux, uz);
    if (!(len > 0)) continue;
    ux /= len, uz /= len;
    float along = (p.x - b.x) * ux + (p.z - b.z) * uz;
    float across = (p.x - b.x) * -uz + (p.z - b.z) * ux;
    if (along >= -1.0f && along <= 20.0f && std::fabs(across) < 2.0f) return true;
  }
  return false;
}

TEST_F(SeedLines, EverySkillLoadsWithLinesForEveryStartGateAndLane) {
  ASSERT_EQ(scenario_load_track("duruvuzuri"), 1);
  ASSERT_NE(line_store, nullptr);
  ASSERT_GT(start_gate_count, 0);
  for (int skill = 0; skill < 3; skill++) {
    lines_clear();
    lines_load(skill);
    int airborne = 0;
    for (int k = 0; k < line_store_section_count; k++) {
      const line_slot* slots = line_store_slots(k);
      int used = 0;
      for (int i = 0; i < line_slot_count; i++) {
        const line_slot& s = slots[i];
        if (s.point_count <= 0) continue;
        used++;
        ASSERT_GE(s.point_count, 3) << "skill " << skill << " section " << k << " slot " << i;
        EXPECT_GT(s.time_a, 0);
        EXPECT_LT(s.time_a, s.time_b);
        for (int j = 0; j < s.point_count; j++) {
          const float v = std::fabs(s.points[j].speed);
          EXPECT_TRUE(std::isfinite(v) && v <= 80.0f) << "section " << k << " point " << j;
          airborne += std::signbit(s.points[j].speed);
        }
        if (k > 0) {
          ASSERT_GT(slots[0].point_count, 0) << "skill " << skill << " section " << k << ": no centre lane";
          const line_point& a = slots[0].points[0];
          const line_point& b = s.points[0];
          EXPECT_LT(std::hypot(a.x - b.x, a.z - b.z), 5.01f) << "skill " << skill << " section " << k << " lane " << i;
          // The lanes keep apart at section ends: the field does not meet on one line.
          for (int j = 0; j < i; j++)
            if (slots[j].point_count > 0) {
              const line_point& c = slots[j].points[0];
              EXPECT_GT(std::hypot(c.x - b.x, c.z - b.z), 4.0f) << "skill " << skill << " section " << k << " lanes " << j << ", " << i;
            }
          EXPECT_TRUE(continues_a_line(line_store_slots(k - 1), b))
              << "skill " << skill << " section " << k << " lane " << i << " starts off every line before it";
        }
      }
      if (k == 0)
        EXPECT_EQ(used, start_gate_count < line_slot_count ? start_gate_count : line_slot_count) << "skill " << skill;
      else
        EXPECT_EQ(used, 3) << "skill " << skill << " section " << k;
    }
    EXPECT_GT(airborne, 0) << "skill " << skill << ": the jumps are flown";
  }
}

TEST_F(SeedLines, TheWayIntoEveryFlightRisesNoFasterThanABikeGainsSpeed) {
  // Over the three seconds before a flight (two airborne points in a row) the speed
  // rises by at most 8 ft/s from one ground point to the next, a quarter second later:
  // 32 ft/s^2, more than a bike gains. Lines slowed to a crawl just before a run-up ask
  // for a take-off speed the bike cannot reach, and the field bunches there.
  ASSERT_EQ(scenario_load_track("duruvuzuri"), 1);
  ASSERT_NE(line_store, nullptr);
  for (int skill = 0; skill < 3; skill++) {
    lines_clear();
    lines_load(skill);
    int flights = 0;
    for (int k = 0; k < line_store_section_count; k++) {
      const line_slot* slots = line_store_slots(k);
      for (int i = 0; i < line_slot_count; i++) {
        const line_slot& s = slots[i];
        for (int j = 1; j + 1 < s.point_count; j++) {
          if (!std::signbit(s.points[j].speed) || !std::signbit(s.points[j + 1].speed) || std::signbit(s.points[j - 1].speed))
            continue;
          flights++;
          for (int a = j - 12 < 0 ? 0 : j - 12; a + 1 < j; a++) {
            const float v0 = s.points[a].speed, v1 = s.points[a + 1].speed;
            if (std::signbit(v0) || std::signbit(v1)) continue;
            EXPECT_LE(v1 - v0, 8.0f) << "skill " << skill << " section " << k << " slot " << i << " point " << a
                                     << ": " << v0 << " then " << v1 << " ft/s before the flight at point " << j;
          }
        }
      }
    }
    EXPECT_GT(flights, 0) << "skill " << skill;
  }
}

}  // namespace
