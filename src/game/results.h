// Race order, classification and results: update_results keeps the live order, decides
// the half-way and final laps of a timed race and, once every counting rider has
// finished, builds the final order with cut-track penalties and writes "@results.txt".
// The gate progress, race restart, time-trial resets, demo seeks and the client call
// it; the race tick sorts riders with compare_rider_speed.
#pragma once

#include <string>

struct bike;

// Rebuilds the order and classifies a finished race; nothing once the race is finished.
void update_results();
// Race order of two order_entry records: more gates first, then the earlier tick of
// the last gate, then the lower slot.
int compare_race_order(const void* a, const void* b);
// Two bike* elements: -1 when a's frame moves faster than b's, 1 slower, 0 equal.
int compare_rider_speed(const void* a, const void* b);
// The field's typical ticks from gate position from to a later position to
// (7680 = 60 s when nobody has clean times over the stretch).
int average_segment_time(int from, int to);
// The cut-track penalty in ticks of one slot's bike over its gates passed.
int cut_track_penalty(int slot);
// Best lap of a bike: the fastest non-zero lap among laps 2 .. laps completed (lap 1
// starts behind the gate; earlier laps win ties); 0 when none. *seconds, when given,
// gets its time (0 when none). The results, the HUD and the overlay use it.
int results_best_lap(const bike* b, float* seconds);
// The text of the results file for the current final order (CR LF lines).
std::string results_text(long date);
