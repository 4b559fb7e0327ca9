// gzip data: the input is "g.gz" in the installation root, read as "@g" through the
// stream layer's inflater, once by blocks and once by lines with a byte pushed back.
#include <cstdint>
#include <cstdlib>

#include "files/stream.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_init();
  fuzz_write("g.gz", data, size);
  if (stream* s = stream_open("@g", "rb")) {
    char buffer[4096];
    long total = 0;
    int n;
    while ((n = stream_read(s, buffer, (int)sizeof buffer)) > 0) {
      total += n;
      if (total > (256L << 20)) break;  // a bomb: the reader must still end, and it did
    }
    stream_close(s);
  }
  if (stream* s = stream_open("@g", "rb")) {
    char line[300];
    long lines = 0;
    while (stream_gets(s, line, (int)sizeof line) && ++lines < 1000000) {
      int c = stream_getc(s);
      if (c < 0) break;
    }
    stream_close(s);
  }
  fuzz_between_inputs();
  return 0;
}
