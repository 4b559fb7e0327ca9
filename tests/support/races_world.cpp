/*
 * Prepares the global state that a whole race needs and takes it down again. The test track is
 * built before the track list is collected, and the setting then selects it by name. The
 * destructor stops demo recording and playback first, then frees the slots, the track and the
 * list.
 */
#include "races_world.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "bike/bike_create.h"
#include "files/search.h"
#include "game/cmdline.h"
#include "game/demo.h"
#include "game/physics.h"
#include "game/race.h"
#include "game/settings.h"
#include "support/files_roots.h"
#include "support/track_builder.h"
#include "track/track.h"

races_world::races_world() : roots(new files_temp_roots()) {
  build_test_track(roots->install + "testtrack", "testtrack");
  // Taking an error code keeps a failed link from throwing.
  std::error_code ec;
  if (std::filesystem::exists(KV_ARCHIVE_PATH))
    std::filesystem::create_symlink(KV_ARCHIVE_PATH, roots->install + "zzzz.saf", ec);
  file_layer_reset();
  free_track_list();
  collect_tracks();
  // The setting borrows the list's names, so it must not be used once the list is freed.
  setting_track.options = track_list.long_names;
  setting_track.count = track_list.count;
  setting_track.index = track_list_find("testtrack");
  // An existing world is reused, so several objects in one process share it.
  if (!physics_world) {
    dInitODE2(0);
    physics_world = dWorldCreate();
    dWorldSetGravity(physics_world, 0, -32, 0);
    contact_group = dJointGroupCreate(0);
  }
  bike_create_display = 0;
  demo_file_arg[0] = 0;
  race_state.tick = 0;
  track.folder[0] = 0;
}

races_world::~races_world() {
  demo_record_stop();
  demo_playback_close();
  demo_file_arg[0] = 0;
  for (int i = 0; i < max_riders; i++) race_free_slot(i);
  free_track();
  track.folder[0] = 0;
  free_track_list();
  setting_track.options = nullptr;
  setting_track.count = 0;
  setting_track.index = 0;
  race_state.time_trial = 0;
}

std::string races_world::home() const { return roots->home; }
std::string races_world::install() const { return roots->install; }

void races_gates(int n, int value) {
  // An n of zero or less clears every gate; an n above max_riders gives them all the value.
  for (int i = 0; i < max_riders; i++) gate_assignments[i] = i < n ? value : 0;
}
