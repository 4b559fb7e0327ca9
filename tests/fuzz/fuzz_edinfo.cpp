// The editor's "edinfo" file of a track folder: gradients and their points are read
// into the editor state and freed.
#include <cstdint>
#include <cstdio>

#include "editor/editor_state.h"
#include "fuzz_support.h"
#include "track/track.h"

void edinfo_read();

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_init();
  snprintf(track.folder, sizeof track.folder, "fz");
  fuzz_write("fz/edinfo", data, size);
  gradients_free();
  edinfo_read();
  gradients_free();
  fuzz_between_inputs();
  return 0;
}
