// One of the track files load_track reads after the terrain (FUZZ_TRACK_FILE): the
// standard test track is loaded once as the terrain under every object, the input
// replaces the file and its loader runs on fresh object arrays, which are freed after.
// "desc" is read by collect_tracks, for the track list.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "track/lighting.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track.h"
#include "track/track_objects.h"

#ifndef FUZZ_TRACK_FILE
#error "FUZZ_TRACK_FILE names the track file this target reads"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool prepared = false;
  fuzz_init();
  if (!prepared) {
    fuzz_test_track("fz");
    if (!terrain_load(&terrain_record, "@fz")) abort();
    snprintf(track.folder, sizeof track.folder, "fz");
    prepared = true;
  }
  const char* const file = FUZZ_TRACK_FILE;
  fuzz_write(std::string("fz/") + file, data, size);
  const char* path = "@fz/" FUZZ_TRACK_FILE;
  track_objects_create();
  if (!strcmp(file, "timing_gates")) {
    load_timing_gates(path);
    free_timing_gates();
  } else if (!strcmp(file, "statues")) {
    load_statues(path);
    statue_grid_rebuild();
  } else if (!strcmp(file, "billboards")) {
    load_billboards(path);
  } else if (!strcmp(file, "flaggers")) {
    load_flaggers(path);
  } else if (!strcmp(file, "lighting")) {
    load_lighting(path);
    free_lens_flares();
  } else if (!strcmp(file, "desc")) {
    collect_tracks();
    free_track_list();
  }
  track_objects_free();
  fuzz_between_inputs();
  return 0;
}
