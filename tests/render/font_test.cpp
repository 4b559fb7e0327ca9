// Fonts and text: glyph boxes from a hand-made band image and from the generated
// fonts, text width with tabs and newlines, drawn quads and alignment (through GL
// feedback), and number plates painted on the processor against golden images.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "render/font.h"
#include "render/image.h"
#include "render/texture.h"
#include "support/files_roots.h"
#include "support/render_fixtures.h"

namespace {

typedef std::vector<unsigned char> bytes;

const unsigned char M[4] = {255, 0, 255, 255};  // marker colour of the fixtures

// A blank RGBA image with markers at the given pixels.
bytes band_image(int w, int h, const std::vector<std::pair<int, int>>& markers) {
  bytes px((size_t)w * h * 4, 0);
  for (size_t i = 0; i < (size_t)w * h; i++) px[4 * i + 3] = 200;
  for (auto& m : markers) memcpy(&px[((size_t)m.second * w + m.first) * 4], M, 4);
  return px;
}

struct font_files : ::testing::Test {
  files_temp_roots roots;
  font saved_main;
  void SetUp() override { memcpy(&saved_main, &main_font, sizeof main_font); }
  void TearDown() override { memcpy(&main_font, &saved_main, sizeof main_font); }
};

TEST_F(font_files, BoxesFollowTheMarkersAndStopAtTheLastBand) {
  // Band 0 (rows 0-3): glyphs [0,4) and [4,10), the row's last marker at 10.
  // Band 1 (rows 4-7): one glyph [0,6). A fourth character finds no more bands.
  std::string p = roots.base + "/f.png";
  ASSERT_TRUE(render_write_png_rgba(p, 16, 8, band_image(16, 8, {{0, 0}, {4, 0}, {10, 0}, {0, 4}, {6, 4}})));
  font f;
  memset(&f, 0, sizeof f);
  ASSERT_EQ(font_load(&f, p.c_str(), "ab-d"), 1);
  struct {
    unsigned char c;
    float u0, v0, u1, v1, advance;
  } expect[] = {
      {'a', 0, 0, 4 / 16.f, 0.5f, 1.0f},
      {'b', 4 / 16.f, 0, 10 / 16.f, 0.5f, 1.5f},
      {'-', 0, 0.5f, 6 / 16.f, 1.0f, 1.5f},
      {'d', 0, 0, 0, 0, 2 / 3.f},  // no glyph left: empty box, not band 0 again
      {'z', 0, 0, 0, 0, 2 / 3.f},  // not in the character list
  };
  for (auto& e : expect) {
    EXPECT_FLOAT_EQ(f.box[e.c][0], e.u0) << e.c;
    EXPECT_FLOAT_EQ(f.box[e.c][1], e.v0) << e.c;
    EXPECT_FLOAT_EQ(f.box[e.c][2], e.u1) << e.c;
    EXPECT_FLOAT_EQ(f.box[e.c][3], e.v1) << e.c;
    EXPECT_FLOAT_EQ(f.advance[e.c], e.advance) << e.c;
  }
  EXPECT_FLOAT_EQ(f.advance[(unsigned char)' '], 1.5f);  // the space is as wide as "-"
  // Markers on band top rows are cleared to transparent white; the rest is kept.
  ASSERT_NE(f.pixels, nullptr);
  for (int x : {0, 4, 10}) EXPECT_EQ(bytes(f.pixels + x * 4, f.pixels + x * 4 + 4), (bytes{255, 255, 255, 0}));
  EXPECT_EQ(bytes(f.pixels + (4 * 16 + 6) * 4, f.pixels + (4 * 16 + 6) * 4 + 4), (bytes{255, 255, 255, 0}));
  EXPECT_EQ(f.pixels[(1 * 16 + 1) * 4 + 3], 200);
  free(f.pixels);
  // A missing file leaves the font empty.
  memset(&f, 0, sizeof f);
  EXPECT_EQ(font_load(&f, (roots.base + "/none.png").c_str(), "ab"), 0);
  EXPECT_EQ(f.box['a'][2], 0);
  EXPECT_FLOAT_EQ(f.advance['a'], 2 / 3.f);
}

TEST_F(font_files, GeneratedFontsHaveABoxForEveryCharacter) {
  struct {
    const char* file;
    std::string chars;
  } fonts[] = {{"font.png", ""}, {"numbers.png", "0123456789"}, {"numbers-condensed.png", "0123456789"}};
  for (int c = '!'; c <= '~'; c++) fonts[0].chars += (char)c;
  for (auto& fc : fonts) {
    font f;
    memset(&f, 0, sizeof f);
    std::string path = std::string(KV_DATA_DIR) + "/" + fc.file;
    ASSERT_EQ(font_load(&f, path.c_str(), fc.chars.c_str()), 1) << path;
    float band = f.box[(unsigned char)fc.chars[0]][3] - f.box[(unsigned char)fc.chars[0]][1];
    for (size_t i = 0; i < fc.chars.size(); i++) {
      unsigned char c = (unsigned char)fc.chars[i];
      EXPECT_GT(f.box[c][2], f.box[c][0]) << fc.file << " " << c;
      EXPECT_FLOAT_EQ(f.box[c][3] - f.box[c][1], band) << fc.file << " " << c;
      EXPECT_LE(f.box[c][2], 1.0f);
      EXPECT_LE(f.box[c][3], 1.0f);
      EXPECT_GT(f.advance[c], 0.1f) << fc.file << " " << c;
      EXPECT_LT(f.advance[c], 1.5f) << fc.file << " " << c;
      // Glyphs follow each other along a band.
      if (i > 0 && f.box[c][1] == f.box[(unsigned char)fc.chars[i - 1]][1]) {
        EXPECT_FLOAT_EQ(f.box[c][0], f.box[(unsigned char)fc.chars[i - 1]][2]) << fc.file << " " << c;
      }
    }
    EXPECT_EQ(f.pixels[3], 0);  // the marker at (0, 0) is cleared
    free(f.pixels);
  }
}

// Puts advances into main_font for layout tests (a = b = 0.5, c = 0.7, d = 0.25, space 0.3).
void layout_font() {
  for (int i = 0; i < 256; i++) main_font.advance[i] = 2.0f / 3.0f;
  main_font.advance['a'] = main_font.advance['b'] = 0.5f;
  main_font.advance['c'] = 0.7f;
  main_font.advance['d'] = 0.25f;
  main_font.advance[' '] = 0.3f;
}

TEST_F(font_files, TextWidthWithTabsNewlinesAndMissingCharacters) {
  layout_font();
  struct {
    const char* text;
    float width;
  } cases[] = {
      {"", 0},
      {"ab", 1.0f},
      {"ab\tc", 2.4f + 0.7f},           // the tab goes to the first multiple of 2.4 beyond 1.0
      {"abcdddd\t", 4.8f},              // exactly at 2.4 the tab moves on to 4.8
      {"abc\nd", 0.25f},                // only the last line counts
      {"abc\rd", 0.25f},
      {"a b", 1.3f},
      {"\x01", 2.0f / 3.0f},           // not in the font: still advances 2/3
      {"abc\n", 0},
  };
  for (auto& c : cases) EXPECT_NEAR(text_width(c.text), c.width, 1e-5) << c.text;
}

struct gl_text : font_files {
  void SetUp() override {
    font_files::SetUp();
    if (!render_gl_available()) GTEST_SKIP() << "no display";
  }
  // The quads text drawing emits, as lists of (x, y) corners in text units.
  std::vector<std::vector<float>> feedback(void (*draw)()) {
    std::vector<GLfloat> buffer(4096);
    glViewport(0, 0, 256, 256);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 256, 0, 256, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(100, 100, 0);
    glScalef(10, 10, 1);
    glFeedbackBuffer((GLsizei)buffer.size(), GL_2D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    GLint n = glRenderMode(GL_RENDER);
    std::vector<std::vector<float>> quads;
    bool pending_half = false;
    for (GLint i = 0; i < n;) {
      if (buffer[i] == GL_POLYGON_TOKEN) {
        int count = (int)buffer[i + 1];
        std::vector<float> q;
        for (int k = 0; k < count; k++) {
          q.push_back((buffer[i + 2 + 2 * k] - 100) / 10);
          q.push_back((buffer[i + 3 + 2 * k] - 100) / 10);
        }
        // Drivers may hand a quad back as two triangles: join them again.
        if (count == 3 && pending_half) {
          quads.back().insert(quads.back().end(), q.begin(), q.end());
          pending_half = false;
        } else {
          quads.push_back(q);
          pending_half = count == 3;
        }
        i += 2 + 2 * count;
      } else {
        i += 1;
      }
    }
    return quads;
  }
  static float min_x(const std::vector<float>& q) {
    float m = 1e9f;
    for (size_t i = 0; i < q.size(); i += 2) m = std::fmin(m, q[i]);
    return m;
  }
  static float min_y(const std::vector<float>& q) {
    float m = 1e9f;
    for (size_t i = 1; i < q.size(); i += 2) m = std::fmin(m, q[i]);
    return m;
  }
};

TEST_F(gl_text, DrawnQuadsFollowTheLayoutAndAlignment) {
  layout_font();
  unsigned char white[4 + 4] = {255, 255, 255, 255};
  main_font.texture = upload_texture(white, 1, 1, 4, 0, 0);
  ASSERT_NE(main_font.texture, 0);
  auto quads = feedback([] { text_draw("ab\nc d"); });
  ASSERT_EQ(quads.size(), 4u);
  float expect[4][2] = {{0, 0}, {0.5f, 0}, {0, -1}, {1.0f, -1}};  // a, b, then c and d one line lower
  for (int i = 0; i < 4; i++) {
    EXPECT_NEAR(min_x(quads[i]), expect[i][0], 1e-3) << i;
    EXPECT_NEAR(min_y(quads[i]), expect[i][1], 1e-3) << i;
  }
  // Centred between 2 and 6: width 1.0 -> starts at 3.5. Right-aligned at 6 -> 5.0,
  // with the shadow first at (+1/16, -1/16).
  quads = feedback([] { text_draw_centered_rgba(1, 1, 1, 1, 2, 6, "ab"); });
  ASSERT_EQ(quads.size(), 2u);
  EXPECT_NEAR(min_x(quads[0]), 3.5f, 1e-3);
  quads = feedback([] { text_draw_right_shadow_rgba(1, 1, 1, 1, 6, "ab"); });
  ASSERT_EQ(quads.size(), 4u);
  EXPECT_NEAR(min_x(quads[0]), 5.0f + 1.0f / 16, 1e-3);
  EXPECT_NEAR(min_y(quads[0]), -1.0f / 16, 1e-3);
  EXPECT_NEAR(min_x(quads[2]), 5.0f, 1e-3);
  EXPECT_NEAR(min_y(quads[2]), 0.0f, 1e-3);
  // Centring aligns the last line of a multi-line text.
  quads = feedback([] { text_draw_centered_shadow_rgba(1, 1, 1, 1, 0, 2, "abab\nab"); });
  ASSERT_EQ(quads.size(), 12u);
  EXPECT_NEAR(min_x(quads[6]), 0.5f, 1e-3);
  // No texture: nothing is drawn.
  main_font.texture = 0;
  quads = feedback([] { text_draw("ab"); });
  EXPECT_TRUE(quads.empty());
}

// A synthetic digit font: glyph k is `width` pixels wide, 4 high, filled with `alpha`.
struct digit_font {
  bytes pixels;
  void make(font* f, int glyph_width, unsigned char alpha) {
    int w = glyph_width * 10, h = 4;
    pixels.assign((size_t)w * h * 4, 255);
    for (size_t i = 0; i < (size_t)w * h; i++) pixels[4 * i + 3] = alpha;
    memset(f, 0, sizeof *f);
    f->pixels = pixels.data();
    f->width = w;
    f->height = h;
    for (int d = 0; d < 10; d++) {
      f->box['0' + d][0] = (float)(d * glyph_width) / w;
      f->box['0' + d][2] = (float)((d + 1) * glyph_width) / w;
      f->box['0' + d][1] = 0;
      f->box['0' + d][3] = 1;
    }
  }
};

struct plate_fonts : ::testing::Test {
  font saved_numbers, saved_condensed;
  void SetUp() override {
    memcpy(&saved_numbers, &numbers_font, sizeof numbers_font);
    memcpy(&saved_condensed, &numbers_condensed_font, sizeof numbers_condensed_font);
  }
  void TearDown() override {
    memcpy(&numbers_font, &saved_numbers, sizeof numbers_font);
    memcpy(&numbers_condensed_font, &saved_condensed, sizeof numbers_condensed_font);
  }
};

TEST_F(plate_fonts, BlendingAndCondensedSwitch) {
  digit_font regular, condensed;
  // Three glyphs of 50 px are 150 > 144 on a 128 image: the condensed font (alpha 7) is used.
  regular.make(&numbers_font, 50, 255);
  condensed.make(&numbers_condensed_font, 20, 7);
  bytes image((size_t)128 * 128 * 4, 0);
  plate_render_number(image.data(), 128, 128, 1, 1, 1, 1, "123");
  EXPECT_EQ(image[((size_t)64 * 128 + 64) * 4 + 3], 0);  // alpha 7 -> round(255 * (7/255)^2) = 0
  EXPECT_EQ(image[((size_t)64 * 128 + 64) * 4 + 0], 7);
  // 48 px glyphs: 144 is not above 144, the regular font stays.
  regular.make(&numbers_font, 48, 255);
  std::fill(image.begin(), image.end(), 0);
  plate_render_number(image.data(), 128, 128, 0.5f, 1, 0, 1, "123");
  // Text 144 wide starts at 64 - 72 = -8 (clipped); rows 62..65 (64 - 2).
  const unsigned char* p = &image[((size_t)62 * 128 + 0) * 4];
  EXPECT_EQ(bytes(p, p + 4), (bytes{128, 255, 0, 255}));  // opaque: font colour times the colour
  EXPECT_EQ(image[((size_t)61 * 128 + 0) * 4 + 3], 0);
  EXPECT_EQ(image[((size_t)66 * 128 + 0) * 4 + 3], 0);
  // Half-transparent font pixels over a transparent image: alpha 64.
  regular.make(&numbers_font, 10, 128);
  std::fill(image.begin(), image.end(), 0);
  plate_render_number(image.data(), 16, 16, 1, 1, 1, 1, "7");
  EXPECT_EQ(image[((size_t)8 * 16 + 8) * 4 + 3], 64);
  // Without the regular font nothing is painted.
  numbers_font.pixels = nullptr;
  std::fill(image.begin(), image.end(), 0);
  plate_render_number(image.data(), 16, 16, 1, 1, 1, 1, "7");
  EXPECT_EQ(image, bytes(image.size(), 0));
}

TEST_F(plate_fonts, PlatesFromTheGeneratedFontsMatchGoldenImages) {
  files_temp_roots roots;
  font regular, condensed;
  memset(&regular, 0, sizeof regular);
  memset(&condensed, 0, sizeof condensed);
  ASSERT_EQ(font_load(&regular, KV_DATA_DIR "/numbers.png", "0123456789"), 1);
  ASSERT_EQ(font_load(&condensed, KV_DATA_DIR "/numbers-condensed.png", "0123456789"), 1);
  memcpy(&numbers_font, &regular, sizeof regular);
  memcpy(&numbers_condensed_font, &condensed, sizeof condensed);
  for (const char* digits : {"42", "188"}) {
    unsigned char* px = plate_texture_pixels(digits, 128, 128);
    ASSERT_NE(px, nullptr);
    std::string golden = std::string(KV_SOURCE_DIR) + "/tests/render/golden/plate_" + digits + ".png";
    bytes actual(px, px + 128 * 128 * 4);
    free(px);
    if (getenv("KV_UPDATE_GOLDEN")) { ASSERT_TRUE(render_write_png_rgba(golden, 128, 128, actual)); }
    unsigned char* want = nullptr;
    int w = 0, h = 0, d = 0;
    ASSERT_EQ(read_png_mipmaps(golden.c_str(), &want, &w, &h, &d), 1) << golden;
    ASSERT_EQ(w, 128);
    ASSERT_EQ(d, 4);
    EXPECT_TRUE(bytes(want, want + 128 * 128 * 4) == actual) << digits;
    free(want);
    // The digits are there: some opaque pixels in the middle band.
    int opaque = 0;
    for (size_t i = 0; i < 128 * 128; i++) opaque += actual[4 * i + 3] == 255;
    EXPECT_GT(opaque, 500) << digits;
  }
  free(regular.pixels);
  free(condensed.pixels);
}

}  // namespace
