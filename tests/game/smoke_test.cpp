/*
 * Passes as soon as the test program compiles, links and runs.
 */
#include <gtest/gtest.h>
#include "game/util.h"
TEST(Smoke, Builds) { SUCCEED(); }
