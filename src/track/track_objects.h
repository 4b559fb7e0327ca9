// Track objects: camera-facing billboards (roost dirt, flaggers, the track's own),
// statues with optional collision shapes (start gates, the track's own), the
// flaggers, and the 8 x 8 statue grid through which rider collisions find nearby
// statues. load_track reads the "billboards", "statues" and "flaggers" files; the
// editor adds, moves and saves objects; the scene draws them.
#pragma once

#include "track/terrain.h"

struct model;
struct shape;

struct billboard {
  float x, y, z;  // y: bottom of the sprite
  float height;
  float height_offset;
  float aspect;
  int depth_key;
  texture_id texture;
  unsigned char colour[4];
  const char* texture_file;  // the name it was added with (shared copy), or null
};

struct statue {
  model* mesh;
  shape* shape_instance;
  texture_id texture, normal_map, specular_map;
  float x, y, z;
  float height_offset;
  float angle;           // 3.25 or more: camera-facing
  float orientation[9];  // row by row
  float facing_distance;
  int last_hit_tick;
  // The names it was added with (shared copies), null for none: the writers and the
  // track digest use them when the caches can't name an object (no GL, no shape).
  const char* model_file;
  const char* texture_file;
  const char* shape_file;
};

struct flagger {
  int billboard;
  texture_id normal_texture, warning_texture;
  int checkpoints[4];
};

struct starter_t {
  int billboard;  // -1 none
  texture_id textures[5];
  float a[3], b[3];  // x, height offset, z
  float walk_time;
};
struct lap_board_t {
  int billboard;  // -1 none
  texture_id textures[4];
};

extern billboard* billboards;
extern int billboard_count, billboard_capacity;
extern int* billboard_order;  // two entries per billboard
extern int billboard_order_count, billboard_order_capacity;
extern statue* statues;
extern int statue_count, statue_capacity;
extern flagger* flaggers;
extern int flagger_count, flagger_capacity;
extern starter_t starter;
extern lap_board_t lap_board;
extern int first_saved_statue, first_saved_billboard;
extern index_list statue_grid[64];

// Creates the empty object arrays and grid cells (load_track step 2).
void track_objects_create();
// Frees shape instances, statues, billboards, the order list, flaggers and the grid;
// every count and capacity becomes 0.
void track_objects_free();

int add_billboard(float x, float height_offset, float z, float height, float aspect, const char* texture_name);
int add_statue(float x, float height_offset, float z, float angle, const char* model_name,
               const char* texture_name, const char* shape_name);
void reseat_statue(statue* s);

void load_billboards(const char* path);
void load_statues(const char* path);
void reset_flaggers();
void load_flaggers(const char* path);
int save_billboards();
int save_statues();
// The same writers to any path (data generator, tests); 1 on success.
int write_billboards(const char* path);
int write_statues(const char* path);

// Grid cell (0..7) of a world coordinate.
int statue_grid_cell(float w);
void statue_grid_insert(int index);
void statue_grid_rebuild();
