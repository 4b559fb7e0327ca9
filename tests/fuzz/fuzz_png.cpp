// PNG through libpng: the input is read as a colour image with its mip chain and
// markers, and as 16-bit gray heights.
#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"
#include "render/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_init();
  fuzz_write("p.png", data, size);
  unsigned char* px = nullptr;
  int w = 0, h = 0, depth = 0;
  if (read_png_mipmaps("@p.png", &px, &w, &h, &depth)) free(px);
  unsigned short* samples = nullptr;
  if (read_png_gray16("@p.png", &samples, &w, &h)) free(samples);
  fuzz_between_inputs();
  return 0;
}
