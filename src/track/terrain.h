// The terrain record of the loaded track: the height field, per-vertex shading and
// shadows, the tile map with its ground materials, decals, and the state that the
// level-of-detail mesh and the ground textures keep in it. terrain_load fills it from a
// track folder, terrain_save writes it back, terrain_free empties it; the queries
// (terrain_height, terrain_normal, ground_orientation), the shading and the deformation
// work on it. The data loads and is queried without a GL context: every GL object of
// the record is made and released through the terrain_gl_* seam below.
#pragma once

#include <cstdint>

#include "render/texture.h"  // texture_id

struct stream;

constexpr int max_ground_tiles = 256;
constexpr int terrain_min_n = 7;   // smallest accepted size exponent (257 x 257 samples)
constexpr int terrain_max_n = 11;  // largest accepted size exponent
constexpr int shading_block_cells = 448;

// One kind of dirt that a ground material throws (the "roost" lines of tileinfo).
struct roost_type {
  int kind;  // 0 unused slot, 1 dirt, 2 splash
  texture_id texture;
  float count, dig, slip_threshold, slow_angle, fast_angle, slow_speed, fast_speed;
  float size, grow, drag, vscale, randomize;
  unsigned char colour[4];  // r, g, b, a
  signed char fade[4];      // change per tick of r, g, b, a
};

// A ground material: grip and rolling-resistance curves and its dirt.
struct ground_tile {
  float friction[8];         // coefficients, points in ascending speed
  float friction_speed[8];   // 0 after the last point
  float roll_resist[8][2];   // pairs of coefficients
  float roll_speed[8];
  roost_type roost[4];
};

struct decal {
  texture_id texture;
  float x, z, angle, size, aspect;
  float sin_angle, cos_angle;
};

// A growable list of 4-byte indices (decal grid cells, query lists, statue grid).
struct index_list {
  int* items;
  int count;
  int capacity;
};
// Appends; 0 when the list could not grow (the entry is skipped).
int index_list_append(index_list* list, int value);
void index_list_free(index_list* list);

struct terrain {
  float* heights;             // S * S, row by row in z
  float* node_errors[2];      // level-of-detail errors, current and next
  texture_id* shading_textures;  // W * W
  unsigned char* shading;     // 3 bytes per sample, half scale
  unsigned char* shadows;     // S * S, 0 full light .. 255 fully shadowed
  unsigned char* tilemap;     // 4^n ground tile indices
  uint32_t* node_bits;        // split flags of the mesh quadtree
  uint32_t* shading_dirty;    // W * W bits
  uint32_t* ground_dirty;     // B * B bits
  decal* decals;              // null when the track has no decals file
  int decal_count, decal_capacity;
  index_list decal_grid[64];
  index_list decal_query[2];
  texture_id level_rings[6][16];
  texture_id* ground_block_textures;  // B * B
  int ring_ready[6][16];
  int ring_dirty[6][16];
  int ring_texture_size;
  unsigned framebuffer;
  float world_size;  // 2^(n+1) * L
  float spacing;     // L
  float tile_size;   // 2L
  float camera[6];
  float detail;
  float max_height, min_height;
  ground_tile tiles[max_ground_tiles];
  float shading_texture_scale;
  int n;  // size exponent
  int S;  // samples per side, 2^(n+1) + 1
  int camera_cell_x, camera_cell_z;
  texture_id tile_textures[max_ground_tiles];
  int tile_codes[max_ground_tiles];
  int tile_count;
  int fan_vertices;
  int composed;
  int camera_octant;
  int W;  // shading blocks per side
  int height_revision;
  float error_max;
  int error_pass_state, error_budget, error_level, error_col, error_row, error_first, error_row_reached;
  unsigned char* image_scratch;  // 1 MiB, made by the GL seam when it builds textures
  int shading_upload_cursor;
  int frame_counter;
  int modified;     // heights were deformed
  int deform_lock;  // when set, terrain_deform changes no heights
};

// The single terrain record and the pointer through which the game reaches it.
extern terrain terrain_record;
extern terrain* current_terrain;

// Files ---------------------------------------------------------------------------

// folder is "@" + track folder (or a plain folder path); 1 on success. On failure the
// record is left empty.
int terrain_load(terrain* t, const char* folder);
// Writes terrain.hf (header only), terrain.png, shading.ppm, shadingx2.ppm, tilemap and
// decals into "@" + the current track folder. 1 on success.
int terrain_save(terrain* t);
// The same into any folder prefix (used by the data generator and tests).
int terrain_save_to(terrain* t, const char* folder);
void terrain_free(terrain* t);
stream* open_terrain_file(const char* folder, const char* file, const char* mode, int warn);

// Ground materials (tileinfo / texturelist).
int load_tileinfo(terrain* t, stream* s);
void load_texturelist(terrain* t, stream* s);
int parse_tile_name(const char* name, const char* const* names, int count);
// The defaults of a ground tile and of a roost type.
void ground_tile_defaults(ground_tile* tile);
void roost_type_defaults(roost_type* r);

// Queries ------------------------------------------------------------------------

// The triangle of a grid cell that holds the point (u, v), in units of cells: every
// cell splits along a diagonal that alternates with the parity of i + j (even: from
// (i, j) to (i + 1, j + 1)). P is the right-angle corner, Q its neighbour along x and R
// its neighbour along z; the point's height is H(P) + (H(Q) − H(P)) · wx +
// (H(R) − H(P)) · wz. Indices are not clamped. Shared by the terrain queries and the
// editor's coarse reference grid, so both split cells the same way.
struct terrain_triangle {
  int pi, pj, qi, qj, ri, rj;
  float wx, wz;
};
terrain_triangle terrain_cell_triangle(float u, float v);

float terrain_height(const terrain* t, float x, float z);
void terrain_normal(const terrain* t, float x, float z, float* out);
// Orientation (9 floats, row by row) of an object standing at (x, z) on the current
// terrain with heading angle.
void ground_orientation(float* m, float x, float z, float angle);
// Ground tile index under a world point (clamped into the field), 0 without a map.
int terrain_tile_at(const terrain* t, float x, float z);

// Shading and deformation ----------------------------------------------------------

extern const int shading_tint[3];
void vertex_shade(const terrain* t, int column, int row, unsigned char* out);
void shading_recompute(terrain* t, int column0, int row0, int column1, int row1);
void shading_mark_dirty(terrain* t, int column0, int row0, int column1, int row1);
void nudge_shading(terrain* t, int column, int row, float factor, const int* target);
void terrain_deform(terrain* t, float x, float z, float amount);
// GL side, built with the renderer: upload up to count dirty shading blocks (0 any).
void shading_upload(terrain* t, int count);
void terrain_update_step(terrain* t);
void terrain_update_all(terrain* t);

// Decal grid of the ground textures (renderer side): empties the cells and adds every
// decal in index order.
void decal_grid_rebuild(terrain* t);

// Level-of-detail error pass (mesh module, terrain_mesh.h); budget 0 means no budget.
int terrain_lod_errors(terrain* t, int budget);
// The race tick that dithers the shading nudges (the race owns the clock).
int shading_dither_tick();

// GL seam: the ground and shading textures, the ring and block textures and the
// framebuffer. terrain_load calls terrain_gl_setup once the data is loaded; it does
// nothing without a renderer. terrain_free calls terrain_gl_free first.
void terrain_gl_setup(terrain* t);
void terrain_gl_free(terrain* t);
