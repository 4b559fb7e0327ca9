// Per-frame drawing counters shown by the race overlay. The scene resets them at the
// start of every frame; the drawing code raises them (a texture bind or a shader
// switch that actually happens counts as one change).
#pragma once

struct render_stats_t {
  int model_vertices;
  int model_triangles;
  int billboards;
  int texture_changes;
  int shader_changes;
};
extern render_stats_t render_stats;
