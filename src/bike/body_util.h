// Small helpers that the bike simulation shares: a body's lean angle, a horizontal
// force toward a target velocity, the robot line section of a gate-order position,
// and swapping a file name's ending.
#pragma once

#include <ode/ode.h>

// Roll about the heading: 0 upright, positive when the up axis leans to the body's left.
float body_lean_angle(dBodyID body);
// Adds a horizontal force of at most force_limit lbf that pulls the body's velocity
// toward target (ft/s); nothing within 0.25 ft/s.
void body_match_velocity_xz(dBodyID body, float force_limit, const float target[3]);
// Number of line sections begun before gate-order position p of the current track.
int gate_to_line_section(int p);
// The same over an explicit lap sequence (first_lap first-lap entries followed by
// normal_lap entries); entries of gate_no_section_flag or more start no section.
int gate_to_line_section_in(const int* sequence, int first_lap, int normal_lap, int p);
// text without suffix followed by replacement (xmalloc, the caller frees), or null
// when text does not end with suffix.
char* replace_suffix(const char* text, const char* suffix, const char* replacement);
