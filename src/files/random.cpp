// The race's MT19937 generator (the published 32-bit Mersenne Twister). The state
// twists one word per draw instead of all 624 at once; the output sequence equals
// the reference implementation's. Seeded by every race restart; drawn by the race
// restart, the robot driver and the roost emitter on the game thread.
#include "files/random.h"

namespace {

constexpr int mt_n = 624;
constexpr int mt_m = 397;

// All zeros before the first seeding: every draw returns 0 then.
uint32_t mt_state[mt_n];
int mt_index;

}  // namespace

void random_seed(uint32_t seed) {
  mt_state[0] = seed;
  for (int i = 1; i < mt_n; i++)
    mt_state[i] = 1812433253u * (mt_state[i - 1] ^ (mt_state[i - 1] >> 30)) + (uint32_t)i;
  mt_index = mt_n;  // the next draw starts a new twist
}

uint32_t random_next() {
  if (mt_index >= mt_n) mt_index = 0;
  const int i = mt_index;
  const uint32_t y = (mt_state[i] & 0x80000000u) | (mt_state[(i + 1) % mt_n] & 0x7fffffffu);
  mt_state[i] = mt_state[(i + mt_m) % mt_n] ^ (y >> 1) ^ ((y & 1u) ? 0x9908b0dfu : 0u);
  uint32_t z = mt_state[i];
  z ^= z >> 11;
  z ^= (z << 7) & 0x9d2c5680u;
  z ^= (z << 15) & 0xefc60000u;
  z ^= z >> 18;
  mt_index++;
  return z;
}
