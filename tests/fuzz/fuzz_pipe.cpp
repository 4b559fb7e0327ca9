// Exhaust pipe files (".pipeinfo"): the input is parsed into a pipe model.
#include <cstdint>

#include "files/stream.h"
#include "fuzz_support.h"
#include "render/engine_sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_init();
  fuzz_write("p.pipeinfo", data, size);
  if (stream* s = stream_open("@p.pipeinfo", "rb")) {
    static pipe_model pipe;
    engine_pipe_load(&pipe, s);
    stream_close(s);
  }
  fuzz_between_inputs();
  return 0;
}
