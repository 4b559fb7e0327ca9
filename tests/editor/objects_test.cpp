// Editor object and tile tools: checkpoints picked and dragged, billboard trails and
// deletes, statues moved, turned, duplicated and deleted, tile painting with its
// transition tiles and random variants, decals laid, moved and deleted.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <utility>
#include <vector>

#include "editor/editor.h"
#include "editor/editor_state.h"
#include "game/mainloop.h"
#include "support/editor_fixture.h"
#include "track/ground_textures.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track_objects.h"

namespace {

using EditorObjects = EditorTrack;
constexpr float pi_f = 3.14159265358979f;

// A left-button drag: press at the first point, then an update at each later point
// held, then release. Returns the handle the press picked.
int drag(EditorTrack& f, std::initializer_list<std::pair<float, float>> path) {
  auto p = path.begin();
  f.mouse_at(p->first, p->second);
  editor_key(ed_mouse_left, 1);
  const int handle = editor_state.pick_handle;
  for (++p; p != path.end(); ++p) {
    f.mouse_at(p->first, p->second);
    editor_update();
  }
  editor_key(ed_mouse_left, 0);
  return handle;
}

TEST_F(EditorObjects, CheckpointsArePickedAndDragged) {
  editor_state.editor_mode = mode_timing_gate;
  const checkpoint c0 = checkpoints[0];  // (208, 128), heading -z, radius 30
  EXPECT_EQ(drag(*this, {{c0.x, c0.z}, {200, 140}}), 1);
  EXPECT_EQ(editor_state.selected_checkpoint, 0);
  EXPECT_FLOAT_EQ(checkpoints[0].x, 200);
  EXPECT_FLOAT_EQ(checkpoints[0].z, 140);
  // A moved gate stands on the ground (the robots steer at its height), wherever it goes.
  const float places[][2] = {{200, 140}, {20, 400}, {500, 10}, {200, 140}};
  for (const auto& p : places) {
    ASSERT_EQ(drag(*this, {{checkpoints[0].x, checkpoints[0].z}, {p[0], p[1]}}), 1);
    EXPECT_FLOAT_EQ(checkpoints[0].y, terrain_height(editor_state.terrain, p[0], p[1])) << p[0] << "," << p[1];
  }
  EXPECT_GT(checkpoints[0].y, 1.0f) << "the test ground is not at 0 there";
  // The direction end sets direction and radius.
  EXPECT_EQ(drag(*this, {{200, 140 - 30}, {220, 140}}), 2);
  EXPECT_FLOAT_EQ(checkpoints[0].dx, 20);
  EXPECT_FLOAT_EQ(checkpoints[0].dz, 0);
  EXPECT_FLOAT_EQ(checkpoints[0].radius, 20);
  EXPECT_EQ(editor_state.terrain->modified, 1);
  // Dragged over the centre on its way, the direction end keeps the gate's last
  // direction and size, and can still be picked and dragged out again.
  ASSERT_EQ(drag(*this, {{220, 140}, {210, 140}, {200, 140}}), 2);
  EXPECT_FLOAT_EQ(checkpoints[0].radius, 10);
  EXPECT_FLOAT_EQ(checkpoints[0].dx, 10);
  EXPECT_EQ(drag(*this, {{210, 140}, {200, 120}}), 2);
  EXPECT_FLOAT_EQ(checkpoints[0].radius, 20);
  EXPECT_FLOAT_EQ(checkpoints[0].dz, -20);
  // Nothing near: no selection.
  drag(*this, {{400, 400}});
  EXPECT_EQ(editor_state.selected_checkpoint, -1);
}

TEST_F(EditorObjects, BillboardTrailKeepsItsSpacing) {
  editor_state.editor_mode = mode_billboards;
  int first = first_saved_billboard;
  const billboard model = billboards[first + 1];  // the tinted one at (138, 168)
  mouse_at(model.x, model.z);
  editor_key(ed_mouse_left, 1);
  editor_key(ed_mouse_left, 0);
  ASSERT_EQ(editor_state.selected_billboard, first + 1);
  EXPECT_DOUBLE_EQ(editor_height.value, 0.5);
  int before = billboard_count;
  // A stroke from (150, 200) along +x for 40 ft, half a foot per update.
  mouse_at(150, 200);
  editor_key(ed_mouse_left, 1);
  for (int k = 0; k <= 80; k++) {
    mouse_at(150 + 0.5f * k, 200);
    editor_update();
  }
  editor_key(ed_mouse_left, 0);
  int added = billboard_count - before;
  EXPECT_GE(added, 12);  // every 3 ft (spacing 1 x 6 ft x 0.5)
  EXPECT_LE(added, 15);
  const float D = 3.0f;
  for (int a = first; a < billboard_count; a++)
    for (int b = a + 1; b < billboard_count; b++) {
      float dx = billboards[a].x - billboards[b].x, dz = billboards[a].z - billboards[b].z;
      ASSERT_GE(dx * dx + dz * dz, D * D - 1e-3f) << a << " " << b;
    }
  const billboard& placed = billboards[before];
  EXPECT_EQ(placed.colour[1], 128);
  EXPECT_EQ(placed.colour[2], 0);
  EXPECT_FLOAT_EQ(placed.height, 6);
  EXPECT_FLOAT_EQ(placed.height_offset, 0.5f);

  // 'x' deletes the track's own billboard under the mouse; the roost ones stay.
  mouse_at(150, 200);
  EXPECT_EQ(editor_key('x', 1), 1);
  EXPECT_EQ(billboard_count, before + added - 1);
  mouse_at(billboards[0].x, billboards[0].z);
  int count = billboard_count;
  editor_key('x', 1);
  if (first > 0) {
    EXPECT_EQ(billboard_count, count);
  }
}

// Billboards mode starts from the track's first saved billboard, and a billboard
// without a texture (a roost sprite) is never copied: its copies would be invisible and
// lost on save.
TEST_F(EditorObjects, BillboardModeCopiesOnlyARealModel) {
  editor_state.editor_mode = mode_billboards;
  ASSERT_GT(billboard_count, first_saved_billboard);
  EXPECT_EQ(editor_state.selected_billboard, first_saved_billboard);
  struct Case {
    int model;  // selected_billboard before the stroke
    int laid;   // billboards the press and drag lay
  } cases[] = {
      {first_saved_billboard, 5},
      {0, 0},   // a roost sprite: no texture
      {-1, 0},  // no model
  };
  float z = 300;
  for (const Case& c : cases) {
    editor_state.selected_billboard = c.model;
    int before = billboard_count;
    mouse_at(250, z);
    editor_key(ed_mouse_left, 1);
    for (int k = 1; k <= 24; k++) {
      mouse_at(250 + 0.5f * k, z);  // 12 ft at 3 ft spacing: the press and four more
      editor_update();
    }
    editor_key(ed_mouse_left, 0);
    EXPECT_EQ(billboard_count - before, c.laid) << c.model;
    for (int k = before; k < billboard_count; k++)
      EXPECT_STREQ(billboards[k].texture_file, billboards[first_saved_billboard].texture_file);
    z += 20;
  }

  // A track without billboards of its own starts with no model and lays nothing.
  std::remove((dir + "/billboards").c_str());
  ASSERT_EQ(load(), 1);
  ASSERT_EQ(billboard_count, first_saved_billboard);
  EXPECT_EQ(editor_state.selected_billboard, -1);
  editor_state.editor_mode = mode_billboards;
  mouse_at(300, 300);
  stroke(10);
  EXPECT_EQ(billboard_count, first_saved_billboard);
}

// Only the track's own billboards are picked: a roost sprite or a flagger (no marker in
// the view) under the mouse neither becomes the model nor hides a track billboard from
// 'x'.
TEST_F(EditorObjects, BillboardModeNeverPicksTheProgramsSprites) {
  editor_state.editor_mode = mode_billboards;
  const int model = first_saved_billboard;
  ASSERT_GT(first_saved_billboard, 7);
  billboard& sprite = billboards[7];  // a roost sprite, as one lies on the track in a race
  sprite.x = 300;
  sprite.z = 300;
  int before = billboard_count;
  mouse_at(300, 300);
  stroke(1);
  EXPECT_EQ(editor_state.selected_billboard, model);
  ASSERT_EQ(billboard_count, before + 1) << "the press lays a copy of the model";
  EXPECT_FLOAT_EQ(billboards[before].x, 300);

  const billboard& own = billboards[model + 1];
  sprite.x = own.x;
  sprite.z = own.z;
  mouse_at(own.x, own.z);
  EXPECT_EQ(editor_key('x', 1), 1);
  EXPECT_EQ(billboard_count, before) << "the track billboard under the sprite is deleted";
  EXPECT_EQ(editor_state.selected_billboard, model);
}

// Deleting a billboard or a statue before the selected one keeps the same object
// selected; deleting one after it changes nothing; deleting the selected one hands the
// selection to the object that takes its place.
TEST_F(EditorObjects, DeletingKeepsTheSameObjectSelected) {
  struct Place {
    float x, z;
  };
  // Saved objects, in array order after the fixture's own: two more at these places.
  const Place extra[2] = {{300, 300}, {340, 300}};
  struct Case {
    int statues;    // 1: statues, 0: billboards
    int selected;   // offset from the first saved object (0, 1 the fixture's, 2, 3 the extra)
    int deleted;    // offset of the object deleted
    int expected;   // offset of the selection afterwards
    Place at;       // where the selected object stands afterwards
  } cases[] = {
      {0, 2, 0, 1, extra[0]}, {0, 2, 3, 2, extra[0]}, {0, 2, 2, 2, extra[1]}, {0, 3, 3, 2, extra[0]},
      {1, 2, 0, 1, extra[0]}, {1, 2, 3, 2, extra[0]}, {1, 2, 2, 2, extra[1]}, {1, 3, 3, 2, extra[0]},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.statues ? "statues " : "billboards ") << c.selected << " " << c.deleted);
    ASSERT_EQ(load(), 1);
    int first = c.statues ? first_saved_statue : first_saved_billboard;
    for (const Place& p : extra) {
      if (c.statues) {
        const statue& m = statues[first];
        add_statue(p.x, m.height_offset, p.z, m.angle, m.model_file, m.texture_file, m.shape_file);
      } else {
        const billboard& m = billboards[first];
        add_billboard(p.x, m.height_offset, p.z, m.height, m.aspect, m.texture_file);
      }
    }
    auto where = [&](int k) -> Place {
      return c.statues ? Place{statues[k].x, statues[k].z} : Place{billboards[k].x, billboards[k].z};
    };
    editor_state.editor_mode = c.statues ? mode_statues : mode_billboards;
    int& selected = c.statues ? editor_state.selected_statue : editor_state.selected_billboard;
    selected = first + c.selected;
    Place del = where(first + c.deleted);
    mouse_at(del.x, del.z);
    EXPECT_EQ(editor_key('x', 1), 1);
    ASSERT_EQ(c.statues ? statue_count : billboard_count, first + 3);
    ASSERT_EQ(selected, first + c.expected);
    EXPECT_FLOAT_EQ(where(selected).x, c.at.x);
    EXPECT_FLOAT_EQ(where(selected).z, c.at.z);
  }
}

TEST_F(EditorObjects, HeightSliderLiftsTheSelectedBillboard) {
  editor_state.selected_billboard = first_saved_billboard;
  editor_height.value = 0.5;
  editor_height.rect = {8, 100, 150, 116};
  editor_height.bar_x0 = 80;
  editor_height.bar_x1 = 150;
  mouse_pos[0] = 100;
  mouse_pos[1] = 108;
  editor_key(ed_key_right, 1);
  const billboard& b = billboards[first_saved_billboard];
  EXPECT_FLOAT_EQ(b.height_offset, 0.75f);
  EXPECT_FLOAT_EQ(b.y, terrain_height(editor_state.terrain, b.x, b.z) + 0.75f);
}

// Objects stand on the ground the height tools reshape: after a stroke and after an
// undo every statue and track billboard sits at the ground's height plus its offset,
// and every timing gate on the ground, so none is left floating or buried (in the
// editor or in the race after Tab).
TEST_F(EditorObjects, StatuesAndBillboardsFollowTheGroundUnderThem) {
  terrain* t = editor_state.terrain;
  auto on_ground = [&](const char* when) {
    SCOPED_TRACE(when);
    for (int k = 0; k < statue_count; k++)
      EXPECT_NEAR(statues[k].y, terrain_height(t, statues[k].x, statues[k].z) + statues[k].height_offset, 1e-4f)
          << "statue " << k;
    for (int k = first_saved_billboard; k < billboard_count; k++)
      EXPECT_NEAR(billboards[k].y, terrain_height(t, billboards[k].x, billboards[k].z) + billboards[k].height_offset,
                  1e-4f)
          << "billboard " << k;
    for (int k = 0; k < checkpoint_count; k++)
      EXPECT_NEAR(checkpoints[k].y, terrain_height(t, checkpoints[k].x, checkpoints[k].z), 1e-4f) << "gate " << k;
  };
  std::vector<float> statue_y, billboard_y;
  std::vector<float> gate_y;
  for (int k = 0; k < checkpoint_count; k++) gate_y.push_back(checkpoints[k].y);
  for (int k = 0; k < statue_count; k++) statue_y.push_back(statues[k].y);
  for (int k = 0; k < billboard_count; k++) billboard_y.push_back(billboards[k].y);
  const int track_statue = first_saved_statue;  // (158, 128), angle 0.5
  float gate_pose[9];
  memcpy(gate_pose, statues[0].orientation, sizeof gate_pose);

  struct {
    int mode;
    float x, z;
    float* moved_y;  // an object under the brush centre
    float change;
  } rows[] = {
      {mode_raise, 158, 128, &statues[track_statue].y, 8},
      {mode_lower, 133, 168, &billboards[first_saved_billboard].y, -8},
      {mode_raise, statues[0].x, statues[0].z, &statues[0].y, 8},  // a start gate
      {mode_lower, checkpoints[1].x, checkpoints[1].z, &checkpoints[1].y, -8},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.mode);
    editor_state.editor_mode = r.mode;
    float before = *r.moved_y;
    mouse_at(r.x, r.z);
    stroke(40);
    EXPECT_NEAR(*r.moved_y - before, r.change, 0.05f);
    on_ground("after the stroke");
  }
  float pose[9];
  ground_orientation(pose, statues[track_statue].x, statues[track_statue].z, statues[track_statue].angle);
  for (int c = 0; c < 9; c++) EXPECT_NEAR(statues[track_statue].orientation[c], pose[c], 1e-5f);
  // The race poses a start gate about its hinge: the ground moves only its height.
  EXPECT_EQ(memcmp(gate_pose, statues[0].orientation, sizeof gate_pose), 0);
  EXPECT_NEAR(statues[first_saved_statue + 1].y, statue_y[first_saved_statue + 1], 1e-6f) << "far from every stroke";

  for (size_t n = 0; n < std::size(rows); n++) editor_key(8, 1);
  EXPECT_STREQ(editor_state.editor_status, "Undo!");
  on_ground("after the undo");
  for (int k = 0; k < statue_count; k++) EXPECT_NEAR(statues[k].y, statue_y[k], 1e-4f) << "statue " << k;
  for (int k = first_saved_billboard; k < billboard_count; k++)
    EXPECT_NEAR(billboards[k].y, billboard_y[k], 1e-4f) << "billboard " << k;
  for (int k = 0; k < checkpoint_count; k++) EXPECT_NEAR(checkpoints[k].y, gate_y[k], 1e-4f) << "gate " << k;
}

TEST_F(EditorObjects, StatuesMoveTurnDuplicateAndDelete) {
  editor_state.editor_mode = mode_statues;
  int k = first_saved_statue;  // angle 0.5 at (158, 128); k + 1 camera-facing at (98, 128)
  mouse_at(158, 128);
  editor_key(ed_mouse_left, 1);
  EXPECT_EQ(editor_state.selected_statue, k);
  EXPECT_EQ(editor_state.pick_handle, 1);
  mouse_at(160, 130);
  editor_update();
  editor_key(ed_mouse_left, 0);
  EXPECT_FLOAT_EQ(statues[k].x, 160);
  EXPECT_FLOAT_EQ(statues[k].z, 130);
  EXPECT_NEAR(statues[k].y, terrain_height(editor_state.terrain, 160, 130) + statues[k].height_offset, 1e-4f);

  // Turning by the rotation handle, 4 r' = 10.24 ft behind the statue.
  const float r4 = 4 * 2.56f;
  struct {
    int index;
    float angle;
    float lo, hi;
  } rows[] = {{k, 0.5f, -pi_f, pi_f}, {k + 1, 4.0f, 4.0f, 4.0f}, {k, -7.0f, -5 * pi_f, -3 * pi_f}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.angle);
    statue& s = statues[r.index];
    s.angle = r.angle;
    mouse_at(s.x - r4 * sinf(s.angle), s.z - r4 * cosf(s.angle));
    editor_key(ed_mouse_left, 1);
    ASSERT_EQ(editor_state.selected_statue, r.index);
    ASSERT_EQ(editor_state.pick_handle, 2);
    mouse_at(s.x + 5, s.z + 5);  // the handle pulled behind: angle atan2(-5, -5)
    editor_update();
    editor_key(ed_mouse_left, 0);
    EXPECT_GE(s.angle, r.lo);
    EXPECT_LE(s.angle, r.hi);
    if (r.angle != 4.0f) {
      EXPECT_NEAR(fmodf(s.angle + 8 * pi_f, 2 * pi_f), fmodf(atan2f(-5, -5) + 8 * pi_f, 2 * pi_f), 1e-4f);
    }
  }

  // 'd' copies the selected statue to the mouse, 'x' deletes a track statue there.
  editor_state.selected_statue = k;
  int count = statue_count;
  mouse_at(300, 300);
  EXPECT_EQ(editor_key('d', 1), 1);
  ASSERT_EQ(statue_count, count + 1);
  EXPECT_FLOAT_EQ(statues[count].x, 300);
  EXPECT_FLOAT_EQ(statues[count].angle, statues[k].angle);
  EXPECT_STREQ(statues[count].model_file, statues[k].model_file);
  EXPECT_EQ(editor_key('x', 1), 1);
  EXPECT_EQ(statue_count, count);
  // The start-gate statues are never deleted.
  mouse_at(statues[0].x, statues[0].z);
  editor_key('x', 1);
  EXPECT_EQ(statue_count, count);
  // Under the deform lock neither happens.
  editor_state.terrain->deform_lock = 1;
  mouse_at(160, 130);
  editor_key('x', 1);
  editor_key('d', 1);
  EXPECT_EQ(statue_count, count);
  editor_state.terrain->deform_lock = 0;
}

TEST_F(EditorObjects, TileCornersNeedAMatchingTransitionTile) {
  terrain* t = editor_state.terrain;
  int side = 1 << t->n;
  // Cell (0, 0) is grass far from the loop; make it dirt.
  t->tilemap[0] = 0;
  tile_set_corners(t, 0, 0, 1, 2);  // only the -x+z corner grass: no such tile
  EXPECT_EQ(t->tilemap[0], 0);
  tile_set_corners(t, 0, 0, 1, 6);  // -x+z and +x-z grass: dirt-grass-0110
  EXPECT_EQ(t->tilemap[0], 2);
  tile_set_corners(t, 0, 0, 1, 6);  // already so: unchanged
  EXPECT_EQ(t->tilemap[0], 2);
  // Cells outside the map are read clamped and never written.
  tile_set_corners(t, -1, 0, 0, 15);
  tile_set_corners(t, side, side, 0, 15);
  EXPECT_EQ(t->tilemap[0], 2);
}

TEST_F(EditorObjects, PaintingATileLeavesUnmatchedNeighbours) {
  terrain* t = editor_state.terrain;
  int side = 1 << t->n;
  for (int k = 0; k < side * side; k++) t->tilemap[k] = 0;
  editor_state.editor_mode = mode_tilemap_edit;
  editor_tile.value = 1;
  editor_radius.value = 2;  // 1 ft: the one odd vertex (129, 129)
  mouse_at(258, 258);
  stroke(1);
  int painted = 0;
  for (int k = 0; k < side * side; k++) painted += t->tilemap[k] != 0;
  EXPECT_EQ(painted, 1);
  EXPECT_EQ(t->tilemap[64 * side + 64], 1);
}

TEST_F(EditorObjects, IdenticalTilesArePaintedAtRandom) {
  terrain* t = editor_state.terrain;
  ASSERT_EQ(t->tile_count, 3);
  t->tile_codes[3] = t->tile_codes[1];
  t->tile_count = 4;
  srand(7);
  editor_state.editor_mode = mode_tilemap_edit;
  editor_tile.value = 1;
  editor_radius.value = 80;  // 40 ft
  mouse_at(256, 256);
  stroke(1);
  int side = 1 << t->n, ones = 0, threes = 0;
  for (int k = 0; k < side * side; k++) {
    ones += t->tilemap[k] == 1 && abs(k % side - 64) < 9 && abs(k / side - 64) < 9;
    threes += t->tilemap[k] == 3;
  }
  ASSERT_GT(ones + threes, 150);
  EXPECT_GT(threes, (ones + threes) * 3 / 10);
  EXPECT_LT(threes, (ones + threes) * 7 / 10);
}

struct EditorDecals : EditorTrack {
  void SetUp() override {
    EditorTrack::SetUp();
    terrain* t = editor_state.terrain;
    t->decals = (decal*)malloc(sizeof(decal) * 4);
    t->decal_capacity = 4;
    t->decal_count = 0;
    auto add = [t](texture_id tex, float x, float z) {
      decal d = {tex, x, z, 0.0f, 4.0f, 1.0f, 0.0f, 1.0f};
      t->decals[t->decal_count] = d;
      decal_grid_add(t, t->decal_count++);
    };
    add(7, 250, 250);
    add(8, 260, 256);
    add(7, 262, 256);
    add(7, 400, 400);
    editor_state.selected_decal = 0;
  }
};

TEST_F(EditorDecals, LaidMovedAndTurned) {
  editor_state.editor_mode = mode_decals;
  terrain* t = editor_state.terrain;
  // A press on nothing lays a copy at the mouse, facing away from the model.
  mouse_at(250, 230);
  editor_key(ed_mouse_left, 1);
  ASSERT_EQ(t->decal_count, 5);
  EXPECT_EQ(editor_state.selected_decal, 4);
  EXPECT_EQ(editor_state.pick_handle, 0);
  EXPECT_FLOAT_EQ(t->decals[4].x, 250);
  EXPECT_FLOAT_EQ(t->decals[4].z, 230);
  EXPECT_NEAR(t->decals[4].angle, atan2f(0, 20), 1e-5f);
  // Dragging on lays a chain one spacing (0.75 x 4 ft) apart.
  mouse_at(250, 220);
  editor_update();
  editor_key(ed_mouse_left, 0);
  ASSERT_EQ(t->decal_count, 6);
  EXPECT_NEAR(t->decals[5].z, 230 - 3, 1e-4f);
  // Picking a centre moves it.
  mouse_at(262, 256);
  editor_key(ed_mouse_left, 1);
  EXPECT_EQ(editor_state.selected_decal, 2);
  EXPECT_EQ(editor_state.pick_handle, 1);
  mouse_at(270, 270);
  editor_update();
  editor_key(ed_mouse_left, 0);
  EXPECT_FLOAT_EQ(t->decals[2].x, 270);
  EXPECT_FLOAT_EQ(t->decals[2].z, 270);
  // 'd' puts a copy one spacing towards the mouse.
  mouse_at(280, 270);
  editor_key('d', 1);
  ASSERT_EQ(t->decal_count, 7);
  EXPECT_NEAR(t->decals[6].x, 273, 1e-4f);
}

TEST_F(EditorDecals, DeleteNearHonoursHideDifferent) {
  editor_state.editor_mode = mode_decals;
  terrain* t = editor_state.terrain;
  editor_hide_different.index = 1;
  mouse_at(256, 256);
  EXPECT_EQ(editor_key('X', 1), 1);
  ASSERT_EQ(t->decal_count, 2);
  EXPECT_EQ(t->decals[0].texture, 8);
  EXPECT_EQ(t->decals[1].texture, 7);
  EXPECT_EQ(editor_state.selected_decal, 1);  // the last one left with texture 7
  editor_hide_different.index = 0;
  mouse_at(400, 400);
  EXPECT_EQ(editor_key('x', 1), 0);
  EXPECT_EQ(t->decal_count, 1);
  EXPECT_EQ(editor_state.selected_decal, 0);
}

}  // namespace
