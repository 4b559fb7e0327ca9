// stream_scanf: the first byte picks one of the formats the game's readers use (and a
// few more conversions); the rest is a file read with it again and again. Each call
// must consume input or stop, and stored strings must stay inside their buffers.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "files/stream.h"
#include "fuzz_support.h"

namespace {

// The position in this table is the selector value, and the switch below passes arguments by the
// same position, so a new or moved entry needs its case changed with it. The seed writer also
// counts on 19 entries, giving its stream_scanf seeds first bytes 0 to 18.
const char* const formats[] = {
    "%d %f %f %f ",
    "[ %f %f ] %f %f %f %1023s ",
    "[ %f %f %f ] %f %1023s %1023s %1023s ",
    "[ %f %f %f ] %f %f %1023s ",
    " [ %f %f %f ] [ %f %f %f ] %f %f %f ",
    " [ %f %f %f ] %f %f %d %d %d %d",
    "%f [ %f %f %f ] [ %f %f %f ] ",
    "ct03 %d ",
    " %d %d %d %d %d %d %d %d %d ",
    "%f %f %f %f %f %d %d",
    "%d %1023s",
    " %1[#]%*[^\n]",
    "%15s",
    " %80s ",
    "%x %c %3c",
    "%1023[^\n] %[a-z0-9] %[^]x]",
    "%*d %n%d",
    "%hd %ld %lf %hhd",
    "%i %o",
};
constexpr int format_count = (int)(sizeof formats / sizeof formats[0]);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The selector byte must exist before data[0] is read.
  if (size < 1) return 0;
  fuzz_init();
  // The modulo makes any byte valid: 18 picks the last format, 19 wraps to the first and 20 gives
  // 1.
  const int which = data[0] % format_count;
  fuzz_write("s.txt", data + 1, size - 1);
  stream* s = stream_open("@s.txt", "rb");
  if (!s) return 0;
  // Room for every conversion of the longest format, strings included.
  union slot {
    int i;
    short h;
    long l;
    double d;
    float f;
    unsigned u;
    signed char c;
  } v[12];
  // A "%1023s" conversion can store 1023 characters and a terminator, which fills one row exactly.
  static char text[3][1024];
  char small[4];
  // The cap ends an input whose calls keep reporting matches without moving the position, since
  // the skip below does not run for those.
  for (int round = 0; round < 100000; round++) {
    unsigned before = stream_position(s);
    int got = 0;
    switch (which) {
      case 0: got = stream_scanf(s, formats[0], &v[0].i, &v[1].f, &v[2].f, &v[3].f); break;
      case 1: got = stream_scanf(s, formats[1], &v[0].f, &v[1].f, &v[2].f, &v[3].f, &v[4].f, text[0]); break;
      case 2:
        got = stream_scanf(s, formats[2], &v[0].f, &v[1].f, &v[2].f, &v[3].f, text[0], text[1], text[2]);
        break;
      case 3: got = stream_scanf(s, formats[3], &v[0].f, &v[1].f, &v[2].f, &v[3].f, &v[4].f, text[0]); break;
      case 4:
        got = stream_scanf(s, formats[4], &v[0].f, &v[1].f, &v[2].f, &v[3].f, &v[4].f, &v[5].f, &v[6].f, &v[7].f,
                           &v[8].f);
        break;
      case 5:
        got = stream_scanf(s, formats[5], &v[0].f, &v[1].f, &v[2].f, &v[3].f, &v[4].f, &v[5].i, &v[6].i, &v[7].i,
                           &v[8].i);
        break;
      case 6: got = stream_scanf(s, formats[6], &v[0].f, &v[1].f, &v[2].f, &v[3].f, &v[4].f, &v[5].f, &v[6].f); break;
      case 7: got = stream_scanf(s, formats[7], &v[0].i); break;
      case 8:
        got = stream_scanf(s, formats[8], &v[0].i, &v[1].i, &v[2].i, &v[3].i, &v[4].i, &v[5].i, &v[6].i, &v[7].i,
                           &v[8].i);
        break;
      case 9: got = stream_scanf(s, formats[9], &v[0].f, &v[1].f, &v[2].f, &v[3].f, &v[4].f, &v[5].i, &v[6].i); break;
      case 10: got = stream_scanf(s, formats[10], &v[0].i, text[0]); break;
      case 11: got = stream_scanf(s, " %1[#]%*[^\n]", small); break;
      case 12: got = stream_scanf(s, formats[12], text[0]); break;
      case 13: got = stream_scanf(s, formats[13], text[0]); break;
      case 14: got = stream_scanf(s, formats[14], &v[0].u, small, small); break;
      case 15: got = stream_scanf(s, formats[15], text[0], text[1], text[2]); break;
      // "%*d" stores nothing and so takes no argument; the two pointers belong to "%n" and the
      // last "%d".
      case 16: got = stream_scanf(s, formats[16], &v[0].i, &v[1].i); break;
      // Each length modifier writes a different width, so the union member has to match it: short,
      // long, double, signed char.
      case 17: got = stream_scanf(s, formats[17], &v[0].h, &v[1].l, &v[2].d, &v[3].c); break;
      case 18: got = stream_scanf(s, formats[18], &v[0].i, &v[1].u); break;
    }
    // Both tests are needed: a call can fail after consuming input, such as a "[" with no number
    // behind it, and the next round then simply goes on from there.
    if (got <= 0 && stream_position(s) == before) {
      // Nothing matched here: skip one byte, as a reader that resynchronises would.
      if (stream_getc(s) < 0) break;
    }
  }
  stream_close(s);
  fuzz_between_inputs();
  return 0;
}
