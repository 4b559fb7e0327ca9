// Test helpers of the robots: a line store of F first-lap and N normal-lap sections
// made without a track (the timing-gate counts are set and restored), and lines built
// from point lists.
#pragma once

#include <vector>

#include "robots/line_store.h"

// Makes the store for f + n sections; the destructor frees it and restores the counts.
struct robots_test_store {
  int saved_first, saved_normal;
  robots_test_store(int f, int n);
  ~robots_test_store();
  robots_test_store(const robots_test_store&) = delete;
  robots_test_store& operator=(const robots_test_store&) = delete;
};

// A point at (x, 0, z) with the given speed and lean 0.
line_point robots_point(float x, float z, float speed = 30.0f);
// Puts a line of the points into slot i of stored section k with the statistics
// given (time_b = time_a * 2 unless given) and a fresh id. Returns the slot.
line_slot* robots_put_line(int k, int i, const std::vector<line_point>& points, int time_a = 1000,
                           int runs = 0, int sum_a = 0, int failures = 0, int time_b = -1, int sum_b = -1);
// A straight line from (x0, z0) to (x1, z1) with count points.
std::vector<line_point> robots_straight(float x0, float z0, float x1, float z1, int count, float speed = 30.0f);
