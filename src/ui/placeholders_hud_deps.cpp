// Weak placeholders (see game/placeholder.h) of what the HUD reads from modules that
// are not written yet: the view extent of the scene renderer, the client's per-slot
// pings and the points-series event being raced.
#include "game/placeholder.h"
#include "render/camera.h"
#include "ui/overlay.h"

KV_PLACEHOLDER view_extent_t view_extent;
KV_PLACEHOLDER int client_slot_ping[40];
KV_PLACEHOLDER const char* series_current_event_name() { return nullptr; }
