// Safe writes of track files through a temporary name (see safe_write.h).
#include "track/safe_write.h"
#include <cstdlib>
#include <cstring>
#include "files/search.h"
#include "files/stream.h"
#include "game/util.h"

// Allocates both names before opening. If the open fails they are freed again, so safe_write_close
// must follow only a successful open.
int safe_write_open(safe_write* f, const char* name) {
  size_t n = strlen(name);
  f->final_name = xstrdup(name);
  f->temp_name = (char*)xmalloc(n + 5);
  memcpy(f->temp_name, name, n);
  // Copies five bytes so that the terminating zero comes along.
  memcpy(f->temp_name + n, ".tmp", 5);
  f->s = stream_open(f->temp_name, "wb");
  f->ok = f->s != nullptr;
  if (!f->ok) {
    free(f->final_name);
    free(f->temp_name);
    f->final_name = f->temp_name = nullptr;
  }
  return f->ok;
}

void safe_write_bytes(safe_write* f, const void* data, size_t n) {
  const unsigned char* p = (const unsigned char*)data;
  // The failure flag is sticky: after one short write the later calls write nothing. Chunks keep
  // each count within int; 150000 bytes go out as 65536, 65536 and 18928.
  while (n > 0 && f->ok) {
    int chunk = (int)(n > 65536 ? 65536 : n);
    if (stream_write(f->s, p, chunk) != chunk) f->ok = 0;
    p += chunk;
    n -= (size_t)chunk;
  }
}

void safe_write_check(safe_write* f, int printf_result) {
  if (printf_result < 0) f->ok = 0;
}

int safe_write_close(safe_write* f) {
  // Flushing first lets an error in buffered data still prevent the rename.
  if (stream_flush(f->s) != 0) f->ok = 0;
  stream_close(f->s);
  int ok = f->ok && file_rename(f->temp_name, f->final_name);
  if (!ok) {
    console_printf("Error writing '%s'\n", f->final_name);
    file_remove(f->temp_name);  // nothing of a failed write stays in the folder
  }
  free(f->final_name);
  free(f->temp_name);
  f->final_name = f->temp_name = nullptr;
  f->s = nullptr;
  return ok;
}
