// The track's text formats read from files: tileinfo and tile codes, timing gates,
// billboards and statues, lighting; and the shade of flat ground.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "files/search.h"
#include "files/stream.h"
#include "game/cmdline.h"
#include "render/gl_ext.h"
#include "render/texture.h"
#include "support/files_roots.h"
#include "support/render_fixtures.h"
#include "support/track_builder.h"
#include "track/lighting.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track_objects.h"

namespace {

// Runs the track's text loaders on files written to a temporary install folder, then compares the
// global tables they fill with hand-worked values. Each test writes its text, calls one loader and
// reads the tables or the console lines printed since a mark. The tests share global state: the
// current terrain, the statue, billboard and gate tables, and the lighting record. SetUp therefore
// installs a flat terrain before creating the object tables, and TearDown empties the tables
// before it frees that terrain. A test that loads gates twice has to free the first set itself.
struct Formats : ::testing::Test {
  files_temp_roots roots;
  terrain t{};
  // The name is appended with no separator, which relies on roots.install already ending in one.
  std::string path(const char* name) { return roots.install + name; }
  std::string write(const char* name, const std::string& text) {
    files_write(path(name), text);
    return path(name);
  }
  void SetUp() override {
    // The ground is a constant 5 high, so a statue's expected height is simply 5 plus its own
    // offset. The terrain must be current before objects are added, because their placement is
    // measured against it.
    track_test_terrain(&t, 7, 2.0f, [](int, int) { return 5.0f; });
    current_terrain = &t;
    track_objects_create();
  }
  void TearDown() override {
    free_timing_gates();
    track_objects_free();
    // The global pointer goes back to the program's own record before t is freed, so it never
    // points at released tables.
    current_terrain = &terrain_record;
    terrain_free(&t);
  }
  // Writes the text and feeds it to load_tileinfo. A failed ASSERT here returns only from this
  // helper, not from the calling test, so callers assert tile_count themselves before they index
  // the tiles.
  void tileinfo(const std::string& text) {
    stream* s = stream_open(write("tileinfo", text).c_str(), "rb");
    ASSERT_NE(s, nullptr);
    load_tileinfo(&t, s);
    stream_close(s);
  }
};

TEST_F(Formats, TileinfoCurvesRoostAndCodes) {
  // The mark is taken before the load, so the warning checks below see only what this load prints.
  int mark = console_mark();
  tileinfo(
      "texture @a/dirt.png\nfriction 0.8 30\nfriction 1.2 10\nroll_resist 1 2 3\n"
      "roost texture=\"@my roost.png\" splash=1 fade_a=-256 fade_r=100 r=300 count=\n"
      "roost\nroost\nroost\nroost\naddtile\n"
      "texture @a/grass.png\n"
      "friction 1 1\nfriction 1 2\nfriction 1 3\nfriction 1 4\nfriction 1 5\nfriction 1 6\nfriction 1 7\nfriction 1 8\n"
      "friction 1 9\naddtile\n"
      "texture @a/dirt-grass-0110.png\naddtile\ntexture @a/dirt-alt2.png\naddtile\ntexture @a/plain.png\naddtile\n"
      "texture @a/dirt-nothing.png\naddtile\nbogus line\n");
  ASSERT_EQ(t.tile_count, 6);
  const ground_tile& d = t.tiles[0];
  // Friction points are kept in order of rising speed, not in file order: 0.8 at 30 is written
  // first but ends up behind 1.2 at 10. Slots that no line filled read as friction 1 at speed 0.
  EXPECT_FLOAT_EQ(d.friction[0], 1.2f);
  EXPECT_FLOAT_EQ(d.friction_speed[0], 10);
  EXPECT_FLOAT_EQ(d.friction[1], 0.8f);
  EXPECT_FLOAT_EQ(d.friction_speed[1], 30);
  EXPECT_FLOAT_EQ(d.friction[2], 1.0f);
  EXPECT_FLOAT_EQ(d.friction_speed[2], 0);
  // splash=1 turns the roost into kind 2, while a bare roost line gives kind 1, as slot 3 shows
  // below.
  EXPECT_EQ(d.roost[0].kind, 2);
  // Fade rates are scaled down to whole numbers: -256 is stored as -2, and 100 is too small to
  // survive and becomes 0. Colours are clamped instead, so r=300 gives 255.
  EXPECT_EQ(d.roost[0].fade[3], -2);
  EXPECT_EQ(d.roost[0].fade[0], 0);
  EXPECT_EQ(d.roost[0].colour[0], 255);
  EXPECT_EQ(d.roost[0].count, 0.0f);
  // Five roost lines precede the first addtile but a tile has four slots. The fifth only causes a
  // warning, and slot 3 still holds the fourth line's roost.
  EXPECT_EQ(d.roost[3].kind, 1);
  EXPECT_TRUE(console_has(mark, "tileinfo warning: bad count"));
  EXPECT_TRUE(console_has(mark, "tileinfo warning: too many roost types"));
  EXPECT_TRUE(console_has(mark, "tileinfo warning: too many friction points"));
  EXPECT_TRUE(console_has(mark, "tileinfo warning: Unknown identifier 'bogus'"));
  // A code packs two tile indices and a corner mask as first << 16 | second << 8 | mask. For
  // dirt-grass-0110 that is dirt 0, grass 1 and binary 0110 = 6, giving 262.
  EXPECT_EQ(t.tile_codes[2], 0 << 16 | 1 << 8 | 6);
  // A suffix that is not a second tile plus corner bits still resolves the base name: dirt-alt2
  // counts as dirt on both sides, with no corners set.
  EXPECT_EQ(t.tile_codes[3], 0 << 16 | 0 << 8);
  // A name with no match among the tiles stands for itself, so the tile's own index fills both
  // halves. dirt-nothing falls back the same way, to 5, because its second part names no tile.
  EXPECT_EQ(t.tile_codes[4], 4 << 16 | 4 << 8);
  EXPECT_EQ(t.tile_codes[5], 5 << 16 | 5 << 8);
}

TEST_F(Formats, TexturelistDefaults) {
  stream* s = stream_open(write("texturelist", "dirt.png\n0.7 3 9 grass.png\n").c_str(), "rb");
  load_texturelist(&t, s);
  stream_close(s);
  ASSERT_EQ(t.tile_count, 2);
  // A line holding only a file name takes the defaults: friction 1 and rolling resistance 5 and
  // 15. Leading numbers replace them, and a single friction value fills the whole curve, which is
  // why the last slot is checked for 0.7.
  EXPECT_FLOAT_EQ(t.tiles[0].friction[0], 1.0f);
  EXPECT_FLOAT_EQ(t.tiles[0].roll_resist[0][0], 5.0f);
  EXPECT_FLOAT_EQ(t.tiles[0].roll_resist[0][1], 15.0f);
  EXPECT_FLOAT_EQ(t.tiles[1].friction[7], 0.7f);
  EXPECT_EQ(t.tiles[1].roost[0].kind, 1);
}

// A roost type that names no texture, or one that does not load, throws the default
// dirt sprite "@roost.png"; so does the roost of a texturelist tile. Needs GL for the
// textures to load.
TEST_F(Formats, RoostWithoutATextureThrowsTheDefaultSprite) {
  if (!render_gl_available()) GTEST_SKIP() << "no display";
  const std::vector<unsigned char> px(4 * 4 * 4, 200);
  ASSERT_TRUE(render_write_png_rgba(path("roost.png"), 4, 4, px));
  ASSERT_TRUE(render_write_png_rgba(path("clod.png"), 4, 4, px));
  // The reset comes after the images are written and before the load, so names are looked up
  // against the folder as it now stands.
  file_layer_reset();
  tileinfo(
      "texture @dirt.png\nroost count=3\nroost texture=@clod.png\nroost texture=@missing.png\naddtile\n"
      "texture @grass.png\naddtile\n");
  ASSERT_EQ(t.tile_count, 2);
  struct Case {
    int tile, slot;
    const char* texture;  // null: no texture (an unused slot)
  } cases[] = {
      {0, 0, "@roost.png"}, {0, 1, "@clod.png"}, {0, 2, "@roost.png"}, {0, 3, nullptr}, {1, 0, nullptr},
  };
  for (const Case& c : cases) {
    texture_id id = t.tiles[c.tile].roost[c.slot].texture;
    if (!c.texture) {
      // Texture id 0 means no texture. The default sprite is given only to a roost that was
      // declared: slot 3 of the first tile has no roost line, and the second tile has none at all.
      EXPECT_EQ(id, 0u) << c.tile << "/" << c.slot;
    } else {
      ASSERT_NE(id, 0u) << c.tile << "/" << c.slot;
      EXPECT_STREQ(texture_name(id), c.texture) << c.tile << "/" << c.slot;
    }
  }
  stream* s = stream_open(write("texturelist", "dirt.png\n").c_str(), "rb");
  // Loading a list replaces the tiles of the earlier tileinfo rather than adding to them, so the
  // count falls from 2 to 1.
  load_texturelist(&t, s);
  stream_close(s);
  ASSERT_EQ(t.tile_count, 1);
  ASSERT_NE(t.tiles[0].roost[0].texture, 0u);
  EXPECT_STREQ(texture_name(t.tiles[0].roost[0].texture), "@roost.png");
}

// A statue's normal and specular maps are looked for only when they can be used (shader
// programs need a second texture unit for the normal map, a third for the specular
// map), and no name is tried twice in one call: a texture and a model of the same base
// name share their candidates.
TEST_F(Formats, StatueMapsAreSoughtOnlyWhenUsableAndOncePerName) {
  std::error_code ec;
  std::filesystem::copy(std::string(KV_DATA_DIR) + "/startgate.ym", path("post.ym"), ec);
  ASSERT_FALSE(ec) << ec.message();
  file_layer_reset();
  // Each base name yields three candidates per map kind. @post.png and @post.ym share a base, so
  // three tries cover both; @skin.png adds three of its own, making six.
  struct Case {
    int shaders, units;
    const char* texture;
    int norm_tries, spec_tries;
  } cases[] = {
      {0, 1, "@post.png", 3, 3},   // without shaders both are looked for
      {1, 1, "@post.png", 0, 0},   // one unit: neither
      {1, 2, "@post.png", 3, 0},   // two units: the normal map only
      {1, 4, "@post.png", 3, 3},   // the model's candidates repeat the texture's
      {1, 4, "@skin.png", 6, 6},   // a different base name: the model's are tried too
  };
  gl_caps_t saved = gl_caps;
  int saved_verbose = verbose;
  // Tries are counted through the console's lines about textures that can't be opened, so verbose
  // is raised for the loop and put back afterwards together with gl_caps.
  verbose = 1;
  for (const Case& c : cases) {
    gl_caps.fragment_shader = c.shaders;
    gl_caps.texture_units = c.units;
    int mark = console_mark();
    // Every round adds another statue to the same table, so the one under test is the last entry.
    add_statue(10, 0, 10, 0, "@post.ym", c.texture, nullptr);
    ASSERT_NE(statues[statue_count - 1].mesh, nullptr);
    std::vector<std::string> lines = console_since(mark);
    int norm = 0, spec = 0;
    for (const std::string& l : lines) {
      if (l.find("Can't open texture") == std::string::npos) continue;
      // None of the map files exist in the folder, so each candidate tried leaves one failure
      // line, and counting those lines counts the tries.
      norm += l.find("_norm") != std::string::npos;
      spec += l.find("_spec") != std::string::npos;
      // Addresses are compared first so that a line is not matched with itself; equal text at
      // another position means the same name was tried again.
      for (const std::string& other : lines)
        if (&other != &l) {
          EXPECT_NE(other, l) << "tried twice";
        }
    }
    EXPECT_EQ(norm, c.norm_tries) << c.shaders << "/" << c.units << " " << c.texture;
    EXPECT_EQ(spec, c.spec_tries) << c.shaders << "/" << c.units << " " << c.texture;
  }
  verbose = saved_verbose;
  gl_caps = saved;
}

TEST_F(Formats, TimingGates) {
  std::string gates = "startinggate:\n";
  for (int k = 0; k < 41; k++) gates += "[ " + std::to_string(10 + k) + " 0 20 ] 4\n";
  gates += "checkpoints:\n30 [ 1 2 3 ] [ 0 0 -1 ]\n";
  load_timing_gates(write("tg1", gates).c_str());
  EXPECT_EQ(start_gate_count, 40);
  EXPECT_EQ(checkpoint_count, 0) << "the 41st gate is read as the next keyword";
  // Angles are wrapped into the range around zero: 4 radians is above pi, so it is stored as 4 - 2
  // pi, about -2.283. The angle 3 in the next file is below pi and stays as written.
  EXPECT_NEAR(start_gates[0].angle, 4 - 2 * 3.14159265f, 1e-5f);
  EXPECT_EQ(statue_count, 40);

  // Every start gate also adds a statue, so the object tables are created anew along with freeing
  // the gates; otherwise the 40 statues above would remain.
  free_timing_gates();
  track_objects_create();
  std::string laps = "startinggate:\n[ 1 0 1 ] 3\ncheckpoints:\n";
  for (int k = 0; k < 5; k++) laps += "30 [ " + std::to_string(k * 10) + " 0 0 ] [ 1 0 0 ]\n";
  laps += "firstlap:\n100007 -3 200002 1\nnormallap:\n2 3 4\n";
  load_timing_gates(write("tg2", laps).c_str());
  EXPECT_FLOAT_EQ(start_gates[0].angle, 3.0f);
  ASSERT_EQ(checkpoint_count, 5);
  ASSERT_EQ(first_lap_all, 4);
  EXPECT_EQ(first_lap_sections, 2);
  // Out-of-range indices are clamped without losing the flag. With five checkpoints, 100007
  // becomes the flag plus 4, -3 becomes 0, and 200002 keeps one flag with index 2. Only the
  // unflagged 0 and 1 count as sections, hence 2.
  EXPECT_EQ(lap_sequence[0], gate_no_section_flag + 4);
  EXPECT_EQ(lap_sequence[1], 0);
  EXPECT_EQ(lap_sequence[2], gate_no_section_flag + 2);
  // Save and load again: flagged entries keep their flag.
  ASSERT_EQ(write_timing_gates(path("tg3").c_str()), 1);
  std::string saved = files_slurp(path("tg3"));
  free_timing_gates();
  track_objects_create();
  load_timing_gates(path("tg3").c_str());
  EXPECT_EQ(lap_sequence[0], gate_no_section_flag + 4);
  ASSERT_EQ(write_timing_gates(path("tg4").c_str()), 1);
  // The saved files are compared with each other, not with the input, because the first load has
  // already clamped the indices.
  EXPECT_EQ(files_slurp(path("tg4")), saved);

  // Every entry flagged: no laps and no checkpoints.
  free_timing_gates();
  // The first lap's only entry is flagged, which leaves it with no section, and the loader then
  // drops the checkpoints as well as the laps.
  load_timing_gates(write("tg5", "checkpoints:\n30 [ 0 0 0 ] [ 1 0 0 ]\nfirstlap:\n100000\nnormallap:\n0\n").c_str());
  EXPECT_EQ(checkpoint_count, 0);
  EXPECT_EQ(first_lap_all, 0);
}

// Each lap list holds up to 256 entries of its own: a long first lap leaves the normal
// lap whole. An entry past the limit is read as the next keyword, as a 41st start gate is.
TEST_F(Formats, LapListsHaveTheirOwnLimits) {
  // In the last case the 257th first-lap entry stops the reading before normallap is reached, so
  // both laps come out empty. With 300 normal entries both lists have already been read, and the
  // first 256 stay.
  struct Case {
    int first, normal;
    int want_first, want_normal;
  } cases[] = {
      {200, 100, 200, 100},
      {256, 256, 256, 256},
      {1, 300, 1, 256},
      {257, 1, 0, 0},
  };
  for (const Case& c : cases) {
    free_timing_gates();
    std::string text = "checkpoints:\n";
    for (int k = 0; k < 4; k++) text += "30 [ " + std::to_string(k * 10) + " 0 0 ] [ 1 0 0 ]\n";
    text += "firstlap:\n";
    for (int k = 0; k < c.first; k++) text += std::to_string(k % 4) + " ";
    text += "\nnormallap:\n";
    // The normal lap counts down from 3 while the first lap counts up from 0, so a list stored at
    // the wrong offset shows in the values.
    for (int k = 0; k < c.normal; k++) text += std::to_string(3 - k % 4) + " ";
    text += "\n";
    load_timing_gates(write("laps", text).c_str());
    EXPECT_EQ(first_lap_all, c.want_first) << c.first << "/" << c.normal;
    EXPECT_EQ(normal_lap_all, c.want_normal) << c.first << "/" << c.normal;
    if (c.want_normal > 0) {
      EXPECT_EQ(lap_sequence[first_lap_all], 3) << "the normal lap starts after the first lap";
      // Checks the far end of the list: for 100 entries the last is 3 - 99 % 4 = 0.
      EXPECT_EQ(lap_sequence[first_lap_all + c.want_normal - 1], 3 - (c.want_normal - 1) % 4);
    }
  }
}

TEST_F(Formats, BillboardsStatuesAndGrid) {
  EXPECT_EQ(add_billboard(1, 0, 1, 2, 1, "#ff8000#@tex.png"), 0);
  // The text between the two # signs is a hex tint and the rest is the texture: ff, 80 and 00 give
  // 255, 128 and 0.
  EXPECT_EQ(billboards[0].colour[0], 255);
  EXPECT_EQ(billboards[0].colour[1], 128);
  EXPECT_EQ(billboards[0].colour[2], 0);
  EXPECT_STREQ(billboards[0].texture_file, "@tex.png");
  add_billboard(1, 0, 1, 2, 1, "#ff8000");
  // Without a second # there is no tint, and the whole string is taken as the file name.
  EXPECT_STREQ(billboards[1].texture_file, "#ff8000");
  add_billboard(1, 0, 1, 2, 1, "#ff80zz#x");
  // One bad digit rejects the whole tint: green stays at 255 even though its own digits, 80, are
  // valid.
  EXPECT_EQ(billboards[2].colour[1], 255);
  ASSERT_EQ(write_billboards(path("bb").c_str()), 1);
  // The tint goes back out exactly as it was given, including the malformed one, so saving does
  // not alter the entry.
  EXPECT_EQ(files_slurp(path("bb")),
            "[1.000000 0.000000 1.000000] 2.000000 1.000000 #ff8000#@tex.png\n"
            "[1.000000 0.000000 1.000000] 2.000000 1.000000 #ff8000\n"
            "[1.000000 0.000000 1.000000] 2.000000 1.000000 #ff80zz#x\n");

  int mark = console_mark();
  add_statue(10, 1, 10, 4.0f, nullptr, nullptr, nullptr);
  // The facing distance is stored squared, so 4 becomes 16. The height is relative to the ground:
  // 5 + 1 = 6.
  EXPECT_FLOAT_EQ(statues[0].facing_distance, 16.0f);
  EXPECT_FLOAT_EQ(statues[0].orientation[0], 1.0f);
  EXPECT_FLOAT_EQ(statues[0].y, 6.0f);
  add_statue(10, 0, 10, 0, "/etc/passwd", "../x.png", "@missing.shp");
  // Absolute paths and paths that climb out with .. are refused and the name is left null, but the
  // statue itself is still added.
  EXPECT_EQ(statues[1].model_file, nullptr);
  EXPECT_EQ(statues[1].texture_file, nullptr);
  EXPECT_TRUE(console_has(mark, "Warning: bad file name '/etc/passwd'"));
  EXPECT_TRUE(console_has(mark, "Warning: missing shape file @missing.shp"));
  // Grid cells cover the middle three quarters; outside falls into the border cells.
  const float W = t.world_size;
  EXPECT_EQ(statue_grid_cell(0), 0);
  EXPECT_EQ(statue_grid_cell(W * 0.125f + 1), 0);
  // Eight cells share 0.75 W, so each is 0.09375 W wide. The centre lies 0.375 W past the grid's
  // start, and 0.375 / 0.09375 = 4.
  EXPECT_EQ(statue_grid_cell(W / 2 + 0.1f), 4);
  EXPECT_EQ(statue_grid_cell(W), 7);
  // Converting NaN or a huge float to int is undefined in C++, so such values must be sorted out
  // before the cast.
  EXPECT_EQ(statue_grid_cell(NAN), 0);
  EXPECT_EQ(statue_grid_cell(-1e30f), 0);
  EXPECT_EQ(statue_grid_cell(1e30f), 7);
}

TEST_F(Formats, Lighting) {
  load_lighting(write("l1", "fog [ 0.5 0.6 0.7 ] 0.01\n").c_str());
  // The file gives no sun vector, so the default with three equal parts is normalised: 1 / sqrt(3)
  // = 0.57735.
  EXPECT_NEAR(lighting.sun_vector[0], 0.57735f, 1e-5f);
  EXPECT_FLOAT_EQ(lighting.fog_density, 0.01f);
  std::string flares = "";
  // Elements are listed before the flare_point that takes them. Nine are written and a flare holds
  // eight, so the last is dropped.
  for (int k = 0; k < 9; k++) flares += "flare_element [ 0 1 ] [ 1 1 1 ] 2 @f.png\n";
  flares += "flare_point [ 1 2 3 ]\nsun_vector [ 0 2 0 ]\nnonsense 1\nambient [ 0 0 0 ]\n";
  int mark = console_mark();
  load_lighting(write("l2", flares).c_str());
  ASSERT_EQ(lighting.flare_count, 1);
  EXPECT_EQ(lighting.flares[0].element_count, 8);
  // The vector is normalised although an unknown keyword ends the reading after it.
  EXPECT_FLOAT_EQ(lighting.sun_vector[1], 1.0f);
  EXPECT_FLOAT_EQ(lighting.fog_density, 0.0f) << "a file without fog has none";
  EXPECT_FLOAT_EQ(lighting.fog_colour[0], 0.5f) << "the colour stays from the last track";
  EXPECT_FLOAT_EQ(lighting.ambient[0], 0.5f) << "reading stopped at the unknown keyword";
  EXPECT_TRUE(console_has(mark, "Error reading lighting: Unknown identifier 'nonsense'"));
  free_lens_flares();
}

TEST_F(Formats, FlatGroundInFullSunShades191) {
  load_lighting(write("l3", "sun_vector [ 0 1 0 ]\nsun_color [ 1 1 1 ]\nambient [ 0.5 0.5 0.5 ]\n").c_str());
  unsigned char v[3];
  vertex_shade(&t, 10, 10, v);
  // Ambient 0.5 plus full sun 1 gives 1.5, and 1.5 * 127.5 = 191.25 is cut to 191. In shadow only
  // 0.5 * 127.5 = 63.75 remains, cut to 63.
  EXPECT_EQ(v[0], 191);
  EXPECT_EQ(v[2], 191);
  // Shadows are stored row by row, S entries to a row, and 255 blocks the sun completely at that
  // vertex.
  t.shadows[10 * t.S + 10] = 255;
  vertex_shade(&t, 10, 10, v);
  EXPECT_EQ(v[0], 63);  // ambient only
  free_lens_flares();
}

}  // namespace
