// The editor's shared state: the single editor_state record, the gradient records, the
// sidebar widgets and the functions the editor modules call in one another. Only the
// editor's own modules and its tests include this.
#pragma once

#include "ui/widgets.h"

struct track_info;
struct terrain;
struct stream;

enum editor_mode_id {
  mode_raise,
  mode_lower,
  mode_smooth,
  mode_smudge,
  mode_snap,
  mode_gradient_linear_paint,
  mode_gradient_linear_add,
  mode_gradient_radial_paint,
  mode_gradient_radial_add,
  mode_gradient_placement,
  mode_gradient_edit,
  mode_timing_gate,
  mode_billboards,
  mode_statues,
  mode_tilemap_edit,
  mode_decals,
  editor_mode_count
};

constexpr int undo_slots = 8;
constexpr int widget_press_flag = 65536;

struct gradient_point {
  float distance;
  float height;
};

struct gradient {
  float start_x, start_z;
  float end_x, end_z;
  gradient_point* points;
  int point_capacity, point_count;
  unsigned char* segment_types;  // 0 line, 1 curve; one per point
  int type_capacity, type_count;
};

struct undo_slot {
  unsigned char* shading;  // S * S * 3
  float* heights;          // S * S
};

struct editor_state_t {
  track_info* track;
  struct terrain* terrain;
  float* reference_heights;
  int dirty;
  float view_center_x, view_center_z;
  int left_button;
  int pan_active;
  float pan_last_x, pan_last_y;
  int tool_counter;
  int editor_mode;
  int selected_checkpoint;
  int pick_handle;
  float smudge_anchor[2];
  gradient* gradients;
  int gradient_capacity, gradient_count;
  int selected_point;
  int selected_gradient;
  int selected_billboard;
  int placed_billboard;
  int selected_statue;
  int selected_decal;
  undo_slot undo_ring[undo_slots];
  int undo_index, undo_count;
  const char* editor_status;
  char status_buffer[96];
  int hot_widget;
  int last_mouse_x, last_mouse_y;
};
extern editor_state_t editor_state;

// Sidebar widgets, by widget number.
enum sidebar_widget_id {
  w_submode = 16,
  w_save = 17,
  w_zoom = 18,
  w_strength = 19,
  w_focus = 20,
  w_radius = 21,
  w_billboard_spacing = 22,
  w_height = 23,
  w_new_gradient = 24,
  w_copy_gradient = 25,
  w_segment_type = 26,
  w_granularity = 27,
  w_set_from_terrain = 28,
  w_flatten = 29,
  w_tile = 30,
  w_decal_spacing = 31,
  w_orientation = 32,
  w_hide_different = 33,
  w_dummy = 34,
  sidebar_widget_count = 35
};
extern widget_button editor_mode_buttons[editor_mode_count];
extern widget_choice editor_submode, editor_segment_type, editor_orientation, editor_hide_different;
extern widget_button editor_save_button, editor_new_gradient_button, editor_copy_gradient_button,
    editor_set_from_terrain_button, editor_flatten_button, editor_dummy_button;
extern widget_slider editor_zoom, editor_strength, editor_focus, editor_radius, editor_billboard_spacing,
    editor_height, editor_granularity, editor_tile, editor_decal_spacing;
extern widget_rect* const sidebar_widgets[sidebar_widget_count + 1];

void editor_sidebar_click(int key);
void editor_set_status(const char* text);
// The hover check of editor_update and editor_key.
void editor_hover_check();
// Changes the current mode, committing pending heights first when it differs.
void editor_set_mode(int mode);

// Shared quantities of the tools.
float editor_feet_per_pixel();  // k
float editor_pick_radius();     // r
float editor_marker_size();     // r' and e
void editor_mouse_map(float* x, float* z);

// View (editor_view.cpp).
void editor_screen_to_map(int px, int py, float* x, float* z);
float editor_height_at(float x, float z);

// Tools (editor_tools.cpp).
void editor_press();
void editor_release();
void editor_hold();
float snap_height_at(const terrain* t, int level, int j, int i);
float reference_height_at(const terrain* t, int level, float x, float z);

// Objects and tiles (editor_objects.cpp).
void object_press();
void object_hold();
void tile_paint();
void tile_set_corners(terrain* t, int tx, int tz, int material, int mask);
void decal_press();
void decal_add(int step);
void decal_delete_near(float radius);
void statue_delete_at_cursor();
void billboard_delete_at_cursor();
void statue_duplicate_at_cursor();
// The statues, the track's billboards and the timing gates standing inside the map box
// take the ground's new height there (called after every change of the heights).
void editor_reseat_objects(float x0, float z0, float x1, float z1);
int plain_tile_count(const terrain* t);
int editor_rand();

// Keys and undo (editor_keys.cpp).
void editor_commit();
void editor_undo();

// Gradients and edinfo (gradients.cpp).
gradient* gradient_selected();
int gradient_add_point(gradient* g, float distance, float height, int type);
void gradient_remove_point(gradient* g, int index);
int gradient_new();  // appends the New Gradient record and selects it; index or -1
float gradient_profile_height(float d);
float gradient_slope_at(int i);
float gradient_height_at(int i, float t);
float linear_gradient_height(float x, float z);
float radial_gradient_height(float x, float z);
void gradient_reset_profile();
void gradient_copy();
void gradient_set_from_terrain();
void gradient_edit_press();
void gradient_edit_drag();
void gradient_segment_type_changed();
void gradients_free();
// The longest gradient the editor keeps: 16 world sizes, far beyond any gradient drawn
// on the map. gradient_bound_length shortens a longer one along its own line (end
// point 1 moves), so Set From Terrain samples a bounded number of points.
float gradient_max_length();
void gradient_bound_length(gradient* g);
int edinfo_write();
void edinfo_read();

// Saving (editor_save.cpp). editor_save writes every file the editor edits and sets
// the status: "Saved!" when each was written, else "Save failed: " and the files that
// were not. pov_export writes "track.pov": 1 when written whole, else 0 with the old
// file left as it was; editor_export does it and sets the status, "Pov!" or
// "Export failed: track.pov". Both return 1 on success.
int editor_save();
int pov_export();
int editor_export();
void pov_identifier(stream* s, const char* name);
struct model;
void write_pov_mesh2(const model* part, stream* s);
