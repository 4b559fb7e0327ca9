// The race's random numbers: one MT19937 generator, seeded at every race restart,
// drawn by the race restart, the robot driver and the roost emitter.
#pragma once

#include <cstdint>

void random_seed(uint32_t seed);
uint32_t random_next();
