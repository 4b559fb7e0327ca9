// The robots' line store for the current track.
#pragma once

extern int lines_file_index;  // skill whose lines file is loaded, -1 for none
void lines_save(const char* file_name);
void lines_clear();
