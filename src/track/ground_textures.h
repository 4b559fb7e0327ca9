// Ground textures and decals: square areas of the tile map composed off screen into
// textures (every tile's texture, the decals on it, and the terrain's shading
// multiplied in). Far terrain uses one texture per ground block of 64 x 64 tiles;
// near the camera six rings of 4 x 4 textures (level b covers 2^b tiles per texture)
// give finer texels. ground_textures_update runs every frame before the terrain is
// drawn and composes what changed; the mesh (terrain_mesh.h) binds the finest ready
// texture per node. The decal grid (8 x 8 cells of decal indices) lets a composition
// find its decals quickly; the editor adds and removes decals through it.
//
// GL set-up and release of the record's textures (terrain_gl_setup / terrain_gl_free),
// the shading block uploads (shading_upload) and the fog state live in terrain_gl.cpp.
#pragma once

#include "track/terrain.h"

constexpr int ground_block_tiles = 64;
constexpr int ground_ring_levels = 6;
constexpr int ground_block_level = 6;  // texture level that means "the ground block"

// Per frame, before the terrain is drawn: composes dirty ground blocks, re-indexes
// the rings for the camera in t->camera and composes at most one ring slot.
void ground_textures_update(terrain* t);
// Composes tiles (tile_x .. tile_x + width - 1) x (tile_z .. + width - 1) into target.
void compose_ground_texture(terrain* t, texture_id target, int tile_x, int tile_z, int width);

// Marks the ground blocks and ring slots under a decal for recomposition.
void mark_decal_dirty(terrain* t, int index);
void decal_grid_add(terrain* t, int index);
void decal_grid_remove(terrain* t, int index);
void decal_grid_rebuild(terrain* t);
// Decal indices (ascending, no duplicates) of the cells under the world rectangle.
// The list belongs to the record and lives until the next query or grid change.
const index_list* decal_grid_query(terrain* t, float x0, float z0, float x1, float z1);
// Grid cell (0..7) of a world coordinate.
int decal_grid_cell(const terrain* t, float w);

// A T x T checkerboard placeholder texture: squares of `edge` texels, black and gray.
texture_id check_texture(terrain* t, int edge, int gray);

// The finest ring level used (0..10; levels 6 and above mean blocks only).
int ground_level_limit();
// Marks the ground blocks and ring slots over a rectangle of height cells
// (inclusive) for recomposition; shading uploads and decal changes use it.
void ground_mark_cells(terrain* t, int cx0, int cz0, int cx1, int cz1);

// Without framebuffer objects the composition draws into the back buffer, whose size
// it takes from window_size (the current viewport when that is unset); a texture
// larger than the window is composed in pieces.
