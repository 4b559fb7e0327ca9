// Test helpers of the race modules: a lap table installed as the loaded track's
// timing gates, rider slots filled with record-only bikes whose gate ticks a test
// writes, and a race state reset to a laps-only or timed race.
#pragma once

#include <initializer_list>

struct bike;

// Installs a lap sequence of F first-lap and N normal-lap entries over one checkpoint
// (the bike accessors then see a track with laps); race_fixture_clear removes it.
void race_fixture_laps(int first_lap_all, int normal_lap_all);
// A record-only bike (no bodies) in the slot, with plate, model and gate ticks
// (-1 = skipped); next_gate = the number of ticks given.
bike* race_fixture_rider(int slot, const char* plate, const char* model, std::initializer_list<int> ticks);
// The race clock and classification back to a new race.
void race_fixture_race(int time_limit, int laps, int start_tick);
// Frees every fixture bike, empties the slots and drops the lap table.
void race_fixture_clear();
