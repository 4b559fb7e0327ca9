// The race generator against the reference MT19937 (std::mt19937).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "files/random.h"

namespace {

// 20000 draws pass through the 624-word state of MT19937 more than 32 times, so the refill is
// compared as well as the seeding. The first mismatch ends that seed's loop, which keeps it to one
// report per seed.
TEST(Random, MatchesTheReferenceForManySeeds) {
  for (uint32_t seed : {0u, 1u, 5489u, 12345u, 0x80000000u, 0xffffffffu, 76543210u}) {
    std::mt19937 reference(seed);
    random_seed(seed);
    for (int i = 0; i < 20000; i++) {
      uint32_t want = reference();
      uint32_t got = random_next();
      if (got != want) {
        ADD_FAILURE() << "seed " << seed << " draw " << i << ": " << got << " != " << want;
        break;
      }
    }
  }
}

// 1500 draws end partway through the third block of 624, so random_seed must reset the position as
// well as the words.
TEST(Random, ReseedingRestartsTheSequence) {
  random_seed(2024);
  std::vector<uint32_t> first;
  for (int i = 0; i < 1500; i++) first.push_back(random_next());
  random_seed(7);
  random_next();
  random_seed(2024);
  for (int i = 0; i < 1500; i++) ASSERT_EQ(random_next(), first[i]) << i;
}

TEST(Random, DrawsBeforeTheFirstSeedAreZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: never seeded
  EXPECT_EXIT(
      {
        int zeros = 0;
        for (int i = 0; i < 2000; i++) zeros += random_next() == 0;
        exit(zeros == 2000 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
