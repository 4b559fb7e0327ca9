// Editor object and tile tools: picking, moving and turning checkpoints, statues and
// decals, laying trails of billboards and decals, painting the tile map with its
// transition tiles, and the delete and duplicate operations of the editor's keys.
// Called by the tool dispatch (editor_tools.cpp) and editor_key.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "editor/editor_state.h"
#include "bike/shape.h"
#include "render/mesh.h"
#include "track/ground_textures.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track_objects.h"

// Edits the track's objects and tile map under the mouse. For checkpoints, statues and decals a
// press sets pick_handle to 1 for a centre, 2 for a rotation handle and 0 for neither, and stores
// the picked index in editor_state; the hold functions then move or turn that object. Billboards
// and decals also use their selection as a model: a press on empty ground lays a copy, and holding
// the button lays a trail at the set spacing. deform_lock stops the edits of checkpoints, statues
// and tiles. Functions that move, add or remove statues or decals refresh their lookup grids
// themselves.
static constexpr float pi_f = 3.14159265358979f;

static float dist2(float ax, float az, float bx, float bz) { return (ax - bx) * (ax - bx) + (az - bz) * (az - bz); }

// Rotation handle of an object at (x, z) with angle a.
static void rotation_handle(float x, float z, float a, float* hx, float* hz) {
  // An angle of 0 puts the handle toward -z. The atan2f calls in statue_hold and decal_hold are
  // the inverse of this, so the handle follows the mouse.
  float r4 = 4.0f * editor_marker_size();
  *hx = x - r4 * sinf(a);
  *hz = z - r4 * cosf(a);
}

static void checkpoint_press(float mx, float mz, float r) {
  editor_state_t& e = editor_state;
  e.pick_handle = 0;
  // A miss leaves nothing selected, so the hold that follows cannot drag the gate picked before.
  e.selected_checkpoint = -1;
  for (int k = 0; k < checkpoint_count; k++) {
    const checkpoint& c = checkpoints[k];
    if (dist2(c.x, c.z, mx, mz) <= r * r) {
      e.pick_handle = 1;
    } else {
      // The handle sits at the gate's radius along its direction, whose stored length need not be
      // 1, so it is divided out. A gate with no direction has no handle to pick.
      float L = sqrtf(c.dx * c.dx + c.dz * c.dz);
      if (L > 0 && dist2(c.x + c.dx / L * c.radius, c.z + c.dz / L * c.radius, mx, mz) <= r * r) e.pick_handle = 2;
    }
    if (e.pick_handle) {
      e.selected_checkpoint = k;
      return;
    }
  }
}

// The file name a copy of billboard k is made from; null when it has no texture (a
// roost sprite, say), whose copies would be invisible and never saved.
static const char* billboard_model_texture(int k) {
  const billboard& m = billboards[k];
  const char* name = m.texture_file ? m.texture_file : texture_name(m.texture);
  return name && *name ? name : nullptr;
}

static void billboard_copy_at(int model, float x, float z) {
  editor_state_t& e = editor_state;
  // Copied by value, so the model's fields can still be read after add_billboard has changed the
  // array.
  billboard m = billboards[model];
  const char* name = billboard_model_texture(model);
  if (!name) return;
  int k = add_billboard(x, m.height_offset, z, m.height, m.aspect, name);
  if (k < 0 || k >= billboard_count) return;
  billboards[k].colour[0] = m.colour[0];
  billboards[k].colour[1] = m.colour[1];
  billboards[k].colour[2] = m.colour[2];
  // billboard_hold measures the trail's spacing from this newest copy.
  e.placed_billboard = k;
}

// The first of the track's own billboards after `after`, wrapping round, whose (x, z)
// is within r of m. The roost sprites and the flaggers before them are never picked:
// the view shows no marker for them, and a pick would make a flagger the model that
// new billboards copy.
static int billboard_near(int after, float mx, float mz, float r) {
  int first = first_saved_billboard < 0 ? 0 : first_saved_billboard;
  int n = billboard_count - first;
  if (n <= 0) return -1;
  // The search begins one past the current selection and reaches that one last, so repeated clicks
  // walk through overlapping billboards. With first 4, count 7 and after 5 the order is 6, 4, 5.
  int start = after < first ? -1 : after - first;
  for (int step = 1; step <= n; step++) {
    int k = first + (start + step) % n;
    if (dist2(billboards[k].x, billboards[k].z, mx, mz) <= r * r) return k;
  }
  return -1;
}

static void billboard_press(float mx, float mz, float r) {
  editor_state_t& e = editor_state;
  if (billboard_count <= 0) return;
  int k = billboard_near(e.selected_billboard, mx, mz, r);
  if (k >= 0) {
    e.selected_billboard = k;
    // This press laid no copy, so holding the button after a pick starts no trail.
    e.placed_billboard = -1;
    editor_height.value = billboards[k].height_offset;
    return;
  }
  if (e.selected_billboard >= 0 && e.selected_billboard < billboard_count)
    billboard_copy_at(e.selected_billboard, mx, mz);
}

static void billboard_hold(float mx, float mz) {
  editor_state_t& e = editor_state;
  if (e.selected_billboard < 0 || e.selected_billboard >= billboard_count) return;
  if (e.placed_billboard < 0 || e.placed_billboard >= billboard_count) return;
  const billboard& p = billboards[e.placed_billboard];
  // Spacing is counted in billboard widths: a value of 2 with height 10 and aspect 0.5 is 10 ft
  // between copies.
  float D = (float)editor_billboard_spacing.value * p.height * p.aspect;
  if (dist2(p.x, p.z, mx, mz) < D * D) return;
  // Billboards laid earlier count too, so going back over a trail does not double it.
  for (int k = 0; k < billboard_count; k++)
    if (dist2(billboards[k].x, billboards[k].z, mx, mz) < D * D) return;
  billboard_copy_at(e.selected_billboard, mx, mz);
}

static void statue_press(float mx, float mz, float r) {
  editor_state_t& e = editor_state;
  e.pick_handle = 0;
  e.selected_statue = -1;
  // Centres are tried through the whole list before handles, so another statue's handle lying over
  // a centre does not keep that centre from being picked.
  for (int k = 0; k < statue_count; k++) {
    if (dist2(statues[k].x, statues[k].z, mx, mz) <= r * r) {
      e.selected_statue = k;
      e.pick_handle = 1;
      return;
    }
  }
  for (int k = 0; k < statue_count; k++) {
    float hx, hz;
    rotation_handle(statues[k].x, statues[k].z, statues[k].angle, &hx, &hz);
    if (dist2(hx, hz, mx, mz) <= r * r) {
      e.selected_statue = k;
      e.pick_handle = 2;
      return;
    }
  }
}

static void statue_hold(float mx, float mz) {
  editor_state_t& e = editor_state;
  terrain* t = e.terrain;
  if (t->deform_lock || e.selected_statue < 0 || e.selected_statue >= statue_count) return;
  statue* s = &statues[e.selected_statue];
  if (e.pick_handle == 1) {
    s->x = mx;
    s->z = mz;
    s->y = 0;
    reseat_statue(s);
    statue_grid_rebuild();
  } else if (e.pick_handle == 2) {
    // atan2f returns at most pi, so a drag cannot have produced an angle of 3.25 or more; a statue
    // with one keeps it.
    if (s->angle >= 3.25f) return;
    float old = s->angle;
    float a = atan2f(-(mx - s->x), -(mz - s->z));
    // Angles at or below -2 pi form a range of their own. Shifting by -4 pi puts the new angle
    // between -5 pi and -3 pi, so the statue stays in that range after a turn: an angle of 1 is
    // stored as -11.57.
    if (old <= -2.0f * pi_f) a -= 4.0f * pi_f;
    s->angle = a;
    reseat_statue(s);
  } else {
    return;
  }
  t->modified = 1;
}

static void checkpoint_hold(float mx, float mz) {
  editor_state_t& e = editor_state;
  terrain* t = e.terrain;
  if (t->deform_lock || e.selected_checkpoint < 0 || e.selected_checkpoint >= checkpoint_count) return;
  checkpoint* c = &checkpoints[e.selected_checkpoint];
  if (e.pick_handle == 1) {
    // The gate stands on the ground: the robots steer at its centre, height included.
    c->x = mx;
    c->y = editor_height_at(mx, mz);
    c->z = mz;
  } else if (e.pick_handle == 2) {
    float dx = mx - c->x, dz = mz - c->z;
    float L = sqrtf(dx * dx + dz * dz);
    // Dragged onto the centre the gate would have no direction and no size: no rider
    // could pass it and its handle could never be picked again. It keeps the last one.
    if (!(L > 0.0f)) return;
    // The raw offset is stored as the direction and its length as the radius: a drag to (3, 4)
    // from the centre gives radius 5.
    c->dx = dx;
    c->dy = 0;
    c->dz = dz;
    c->radius = L;
  } else {
    return;
  }
  t->modified = 1;
}

void object_press() {
  editor_state_t& e = editor_state;
  float mx, mz;
  editor_mouse_map(&mx, &mz);
  float r = editor_pick_radius();
  if (e.editor_mode == mode_timing_gate) checkpoint_press(mx, mz, r);
  if (e.editor_mode == mode_billboards) billboard_press(mx, mz, r);
  if (e.editor_mode == mode_statues) statue_press(mx, mz, r);
}

static void decal_hold(float mx, float mz);

void object_hold() {
  editor_state_t& e = editor_state;
  float mx, mz;
  editor_mouse_map(&mx, &mz);
  if (e.editor_mode == mode_timing_gate) checkpoint_hold(mx, mz);
  if (e.editor_mode == mode_billboards) billboard_hold(mx, mz);
  if (e.editor_mode == mode_statues) statue_hold(mx, mz);
  if (e.editor_mode == mode_decals) decal_hold(mx, mz);
}

// The selection after entry `removed` left an array that now holds `count`: an entry
// after it moves down one place, so the same object stays selected; the removed one
// itself leaves its place to the next (or the new last) entry, -1 when none is left.
static int index_after_delete(int selected, int removed, int count) {
  // Removing entry 2 with 5 selected gives 4; removing the last entry while it is selected gives
  // the new last one.
  if (selected > removed) return selected - 1;
  if (selected >= count) return count - 1;
  return selected;
}

void billboard_delete_at_cursor() {
  editor_state_t& e = editor_state;
  if (billboard_count <= 0) return;
  float mx, mz;
  editor_mouse_map(&mx, &mz);
  // The selected billboard is the last candidate, so where several overlap under the mouse another
  // one goes first and the model survives.
  int k = billboard_near(e.selected_billboard, mx, mz, editor_pick_radius());
  if (k < 0) return;
  memmove(billboards + k, billboards + k + 1, sizeof(billboard) * (size_t)(billboard_count - k - 1));
  billboard_count--;
  if (billboard_order_count >= 2) billboard_order_count -= 2;
  int was = e.selected_billboard;
  e.selected_billboard = index_after_delete(was, k, billboard_count);
  // A deleted model is never replaced by a roost sprite or a flagger.
  if (was == k && e.selected_billboard < first_saved_billboard) e.selected_billboard = -1;
  // Later entries have moved down, so the old index could now name another billboard.
  e.placed_billboard = -1;
}

void statue_delete_at_cursor() {
  editor_state_t& e = editor_state;
  terrain* t = e.terrain;
  if (t->deform_lock) return;
  float mx, mz;
  editor_mouse_map(&mx, &mz);
  float r = editor_pick_radius();
  int first = first_saved_statue < 0 ? 0 : first_saved_statue;
  for (int k = first; k < statue_count; k++) {
    if (dist2(statues[k].x, statues[k].z, mx, mz) > r * r) continue;
    // Must come before the memmove, which overwrites the pointer and would leak the instance.
    free(statues[k].shape_instance);
    statues[k].shape_instance = nullptr;
    memmove(statues + k, statues + k + 1, sizeof(statue) * (size_t)(statue_count - k - 1));
    statue_count--;
    e.selected_statue = index_after_delete(e.selected_statue, k, statue_count);
    statue_grid_rebuild();
    t->modified = 1;
    return;
  }
}

void editor_reseat_objects(float x0, float z0, float x1, float z1) {
  // The edges count as inside, so a rectangle from 0 to world_size takes in objects standing
  // exactly on the border.
  auto inside = [&](float x, float z) { return x >= x0 && x <= x1 && z >= z0 && z <= z1; };
  for (int k = 0; k < statue_count; k++) {
    statue* s = &statues[k];
    if (!inside(s->x, s->z)) continue;
    // A start gate's pose belongs to the race (it stands or falls about its hinge):
    // only its height follows the ground.
    if (k < first_saved_statue) s->y = editor_height_at(s->x, s->z) + s->height_offset;
    else reseat_statue(s);
  }
  for (int k = first_saved_billboard; k < billboard_count; k++) {
    billboard* b = &billboards[k];
    if (inside(b->x, b->z)) b->y = editor_height_at(b->x, b->z) + b->height_offset;
  }
  // A timing gate stands on the ground as a moved one does.
  for (int k = 0; k < checkpoint_count; k++) {
    checkpoint* c = &checkpoints[k];
    if (inside(c->x, c->z)) c->y = editor_height_at(c->x, c->z);
  }
}

void statue_duplicate_at_cursor() {
  editor_state_t& e = editor_state;
  terrain* t = e.terrain;
  if (t->deform_lock || e.selected_statue < 0 || e.selected_statue >= statue_count) return;
  float mx, mz;
  editor_mouse_map(&mx, &mz);
  statue s = statues[e.selected_statue];
  const char* shape_name = s.shape_file;
  // add_statue takes names, so where the statue keeps no file name the name is looked up from its
  // loaded shape, mesh or texture.
  if (!shape_name && s.shape_instance) shape_name = shape_get_name(s.shape_instance);
  const char* model_file = s.model_file ? s.model_file : (s.mesh ? model_name(s.mesh) : nullptr);
  const char* texture_file = s.texture_file ? s.texture_file : texture_name(s.texture);
  add_statue(mx, s.height_offset, mz, s.angle, model_file, texture_file, shape_name);
  statue_grid_rebuild();
  t->modified = 1;
}

// Tiles ----------------------------------------------------------------------------

static int tile_side(const terrain* t) { return 1 << t->n; }

// The four corner materials of a tile (corner bits: 0 +x+z, 1 -x+z, 2 +x-z, 3 -x-z).
static void tile_corners(const terrain* t, int tile, int* out) {
  // Bits 8 to 15 and 16 to 23 hold two materials, and the low four bits choose between them per
  // corner: 0x020105 gives material 1 at corners 0 and 2 and material 2 at corners 1 and 3. An
  // unknown tile reads as material 0 throughout.
  int code = tile >= 0 && tile < t->tile_count ? t->tile_codes[tile] : 0;
  for (int c = 0; c < 4; c++) out[c] = (code >> c & 1) ? (code >> 8 & 0xff) : (code >> 16 & 0xff);
}

// Gives the corners in mask a material by swapping in the first tile whose four corners match the
// wanted set exactly. Without such a tile the map stays as it is.
void tile_set_corners(terrain* t, int tx, int tz, int material, int mask) {
  if (!t->tilemap || t->tile_count <= 0) return;
  int side = tile_side(t);
  // A position off the map reads the nearest edge tile; the write below tests the unclamped
  // position, so nothing is changed out there.
  int cx = tx < 0 ? 0 : (tx >= side ? side - 1 : tx);
  int cz = tz < 0 ? 0 : (tz >= side ? side - 1 : tz);
  int current = t->tilemap[(size_t)cz * side + cx];
  int want[4];
  tile_corners(t, current, want);
  // A tile that already fits is kept, which preserves the variant that tile_paint picked at
  // random.
  int same = 1;
  for (int c = 0; c < 4; c++)
    if ((mask >> c & 1) && want[c] != material) same = 0;
  if (same) return;
  for (int c = 0; c < 4; c++)
    if (mask >> c & 1) want[c] = material;
  for (int k = 0; k < t->tile_count; k++) {
    int have[4];
    tile_corners(t, k, have);
    if (memcmp(have, want, sizeof have) != 0) continue;
    if (tx >= 0 && tz >= 0 && tx < side && tz < side && !t->deform_lock) {
      t->tilemap[(size_t)tz * side + tx] = (unsigned char)k;
      t->modified = 1;
    }
    return;
  }
}

void tile_paint() {
  editor_state_t& e = editor_state;
  terrain* t = e.terrain;
  if (!t->tilemap || t->tile_count <= 0) return;
  float mx, mz;
  editor_mouse_map(&mx, &mz);
  // The radius is set in pixels, so the brush covers less ground as the view zooms in.
  float R = (float)editor_radius.value * editor_feet_per_pixel();
  float sp = t->spacing;
  int hi = t->S - 2;
  // Clamped while still a float, since converting an out-of-range value or NaN to int is
  // undefined; the negated test sends NaN to 0.
  auto index = [hi](float v) {
    if (!(v >= 0.0f)) return 0;
    if (v > (float)hi) return hi;
    return (int)v;
  };
  int j0 = index(floorf((mx - R) / sp)), j1 = index(ceilf((mx + R) / sp));
  int i0 = index(floorf((mz - R) / sp)), i1 = index(ceilf((mz + R) / sp));
  shading_recompute(t, j0, i0, j1, i1);
  int side = tile_side(t);
  int tile = (int)editor_tile.value;
  if (tile < 0) tile = 0;
  if (tile >= t->tile_count) tile = t->tile_count - 1;
  // Offsets of the eight neighbours with the corners that touch the painted tile: the one at (-1,
  // -1) touches it with its +x+z corner, mask 1, and the one at (0, -1) with both +z corners, mask
  // 1 + 2 = 3.
  static const int offsets[8][3] = {{-1, -1, 1}, {0, -1, 3}, {1, -1, 2}, {-1, 0, 5},
                                    {1, 0, 10},  {-1, 1, 4}, {0, 1, 12}, {1, 1, 8}};
  // A tile spans two grid steps a side and has its centre on an odd grid point, so the loops visit
  // odd points only: j = 7 belongs to tile 3.
  for (int i = i0 | 1; i < i1; i += 2) {
    for (int j = j0 | 1; j < j1; j += 2) {
      if (dist2((float)j * sp, (float)i * sp, mx, mz) > R * R) continue;
      // Tiles with the same code have the same corners, so one of them is drawn at random to vary
      // the ground.
      int same[max_ground_tiles], count = 0;
      for (int k = 0; k < t->tile_count; k++)
        if (t->tile_codes[k] == t->tile_codes[tile]) same[count++] = k;
      int chosen = count > 1 ? same[editor_rand() % count] : tile;
      int tx = j / 2, tz = i / 2;
      if (tx >= 0 && tz >= 0 && tx < side && tz < side && !t->deform_lock) {
        t->tilemap[(size_t)tz * side + tx] = (unsigned char)chosen;
        t->modified = 1;
      }
      for (const auto& o : offsets) tile_set_corners(t, tx + o[0], tz + o[1], tile, o[2]);
    }
  }
}

// Decals ---------------------------------------------------------------------------

static int decal_valid(int k) {
  const terrain* t = editor_state.terrain;
  return t->decals && k >= 0 && k < t->decal_count;
}

static int decal_counted(int k, texture_id texture, int hide) {
  // With hide set, decals of another texture are passed over by both picking and deleting.
  return !hide || editor_state.terrain->decals[k].texture == texture;
}

static float random_angle() { return (float)editor_rand() * (1.0f / 32767.0f) * 2.0f * pi_f - pi_f; }

// Adds a copy of the selected decal: at the mouse with step 0, or with step 1 one spacing from the
// selected decal toward the mouse, so a trail stays even however fast the mouse moves. Orientation
// 3 shifts the position as described below.
void decal_add(int step) {
  editor_state_t& e = editor_state;
  terrain* t = e.terrain;
  if (!decal_valid(e.selected_decal)) return;
  float mx, mz;
  editor_mouse_map(&mx, &mz);
  // Copied by value, because the realloc below can move the array.
  decal d = t->decals[e.selected_decal];
  float spacing = (float)editor_decal_spacing.value * d.size;
  float nx = mx, nz = mz;
  if (step) {
    float dx = mx - d.x, dz = mz - d.z;
    float L = sqrtf(dx * dx + dz * dz);
    nx = d.x + (L > 0 ? dx / L : 0.0f) * spacing;
    nz = d.z + (L > 0 ? dz / L : 0.0f) * spacing;
  }
  float angle = d.angle;
  switch (editor_orientation.index) {
    case 0:
      break;
    case 1:
      angle = random_angle();
      break;
    case 2:
      angle = atan2f(-(mx - d.x), -(mz - d.z));
      break;
    case 3: {
      // Joins decals end to end. (ex, ez) is the front end of the selected one, half a spacing
      // from its centre, and the new one starts there pointing at the mouse. Angle 0 at z = 0 with
      // spacing 10 puts ez at -5 and, with the mouse straight ahead, the new centre at -10.
      // Without a step the new decal's front end lands on the mouse.
      float ex = d.x - spacing * 0.5f * sinf(d.angle), ez = d.z - spacing * 0.5f * cosf(d.angle);
      angle = atan2f(-(mx - ex), -(mz - ez));
      float ox = spacing * 0.5f * sinf(angle), oz = spacing * 0.5f * cosf(angle);
      if (step) {
        nx = ex - ox;
        nz = ez - oz;
      } else {
        nx = mx + ox;
        nz = mz + oz;
      }
      break;
    }
    case 4: {
      float n[3];
      terrain_normal(t, nx, nz, n);
      if (n[0] * n[0] + n[1] * n[1] + n[2] * n[2] < 1.0f / 1024.0f)
        angle = random_angle();
      else
        angle = atan2f(n[0], n[2]);
      break;
    }
  }
  if (t->decal_count >= t->decal_capacity) {
    int cap = t->decal_capacity > 0 ? t->decal_capacity * 2 : 16;
    // The result goes into p first, so a failed realloc leaves the old array in use and simply
    // adds nothing.
    decal* p = (decal*)realloc(t->decals, sizeof(decal) * (size_t)cap);
    if (!p) return;
    t->decals = p;
    t->decal_capacity = cap;
  }
  d.x = nx;
  d.z = nz;
  d.angle = angle;
  // The stored sine and cosine must change together with the angle, here and in decal_hold.
  d.sin_angle = sinf(angle);
  d.cos_angle = cosf(angle);
  int k = t->decal_count++;
  t->decals[k] = d;
  // Selecting the new decal makes it the starting point of the trail's next step.
  e.selected_decal = k;
  decal_grid_add(t, k);
}

void decal_press() {
  editor_state_t& e = editor_state;
  terrain* t = e.terrain;
  if (!t->decals) return;
  float mx, mz;
  editor_mouse_map(&mx, &mz);
  float r = editor_pick_radius();
  int hide = editor_hide_different.index == 1;
  texture_id tex = decal_valid(e.selected_decal) ? t->decals[e.selected_decal].texture : 0;
  for (int k = 0; k < t->decal_count; k++) {
    if (decal_counted(k, tex, hide) && dist2(t->decals[k].x, t->decals[k].z, mx, mz) <= r * r) {
      e.pick_handle = 1;
      e.selected_decal = k;
      return;
    }
  }
  for (int k = 0; k < t->decal_count; k++) {
    if (!decal_counted(k, tex, hide)) continue;
    float hx, hz;
    rotation_handle(t->decals[k].x, t->decals[k].z, t->decals[k].angle, &hx, &hz);
    if (dist2(hx, hz, mx, mz) <= r * r) {
      e.pick_handle = 2;
      e.selected_decal = k;
      return;
    }
  }
  // Handle 0 makes decal_hold lay a trail, starting from the copy added here.
  e.pick_handle = 0;
  decal_add(0);
}

static void decal_hold(float mx, float mz) {
  editor_state_t& e = editor_state;
  terrain* t = e.terrain;
  if (!t->decals || !decal_valid(e.selected_decal)) return;
  int k = e.selected_decal;
  decal* d = &t->decals[k];
  if (e.pick_handle == 1) {
    if (fabsf(d->x - mx) < 0.001f && fabsf(d->z - mz) < 0.001f) return;
    // Out of the grid before the change and in again after it: both calls get just the index, so
    // they see whatever position and angle are stored at that moment.
    decal_grid_remove(t, k);
    d->x = mx;
    d->z = mz;
    decal_grid_add(t, k);
  } else if (e.pick_handle == 2) {
    float a = atan2f(d->x - mx, d->z - mz);
    if (fabsf(a - d->angle) < 0.001f) return;
    decal_grid_remove(t, k);
    d->angle = a;
    d->sin_angle = sinf(a);
    d->cos_angle = cosf(a);
    decal_grid_add(t, k);
  } else {
    float spacing = (float)editor_decal_spacing.value * d->size;
    float dd = sqrtf(dist2(d->x, d->z, mx, mz));
    // End-to-end decals are also measured from the front end, and the smaller distance counts, so
    // the mouse must be clear of both points before another is laid.
    if (editor_orientation.index == 3) {
      float ex = d->x - spacing * 0.5f * sinf(d->angle), ez = d->z - spacing * 0.5f * cosf(d->angle);
      float db = sqrtf(dist2(ex, ez, mx, mz));
      if (db < dd) dd = db;
    }
    // One decal is added per call; a mouse that ran ahead is caught up with over the following
    // calls.
    if (dd > spacing) decal_add(1);
  }
}

void decal_delete_near(float radius) {
  editor_state_t& e = editor_state;
  terrain* t = e.terrain;
  if (!t->decals) return;
  float mx, mz;
  editor_mouse_map(&mx, &mz);
  if (radius <= 0) radius = editor_pick_radius();
  int hide = editor_hide_different.index == 1;
  texture_id tex = decal_valid(e.selected_decal) ? t->decals[e.selected_decal].texture : 0;
  int original = e.selected_decal, shift = 0, removed_selected = 0;
  int kept = 0;
  for (int k = 0; k < t->decal_count; k++) {
    const decal& d = t->decals[k];
    if (decal_counted(k, tex, hide) && dist2(d.x, d.z, mx, mz) <= radius * radius) {
      // Marked while entry k still holds this decal, before later kept entries are moved down over
      // it.
      mark_decal_dirty(t, k);
      if (k == original) removed_selected = 1;
      if (k < original) shift++;
      continue;
    }
    t->decals[kept++] = d;
  }
  // The selection moves down by the entries removed before it: 6 with two earlier ones gone
  // becomes 4.
  int sel = removed_selected ? -1 : original - shift;
  t->decal_count = kept;
  if (sel < 0) {
    sel = -1;
    // With no selection left, the last decal of the same texture takes over, so hiding and copying
    // stay with that texture. Failing that it is the last decal, or 0 in an empty list, which
    // decal_valid refuses.
    for (int k = kept - 1; k >= 0; k--)
      if (t->decals[k].texture == tex) {
        sel = k;
        break;
      }
    if (sel < 0) sel = kept > 0 ? kept - 1 : 0;
  }
  e.selected_decal = sel;
  // Compacting changed the indices of later decals, so the grid is rebuilt as a whole.
  decal_grid_rebuild(t);
}
