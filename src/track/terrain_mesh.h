// The level-of-detail terrain mesh: a view-dependent quadtree of triangle fans over
// the height field. terrain_lod_errors keeps the per-node errors up to date in a
// budgeted pass after the heights change (terrain_load, terrain_update_step,
// terrain_update_all); terrain_draw splits the tree for the camera stored in the
// record and emits the fans, each bound to the finest ready ground texture
// (ground_textures.h).
//
// Every frame, the scene renderer and the editor view:
//   t->camera[0..2] = camera position, t->camera[3..5] = forward direction
//   (a zero forward direction, as a top view has, never culls);
//   ground_textures_update(t);   // compose what changed (before any drawing)
//   ...set the projection and view...
//   terrain_draw(t);             // t->fan_vertices: the ground polygon figure
// t->composed is the Decals figure of render_stats (tile and decal quads composed).
#pragma once

#include "track/terrain.h"

// Quadtree numbering: node (column, row) of level i is start(i) + row * 2^i + column,
// start(i) = (4^i - 1) / 3.
int terrain_node_index(int level, int column, int row);
// 1 when the node's split bit is set by the last terrain_draw.
int terrain_node_split(const terrain* t, int level, int column, int row);

// Error pass. budget: sample visits for this call; 2147483647 (or 0 or less) means
// unlimited. 1 when the current errors match the height revision, 0 when the budget
// ran out first (the next call resumes where this one stopped).
int terrain_lod_errors(terrain* t, int budget);

// The lowest ring cell of texture level b (0..5) around the camera cell, per axis.
void ring_origin(const terrain* t, int b, int* x0, int* z0);

// Draws the terrain for the camera stored in the record. Without a GL context the
// walk still runs (counters, observer) but nothing is drawn.
void terrain_draw(terrain* t);

// Observer of emitted fans (tests and tools; null normally): called once per fan
// with count vertices (the centre first) as x, y, z triples and s, t pairs, the
// texture bound and its level (0..5 ring, 6 ground block).
typedef void (*terrain_fan_observer_fn)(void* user, const float* xyz, const float* st, int count,
                                        texture_id texture, int level);
extern terrain_fan_observer_fn terrain_fan_observer;
extern void* terrain_fan_observer_user;
