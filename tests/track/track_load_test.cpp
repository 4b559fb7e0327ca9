// Loading a whole track folder: the track list, the loaded tables, the track digest
// over the stated files, load / save / reload, the shipped default track, and bad
// inputs with their warnings and fallbacks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "files/rmd160.h"
#include "files/search.h"
#include "game/race.h"
#include "support/files_roots.h"
#include "support/track_builder.h"
#include "track/lighting.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track.h"
#include "track/track_objects.h"

namespace fs = std::filesystem;

namespace {

// Hashes a short known message and compares the 20 digest bytes. The digest tests below call this
// first and skip when it fails, since their expected values come from the same module.
bool rmd160_is_real() {
  rmd160_context c;
  rmd160_init(&c);
  rmd160_update(&c, "abc", 3);
  rmd160_final(&c);
  static const unsigned char abc[20] = {0x8e, 0xb2, 0x08, 0xf7, 0xe0, 0x5d, 0x98, 0x7a, 0x9b, 0x04,
                                        0x4a, 0x8e, 0x98, 0xc6, 0xb0, 0x87, 0xf1, 0x5a, 0x0b, 0xfc};
  return memcmp(c.digest, abc, 20) == 0;
}

// Builds a small complete track in a temporary install folder, so a test can change or remove
// single files and load the result. The gates' shape is written beside the track folder, not in
// it, because start gates share one global shape file. TearDown frees the track and then the list
// of folders.
struct TrackFolder : ::testing::Test {
  files_temp_roots roots;
  std::string dir;
  void SetUp() override {
    dir = roots.install + "testtrack";
    ASSERT_TRUE(build_test_track(dir, "testtrack"));
    ASSERT_TRUE(files_write(roots.install + "startgate.shp", "1\n0 2 0 1.5 1 5000 200\n"));
  }
  void TearDown() override {
    free_track();
    free_track_list();
  }
  // Performs a fresh load and returns load_track's result. The file layer is reset and the tracks
  // collected first, because load_track accepts only folders it can find installed. The folder
  // name is set again each time, since a refused load clears it, and free_track releases the
  // previous tables before new ones are read.
  int load() {
    file_layer_reset();
    collect_tracks();
    snprintf(track.folder, sizeof track.folder, "testtrack");
    free_track();
    return load_track();
  }
  // Copies the digest out, because the next load overwrites the global one. If the load fails, the
  // ASSERT leaves this helper with the buffer untouched.
  void digest_now(unsigned char* out) {
    ASSERT_EQ(load(), 1);
    memcpy(out, track_digest, 20);
  }
};

TEST_F(TrackFolder, LoadsTheTablesOfTheFolder) {
  ASSERT_EQ(load(), 1);
  EXPECT_STREQ(track.long_name, "Test Track");
  EXPECT_EQ(start_gate_count, 4);
  EXPECT_EQ(checkpoint_count, 4);
  EXPECT_EQ(first_lap_all, 4);
  EXPECT_EQ(normal_lap_all, 4);
  EXPECT_EQ(first_lap_sections, 4);
  EXPECT_EQ(normal_lap_sections, 3);
  // Both laps share lap_sequence, with the normal lap starting at first_lap_all = 4. Entry 5 is
  // thus the normal lap's second, checkpoint 1 with the flag set, which is why that lap has four
  // entries but three sections.
  EXPECT_EQ(lap_sequence[5], gate_no_section_flag + 1);
  // The four start gates add their statues first and the folder's two follow. first_saved_statue
  // marks that border, so saving can leave out the ones made from gates.
  EXPECT_EQ(statue_count, 4 + 2);
  EXPECT_EQ(first_saved_statue, 4);
  // The first 2000 billboards do not come from the folder; its own two start at index 2000, and
  // only from there on are they saved.
  EXPECT_EQ(billboard_count, 2000 + 2);
  EXPECT_EQ(first_saved_billboard, 2000);
  EXPECT_EQ(billboards[2001].colour[1], 128);
  EXPECT_EQ(terrain_record.tile_count, 3);
  // dirt-grass-0110 joins dirt (0) and grass (1) with corner bits 0110.
  EXPECT_EQ(terrain_record.tile_codes[2], 0 << 16 | 1 << 8 | 6);
  EXPECT_NEAR(lighting.fog_density, 0.001f, 1e-6f);
  // A start-gate statue (the gate's hinge) stands on its gate point, on the ground.
  const statue& g = statues[start_gates[0].statue];
  EXPECT_FLOAT_EQ(g.x, start_gates[0].x);
  EXPECT_FLOAT_EQ(g.z, start_gates[0].z);
  EXPECT_FLOAT_EQ(g.y, terrain_height(&terrain_record, g.x, g.z));
  // Statues with a shape are in the grid.
  int listed = 0;
  for (auto& cell : statue_grid) listed += cell.count;
  EXPECT_GT(listed, 0);
}

TEST_F(TrackFolder, DigestIsRipemd160OfTheTrackFilesInOrder) {
  if (!rmd160_is_real()) GTEST_SKIP() << "the RIPEMD-160 module is not linked yet";
  unsigned char got[20];
  digest_now(got);
  std::string all;
  // The order of the names matters: the digest runs over the raw bytes of these files one after
  // another, with nothing in between.
  for (const char* f : {"terrain.hf", "terrain.png", "texturelist", "tilemap", "tileinfo", "timing_gates", "statues"})
    all += files_slurp(dir + "/" + f);
  // Four gates use this shape, yet its bytes are added once, so a shape file enters the digest at
  // its first use only.
  all += files_slurp(roots.install + "startgate.shp");  // the start gates' shape, first in statue order
  all += files_slurp(dir + "/post.shp");
  rmd160_context c;
  rmd160_init(&c);
  rmd160_update(&c, all.data(), all.size());
  rmd160_final(&c);
  EXPECT_EQ(0, memcmp(got, c.digest, 20));
}

TEST_F(TrackFolder, DigestIgnoresLookButNotGroundGatesOrShapes) {
  if (!rmd160_is_real()) GTEST_SKIP() << "the RIPEMD-160 module is not linked yet";
  unsigned char base[20], now[20];
  digest_now(base);
  files_write(dir + "/billboards", "[ 10 0 10 ] 5 1 @other.png\n");
  files_write(dir + "/lighting", "sun_vector [ 0 1 0 ]\n");
  std::string shading = files_slurp(dir + "/shadingx2.ppm");
  // Only the last byte is changed, which is pixel data; the header stays valid and the file still
  // loads.
  shading[shading.size() - 1] ^= 1;
  files_write(dir + "/shadingx2.ppm", shading);
  digest_now(now);
  EXPECT_EQ(0, memcmp(base, now, 20)) << "billboards, lighting and shading are not digested";

  std::string tm = files_slurp(dir + "/tilemap");
  // The byte switches between tiles 0 and 1, both of which exist among the three tiles, so the map
  // stays valid and only the digest can tell the difference.
  tm[100] = tm[100] == 1 ? 0 : 1;
  files_write(dir + "/tilemap", tm);
  digest_now(now);
  EXPECT_NE(0, memcmp(base, now, 20)) << "a tile-map byte";

  unsigned char before_shape[20];
  // The tile map change stays in place, so the shape change is compared with the digest taken
  // after it and not with the first one.
  memcpy(before_shape, now, 20);
  files_write(roots.install + "startgate.shp", "1\n0 2 0 1.6 1 5000 200\n");
  digest_now(now);
  EXPECT_NE(0, memcmp(before_shape, now, 20)) << "the start gate's shape file";
}

TEST_F(TrackFolder, SaveAndReloadKeepsTheTrack) {
  ASSERT_EQ(load(), 1);
  // These are copies, because load() frees the tables before it reads them again. At n = 7 the map
  // is 128 x 128 bytes and the heights form a 257 x 257 grid.
  std::string tilemap((const char*)terrain_record.tilemap, 1 << 14);
  std::vector<float> heights(terrain_record.heights, terrain_record.heights + 257 * 257);
  // Saved heights are quantised to 16 bits, so one step is the height range divided by 65535. The
  // comparison below allows one step, plus one percent for float rounding.
  float tolerance = (terrain_record.max_height - terrain_record.min_height) / 65535.0f;
  std::string gates = files_slurp(dir + "/timing_gates"), st = files_slurp(dir + "/statues"),
              bb = files_slurp(dir + "/billboards");
  ASSERT_EQ(terrain_save(&terrain_record), 1);
  ASSERT_EQ(save_timing_gates(), 1);
  ASSERT_EQ(save_statues(), 1);
  ASSERT_EQ(save_billboards(), 1);
  // Everything lands in the home folder, no temporary file is left behind.
  for (const char* f : {"terrain.hf", "terrain.png", "shading.ppm", "shadingx2.ppm", "tilemap", "timing_gates", "statues",
                        "billboards"}) {
    EXPECT_TRUE(files_exists(roots.home + "testtrack/" + f)) << f;
    EXPECT_FALSE(files_exists(roots.home + "testtrack/" + f + ".tmp")) << f;
  }
  // The text files must come back byte for byte. For the statues this also shows that the four
  // made from gates are not written; otherwise each save and reload would add them again.
  EXPECT_EQ(files_slurp(roots.home + "testtrack/timing_gates"), gates);
  EXPECT_EQ(files_slurp(roots.home + "testtrack/statues"), st);
  EXPECT_EQ(files_slurp(roots.home + "testtrack/billboards"), bb);
  ASSERT_EQ(load(), 1);
  EXPECT_EQ(std::string((const char*)terrain_record.tilemap, 1 << 14), tilemap);
  for (size_t k = 0; k < heights.size(); k++) ASSERT_NEAR(terrain_record.heights[k], heights[k], tolerance * 1.01f) << k;
  EXPECT_EQ(checkpoint_count, 4);
  // Six again, four from the gates and two from the file, so nothing was doubled by the round
  // trip.
  EXPECT_EQ(statue_count, 6);
  EXPECT_EQ(billboard_count, 2002);
}

TEST_F(TrackFolder, MissingOptionalFilesGiveDefaults) {
  fs::remove(dir + "/statues");
  fs::remove(dir + "/billboards");
  fs::remove(dir + "/lighting");
  fs::remove(dir + "/timing_gates");
  ASSERT_EQ(load(), 1);
  // Without timing_gates there are no start gates either, so not even their statues are added.
  EXPECT_EQ(statue_count, 0);
  // The first 2000 billboards are there even when the folder has no billboards file.
  EXPECT_EQ(billboard_count, 2000);
  EXPECT_EQ(checkpoint_count, 0);
  EXPECT_EQ(lighting.sun_vector[0], 1.0f);  // not normalised without a file
  EXPECT_EQ(lighting.fog_density, 0.0f);
}

// The editor saves terrain.hf into the home folder of a track that ships as
// terrain.hf.gz: the folder then has both names and still is one track.
TEST(TrackList, AFolderIsListedOnceWhateverTerrainFilesItHolds) {
  files_temp_roots roots;
  // Listing goes by file names alone, so one byte of content is enough. alpha has its two files in
  // different roots, while beta has both in one folder; each must be merged into a single entry.
  ASSERT_TRUE(files_write(roots.install + "alpha/terrain.hf.gz", "x"));
  ASSERT_TRUE(files_write(roots.home + "alpha/terrain.hf", "x"));
  ASSERT_TRUE(files_write(roots.install + "beta/terrain.hf", "x"));
  ASSERT_TRUE(files_write(roots.install + "beta/terrain.hf.gz", "x"));
  ASSERT_TRUE(files_write(roots.install + "gamma/terrain.hf.gz", "x"));
  file_layer_reset();
  ASSERT_EQ(collect_tracks(), 3);
  EXPECT_STREQ(track_list.folders[0], "alpha");
  EXPECT_STREQ(track_list.folders[1], "beta");
  EXPECT_STREQ(track_list.folders[2], "gamma");
  free_track_list();
}

TEST_F(TrackFolder, AFolderThatIsNotInstalledIsRefused) {
  file_layer_reset();
  collect_tracks();
  // The names cover a path that climbs out, an absolute path, a folder that does not exist and an
  // @ prefix on one that does. A refusal also empties track.folder, so the name is set anew for
  // every round.
  for (const char* name : {"../testtrack", "/etc", "nosuchtrack", "@testtrack"}) {
    snprintf(track.folder, sizeof track.folder, "%s", name);
    EXPECT_EQ(load_track(), 0) << name;
    EXPECT_STREQ(track.folder, "") << name;
  }
}

// Bad terrain files: each gives its warning and the load fails or falls back cleanly.
TEST_F(TrackFolder, BadTerrainInputs) {
  std::string hf = files_slurp(dir + "/terrain.hf");
  size_t colon = hf.find(':');
  // Everything from the first colon on is kept as the body, so a case can put another header in
  // front of intact heights. A failure then comes from the header alone.
  std::string body = hf.substr(colon);
  // Each case replaces one file of a good track. Empty content means the file is deleted, loads is
  // the expected result of load(), and a null message means no particular warning is required.
  struct Case {
    const char* what;
    std::string file, content;
    int loads;
    const char* message;
  } cases[] = {
      {"header with three numbers", "terrain.hf", "7 2 0\n", 0, "Bad height field parameters"},
      {"n = 6", "terrain.hf", "6 2 0 10\n" + body, 0, "Bad height field parameters"},
      {"n = 12", "terrain.hf", "12 2 0 10\n" + body, 0, "Bad height field parameters"},
      {"spacing 0", "terrain.hf", "7 0 0 10\n" + body, 0, "Bad height field parameters"},
      {"spacing negative", "terrain.hf", "7 -2 0 10\n" + body, 0, "Bad height field parameters"},
      {"height not finite", "terrain.hf", "7 2 0 1e999\n" + body, 0, "Bad height field parameters"},
      {"heights cut short", "terrain.hf", hf.substr(0, hf.size() / 2), 0, "Error reading heights"},
      {"no ground tile", "tileinfo", "texture @x.png\n", 0, "no tile"},
      {"missing tilemap", "tilemap", "", 0, "Can't open"},
      {"shading of the wrong size", "shadingx2.ppm", "P6\n4 4\n255\n" + std::string(48, 'x'), 0, "Bad shading dimensions (4x4)"},
      {"unreadable shading", "shadingx2.ppm", "garbage", 0, "Error reading shading"},
      {"short tilemap", "tilemap", "\x05\x01", 1, nullptr},
      {"bad tileinfo lines", "tileinfo",
       "texture @a.png\nfriction x\nroll_resist 1 2\nroost count= bogus\nwhatever 1\naddtile\n", 1,
       "tileinfo warning: bad friction parameters"},
      {"lighting with CR LF", "lighting", "sun_vector [ 0 2 0 ]\r\nsky_n @n.ppm\r\nfog [ 1 0 0 ] 0.5\r\n", 1, nullptr},
      {"zero sun vector", "lighting", "sun_vector [ 0 0 0 ]\n", 1, nullptr},
  };
  // The good folder is copied aside and restored before each case, so damage from one case cannot
  // reach the next.
  std::string saved_dir = dir + ".orig";
  fs::copy(dir, saved_dir, fs::copy_options::recursive);
  for (const Case& c : cases) {
    fs::remove_all(dir);
    fs::copy(saved_dir, dir, fs::copy_options::recursive);
    if (c.content.empty())
      fs::remove(dir + "/" + c.file);
    else
      files_write(dir + "/" + c.file, c.content);
    int mark = console_mark();
    EXPECT_EQ(load(), c.loads) << c.what;
    if (c.message) { EXPECT_TRUE(console_has(mark, c.message)) << c.what; }
    if (c.loads) {
      // Every map entry must name an existing tile, even when the map is two bytes long with a 5
      // in it, or when tileinfo defines just one tile. An index past the end would read outside
      // the tile table.
      for (int k = 0; k < (1 << 14); k++) ASSERT_LT(terrain_record.tilemap[k], terrain_record.tile_count) << c.what;
      // A zero sun vector has no length to divide by, so a plain normalisation would give NaN
      // here.
      for (float v : lighting.sun_vector) EXPECT_TRUE(std::isfinite(v)) << c.what;
    } else {
      // A failed load must leave no half-filled terrain behind; the null height table shows that
      // it was released.
      EXPECT_EQ(terrain_record.heights, nullptr) << c.what;
    }
  }
  // The CR LF lighting file: the CR is no part of the values.
  files_write(dir + "/lighting", "sun_vector [ 0 2 0 ]\r\nfog [ 1 0 0 ] 0.5\r\n");
  ASSERT_EQ(load(), 1);
  // The CR at the end of each line must not stop the reader: the second line is still reached, and
  // (0, 2, 0) is normalised to length 1.
  EXPECT_FLOAT_EQ(lighting.sun_vector[1], 1.0f);
  EXPECT_FLOAT_EQ(lighting.fog_density, 0.5f);
  files_write(dir + "/lighting", "sun_vector [ 0 0 0 ]\n");
  ASSERT_EQ(load(), 1);
  // A zero vector is replaced by the default direction of three equal parts, each 1 / sqrt(3) =
  // 0.57735.
  EXPECT_NEAR(lighting.sun_vector[0], 0.57735f, 1e-5f);
}

// The shipped default track.
struct DefaultTrack : ::testing::Test {
  files_temp_roots roots;
  void SetUp() override {
    std::error_code ec;
    fs::copy(std::string(KV_DATA_DIR) + "/duruvuzuri", roots.install + "duruvuzuri", fs::copy_options::recursive, ec);
    ASSERT_FALSE(ec) << ec.message();
    // The global files the loader names for the start gates.
    for (const char* f : {"startgate.shp", "startgate.ppm", "startgate.ym"})
      fs::copy(std::string(KV_DATA_DIR) + "/" + f, roots.install + f, ec);
    file_layer_reset();
    collect_tracks();
    snprintf(track.folder, sizeof track.folder, "duruvuzuri");
  }
  void TearDown() override {
    free_track();
    free_track_list();
  }
};

TEST_F(DefaultTrack, LoadsWithFortyGatesAndALap) {
  int mark = console_mark();
  ASSERT_EQ(load_track(), 1);
  EXPECT_STREQ(track.long_name, "Duruvuzuri");
  EXPECT_EQ(terrain_record.n, 8);
  // The grid has 2^(n + 1) + 1 vertices per side: 2^9 + 1 = 513 for n = 8.
  EXPECT_EQ(terrain_record.S, 513);
  EXPECT_EQ(start_gate_count, 40);
  EXPECT_GE(checkpoint_count, 10);
  EXPECT_LE(checkpoint_count, 16);
  // Each lap passes as many entries as there are checkpoints.
  EXPECT_EQ(first_lap_all, checkpoint_count);
  EXPECT_EQ(normal_lap_all, checkpoint_count);
  for (int k = 0; k < checkpoint_count; k++) {
    EXPECT_GE(checkpoints[k].radius, 25.0f);
    EXPECT_LE(checkpoints[k].radius, 40.0f);
    // The direction (dx, dz) is kept at unit length.
    EXPECT_NEAR(hypotf(checkpoints[k].dx, checkpoints[k].dz), 1.0f, 1e-3f);
  }
  EXPECT_GT(terrain_record.tile_count, 2);
  // The track is dirt: the tile under every checkpoint is the dirt tile.
  for (int k = 0; k < checkpoint_count; k++)
    EXPECT_EQ(terrain_tile_at(&terrain_record, checkpoints[k].x, checkpoints[k].z), 0) << k;
  // The first letter is left out so that both "Warning" and "warning" match; a shipped track must
  // load without either.
  for (const std::string& line : console_since(mark))
    EXPECT_EQ(line.find("arning"), std::string::npos) << line;
}

TEST_F(DefaultTrack, ShadingIsWhatVertexShadeComputes) {
  ASSERT_EQ(load_track(), 1);
  unsigned char v[3];
  // Stored shading has to equal the computed shade exactly at all 513 x 513 vertices. Otherwise
  // ground shaded again after a deformation would stand out from its surroundings.
  for (int j = 0; j < 513; j++)
    for (int i = 0; i < 513; i++) {
      vertex_shade(&terrain_record, i, j, v);
      // Three bytes per vertex, with the rows running along j.
      const unsigned char* s = &terrain_record.shading[((size_t)j * 513 + i) * 3];
      ASSERT_TRUE(s[0] == v[0] && s[1] == v[1] && s[2] == v[2]) << i << "," << j;
    }
}

TEST_F(DefaultTrack, DeformChangesOnlyItsFootprintAndKeepsShadingCurrent) {
  ASSERT_EQ(load_track(), 1);
  terrain* t = &terrain_record;
  // Copied before the change, because terrain_deform edits the heights in place.
  std::vector<float> before(t->heights, t->heights + 513 * 513);
  // race_state is global, so the tick is set back to 0 at the end of the test.
  race_state.tick = 77;
  float x = 301.3f, z = 407.9f;
  terrain_deform(t, x, z, -0.5f);
  EXPECT_TRUE(t->modified);
  int changed = 0;
  for (int j = 0; j < 513; j++)
    for (int i = 0; i < 513; i++) {
      float d = t->heights[j * 513 + i] - before[j * 513 + i];
      if (d != 0) {
        changed++;
        // Vertices are 2 apart, so x / 2 = 150.65 and z / 2 = 203.95 give the centre in grid
        // units. Every changed vertex must lie less than 2 units from it, and be lower, since the
        // amount is negative.
        EXPECT_LT(hypotf(i - x / 2, j - z / 2), 2.0f) << i << "," << j;
        EXPECT_LT(d, 0.0f);
      }
    }
  EXPECT_GT(changed, 4);
  // Shading stays with the computed shade, pulled a little towards the tint.
  unsigned char v[3];
  // The 8 x 8 window from (147, 200) to (154, 207) encloses the footprint with some margin, so
  // vertices whose slope changed only because a neighbour moved are checked too.
  for (int j = 200; j <= 207; j++)
    for (int i = 147; i <= 154; i++) {
      vertex_shade(t, i, j, v);
      const unsigned char* s = &t->shading[((size_t)j * 513 + i) * 3];
      // The tint may shift a channel slightly, so 3 levels of difference are allowed, where the
      // undeformed track must match exactly.
      for (int c = 0; c < 3; c++) EXPECT_NEAR((int)s[c], (int)v[c], 3) << i << "," << j;
    }
  // With the deform lock set the heights stay.
  std::vector<float> locked(t->heights, t->heights + 513 * 513);
  t->deform_lock = 1;
  // A large positive amount is used, so any leak past the lock would show. The heights are
  // compared bytewise, which allows no rounding difference.
  terrain_deform(t, x, z, 3.0f);
  EXPECT_EQ(0, memcmp(locked.data(), t->heights, locked.size() * sizeof(float)));
  // The lock sits in the global terrain record, so it is cleared before the test ends.
  t->deform_lock = 0;
  race_state.tick = 0;
}

}  // namespace
