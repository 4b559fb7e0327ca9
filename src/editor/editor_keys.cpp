// Editor keys and undo: editor_key turns every key and mouse-button event of the
// editor view into a sidebar click, a tool stroke, a view change, a mode change, a
// file action or an undo step; the undo ring keeps eight snapshots of heights and
// shading committed at the ends of strokes. Called by the main loop.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "editor/editor.h"
#include "editor/editor_state.h"
#include "game/mainloop.h"
#include "track/terrain.h"

// Sorts editor events by a fixed order of tests in editor_key, the first match taking the event:
// mouse buttons, the sidebar widget under the pointer, view keys, commands and mode numbers, and
// last mode_key. Beside it works the undo ring: undo_index is the slot written next, so the newest
// snapshot lies one place before it and equals the committed ground. editor_undo therefore commits
// pending work first and then restores the snapshot before the newest. While dirty is unset a
// commit stores nothing, so repeated commits do not fill the ring with copies.
void editor_commit() {
  editor_state_t& e = editor_state;
  editor_set_status("OK");
  if (!e.dirty || !e.terrain || !e.reference_heights) return;
  terrain* t = e.terrain;
  e.dirty = 0;
  size_t cells = (size_t)t->S * (size_t)t->S;
  undo_slot& slot = e.undo_ring[e.undo_index];
  // reference_heights is kept equal to the newest snapshot, here and in editor_undo.
  memcpy(e.reference_heights, t->heights, cells * sizeof(float));
  memcpy(slot.heights, t->heights, cells * sizeof(float));
  // Without a shading map the slot is zeroed, so no bytes of an older snapshot linger in a reused
  // slot.
  if (t->shading)
    memcpy(slot.shading, t->shading, cells * 3);
  else
    memset(slot.shading, 0, cells * 3);
  e.undo_index = (e.undo_index + 1) % undo_slots;
  if (e.undo_count < undo_slots) e.undo_count++;
}

void editor_undo() {
  editor_state_t& e = editor_state;
  editor_commit();
  // One snapshot is the present state, so a step back needs two; eight slots give at most seven
  // steps.
  if (!e.terrain || e.undo_count < 2) {
    editor_set_status("No more undo levels!");
    return;
  }
  terrain* t = e.terrain;
  e.undo_count--;
  // After three commits into an empty ring, index and count are both 3; undo makes them 2 and
  // restores slot 1. The next commit overwrites slot 2, so an undone state is lost then.
  e.undo_index = (e.undo_index + undo_slots - 1) % undo_slots;
  const undo_slot& slot = e.undo_ring[(e.undo_index + undo_slots - 1) % undo_slots];
  size_t cells = (size_t)t->S * (size_t)t->S;
  memcpy(e.reference_heights, slot.heights, cells * sizeof(float));
  memcpy(t->heights, slot.heights, cells * sizeof(float));
  if (t->shading) memcpy(t->shading, slot.shading, cells * 3);
  e.dirty = 0;
  // The heights were replaced across the whole map, so the revision, the shading and the objects
  // on the ground must follow or they would keep the undone shape.
  t->height_revision++;
  shading_mark_dirty(t, 0, 0, t->S, t->S);
  editor_reseat_objects(0, 0, t->world_size, t->world_size);
  editor_set_status("Undo!");
}

static void press_status(int code) {
  editor_state_t& e = editor_state;
  // Printable ASCII alone goes through %c; a control code would put an unprintable byte into the
  // status line.
  if (code >= 0x20 && code < 0x7f)
    snprintf(e.status_buffer, sizeof e.status_buffer, "Pressed 0x%02x ('%c')", code, code);
  else
    snprintf(e.status_buffer, sizeof e.status_buffer, "Pressed 0x%02x", code);
  e.editor_status = e.status_buffer;
}

static int mode_key(int code) {
  editor_state_t& e = editor_state;
  terrain* t = e.terrain;
  switch (e.editor_mode) {
    case mode_billboards:
      if (code == 127 || code == 'x') {
        billboard_delete_at_cursor();
        return 1;
      }
      return 0;
    case mode_statues:
      if (code == 127 || code == 'x') {
        statue_delete_at_cursor();
        return 1;
      }
      if (code == 'd') {
        // With deform_lock set nothing is copied, but the key still counts as taken.
        if (!t->deform_lock) statue_duplicate_at_cursor();
        return 1;
      }
      return 0;
    case mode_decals:
      if (code == 127 || code == 'x') {
        decal_delete_near(0);
        return 0;
      }
      if (code == 'X') {
        decal_delete_near(50);
        return 1;
      }
      if (code == 'd') {
        decal_add(1);
        return 1;
      }
      return 0;
    default:
      return 0;
  }
}

static double clampd(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

void editor_button_released(int code) {
  editor_state_t& e = editor_state;
  if (code == menu_keys[menu_key_cursor_left]) {
    // The value 1 stands for a stroke in the view. A press on the sidebar stores the widget plus
    // widget_press_flag instead, and letting that go ends no stroke.
    if (e.left_button == 1) editor_release();
    e.left_button = 0;
  } else if (code == menu_keys[menu_key_cursor_right]) {
    e.pan_active = 0;
  }
}

int editor_key(int code, int pressed) {
  editor_state_t& e = editor_state;
  if (code == 9) return 0;
  if (!e.terrain) return 0;
  if (pressed && code >= 0 && code < 256) press_status(code);
  editor_hover_check();

  if (code == menu_keys[menu_key_cursor_left]) {
    if (pressed) {
      e.tool_counter = 0;
      if (e.hot_widget < 0) {
        editor_press();
        return 1;
      }
      e.left_button = e.hot_widget + widget_press_flag;
      editor_sidebar_click(code);
      return 0;
    }
    if (e.left_button == 1) editor_release();
    e.left_button = 0;
    return 1;
  }
  if (code == menu_keys[menu_key_cursor_right]) {
    // The press also stores the mouse position, so the pan starts from here and not from where the
    // last one ended.
    e.pan_active = pressed;
    if (pressed) {
      e.pan_last_x = (float)mouse_pos[0];
      e.pan_last_y = (float)mouse_pos[1];
    }
    return 1;
  }
  // Over a sidebar widget the keys belong to that widget, and the view moves and commands below
  // are not reached.
  if (e.hot_widget >= 0) {
    if (pressed) editor_sidebar_click(code);
    return 1;
  }
  if (!pressed) return 0;

  // The width of world in view: a 2048 ft world at zoom 2 shows 512 ft, and an arrow key moves the
  // centre a quarter of that, 128 ft.
  float V = e.terrain->world_size / (float)exp2(editor_zoom.value);
  if (code == menu_keys[menu_key_left]) {
    e.view_center_x -= V * 0.25f;
    return 1;
  }
  if (code == menu_keys[menu_key_right]) {
    e.view_center_x += V * 0.25f;
    return 1;
  }
  if (code == menu_keys[menu_key_up]) {
    e.view_center_z -= V * 0.25f;
    return 1;
  }
  if (code == menu_keys[menu_key_down]) {
    e.view_center_z += V * 0.25f;
    return 1;
  }

  static const int number_modes[9] = {mode_smooth,
                                      mode_snap,
                                      mode_gradient_linear_paint,
                                      mode_gradient_linear_add,
                                      mode_gradient_radial_paint,
                                      mode_gradient_radial_add,
                                      mode_gradient_placement,
                                      mode_gradient_edit,
                                      mode_timing_gate};
  double world = e.terrain->world_size;
  switch (code) {
    case '=':
      editor_zoom.value += 0.5;
      return 1;
    case '-':
      editor_zoom.value = editor_zoom.value - 0.5 < editor_zoom.min ? editor_zoom.min : editor_zoom.value - 0.5;
      return 1;
    case ']':
      editor_strength.value = clampd(editor_strength.value * 2, 0, world);
      return 1;
    case '[':
      editor_strength.value = clampd(editor_strength.value * 0.5, 0, world);
      return 1;
    case 's':
      editor_save();
      return 1;
    case 'p':
      editor_export();
      return 1;
    case 'u':
      editor_commit();
      return 1;
    case 8:
      editor_undo();
      return 1;
    case 'f':
      gradient_reset_profile();
      return 1;
    default:
      break;
  }
  if (code >= '1' && code <= '9') {
    editor_set_mode(number_modes[code - '1']);
    return 1;
  }
  return mode_key(code);
}
