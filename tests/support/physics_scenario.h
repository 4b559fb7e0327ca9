// Test helpers of the bike physics: a fixture that runs scenarios (src/bike/scenario.h)
// with the generated game data as the search root and a fresh home folder, and a loop
// that drives one bike tick by tick.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "bike/bike.h"
#include "bike/scenario.h"

class PhysicsScenario : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string home;
};

// Runs ticks ticks; before each, control(tick, bike) may set the bike's inputs; after
// each, watch(sample) sees the bike's figures. Returns the last sample.
scenario_sample physics_run(bike* b, int ticks, const std::function<void(int, bike*)>& control,
                            const std::function<void(const scenario_sample&)>& watch = nullptr);

// Gives every body of the bike an extra roll rate (rad/s) about its forward axis: a
// small push that a perfectly symmetric bike would otherwise never get.
void physics_push_roll(bike* b, float rate);
