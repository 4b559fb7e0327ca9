// Writing a track file safely: the data goes to "<name>.tmp", which is renamed over
// the file only when every byte was written, so a failed save never leaves a
// truncated file behind. Used by every writer of the track modules.
#pragma once

#include <cstddef>

struct stream;

struct safe_write {
  stream* s;
  char* temp_name;
  char* final_name;
  int ok;
};

// Opens name + ".tmp" for writing; 0 (nothing to close) when it can't be opened.
int safe_write_open(safe_write* f, const char* name);
void safe_write_bytes(safe_write* f, const void* data, size_t n);
// Marks the file failed when a printf result is negative.
void safe_write_check(safe_write* f, int printf_result);
// Closes and renames; 1 when the file was written whole, else 0 with a message and
// the temporary file removed.
int safe_write_close(safe_write* f);
