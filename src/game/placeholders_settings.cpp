// Weak stand-ins (see placeholder.h) for the shell's integers that the config file
// persists, with their defaults, until the command line, the console and the
// billboards define them.
#include "game/placeholder.h"
#include "game/settings.h"

KV_PLACEHOLDER int window_width = 640;
KV_PLACEHOLDER int window_height = 480;
KV_PLACEHOLDER int draw_fps = 0;
KV_PLACEHOLDER int draw_time = 0;
KV_PLACEHOLDER int draw_ping = 1;
KV_PLACEHOLDER int spy_mode = 0;
