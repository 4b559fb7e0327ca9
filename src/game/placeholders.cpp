// Weak placeholders of the game shell's race control, demos, series and cameras
// (see placeholder.h).
#include <cstdio>

#include "game/camera.h"
#include "game/demo.h"
#include "game/placeholder.h"
#include "game/race.h"
#include "game/series.h"
#include "game/settings.h"
#include "track/track.h"

// Until race restart exists it only loads the track the "Track" choice names; no riders.
KV_PLACEHOLDER void restart_race(const int*, int, int, int, int, int) {
  int i = setting_track.index;
  if (i < 0 || i >= track_list.count) return;
  free_track();
  snprintf(track.folder, sizeof track.folder, "%s", track_list.folders[i]);
  if (!load_track()) track.folder[0] = 0;
}
KV_PLACEHOLDER void race_tick() { race_state.tick++; }
KV_PLACEHOLDER void reset_time_trial() {}


KV_PLACEHOLDER int load_series() { return 1; }
KV_PLACEHOLDER void series_update_standings() {}

KV_PLACEHOLDER void chase_camera_render() {}
KV_PLACEHOLDER void free_camera_render() {}
KV_PLACEHOLDER void chase_camera_control(const float*) {}
KV_PLACEHOLDER void free_camera_control(const float*) {}
