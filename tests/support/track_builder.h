// Test helpers of the track modules: an in-memory terrain record, the standard small
// test track (n = 7, 257 x 257 samples) written into any folder with the game's own
// writers, and the console lines printed since a mark. The default track comes from
// the data generator (KV_DATA_DIR/duruvuzuri); this builder is the tests' own small
// track, quick to make in a temporary folder.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct terrain;

// Frees t and makes it an n, L field whose heights come from height(i, j), with zero
// shadows, one default ground tile, an all-zero tile map and shading from
// vertex_shade under the current lighting. Every array is malloc'd, so terrain_free
// releases it.
void track_test_terrain(terrain* t, int n, float L, const std::function<float(int, int)>& height);

// terrain.hf with the heights inline after ":" (16-bit samples between the minimum
// and maximum of the field). True when written.
bool track_write_inline_hf(const std::string& path, const terrain* t);
// A binary PPM (P6) of the record's stored shading.
bool track_write_shading(const std::string& path, const terrain* t);

// Writes the test track into folder (created): desc "Test Track", terrain.hf inline,
// tileinfo (dirt, grass, dirt-grass-0110), tilemap, lighting, shadingx2.ppm from
// vertex_shade, timing_gates (4 start gates, 4 checkpoints, laps 0 1 2 3), statues
// (two posts with the folder's post.shp), billboards (one white, one tinted) and
// post.shp. shape_name is what the statues name as their shape (default: the
// folder's own "@<name>/post.shp" when given the track name). True on success.
bool build_test_track(const std::string& folder, const std::string& track_name);

// Console lines printed since console_mark() was taken.
int console_mark();
std::vector<std::string> console_since(int mark);
bool console_has(int mark, const std::string& text);
