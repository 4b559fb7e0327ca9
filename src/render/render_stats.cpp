// The per-frame drawing counters (see render_stats.h).
#include "render/render_stats.h"

render_stats_t render_stats;
