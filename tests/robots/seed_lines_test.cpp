// The seed lines shipped with the default track: every skill's file loads into the
// store the track's timing gates make, section 0 holds a line from every start gate,
// every later section a line for each of the three lanes, all starting together (so
// the lines' statistics, not the robot's own lane, decide its pick), and the lines
// carry the flights of the track's jumps.
#include <gtest/gtest.h>

#include <cmath>

#include "robots/line_store.h"
#include "robots/lines.h"
#include "support/physics_scenario.h"
#include "track/timing_gates.h"

namespace {

class SeedLines : public PhysicsScenario {};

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
          // Every lane starts where the first one does.
          const line_point& a = slots[0].points[0];
          const line_point& b = s.points[0];
          EXPECT_LT(std::hypot(a.x - b.x, a.z - b.z), 1.0f) << "skill " << skill << " section " << k << " lane " << i;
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

}  // namespace
