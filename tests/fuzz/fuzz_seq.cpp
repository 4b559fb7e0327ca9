// Textures by file: the input is loaded with load_texture, which decides the kind by
// the first token; animated ".seq" textures ("ANIM1") are the main reader here, with
// their embedded Y7 frames and PNG frame names. The animation is stepped once.
#include <cstdint>

#include "fuzz_support.h"
#include "render/texture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_init();
  fuzz_write("t.seq", data, size);
  texture_id id = load_texture("@t.seq");
  if (id) {
    start_texture_anim(id, 0);
    animate_textures(100);
  }
  fuzz_between_inputs();
  return 0;
}
