// What the bike physics asks of the robots' line store: the recorded line of a stored
// line section with the fewest section ticks (time A) among the used slots, the first
// such slot on a tie. The fallen-bike turn of the dab logic aims along it.
#pragma once

// Point count of that line in wrapped section s (0 when the section has no line or
// there is no store).
int lines_best_line_length(int section);
// Point i (x, y, z in feet) of that line; 0 when there is no such point.
int lines_best_line_point(int section, int i, float xyz[3]);
