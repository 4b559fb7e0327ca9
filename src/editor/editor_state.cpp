// Editor state and lifecycle: the editor_state record, the sidebar widgets with their
// defaults and ranges, editor_init / editor_free (called by the track loader), the
// dispatch of sidebar clicks and the quantities every tool shares (feet per pixel,
// pick radius, marker size).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "editor/editor.h"
#include "editor/editor_state.h"
#include "game/mainloop.h"
#include "game/util.h"
#include "track/terrain.h"
#include "track/track.h"
#include "track/track_objects.h"
#include "ui/widget_input.h"

// Tools, view and sidebar meet in this one record and in the widgets below, whose values are read
// directly wherever they are needed. Control goes by widget number: the hover check stores the
// number under the mouse in hot_widget, and a sidebar click acts on that stored number, so the
// hover check has to run first. Mode changes go through editor_set_mode, which ends a held stroke
// and commits before switching. The shared measurements at the end divide by the zoom and need a
// loaded terrain.
editor_state_t editor_state;

// The order must follow editor_mode_id, because a button's index is passed to editor_set_mode as
// the mode.
widget_button editor_mode_buttons[editor_mode_count] = {
    {"Raise", {}},
    {"Lower", {}},
    {"Smooth", {}},
    {"Smudge", {}},
    {"Snap", {}},
    {"Gradient Linear Paint", {}},
    {"Gradient Linear Add", {}},
    {"Gradient Radial Paint", {}},
    {"Gradient Radial Add", {}},
    {"Gradient Placement", {}},
    {"Gradient Edit", {}},
    {"Timing Gate", {}},
    {"Billboards", {}},
    {"Statues", {}},
    {"Tilemap Edit", {}},
    {"Decals", {}},
};

static const char* const submode_options[] = {"Assign", "Raise Only", "Lower Only"};
static const char* const segment_options[] = {"Line", "Curve"};
static const char* const orientation_options[] = {"Copy", "Random", "Flow", "Flow2", "Uphill"};
static const char* const hide_options[] = {"No", "Yes"};

// The number after the options array must equal that array's length, here 3.
widget_choice editor_submode = {"SubMode", submode_options, 3, 0, {}};
widget_button editor_save_button = {"Save", {}};
// The value is an exponent of two: the range -3 to 8 magnifies from 1/8 to 256 times, and the
// default 1 shows half the world's height.
widget_slider editor_zoom = {"Zoom", 1, 0.125, -3, 8, {}, 0, 0};
widget_slider editor_strength = {"Strength", 8, 0.25, 0, 16, {}, 0, 0};
widget_slider editor_focus = {"Focus", 0.5, 0.03125, 0, 1, {}, 0, 0};
widget_slider editor_radius = {"Radius", 64, 1, 1, 128, {}, 0, 0};
widget_slider editor_billboard_spacing = {"Spacing", 1, 0.25, 0.25, 1000, {}, 0, 0};
widget_slider editor_height = {"Height", 0, 0.25, -50, 50, {}, 0, 0};
widget_button editor_new_gradient_button = {"New Gradient", {}};
widget_button editor_copy_gradient_button = {"Copy Gradient", {}};
widget_choice editor_segment_type = {"Segment Type", segment_options, 2, 0, {}};
widget_slider editor_granularity = {"Granularity", 0, 0.0625, 0, 1, {}, 0, 0};
widget_button editor_set_from_terrain_button = {"Set From Terrain", {}};
widget_button editor_flatten_button = {"Flatten", {}};
// The upper limit 255 is a placeholder until editor_init lowers it to the track's last plain tile.
widget_slider editor_tile = {"Tile", 0, 1, 0, 255, {}, 0, 0};
widget_slider editor_decal_spacing = {"Spacing", 0.75, 0.0625, 0.25, 1000, {}, 0, 0};
widget_choice editor_orientation = {"Orientation", orientation_options, 5, 2, {}};
widget_choice editor_hide_different = {"Hide different", hide_options, 2, 0, {}};
widget_button editor_dummy_button = {"dummy", {}};

// Position in this table is the widget number, so the order must match sidebar_widget_id: 16 mode
// buttons first, then w_submode at 16 up to w_dummy at 34. A widget inserted in only one of the
// two places would send clicks to the wrong case. The null entry ends the list.
widget_rect* const sidebar_widgets[sidebar_widget_count + 1] = {
    &editor_mode_buttons[0].rect,  &editor_mode_buttons[1].rect,  &editor_mode_buttons[2].rect,
    &editor_mode_buttons[3].rect,  &editor_mode_buttons[4].rect,  &editor_mode_buttons[5].rect,
    &editor_mode_buttons[6].rect,  &editor_mode_buttons[7].rect,  &editor_mode_buttons[8].rect,
    &editor_mode_buttons[9].rect,  &editor_mode_buttons[10].rect, &editor_mode_buttons[11].rect,
    &editor_mode_buttons[12].rect, &editor_mode_buttons[13].rect, &editor_mode_buttons[14].rect,
    &editor_mode_buttons[15].rect, &editor_submode.rect,          &editor_save_button.rect,
    &editor_zoom.rect,             &editor_strength.rect,         &editor_focus.rect,
    &editor_radius.rect,           &editor_billboard_spacing.rect, &editor_height.rect,
    &editor_new_gradient_button.rect, &editor_copy_gradient_button.rect, &editor_segment_type.rect,
    &editor_granularity.rect,      &editor_set_from_terrain_button.rect, &editor_flatten_button.rect,
    &editor_tile.rect,             &editor_decal_spacing.rect,    &editor_orientation.rect,
    &editor_hide_different.rect,   &editor_dummy_button.rect,     nullptr,
};

// Keeps the pointer, not a copy, so the text must be a literal or another buffer that stays alive.
void editor_set_status(const char* text) { editor_state.editor_status = text; }

// Plain ground tiles: the leading entries i of the tile table whose two corner
// materials are both i.
int plain_tile_count(const terrain* t) {
  int n = 0;
  while (n < t->tile_count && n < max_ground_tiles) {
    int code = t->tile_codes[n];
    // Bits 8 to 15 and 16 to 23 hold the two corner materials, so plain tile 2 has 0x0202 above
    // its low byte. Counting stops at the first mismatch, and a matching tile further on is not
    // counted.
    if (((code >> 8) & 0xff) != n || ((code >> 16) & 0xff) != n) break;
    n++;
  }
  return n;
}

// Needs a terrain, as its size fixes the view centre and the buffer sizes. The record is reset for
// the new track, but this function leaves the sliders as the user set them, except for the tile
// slider, whose range depends on the track.
void editor_init(track_info* tr, terrain* t) {
  // Releases the previous track's buffers before their pointers are overwritten below; on the
  // first call the static record holds only nulls.
  editor_free();
  editor_state_t& e = editor_state;
  e.track = tr;
  e.terrain = t;
  e.dirty = 0;
  e.view_center_x = e.view_center_z = t->world_size * 0.5f;
  e.left_button = 0;
  e.pan_active = 0;
  e.pan_last_x = e.pan_last_y = 0;
  e.tool_counter = 0;
  e.editor_mode = mode_raise;
  e.selected_checkpoint = -1;
  e.pick_handle = 0;
  e.smudge_anchor[0] = e.smudge_anchor[1] = 0;
  // Must match the number of records allocated two lines further down.
  e.gradient_capacity = 16;
  e.gradient_count = 0;
  e.gradients = (gradient*)xmalloc(sizeof(gradient) * 16);
  e.selected_point = -1;
  e.selected_gradient = -1;
  // New billboards are copies of a billboard of the track's own (the ones before it
  // are roost sprites and flaggers); none when the track has no billboards.
  e.selected_billboard = first_saved_billboard < billboard_count ? first_saved_billboard : -1;
  e.placed_billboard = -1;
  e.selected_statue = 0;
  e.selected_decal = 0;
  e.hot_widget = -1;
  e.last_mouse_x = e.last_mouse_y = -1;

  // Widened before multiplying, so a large S cannot overflow int. Each undo slot takes three
  // shading bytes and one float height per cell.
  size_t cells = (size_t)t->S * (size_t)t->S;
  for (int i = 0; i < undo_slots; i++) {
    e.undo_ring[i].shading = (unsigned char*)xmalloc(cells * 3);
    e.undo_ring[i].heights = (float*)xmalloc(cells * sizeof(float));
  }
  e.reference_heights = (float*)xmalloc(cells * sizeof(float));
  e.undo_index = 0;
  e.undo_count = 0;
  // Raised only now, when the buffers are allocated and the undo counters are zero, so that the
  // commit starts from a complete record.
  e.dirty = 1;
  editor_commit();

  int plain = plain_tile_count(t);
  // Five plain tiles give a range of 0 to 4, and none gives 0 to 0. The value may still be from
  // the last track: a 9 would be pulled back to 4.
  editor_tile.max = plain > 0 ? plain - 1 : 0;
  if (editor_tile.value > editor_tile.max) editor_tile.value = editor_tile.max;

  edinfo_read();
  // Set last, so it replaces any status left by the steps above.
  editor_set_status("OK");
}

// Pointers are nulled after freeing, so a repeated call, such as the one that opens editor_init,
// does not free them twice. The terrain and track are only forgotten here, not freed; the
// measurement functions must not be called until a new terrain is set.
void editor_free() {
  editor_state_t& e = editor_state;
  free(e.reference_heights);
  e.reference_heights = nullptr;
  for (int i = 0; i < undo_slots; i++) {
    free(e.undo_ring[i].shading);
    free(e.undo_ring[i].heights);
    e.undo_ring[i].shading = nullptr;
    e.undo_ring[i].heights = nullptr;
  }
  e.undo_index = e.undo_count = 0;
  gradients_free();
  e.terrain = nullptr;
  e.track = nullptr;
}

// Numbers out of range are ignored, and choosing the current mode again neither commits nor
// touches the status.
void editor_set_mode(int mode) {
  if (mode < 0 || mode >= editor_mode_count) return;
  if (mode != editor_state.editor_mode) {
    // A stroke still held ends in the mode it began in: the new mode's held action
    // would work on whatever its last press picked (a timing gate jumped to the brush).
    if (editor_state.left_button == 1) editor_release();
    editor_set_status("OK");
    editor_commit();
  }
  // Assigned last, so the release and the commit above still run under the old mode.
  editor_state.editor_mode = mode;
}

void editor_hover_check() {
  editor_state_t& e = editor_state;
  // Looks the widget up only after the mouse has moved. editor_init sets the remembered position
  // to -1, -1, which no point inside the window equals, so the first check there does the lookup.
  if (mouse_pos[0] == e.last_mouse_x && mouse_pos[1] == e.last_mouse_y) return;
  e.last_mouse_x = mouse_pos[0];
  e.last_mouse_y = mouse_pos[1];
  e.hot_widget = widget_under_mouse(sidebar_widgets);
}

void editor_sidebar_click(int key) {
  editor_state_t& e = editor_state;
  int w = e.hot_widget;
  // The first 16 widget numbers are also mode numbers. A hot_widget of -1 fails this test and ends
  // in the default case, doing nothing.
  if (w >= 0 && w < editor_mode_count) {
    if (button_pressed(&editor_mode_buttons[w], key)) editor_set_mode(w);
    return;
  }
  switch (w) {
    case w_submode:
      choice_input(&editor_submode, key);
      break;
    case w_segment_type:
      choice_input(&editor_segment_type, key);
      // Runs after each input to this choice, whether or not the value changed.
      gradient_segment_type_changed();
      break;
    case w_orientation:
      choice_input(&editor_orientation, key);
      break;
    case w_hide_different:
      choice_input(&editor_hide_different, key);
      break;
    case w_save:
      if (button_pressed(&editor_save_button, key)) editor_save();
      break;
    case w_zoom:
      slider_input(&editor_zoom, key);
      break;
    case w_strength:
      slider_input(&editor_strength, key);
      break;
    case w_focus:
      slider_input(&editor_focus, key);
      break;
    case w_radius:
      slider_input(&editor_radius, key);
      break;
    case w_billboard_spacing:
      slider_input(&editor_billboard_spacing, key);
      break;
    case w_granularity:
      slider_input(&editor_granularity, key);
      break;
    case w_tile:
      slider_input(&editor_tile, key);
      break;
    case w_decal_spacing:
      slider_input(&editor_decal_spacing, key);
      break;
    case w_height:
      slider_input(&editor_height, key);
      // The slider also moves the selected billboard at once. Its offset is measured from the
      // ground: over ground at 12, a slider value of 2.5 puts it at 14.5. With nothing selected,
      // only the slider changes.
      if (e.selected_billboard >= 0 && e.selected_billboard < billboard_count) {
        billboard* b = &billboards[e.selected_billboard];
        b->height_offset = (float)editor_height.value;
        b->y = editor_height_at(b->x, b->z) + b->height_offset;
      }
      break;
    case w_new_gradient:
      if (button_pressed(&editor_new_gradient_button, key)) gradient_new();
      break;
    case w_copy_gradient:
      if (button_pressed(&editor_copy_gradient_button, key)) gradient_copy();
      break;
    case w_set_from_terrain:
      if (button_pressed(&editor_set_from_terrain_button, key)) gradient_set_from_terrain();
      break;
    case w_flatten:
      if (button_pressed(&editor_flatten_button, key)) gradient_reset_profile();
      break;
    default:
      break;
  }
}

// The window's height spans world_size / 2^zoom feet. A world of 1024 feet at zoom 1 in a window
// 512 pixels high gives 1 foot per pixel.
float editor_feet_per_pixel() {
  const terrain* t = editor_state.terrain;
  // A window height of zero counts as one pixel, which avoids dividing by zero.
  int h = window_size[1] > 0 ? window_size[1] : 1;
  return t->world_size / ((float)exp2(editor_zoom.value) * (float)h);
}

// One hundredth of the visible map height, but at least 1 foot, so markers do not vanish when
// zoomed in. A 1024-foot world gives 5.12 at zoom 1; at zoom 4 the result 0.64 is raised to 1.
float editor_marker_size() {
  float v = editor_state.terrain->world_size / (float)exp2(editor_zoom.value) * 0.01f;
  return v > 1.0f ? v : 1.0f;
}

float editor_pick_radius() { return editor_marker_size() * 0.5f; }

void editor_mouse_map(float* x, float* z) { editor_screen_to_map(mouse_pos[0], mouse_pos[1], x, z); }

// The runtime generator drawn to 15 bits (0 .. 32767).
int editor_rand() { return rand() >> 16; }
