// Texture cache under a real GL context: naming rules, exact and case-insensitive
// lookup, mip-level dropping checked through GL, power-of-two resampling, purging by
// generation, animated ".seq" textures stepping by tick, and ".seq" errors.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "files/search.h"
#include "render/image.h"
#include "render/texture.h"
#include "support/files_roots.h"
#include "support/render_fixtures.h"

// Checks the texture cache from outside: pictures and sequences go into a temporary installation
// root, are loaded by "@" names, and the outcome is read back through GL queries, the captured
// console text and the cache's counters. The fixture supplies the root, the file writers and the
// GL readers. verbose, texture_mip_drop, texture_generation and texture_bytes are globals shared
// with the cache, so a test that changes them affects what later loads do. Files must be written
// before the load that names them, and a GL context must be available.
extern int verbose;

namespace {

typedef std::vector<unsigned char> bytes;

// Needs at least 3 channels, because red, green and blue are written for every pixel; a is ignored
// unless channels is 4. A uniform picture lets tests compare exact bytes even after resampling or
// mip averaging.
bytes solid(int w, int h, int channels, unsigned char r, unsigned char g, unsigned char b, unsigned char a = 255) {
  bytes out((size_t)w * h * channels);
  for (size_t i = 0; i < (size_t)w * h; i++) {
    out[i * channels] = r;
    out[i * channels + 1] = g;
    out[i * channels + 2] = b;
    if (channels == 4) out[i * channels + 3] = a;
  }
  return out;
}

struct texture_cache : ::testing::Test {
  files_temp_roots* roots = nullptr;
  void SetUp() override {
    // The skip returns from SetUp and the test body does not run, but TearDown still does; roots
    // is then null and deleting it does nothing.
    if (!render_gl_available()) GTEST_SKIP() << "no display";
    roots = new files_temp_roots();
    render_console_clear();
    verbose = 0;
    // A test may leave levels dropping switched on, as the one that sets 2 does, so each test
    // starts again from 0.
    texture_mip_drop = 0;
  }
  void TearDown() override { delete roots; }
  // Writes a file below the installation root and makes the file layer see it.
  void put(const std::string& name, const std::string& data) {
    // A failed ASSERT here returns only from this helper: the calling test carries on and fails
    // again at its load.
    ASSERT_TRUE(files_write(roots->install + name, data));
    file_layer_reset();
  }
  void put_png(const std::string& name, int w, int h, const bytes& rgba) {
    ASSERT_TRUE(render_write_png_rgba(roots->install + name, w, h, rgba));
    file_layer_reset();
  }
  // Leaves texture 0 bound, so a binding made by the caller does not survive. A level that was
  // never defined reports width 0.
  static int level_width(texture_id id, int level) {
    GLint w = 0;
    glBindTexture(GL_TEXTURE_2D, (GLuint)id);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
    glBindTexture(GL_TEXTURE_2D, 0);
    return w;
  }
  static int level_height(texture_id id, int level) {
    GLint h = 0;
    glBindTexture(GL_TEXTURE_2D, (GLuint)id);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
    glBindTexture(GL_TEXTURE_2D, 0);
    return h;
  }
  // glGetTexImage can only return a whole level, so the buffer is sized from level 0 before its
  // first four bytes are kept. A texture without alpha reads back as 255 there.
  static bytes texel0(texture_id id) {
    GLint w = 0, h = 0;
    glBindTexture(GL_TEXTURE_2D, (GLuint)id);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    bytes px((size_t)w * h * 4);
    // With alignment 1 rows carry no padding, so w * h * 4 bytes is exactly what GL writes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return bytes(px.begin(), px.begin() + 4);
  }
  static void wraps(texture_id id, GLint* s, GLint* t) {
    glBindTexture(GL_TEXTURE_2D, (GLuint)id);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, s);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, t);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
};

// The suffix must stand right before the extension and begin with a hyphen: "-repeat" wraps both
// axes, "-hrepeat" only S and "-vrepeat" only T. "sign_repeat" and "flag-repeat_x" each break one
// half of that and stay clamped.
TEST_F(texture_cache, RepeatNamingRules) {
  struct {
    const char* name;
    GLint s, t;
  } cases[] = {
      {"wall-repeat.png", GL_REPEAT, GL_REPEAT},
      {"rail-hrepeat.png", GL_REPEAT, GL_CLAMP_TO_EDGE},
      {"pole-vrepeat.png", GL_CLAMP_TO_EDGE, GL_REPEAT},
      {"sign_repeat.png", GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE},
      {"flag-repeat_x.png", GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE},
      {"plain.png", GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE},
  };
  for (auto& c : cases) put_png(c.name, 4, 4, solid(4, 4, 4, 1, 2, 3));
  for (auto& c : cases) {
    texture_id id = load_texture((std::string("@") + c.name).c_str());
    ASSERT_NE(id, 0) << c.name;
    GLint s = 0, t = 0;
    wraps(id, &s, &t);
    EXPECT_EQ(s, c.s) << c.name;
    EXPECT_EQ(t, c.t) << c.name;
  }
}

TEST_F(texture_cache, ExactThenCaseInsensitiveLookup) {
  put_png("Tyre.png", 8, 8, solid(8, 8, 4, 9, 9, 9));
  texture_id id = load_texture("@Tyre.png");
  ASSERT_NE(id, 0);
  // An unchanged byte count after the second load shows that the cached entry was returned without
  // counting or uploading it again within the same generation.
  int bytes_after_first = texture_bytes;
  EXPECT_EQ(load_texture("@Tyre.png"), id);
  EXPECT_EQ(texture_bytes, bytes_after_first);  // uploaded once
  EXPECT_FALSE(render_console_contains("case mismatch"));
  EXPECT_EQ(load_texture("@tyre.PNG"), id);
  EXPECT_TRUE(render_console_contains("Warning: case mismatch on '@tyre.PNG'"));
  // "!" keeps levels but is not part of the cached name.
  EXPECT_EQ(load_texture("!@Tyre.png"), id);
  EXPECT_STREQ(texture_name(id), "@Tyre.png");
  EXPECT_EQ(texture_name(987654), nullptr);
  EXPECT_EQ(texture_name(0), nullptr);
}

// With a drop of 2, 256x256 is expected to start at 64x64, while 256x128 keeps every level because
// one side is only 128. The limit thus applies to the picture's full size: testing again after
// each halving would have stopped at 128.
TEST_F(texture_cache, TopLevelsDropOnlyWhileBothSidesExceed128) {
  texture_mip_drop = 2;
  put_png("big.png", 256, 256, solid(256, 256, 4, 10, 20, 30));
  put_png("kept.png", 256, 256, solid(256, 256, 4, 10, 20, 30));
  put_png("wide.png", 256, 128, solid(256, 128, 4, 10, 20, 30));
  texture_id big = load_texture("@big.png");
  ASSERT_NE(big, 0);
  EXPECT_EQ(level_width(big, 0), 64);
  EXPECT_EQ(level_height(big, 0), 64);
  // 64 halved six times is 1, so the chain is still complete down to its last level after the
  // drop.
  EXPECT_EQ(level_width(big, 6), 1);
  texture_id kept = load_texture("!@kept.png");
  EXPECT_EQ(level_width(kept, 0), 256);
  // Whichever form comes first decides: both names share one entry.
  EXPECT_EQ(load_texture("@kept.png"), kept);
  EXPECT_EQ(level_width(kept, 0), 256);
  texture_id wide = load_texture("@wide.png");
  EXPECT_EQ(level_width(wide, 0), 256);
  EXPECT_EQ(level_height(wide, 0), 128);
  EXPECT_EQ(texel0(big), (bytes{10, 20, 30, 255}));
}

TEST_F(texture_cache, NonPowerOfTwoIsResampledAndWarnedOnce) {
  bytes rgb = solid(100, 60, 3, 200, 100, 50);
  put("odd.y6", render_y_image(3, 100, 60, rgb));
  texture_id id = load_texture("@odd.y6");
  ASSERT_NE(id, 0);
  // Each side goes to a power of two on its own: 100 becomes 128 and 60 becomes 64.
  EXPECT_EQ(level_width(id, 0), 128);
  EXPECT_EQ(level_height(id, 0), 64);
  EXPECT_TRUE(render_console_contains("Warning: Non power of 2 texture '@odd.y6'"));
  // Cleared so that the next check sees only what the cached load prints.
  render_console_clear();
  EXPECT_EQ(load_texture("@odd.y6"), id);
  EXPECT_FALSE(render_console_contains("Non power of 2"));
  EXPECT_EQ(texel0(id), (bytes{200, 100, 50, 255}));
}

// The content picks the reader, not the extension: "P3" is read as text RGB and gets alpha 255,
// while c.png matches no format and gives 0. A failed load stays silent until verbose is set.
TEST_F(texture_cache, FormatsByFirstTokenAndFailures) {
  put("a.ppm", "P3 2 2 255 1 2 3 1 2 3 1 2 3 1 2 3\n");
  put("b.dat", render_y_image(4, 2, 2, solid(2, 2, 4, 5, 6, 7, 8)));  // a Y7 whatever its name
  put("c.png", "neither an image nor a sequence");
  texture_id a = load_texture("@a.ppm");
  ASSERT_NE(a, 0);
  EXPECT_EQ(texel0(a), (bytes{1, 2, 3, 255}));
  texture_id b = load_texture("@b.dat");
  ASSERT_NE(b, 0);
  EXPECT_EQ(texel0(b), (bytes{5, 6, 7, 8}));
  EXPECT_EQ(load_texture("@c.png"), 0);
  EXPECT_EQ(load_texture("@missing.png"), 0);
  EXPECT_FALSE(render_console_contains("Can't open texture"));
  verbose = 1;
  EXPECT_EQ(load_texture("@missing.png"), 0);
  EXPECT_TRUE(render_console_contains("Can't open texture \"@missing.png\""));
  verbose = 0;
}

TEST_F(texture_cache, PurgeDropsOlderGenerations) {
  put_png("menu.png", 4, 4, solid(4, 4, 4, 1, 1, 1));
  put_png("track_a.png", 4, 4, solid(4, 4, 4, 2, 2, 2));
  put_png("shared.png", 4, 4, solid(4, 4, 4, 3, 3, 3));
  put_png("track_b.png", 4, 4, solid(4, 4, 4, 4, 4, 4));
  int saved_generation = texture_generation;
  // Generation 0 marks a texture as permanent, which is why menu outlives both purges below.
  texture_generation = 0;
  texture_id menu = load_texture("@menu.png");
  texture_generation = saved_generation + 1;  // track A
  texture_bytes = 0;
  texture_id a = load_texture("@track_a.png");
  texture_id shared = load_texture("@shared.png");
  texture_generation = saved_generation + 2;  // track B
  texture_bytes = 0;
  texture_id b = load_texture("@track_b.png");
  // A cache hit moves the texture to the current generation and counts its bytes again; without
  // this load the purge would delete shared along with track_a.
  EXPECT_EQ(load_texture("@shared.png"), shared);
  // RGBA levels of 4x4, 2x2 and 1x1 take 64 + 16 + 4 = 84 bytes, so the two textures of track B
  // make 168.
  int per_texture = 4 * 4 * 4 + 2 * 2 * 4 + 4;
  EXPECT_EQ(texture_bytes, 2 * per_texture);  // track B's own and the re-counted shared one
  verbose = 1;
  purge_textures();
  verbose = 0;
  EXPECT_TRUE(render_console_contains("deleting tid " + std::to_string(a) + " (@track_a.png)"));
  EXPECT_EQ(texture_name(a), nullptr);
  EXPECT_FALSE(glIsTexture((GLuint)a));
  EXPECT_STREQ(texture_name(menu), "@menu.png");
  EXPECT_STREQ(texture_name(shared), "@shared.png");
  EXPECT_STREQ(texture_name(b), "@track_b.png");
  EXPECT_TRUE(glIsTexture((GLuint)menu));
  // A permanent texture survives later purges too.
  texture_generation = saved_generation + 3;
  // shared was last loaded one generation earlier, so this time it goes.
  purge_textures();
  EXPECT_STREQ(texture_name(menu), "@menu.png");
  EXPECT_EQ(texture_name(shared), nullptr);
  texture_generation = saved_generation + 3;
}

// The token is cut off so that the sequence strings can write it themselves in front of each
// frame.
std::string y7_frame(unsigned char r, unsigned char g, unsigned char b, int w = 4, int h = 4) {
  return render_y_image(4, w, h, solid(w, h, 4, r, g, b)).substr(2);  // after the "Y7" token
}

// The header numbers are steps, frames, ticks per step and a loop flag, followed by one frame
// index per step. Here the order 0 1 2 1 shows green twice from a single stored frame.
TEST_F(texture_cache, AnimationStepsByTick) {
  // Four steps of 32 ticks over frames red, green, blue.
  std::string seq = "ANIM1\n4 3 32 1\n0 1 2 1\nY7" + y7_frame(255, 0, 0) + "Y7" + y7_frame(0, 255, 0) +
                    "PNG  @blue_frame.png  \n";
  // Has to exist before the load, since the sequence refers to its third frame by name.
  put_png("blue_frame.png", 4, 4, solid(4, 4, 4, 0, 0, 255));
  put("loop.seq", seq);
  std::string once = "ANIM1 2 2 10 0 0 1\nY7" + y7_frame(9, 9, 9) + "Y7" + y7_frame(7, 7, 7);
  put("once.seq", once);
  texture_id loop = load_texture("@loop.seq");
  texture_id stay = load_texture("@once.seq");
  ASSERT_NE(loop, 0);
  ASSERT_NE(stay, 0);
  EXPECT_FALSE(render_console_contains("Non power of 2"));
  start_texture_anim(loop, 1000);
  // The step is (tick - 1000) / 32, wrapped at 4: 1031 gives 0, 1064 gives 2, 1100 gives 3 (frame
  // 1, green) and 1128 gives 4, which wraps to red. Tick 900 lies before the start and shows the
  // first step.
  struct {
    int tick;
    unsigned char r, g, b;
  } steps[] = {{1031, 255, 0, 0}, {1032, 0, 255, 0}, {1064, 0, 0, 255}, {1100, 0, 255, 0}, {1128, 255, 0, 0}, {900, 255, 0, 0}};
  for (auto& s : steps) {
    animate_textures(s.tick);
    EXPECT_EQ(texel0(loop), (bytes{s.r, s.g, s.b, 255})) << "tick " << s.tick;
  }
  // Not looping: stays on the last step.
  animate_textures(100000);
  EXPECT_EQ(texel0(stay), (bytes{7, 7, 7, 255}));
  // Stopped: keeps its frame.
  animate_textures(1032);
  // Tick 1032 left green showing; had the animation kept running, 1064 would have turned it blue.
  stop_texture_anim(loop);
  animate_textures(1064);
  EXPECT_EQ(texel0(loop), (bytes{0, 255, 0, 255}));
  // Restarting sets a new origin: 64 / 32 is step 2, blue.
  start_texture_anim(loop, 0);
  animate_textures(64);
  EXPECT_EQ(texel0(loop), (bytes{0, 0, 255, 255}));
  // A negative tick changes nothing.
  animate_textures(-5);
  EXPECT_EQ(texel0(loop), (bytes{0, 0, 255, 255}));
}

TEST_F(texture_cache, BadSequencesLeaveNoTexture) {
  put_png("frame.png", 4, 4, solid(4, 4, 4, 1, 2, 3));
  // Each row breaks one rule. For example, index.seq lists frame 1 when only frame 0 exists,
  // short.seq ends before the loop flag, and truncated.seq promises 4 x 4 x 4 = 64 bytes but holds
  // two.
  struct {
    const char* name;
    std::string data;
    const char* message;
  } cases[] = {
      {"size.seq", "ANIM1 2 2 8 1 0 1\nY7" + y7_frame(1, 1, 1, 64, 64) + "Y7" + y7_frame(1, 1, 1, 64, 32),
       "Width/height mismatch reading .seq"},
      {"depth.seq", "ANIM1 2 2 8 1 0 1\nY7" + y7_frame(1, 1, 1) + "PNG @rgb_frame.png\n", "Depth mismatch reading .seq"},
      {"token.seq", "ANIM1 1 1 8 1 0\nGIF x\n", "Error reading .seq frame 0"},
      {"eof.seq", "ANIM1 1 1 8 1 0\nPNG", "EOF while reading .seq"},
      {"missing.seq", "ANIM1 1 1 8 1 0\nPNG @nothere.png\n", "Can't read @nothere.png"},
      {"dotdot.seq", "ANIM1 1 1 8 1 0\nPNG @../frame.png\n", "Can't read @../frame.png"},
      {"plain.seq", "ANIM1 1 1 8 1 0\nPNG /etc/passwd\n", "Can't read /etc/passwd"},
      {"index.seq", "ANIM1 2 1 8 1 0 1\nY7" + y7_frame(1, 1, 1), "out of range"},
      {"negindex.seq", "ANIM1 1 1 8 1 -1\nY7" + y7_frame(1, 1, 1), "out of range"},
      {"ticks.seq", "ANIM1 1 1 0 1 0\nY7" + y7_frame(1, 1, 1), "Bad .seq header"},
      {"count.seq", "ANIM1 1000000000 1 8 1 0\n", "Bad .seq header"},
      {"frames.seq", "ANIM1 1 100000 8 1 0\n", "Bad .seq header"},
      {"short.seq", "ANIM1 3 1 8\n", "Error reading .seq header"},
      {"truncated.seq", "ANIM1 1 1 8 1 0\nY7 4 4\nab", "Error reading .seq frame 0"},
  };
  render_png_spec rgb;
  rgb.width = rgb.height = 4;
  rgb.data = solid(4, 4, 3, 1, 2, 3);
  // put_png takes RGBA, so this three-channel file is written directly; the put calls that follow
  // reset the file layer, which makes it visible too.
  ASSERT_TRUE(render_write_png(roots->install + "rgb_frame.png", rgb));
  for (auto& c : cases) put(c.name, c.data);
  for (auto& c : cases) {
    // Several rows expect the same text, so a message left from an earlier row could otherwise
    // pass for this one.
    render_console_clear();
    EXPECT_EQ(load_texture((std::string("@") + c.name).c_str()), 0) << c.name;
    EXPECT_TRUE(render_console_contains(c.message)) << c.name << " expected: " << c.message;
  }
}

TEST_F(texture_cache, PlateTextureHasClearFrameOnEveryLevel) {
  // One block holds all mip levels, and the caller releases it with free.
  unsigned char* px = plate_texture_pixels("12", 16, 8);
  ASSERT_NE(px, nullptr);
  // Visits 16x8, 8x4, 4x2 and 2x1, then stops as the height reaches 0. On the last of these the
  // top and bottom rows are the same row.
  for (int lw = 16, lh = 8, level = 0; lw >= 1 && lh >= 1; lw /= 2, lh /= 2, level++) {
    int w, h;
    size_t off = mip_level_offset(16, 8, 4, level, &w, &h);
    ASSERT_EQ(w, lw);
    // Offset 3 is the alpha byte; the top and bottom rows are checked across their full width.
    for (int x = 0; x < lw; x++)
      for (int y : {0, lh - 1}) EXPECT_EQ(px[off + ((size_t)y * lw + x) * 4 + 3], 0) << level;
  }
  free(px);
  texture_id id = make_plate_texture("7", 128, 128);
  ASSERT_NE(id, 0);
  EXPECT_EQ(level_width(id, 0), 128);
  EXPECT_EQ(texture_name(id), nullptr);  // not a file texture
  // Alignment is GL state that outlives the upload. Tightly packed RGB rows depend on 1: a row of
  // two texels is 6 bytes, but alignment 4 would make GL step 8.
  GLint align = 0;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &align);
  EXPECT_EQ(align, 1);
}

TEST_F(texture_cache, HudPicturesLoadFromTheShippedArchive) {
  // The installed game: build/game with zzzz.saf as the installation root.
  setenv("QZ_HOME", KV_BUILD_DIR "/game", 1);
  // The file layer has to be reset after the variable changes, so that the names below resolve
  // against the new root.
  file_layer_reset();
  for (const char* name : {"!@tach.png", "!@shifter.png", "!@pitboard.png", "!@title.ppm"}) {
    texture_id id = load_texture(name);
    ASSERT_NE(id, 0) << name;
    EXPECT_EQ(level_width(id, 0), 256) << name;
    EXPECT_EQ(level_height(id, 0), 256) << name;
  }
  // Rules out both a wrong-case name and a picture whose sides are not powers of two.
  EXPECT_FALSE(render_console_contains("Warning"));
  // The title picture's top-left corner is the sky in the game's clear colour.
  bytes title = texel0(load_texture("!@title.ppm"));
  EXPECT_EQ(title, (bytes{50, 153, 204, 255}));
}

}  // namespace
