// Billboards: the roost dirt, the start-line sprites and the track's own sprites
// (track/track_objects.h), drawn by render_scene as camera-facing upright quads back to
// front. Each frame gives every visible sprite an integer depth key, sorts the keys
// with a byte-wise radix sort into billboard_order, then lets sprites of one texture
// move together where that cannot change the picture, so that quads share batches.
#pragma once

extern int billboard_optimize_lookahead;  // texture-grouping window (8); 1 or less: off

// Depth key of a point for the camera's backward axis b: floor(b · p × 1024 + 2^24),
// computed in double precision and clamped into 0..2^31-1.
int billboard_depth_key(const float backward[3], double px, double py, double pz);
// Keys every shown billboard, lists those in front of the eye and sorts them back to
// front into billboard_order (ending in -1). Returns the number listed.
int billboards_sort(const float eye[3], const float rotation[9]);
// The grouping pass over the first count sorted entries with the camera's horizontal
// right vector r (x and z used).
void billboards_group(const float eye[3], const float right[3], int count, int lookahead);
// The billboard step of the scene: sort, group and draw (counts render_stats.billboards).
void draw_billboards(const float eye[3], const float rotation[9]);
// The sorted list of the last billboards_sort (billboard indices, -1 at the end).
const int* billboard_sorted();
