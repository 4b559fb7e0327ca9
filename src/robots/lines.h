// The robots' line store for the current track.
#pragma once

extern int lines_file_index;  // skill whose lines file is loaded, -1 for none
void lines_save(const char* file_name);
void lines_clear();
// Reads the lines file of skill 0..2 of the current track into the cleared store and
// records lines_file_index = skill.
void lines_load(int skill);
// Prunes the first-lap sections after a load.
void lines_prune();
// Plans the routes of the three skill types.
void lines_analyze();
// Every line slot's picked tick back to -1000000 (race restart).
void lines_forget_picks();
