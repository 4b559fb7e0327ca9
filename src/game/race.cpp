// The race globals: rider slots and kinds, gate assignments, the race clock, order
// and classification, the false-start hold and the demo presence flags. Race restart
// (race_restart.cpp), the race tick (race_tick.cpp), the results and the demos work
// on them; the main loop, HUD, menus and robots read them.
#include "game/race.h"

bike* rider_slots[max_riders];
int slot_kind[max_riders] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                             1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
int gate_assignments[max_riders];
int online_gate_assignments[max_riders];
engine_sound* slot_engine_sounds[max_riders];
float playback_present[max_riders];
race_state_t race_state = {0, race_start_mark, 1792, 0, 0, race_undecided_lap, race_undecided_lap};
false_start_hold_t false_start_hold;
