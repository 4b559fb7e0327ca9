// Meshes (".ym"): the input is read as a model with load_model, which also looks for
// level-of-detail files beside it, then the model cache is purged.
#include <cstdint>

#include "fuzz_support.h"
#include "render/mesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_init();
  fuzz_write("m.ym", data, size);
  load_model("@m.ym");
  fuzz_between_inputs();
  return 0;
}
