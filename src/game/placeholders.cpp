// Weak placeholders of the game shell's series and cameras
// (see placeholder.h).
#include "game/camera.h"
#include "game/placeholder.h"
#include "game/series.h"

KV_PLACEHOLDER int load_series() { return 1; }
KV_PLACEHOLDER void series_update_standings() {}

KV_PLACEHOLDER void chase_camera_render() {}
KV_PLACEHOLDER void free_camera_render() {}
KV_PLACEHOLDER void chase_camera_control(const float*) {}
KV_PLACEHOLDER void free_camera_control(const float*) {}
