// Demo files: the header is read into the rider table, then every frame of every demo
// rider is unpacked into a bike with real bodies and joints, as playback does.
#include <cstdint>
#include <cstring>

#include "bike/state_frame.h"
#include "files/stream.h"
#include "fuzz_support.h"
#include "game/demo.h"
#include "support/frames_bike.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_init();
  static bike* rider = nullptr;
  if (!rider) {
    frames_world_open();
    rider = frames_bike_make("crf250(2009)");
  }
  fuzz_write("d.qzdemo", data, size);
  if (stream* s = stream_open("@d.qzdemo", "rb")) {
    demo_header h;
    static demo_rider riders[demo_max_riders];
    memset(riders, 0, sizeof riders);
    if (demo_read_header(s, &h, riders)) {
      int frame_size = demo_frame_size(h.version);
      uint8_t frame[rider_state_frame_size];
      for (int tick = 0; frame_size > 0 && tick < 4096; tick++) {
        int got = 0;
        for (int r = 0; r < h.riders; r++)
          if (stream_read(s, frame, frame_size) == frame_size) {
            bike_unpack_state(rider, frame, frame_size, h.version, 1);
            got++;
          }
        if (!got) break;
      }
    }
    stream_close(s);
  }
  fuzz_between_inputs();
  return 0;
}
