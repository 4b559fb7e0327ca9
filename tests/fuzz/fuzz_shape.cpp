// Collision shapes (".shp"): the input is read as a shape file and an instance made.
#include <cstdint>
#include <cstdlib>

#include "bike/shape.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_init();
  fuzz_write("s.shp", data, size);
  free(shape_instance("@s.shp"));
  fuzz_between_inputs();
  return 0;
}
