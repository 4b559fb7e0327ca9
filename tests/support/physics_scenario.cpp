/*
 * Runs bike scenarios in a fresh temporary home folder. The environment and file layer are set up
 * before the scenario begins, and the scenario ends before the folder is deleted.
 */
#include "physics_scenario.h"

#include <cstdlib>
#include <filesystem>

#include "files/search.h"
#include "game/race.h"

void PhysicsScenario::SetUp() {
  char tmpl[] = "/tmp/kv_physics_XXXXXX";
  const char* dir = mkdtemp(tmpl);
  ASSERT_NE(dir, nullptr);
  home = dir;
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  setenv("QZ_HOME", KV_DATA_DIR, 1);
  file_layer_reset();
  ASSERT_EQ(scenario_begin(), 1);
}

void PhysicsScenario::TearDown() {
  // Read while the scenario is still open; EXPECT lets the cleanup below run even when the count
  // is not zero.
  EXPECT_EQ(scenario_solver_messages(), 0) << "the physics solver failed (see the log)";
  scenario_end();
  file_layer_reset();
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
}

scenario_sample physics_run(bike* b, int ticks, const std::function<void(int, bike*)>& control,
                            const std::function<void(const scenario_sample&)>& watch) {
  // Measured up front so that a run of zero ticks still returns a sample.
  scenario_sample s = scenario_measure(b, 0);
  for (int t = 0; t < ticks; t++) {
    if (control) control(t, b);
    EXPECT_EQ(scenario_tick(), 1);
    s = scenario_measure(b, 0);
    if (watch) watch(s);
  }
  return s;
}

void physics_push_roll(bike* b, float rate) {
  dVector3 z;
  dBodyVectorToWorld(b->bodies[bike_body_frame], 0, 0, 1, z);
  // Every body gets the same change, so the parts gain no spin relative to one another.
  for (int i = 0; i < bike_body_count; i++) {
    const dReal* w = dBodyGetAngularVel(b->bodies[i]);
    dBodySetAngularVel(b->bodies[i], w[0] + rate * z[0], w[1] + rate * z[1], w[2] + rate * z[2]);
  }
}
