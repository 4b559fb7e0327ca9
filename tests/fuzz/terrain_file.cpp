// One file of a track folder as terrain_load reads it: the standard test track
// (n = 7) is written once, FUZZ_TRACK_FILE is replaced by the input and the whole
// terrain is loaded and freed. For "shading.ppm" the test track's shadingx2.ppm is
// taken away, for "texturelist" its tileinfo, and for "terrain.png" the height file is
// a header without inline heights, so that the fuzzed file is the one read.
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "track/terrain.h"

#ifndef FUZZ_TRACK_FILE
#error "FUZZ_TRACK_FILE names the track file this target reads"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool prepared = false;
  fuzz_init();
  if (!prepared) {
    fuzz_test_track("fz");
    if (!strcmp(FUZZ_TRACK_FILE, "shading.ppm")) fuzz_remove("fz/shadingx2.ppm");
    if (!strcmp(FUZZ_TRACK_FILE, "texturelist")) fuzz_remove("fz/tileinfo");
    if (!strcmp(FUZZ_TRACK_FILE, "terrain.png")) fuzz_write("fz/terrain.hf", "7 2 0 10\n");
    prepared = true;
  }
  fuzz_write(std::string("fz/") + FUZZ_TRACK_FILE, data, size);
  if (terrain_load(&terrain_record, "@fz")) terrain_free(&terrain_record);
  fuzz_between_inputs();
  return 0;
}
