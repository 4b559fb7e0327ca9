// The stream image readers: the input is read as an RGB image ("P3", "P6", "Y6",
// "Y7"), as a gray image ("P2", "P5") and as an RGBA image (font sheets: PNG or Y6/Y7).
#include <cstdint>
#include <cstdlib>

#include "files/stream.h"
#include "fuzz_support.h"
#include "render/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_init();
  fuzz_write("i.img", data, size);
  unsigned char* px = nullptr;
  int w = 0, h = 0;
  if (stream* s = stream_open("@i.img", "rb")) {
    if (read_rgb_image(s, &px, &w, &h)) free(px);
    px = nullptr;
    stream_close(s);
  }
  if (stream* s = stream_open("@i.img", "rb")) {
    if (read_pgm(s, &px, &w, &h)) free(px);
    px = nullptr;
    stream_close(s);
  }
  if (read_rgba_image("@i.img", &px, &w, &h)) free(px);
  fuzz_between_inputs();
  return 0;
}
