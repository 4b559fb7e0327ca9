// Lens flares of the track's lighting: each frame render_scene tests every flare in
// view against the frame drawn so far (its pixel must be bright and far enough), fades
// it near the screen edges and draws its elements as additive quads in eye space.
#pragma once

struct lens_flare;

// The visibility of one flare (0..1) seen from eye with rotation, reading the colour
// and depth of the frame being drawn (the buffer GL draws into, before the swap);
// stores the screen position. width and height: the window in pixels; w and h: the
// view extent.
float lens_flare_visibility(lens_flare* f, const float eye[3], const float rotation[9], int width, int height,
                            float w, float h);
// Edge fade of a screen position (sx, sy) in a view of half extents w, h.
float lens_flare_edge_fade(float sx, float sy, float w, float h);
// The flare step of the scene (nothing when "Enable Lens Flares" is off or the track
// has none). Expects identity model-view and depth comparison GL_ALWAYS.
void draw_lens_flares(const float eye[3], const float rotation[9]);
