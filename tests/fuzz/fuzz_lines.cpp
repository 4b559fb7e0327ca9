// Robot line files ("ct03"): the input is read into a line store with as many
// sections as its header names (2..256, else 4; one first-lap section, the rest of
// the lap after it), which is emptied again after.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "files/stream.h"
#include "fuzz_support.h"
#include "robots/line_store.h"
#include "track/timing_gates.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_init();
  fuzz_write("l.lines", data, size);
  char head[32] = {};
  memcpy(head, data, size < sizeof head - 1 ? size : sizeof head - 1);
  int sections = 4;
  if (sscanf(head, "ct03 %d", &sections) != 1 || sections < 2 || sections > 256) sections = 4;
  first_lap_sections = 1;
  normal_lap_sections = sections - 1;
  line_store_create(sections);
  if (stream* s = stream_open("@l.lines", "rb")) {
    lines_read_stream(s);
    stream_close(s);
  }
  line_store_free();
  fuzz_between_inputs();
  return 0;
}
