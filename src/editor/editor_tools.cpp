// Editor tool dispatch and height tools: the per-tick editor_update, what a left press
// on the map starts and its release finishes in each mode, and the height brushes
// (Raise, Lower, Smooth, Smudge, the gradient paint modes) and Snap that reshape the
// terrain measured against the reference heights of the last commit. Called by
// editor_key and the main loop.
#include <cmath>
#include <vector>

#include "editor/editor.h"
#include "editor/editor_state.h"
#include "game/mainloop.h"
#include "track/terrain.h"

// Height on the reference grid at (u, v) in units of coarse cells of c samples, split
// into triangles exactly as terrain_height splits its cells.
static float reference_grid_height(const terrain* t, float u, float v, int c) {
  // Samples come from the heights of the last commit, so tools reading through here do not see
  // their own writes until the next commit.
  const float* h = editor_state.reference_heights;
  int S = t->S;
  float limit = (float)(S / c + 2);
  // The negated test also catches NaN, which becomes 0. Bounding u and v keeps the later
  // arithmetic on column and row numbers small; with S = 1024 and c = 8 the upper limit is 130.
  if (!(u >= -2.0f)) u = u != u ? 0.0f : -2.0f;
  if (!(v >= -2.0f)) v = v != v ? 0.0f : -2.0f;
  if (u > limit) u = limit;
  if (v > limit) v = limit;
  terrain_triangle tr = terrain_cell_triangle(u, v);
  // Corners past the border repeat the border sample. With S = 1024 and c = 8, column 130 becomes
  // 1040 and then 1023.
  auto at = [&](int col, int row) {
    col *= c;
    row *= c;
    col = col < 0 ? 0 : (col > S - 1 ? S - 1 : col);
    row = row < 0 ? 0 : (row > S - 1 ? S - 1 : row);
    return h[(size_t)row * S + col];
  };
  float hp = at(tr.pi, tr.pj), hq = at(tr.qi, tr.qj), hr = at(tr.ri, tr.rj);
  // Corner p is the base; r adds the change along z and q the change along x, each by its weight.
  return hp + (hr - hp) * tr.wz + (hq - hp) * tr.wx;
}

// Level t->n is the finest, one sample per cell, and each level below it doubles the cell: with n
// = 10, level 7 gives 8 samples. The exponent is held to 0..20 so the shift stays defined.
static int level_cell(const terrain* t, int level) {
  int e = t->n - level;
  if (e < 0) e = 0;
  if (e > 20) e = 20;
  return 1 << e;
}

// Takes a column j and a row i on the full grid and reads the plane of the coarse cell above them.
// With c = 8, column 12 becomes u = 1.5, halfway between samples 8 and 16.
float snap_height_at(const terrain* t, int level, int j, int i) {
  int c = level_cell(t, level);
  return reference_grid_height(t, (float)j / (float)c, (float)i / (float)c, c);
}

// Same lookup as snap_height_at, but from map coordinates, so the cell size is first turned into
// map units.
float reference_height_at(const terrain* t, int level, float x, float z) {
  int c = level_cell(t, level);
  float cell = t->spacing * (float)c;
  return reference_grid_height(t, x / cell, z / cell, c);
}

static int clampi(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// A grid index from a float (floor or ceil done by the caller), clamped to the grid.
static int grid_index(float v, int S) {
  // Catches NaN as well as negatives; both range tests come before the cast because converting an
  // out-of-range float to int is undefined.
  if (!(v >= 0.0f)) return 0;
  if (v > (float)(S - 1)) return S - 1;
  return (int)v;
}

// Stores a new height under the deform lock, widening the terrain's range.
static void store_height(terrain* t, int j, int i, float v) {
  // An index off the grid, or a non-zero deform_lock, drops the write silently, and modified stays
  // as it was.
  if (j < 0 || i < 0 || j >= t->S || i >= t->S || t->deform_lock) return;
  t->modified = 1;
  // The range only grows here: cutting down the highest peak leaves max_height at its old value.
  if (v < t->min_height) t->min_height = v;
  if (v > t->max_height) t->max_height = v;
  t->heights[(size_t)i * t->S + j] = v;
}

// Computes every sample from the reference heights, not from the current ones, so a held press
// does not pile up Raise or Lower. A sample is rewritten only when the new height lies farther
// from its reference than the current one.
static void height_brush(int mode) {
  editor_state_t& e = editor_state;
  terrain* t = e.terrain;
  float mx, mz;
  editor_mouse_map(&mx, &mz);
  if (mode == mode_smudge) {
    float dx = e.smudge_anchor[0] - mx, dz = e.smudge_anchor[1] - mz;
    float d2 = dx * dx + dz * dz;
    // Until the mouse is one unit away from the anchor there is no direction to smudge along, and
    // the division by d below needs a non-zero distance.
    if (d2 < 1.0f) return;
    float d = sqrtf(d2);
    // Pulls the anchor along behind the mouse at distance 1. With the anchor at x = 5 and the
    // mouse at x = 10, it moves to x = 9.
    e.smudge_anchor[0] = mx + dx / d;
    e.smudge_anchor[1] = mz + dz / d;
  }
  float k = editor_feet_per_pixel();
  // The sliders hold pixels, so the brush covers more ground when zoomed out. Inside Ri the full
  // effect applies; between Ri and R it fades.
  float R = (float)editor_radius.value * k;
  float Ri = (float)(editor_radius.value * editor_focus.value) * k;
  float sp = t->spacing;
  int S = t->S;
  int j0 = grid_index(floorf((mx - R) / sp), S), j1 = grid_index(ceilf((mx + R) / sp), S);
  int i0 = grid_index(floorf((mz - R) / sp), S), i1 = grid_index(ceilf((mz + R) / sp), S);
  float strength = (float)editor_strength.value;
  const float* ref = e.reference_heights;

  int q = 1;
  std::vector<int> half;
  if (mode == mode_smooth) {
    float qs = strength;
    q = qs >= 1024.0f ? 1024 : (qs < 1.0f ? 1 : (int)qs);
    half.resize(q);
    // Half-width of the averaging disc at r rows from its centre, in samples. For q = 5 the
    // entries are 5, 4, 4, 4, 3.
    for (int r = 0; r < q; r++) half[r] = (int)sqrtf((float)(q * q - r * r));
  }
  // Used by Smudge alone: the anchor was just placed at distance 1, so this is a unit vector
  // pointing back along the stroke.
  float ux = e.smudge_anchor[0] - mx, uz = e.smudge_anchor[1] - mz;
  double smooth_sum = 0;
  int smooth_count = 0, smooth_column = -1, smooth_row = -1;

  for (int i = i0; i <= i1; i++) {
    for (int j = j0; j <= j1; j++) {
      float vx = (float)j * sp, vz = (float)i * sp;
      float d = sqrtf((vx - mx) * (vx - mx) + (vz - mz) * (vz - mz));
      if (d >= R) continue;
      float w = 1.0f;
      if (d >= Ri) {
        // Here Ri <= d < R, so the divisor is positive. The weight runs smoothly from 1 at Ri to 0
        // at R, and is 0.5 halfway.
        float tt = (d - Ri) / (R - Ri);
        w = 1.0f - 3.0f * tt * tt + 2.0f * tt * tt * tt;
      }
      float b = ref[(size_t)i * S + j];
      float c = t->heights[(size_t)i * S + j];
      float h = b;
      switch (mode) {
        case mode_raise:
          h = b + strength;
          break;
        case mode_lower:
          h = b - strength;
          break;
        case mode_smooth: {
          // The disc sum slides along the row: each row of the disc drops the column
          // leaving it and takes the one entering.
          if (j != smooth_column || i != smooth_row) {
            // The samples inside the circle are contiguous along a row, so this full sum runs once
            // per row, at the first of them.
            smooth_sum = 0;
            smooth_count = 0;
            for (int r = -q + 1; r < q; r++) {
              int row = clampi(i + r, 0, S - 1);
              int hw = half[r < 0 ? -r : r];
              for (int col = j - hw; col <= j + hw; col++) smooth_sum += ref[(size_t)row * S + clampi(col, 0, S - 1)];
              // Columns clamped to the border are still counted, so the count is the same
              // everywhere: 79 for q = 5.
              smooth_count += 2 * hw + 1;
            }
          }
          h = smooth_count ? (float)(smooth_sum / smooth_count) : b;
          // Ready for the next column of this row.
          for (int r = -q + 1; r < q; r++) {
            const float* row = ref + (size_t)clampi(i + r, 0, S - 1) * S;
            int hw = half[r < 0 ? -r : r];
            // With hw = 4 and j = 20 the row covers 16 to 24; adding 25 and dropping 16 makes it
            // 17 to 25.
            smooth_sum += (double)row[clampi(j + 1 + hw, 0, S - 1)] - (double)row[clampi(j - hw, 0, S - 1)];
          }
          smooth_column = j + 1;
          smooth_row = i;
          break;
        }
        case mode_smudge: {
          double sum = 0;
          int count = 0;
          for (int step = 0;; step++) {
            float s = (float)step * sp * 0.5f;
            // Averages reference heights at half-sample steps back along the stroke. Strength 4
            // takes 8 of them; strength 0 takes none and leaves the reference height.
            if (!(s < strength * sp)) break;
            sum += reference_height_at(t, t->n, vx + ux * s, vz + uz * s);
            count++;
          }
          h = count ? (float)(sum / count) : b;
          break;
        }
        case mode_gradient_linear_paint:
          h = linear_gradient_height(vx, vz);
          break;
        case mode_gradient_linear_add:
          h = b + linear_gradient_height(vx, vz);
          break;
        case mode_gradient_radial_paint:
          h = radial_gradient_height(vx, vz);
          break;
        case mode_gradient_radial_add:
          h = b + radial_gradient_height(vx, vz);
          break;
      }
      float v = b + (h - b) * w;
      // With a reference of 100 and a current height of 104, a target of 103 is skipped and 106
      // goes on. The negated test skips a NaN target too.
      if (!(fabsf(c - b) < fabsf(v - b))) continue;
      if (mode >= mode_gradient_linear_paint && mode <= mode_gradient_radial_add) {
        // Gradient modes approach their target in steps, with strength as a fraction. For
        // reference 0, target 10 and strength 0.25, successive passes give 2.5, 5, 7.5 and 10.
        float f = strength < 0 ? 0.0f : (strength > 1 ? 1.0f : strength);
        float g = f * (v - b);
        if (g > 0 ? v > c + g : v < c + g) v = c + g;
      }
      // Submode 1 keeps the result from going below the reference height, submode 2 from going
      // above it.
      if (editor_submode.index == 1 && v < b) v = b;
      if (editor_submode.index == 2 && v > b) v = b;
      store_height(t, j, i, v);
    }
  }
  e.dirty = 1;
  editor_set_status("Update needed!");
  // Runs after the loop so that it works on the finished heights.
  shading_recompute(t, j0, i0, j1, i1);
  t->height_revision++;
  editor_reseat_objects((float)j0 * sp, (float)i0 * sp, (float)j1 * sp, (float)i1 * sp);
}

// Replaces the samples of one coarse cell under the mouse by the planes through its corner
// reference heights. Unlike the brushes it writes whatever the current height is.
static void snap_tool() {
  editor_state_t& e = editor_state;
  terrain* t = e.terrain;
  float mx, mz;
  editor_mouse_map(&mx, &mz);
  float sp = t->spacing;
  float strength = (float)editor_strength.value;
  // Finds the smallest power-of-two cell at least strength wide, up to 2^20 samples. With spacing
  // 2 and strength 50, ex = 5: 32 samples, 64 units.
  int ex = 0;
  while (ex < 20 && sp * (float)(1 << ex) < strength) ex++;
  int c = 1 << ex;
  int S = t->S;
  auto start = [&](float m) {
    float f = floorf(m / sp);
    if (!(f > -1e9f && f < 1e9f)) f = 0;
    int v = (int)f;
    // Rounds down to a cell start with floor, since integer division would round negatives toward
    // zero: -3 with c = 32 gives -32.
    v = (int)(floorf((float)v / (float)c)) * c;
    return v;
  };
  int js = start(mx), is = start(mz);
  int j0 = clampi(js, 0, S - 1), j1 = clampi(js + c, 0, S - 1);
  int i0 = clampi(is, 0, S - 1), i1 = clampi(is + c, 0, S - 1);
  // Both borders of the cell are included. Level t->n - ex makes level_cell return the same c.
  for (int i = i0; i <= i1; i++)
    for (int j = j0; j <= j1; j++) store_height(t, j, i, snap_height_at(t, t->n - ex, j, i));
  e.dirty = 1;
  editor_set_status("Update needed!");
  shading_recompute(t, j0 - 1, i0 - 1, j1 + 1, i1 + 1);
  t->height_revision++;
  editor_reseat_objects((float)j0 * sp, (float)i0 * sp, (float)j1 * sp, (float)i1 * sp);
}

// Handles of the selected gradient win over others lying on them. A press on another gradient only
// selects it; pick_handle stays 0, so dragging takes a second press.
static void gradient_placement_press() {
  editor_state_t& e = editor_state;
  gradient* g = gradient_selected();
  if (!g) return;
  float mx, mz;
  editor_mouse_map(&mx, &mz);
  float r = editor_pick_radius();
  auto near = [&](float x, float z) { return (x - mx) * (x - mx) + (z - mz) * (z - mz) <= r * r; };
  if (near(g->start_x, g->start_z)) {
    e.pick_handle = 1;
  } else if (near(g->end_x, g->end_z)) {
    e.pick_handle = 2;
  } else {
    e.pick_handle = 0;
    // The loop runs to the end, so among overlapping handles the highest index is selected. The
    // selected point is cleared because its index belonged to the previous gradient.
    for (int i = 0; i < e.gradient_count; i++) {
      const gradient* o = &e.gradients[i];
      if (near(o->start_x, o->start_z) || near(o->end_x, o->end_z)) {
        e.selected_gradient = i;
        e.selected_point = -1;
      }
    }
  }
}

// A gradient whose profile has more than two points or any raised point is dragged
// whole; a flat two-point one is stretched.
static int gradient_shaped(const gradient* g) {
  if (g->point_count > 2) return 1;
  for (int i = 0; i < g->point_count; i++)
    if (g->points[i].height != 0.0f) return 1;
  return 0;
}

static void gradient_placement_hold() {
  editor_state_t& e = editor_state;
  gradient* g = gradient_selected();
  if (!g) return;
  float mx, mz;
  editor_mouse_map(&mx, &mz);
  if (e.pick_handle == 1) {
    if (gradient_shaped(g)) {
      float dx = mx - g->start_x, dz = mz - g->start_z;
      g->start_x += dx;
      g->start_z += dz;
      g->end_x += dx;
      g->end_z += dz;
    } else {
      g->start_x = mx;
      g->start_z = mz;
    }
  } else if (e.pick_handle == 2) {
    if (gradient_shaped(g)) {
      float dx = mx - g->start_x, dz = mz - g->start_z;
      float L = sqrtf(dx * dx + dz * dz);
      // A shaped profile keeps its length, so its end handle only turns it. With the start at (0,
      // 0), the mouse at (30, 40) and length 100, the end lands on (60, 80).
      float len = g->point_count ? g->points[g->point_count - 1].distance : 0.0f;
      if (L > 0) {
        g->end_x = g->start_x + dx / L * len;
        g->end_z = g->start_z + dz / L * len;
      }
    } else {
      g->end_x = mx;
      g->end_z = mz;
    }
  }
}

void editor_press() {
  editor_state_t& e = editor_state;
  // A counter of 0 makes the first editor_hold run its tool at once instead of waiting out an
  // interval.
  e.tool_counter = 0;
  e.left_button = 1;
  switch (e.editor_mode) {
    case mode_raise:
    case mode_lower:
    case mode_smooth:
    case mode_snap:
      // Committing first makes the stroke measure from the heights present when the button went
      // down.
      editor_commit();
      break;
    case mode_smudge:
      editor_mouse_map(&e.smudge_anchor[0], &e.smudge_anchor[1]);
      editor_commit();
      break;
    case mode_gradient_placement:
      gradient_placement_press();
      break;
    case mode_gradient_edit:
      gradient_edit_press();
      break;
    case mode_timing_gate:
    case mode_billboards:
    case mode_statues:
      object_press();
      break;
    case mode_decals:
      decal_press();
      break;
    default:
      break;
  }
}

void editor_release() {
  editor_state_t& e = editor_state;
  // Depends on the order of the mode enumerators: mode_snap and those numbered below it commit
  // here.
  if (e.editor_mode <= mode_snap) {
    editor_commit();
  } else if (e.editor_mode == mode_gradient_placement && e.pick_handle != 0) {
    gradient* g = gradient_selected();
    // Stretching moved the end points but left the profile's point distances alone, so the profile
    // is reset once the drag ends.
    if (g && g->point_count <= 2 && !gradient_shaped(g)) gradient_reset_profile();
  }
  e.left_button = 0;
}

void editor_hold() {
  editor_state_t& e = editor_state;
  // Taken before the increment, so the brushes act on ticks 0, 32, 64 and so on, while the
  // placement drag follows the mouse on each call.
  int counter = e.tool_counter++;
  switch (e.editor_mode) {
    case mode_raise:
    case mode_lower:
    case mode_smooth:
    case mode_smudge:
    case mode_gradient_linear_paint:
    case mode_gradient_linear_add:
    case mode_gradient_radial_paint:
    case mode_gradient_radial_add:
      if (counter % 32 == 0) height_brush(e.editor_mode);
      break;
    case mode_snap:
      if (counter % 16 == 0) snap_tool();
      break;
    case mode_gradient_placement:
      gradient_placement_hold();
      break;
    case mode_gradient_edit:
      if (e.pick_handle == 1) gradient_edit_drag();
      break;
    case mode_tilemap_edit:
      if (counter % 32 == 0) tile_paint();
      break;
    default:
      object_hold();
      break;
  }
}

void editor_update() {
  editor_state_t& e = editor_state;
  if (!e.terrain) return;
  editor_hover_check();
  if (e.pan_active) {
    float k = editor_feet_per_pixel();
    float px = (float)mouse_pos[0], py = (float)mouse_pos[1];
    // The centre moves against the mouse, so the ground stays under the cursor: at 0.5 units per
    // pixel, 10 pixels right moves the centre 5 units left.
    e.view_center_x += (e.pan_last_x - px) * k;
    e.view_center_z += (e.pan_last_y - py) * k;
    e.pan_last_x = px;
    e.pan_last_y = py;
  }
  if (e.left_button == 0) return;
  // left_button is 0 when up, 1 for a map press, or widget_press_flag plus a widget index. A held
  // widget repeats its click only while the mouse is over it, and such a press does not reach the
  // map tools.
  if (e.left_button >= widget_press_flag) {
    if (e.left_button - widget_press_flag == e.hot_widget) editor_sidebar_click(16);
    return;
  }
  editor_hold();
}
