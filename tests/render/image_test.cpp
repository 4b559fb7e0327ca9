// Image readers and writers: mip chains, Y6/Y7, PPM/PGM and PNG decode to exact
// pixels and levels; the PNG writers round-trip; bad files fail cleanly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/stream.h"
#include "render/image.h"
#include "support/files_roots.h"
#include "support/render_fixtures.h"

namespace {

// Feeds small images of known content to the mip reduction and to the image readers and writers,
// and compares the resulting bytes exactly. Most input is first written as a file into the
// fixture's temporary folder, then read by path or through a stream that the test opens and closes
// itself. Where smaller mip levels are checked, they follow the base level in the same buffer,
// which the test releases with free. Refused input must return 0 and leave the pixel pointer null,
// so the failure tests start from null pointers and have nothing to free.
typedef std::vector<unsigned char> bytes;

// Each test gets a fresh fixture object, and all its files go below roots.base. The helpers return
// full paths, ready for the readers that take a file name.
struct image_files : ::testing::Test {
  files_temp_roots roots;
  std::string path(const std::string& name) { return roots.base + "/" + name; }
  std::string write(const std::string& name, const std::string& data) {
    std::string p = path(name);
    // EXPECT is used because ASSERT can only return from a void function. A failed write is
    // therefore reported here, but the test carries on with the path.
    EXPECT_TRUE(files_write(p, data));
    return p;
  }
};

TEST(MipChain, SizesAndLevelLayout) {
  struct {
    int w, h;
    // Pixels summed over all levels. Sides are halved rounding down but never below 1, so 5 x 3
    // gives 15, then 2 x 1, then 1 x 1. For 256 x 256 the nine levels sum to (4^9 - 1) / 3 =
    // 87381.
    size_t pixels;
  } cases[] = {{1, 1, 1}, {4, 1, 4 + 2 + 1}, {5, 3, 15 + 2 + 1}, {2, 2, 4 + 1}, {256, 256, 87381}};
  for (auto& c : cases) EXPECT_EQ(mip_chain_size(c.w, c.h, 3), c.pixels * 3) << c.w << "x" << c.h;
  int lw, lh;
  // Offsets are in bytes, here with 4 per pixel: level 1 starts after 15 * 4 = 60, and level 2
  // after another 2 * 4, at 68. The level's own size comes back through the last two arguments.
  EXPECT_EQ(mip_level_offset(5, 3, 4, 1, &lw, &lh), 60u);
  EXPECT_EQ(lw, 2);
  EXPECT_EQ(lh, 1);
  EXPECT_EQ(mip_level_offset(5, 3, 4, 2, &lw, &lh), 68u);
  EXPECT_EQ(lw, 1);
  EXPECT_EQ(lh, 1);
}

TEST(MipChain, SizeChecksRejectOverflowAndCaps) {
  EXPECT_TRUE(image_size_ok(1, 1, 4));
  // The largest texture the game uploads, and the largest terrain's images.
  EXPECT_TRUE(image_size_ok(4096, 4096, 4));
  // One more than a power of two must still pass, so the side limit cannot simply be lowered to
  // 4096.
  EXPECT_TRUE(image_size_ok(4097, 4097, 4));
  EXPECT_FALSE(image_size_ok(0, 5, 3));
  EXPECT_FALSE(image_size_ok(5, -1, 3));
  EXPECT_FALSE(image_size_ok(image_max_side + 1, 1, 3));
  EXPECT_FALSE(image_size_ok(1, image_max_side + 1, 1));
  // This is 67108864 bytes, less than the 67141636 of the accepted 4097 x 4097 x 4 image, so a
  // limit on bytes alone would not refuse it.
  EXPECT_FALSE(image_size_ok(8192, 8192, 1));
  // The product is 2^30 and still fits a signed 32-bit int, so the refusal has to come from a cap
  // and not from overflow detection.
  EXPECT_FALSE(image_size_ok(16384, 16384, 4));
  // In 32-bit arithmetic 2147483647 squared wraps round to 1, so an unguarded product would pass
  // for a 4-byte image.
  EXPECT_FALSE(image_size_ok(2147483647, 2147483647, 4));
}

// Colour is averaged with alpha as the weight, so invisible pixels do not darken the edges of
// visible ones. In the last case red is (100 * 100 + 200 * 50) / 150 = 133, and alpha is 150 / 4 =
// 37, both rounded down. When all weights are 0 the plain mean is taken, which also avoids a
// division by zero.
TEST(MipReduce, AlphaWeightedBlocks) {
  struct {
    const char* what;
    unsigned char px[16];
    int flags;
    unsigned char out[4];
  } cases[] = {
      {"transparent block: plain mean, alpha 0", {10, 20, 30, 0, 30, 40, 50, 0, 50, 60, 70, 0, 71, 80, 90, 0}, 0, {40, 50, 60, 0}},
      {"opaque block: plain mean, alpha 255", {10, 20, 30, 255, 30, 40, 50, 255, 50, 60, 70, 255, 71, 80, 90, 255}, 0, {40, 50, 60, 255}},
      {"one opaque pixel, mean alpha", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 200, 100, 50, 255}, 0, {200, 100, 50, 63}},
      {"one opaque pixel, max alpha", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 200, 100, 50, 255}, mip_max_alpha, {200, 100, 50, 255}},
      {"weighted colour", {100, 0, 0, 100, 200, 0, 0, 50, 0, 0, 0, 0, 0, 0, 0, 0}, 0, {133, 0, 0, 37}},
  };
  for (auto& c : cases) {
    // Room for the 16 bytes of the base level and the single 4-byte pixel that mip_reduce writes
    // behind it.
    unsigned char chain[20] = {};
    // 2 x 2 image, rows top to bottom: pixels 0 1 / 2 3.
    memcpy(chain, c.px, 16);
    mip_reduce(chain, 2, 2, 4, c.flags);
    EXPECT_EQ(bytes(chain + 16, chain + 20), bytes(c.out, c.out + 4)) << c.what;
  }
}

TEST(MipReduce, LinesOddSidesAndRgb) {
  // 4 x 1 RGBA line: pairs reduced, then the pair of pairs.
  unsigned char line[4 * 4 + 2 * 4 + 4] = {10, 10, 10, 255, 30, 30, 30, 255, 0, 0, 0, 0, 100, 50, 0, 128};
  build_mipmaps(line, 4, 1, 4, 0);
  // In the second pair the first pixel has alpha 0, so the colour of the other survives unchanged
  // while alpha halves from 128 to 64.
  EXPECT_EQ(bytes(line + 16, line + 24), (bytes{20, 20, 20, 255, 100, 50, 0, 64}));
  // The weights are now the reduced alphas 255 and 64. Red is (20 * 255 + 100 * 64) / 319 = 36,
  // blue is 5100 / 319 = 15.99 cut to 15, and alpha is 319 / 2 = 159. Rounding to nearest would
  // break this line.
  EXPECT_EQ(bytes(line + 24, line + 28), (bytes{36, 26, 15, 159}));
  // 3 x 3 RGB: the odd last row and column are left out.
  unsigned char rgb[27 + 3] = {};
  unsigned char vals[9] = {10, 20, 99, 30, 40, 99, 99, 99, 99};
  // Only red is filled. The 99s stand in the odd row and column, so if one of them were included
  // the mean would move away from 25.
  for (int i = 0; i < 9; i++) rgb[3 * i] = vals[i];
  build_mipmaps(rgb, 3, 3, 3, 0);
  // (10 + 20 + 30 + 40) / 4 = 25, stored straight after the 27 bytes of the base level.
  EXPECT_EQ(rgb[27], 25);
}

TEST_F(image_files, Y6AndY7DecodeExactPixelsAndChains) {
  // Values chosen so that above + left - above-left leaves 0..255 both ways.
  bytes rgb = {250, 0, 10, 255, 5, 20, 0, 0, 0,  //
               255, 0, 200, 0, 255, 100, 7, 8, 9};
  // In the second row, red of the middle pixel is predicted as 255 + 255 - 250 = 260 and red of
  // the last as 0 + 0 - 255. Both need clamping, and the decoder has to clamp as the encoder did
  // to get the bytes back. The extra text puts comments into the header.
  std::string p6 = write("a.y6", render_y_image(3, 3, 2, rgb, " # comment\n#another\n"));
  stream* s = stream_open(p6.c_str(), "rb");
  ASSERT_NE(s, nullptr);
  unsigned char* px = nullptr;
  int w = 0, h = 0;
  ASSERT_EQ(read_rgb_image(s, &px, &w, &h), 1);
  stream_close(s);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(bytes(px, px + 18), rgb);
  // Only the left 2 x 2 block counts, because the third column is odd. Red is (250 + 255 + 255 +
  // 0) / 4 = 190, and blue is 330 / 4 = 82.5, cut to 82.
  EXPECT_EQ(bytes(px + 18, px + 21), (bytes{190, 65, 82}));  // 2x2 block mean -> 1x1
  free(px);

  bytes rgba = {1, 2, 3, 4, 250, 251, 252, 253, 9, 8, 7, 6, 128, 0, 255, 77};
  std::string p7 = write("b.y7", render_y_image(4, 2, 2, rgba));
  ASSERT_EQ(read_rgba_image(p7.c_str(), &px, &w, &h), 1);
  EXPECT_EQ(bytes(px, px + 16), rgba);
  free(px);
  // Through read_rgb_image the alpha is dropped.
  s = stream_open(p7.c_str(), "rb");
  ASSERT_EQ(read_rgb_image(s, &px, &w, &h), 1);
  stream_close(s);
  EXPECT_EQ(bytes(px, px + 12), (bytes{1, 2, 3, 250, 251, 252, 9, 8, 7, 128, 0, 255}));
  free(px);
  // A Y6 read as RGBA gets alpha 0 everywhere.
  ASSERT_EQ(read_rgba_image(p6.c_str(), &px, &w, &h), 1);
  for (int i = 0; i < 6; i++) EXPECT_EQ(px[4 * i + 3], 0);
  // Red of the second pixel. With three bytes per pixel this position would hold 5, the green
  // value, so the check also proves that the pixels were spread to four bytes.
  EXPECT_EQ(px[4], 255);
  free(px);
}

// The files are built by hand here, byte by byte, so the decoder is tested without relying on the
// encoder helper.
TEST_F(image_files, YPredictionClampsAtBothEnds) {
  // All differences 0 decode to black; a gradient predicts clamped values.
  std::string zero = "Y6 2 2\n" + std::string(12, '\0');
  std::string p = write("zero.y6", zero);
  unsigned char* px = nullptr;
  int w, h;
  stream* s = stream_open(p.c_str(), "rb");
  ASSERT_EQ(read_rgb_image(s, &px, &w, &h), 1);
  stream_close(s);
  EXPECT_EQ(bytes(px, px + 12), bytes(12, 0));
  free(px);
  // above=0, left=0, above-left=200 -> -200 clamps to 0; above=255,left=255,al=0 -> 255.
  std::string data = "Y6 2 2\n";
  // Stored differences are added modulo 256. The first pixel is 200, and its right and lower
  // neighbours are both predicted as 200, so 56 brings them to 256, which wraps to 0.
  unsigned char d[12] = {200, 0, 0, 56, 0, 0, 56, 0, 0, 10, 0, 0};  // 200, 0 / 0, 10
  data.append((const char*)d, 12);
  p = write("clamp.y6", data);
  s = stream_open(p.c_str(), "rb");
  ASSERT_EQ(read_rgb_image(s, &px, &w, &h), 1);
  stream_close(s);
  EXPECT_EQ(px[0], 200);
  EXPECT_EQ(px[3], 0);
  EXPECT_EQ(px[6], 0);
  // Without the clamp the prediction -200 would wrap to 56 and the result would be 66.
  EXPECT_EQ(px[9], 10);  // prediction 0 + 0 - 200 -> 0
  free(px);
  data = "Y6 2 2\n";
  unsigned char e[12] = {0, 0, 0, 255, 0, 0, 255, 0, 0, 0, 0, 0};  // 0, 255 / 255, then 255 + 255 - 0
  data.append((const char*)e, 12);
  p = write("high.y6", data);
  s = stream_open(p.c_str(), "rb");
  ASSERT_EQ(read_rgb_image(s, &px, &w, &h), 1);
  stream_close(s);
  // The prediction 510 clamps to 255 and the difference is 0. Wrapping instead of clamping would
  // give 254.
  EXPECT_EQ(px[9], 255);
  free(px);
}

// Samples are scaled to 0..255 by value * 255 / maximum, rounded down: 7 of 15 becomes 119, and 50
// of 100 becomes 127. The binary data is built with an explicit length because it may contain a
// zero byte, which would otherwise end the string.
TEST_F(image_files, NetpbmKindsWithCommentsAndScaling) {
  struct {
    const char* name;
    std::string data;
    bool gray;
    bytes expect;
  } cases[] = {
      {"p3.ppm", "P3\n# c\n2 1\n# max\n15\n15 0 7  # tail\n 1 2 3\n", false, {255, 0, 119, 17, 34, 51}},
      {"p6.ppm", std::string("P6 2 1 255\n") + std::string("\x01\x02\x03\xfa\xfb\xfc", 6), false, {1, 2, 3, 250, 251, 252}},
      {"p2.pgm", "P2 3 1 100 0 50 100\n", true, {0, 127, 255}},
      {"p5.pgm", std::string("P5\n3 1\n#x\n255\n") + std::string("\x09\x00\xff", 3), true, {9, 0, 255}},
  };
  for (auto& c : cases) {
    std::string p = write(c.name, c.data);
    stream* s = stream_open(p.c_str(), "rb");
    ASSERT_NE(s, nullptr);
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    int ok = c.gray ? read_pgm(s, &px, &w, &h) : read_rgb_image(s, &px, &w, &h);
    stream_close(s);
    ASSERT_EQ(ok, 1) << c.name;
    EXPECT_EQ(bytes(px, px + c.expect.size()), c.expect) << c.name;
    free(px);
  }
}

// Covers short pixel data, missing or negative sizes, sizes too large to accept, maximum values
// outside 1..255 and samples that are negative or not numbers. The 65536 x 65536 case has 2^32
// pixels, a count that becomes 0 in 32 bits.
TEST_F(image_files, BadImagesFailWithoutAllocating) {
  struct {
    const char* name;
    std::string data;
    bool gray;
  } cases[] = {
      {"trunc.y7", "Y7 4 4\n" + std::string(20, 'x'), false},
      {"noheight.y6", "Y6 4\n", false},
      {"negative.y6", "Y6 -4 4\n", false},
      {"huge.y6", "Y6 100000 100000\n", false},
      {"overflow.y7", "Y7 65536 65536\n", false},
      {"max0.ppm", "P3 1 1 0 0 0 0\n", false},
      {"max256.ppm", "P6 1 1 256\nabcdef", false},
      {"negsample.ppm", "P3 1 1 255 1 -2 3\n", false},
      {"badsample.pgm", "P2 2 1 255 1 x\n", true},
      {"trunc.ppm", "P6 4 4 255\nabc", false},
      {"trunc.pgm", "P5 4 4 255\nabc", true},
      {"empty.ppm", "", false},
      {"unknown.img", "GIF89a", false},
  };
  for (auto& c : cases) {
    std::string p = write(c.name, c.data);
    stream* s = stream_open(p.c_str(), "rb");
    ASSERT_NE(s, nullptr);
    unsigned char* px = nullptr;
    int w = -7, h = -7;
    int ok = c.gray ? read_pgm(s, &px, &w, &h) : read_rgb_image(s, &px, &w, &h);
    stream_close(s);
    EXPECT_EQ(ok, 0) << c.name;
    EXPECT_EQ(px, nullptr) << c.name;
    // The same file must also be refused when opened by path. The pointer is still null from the
    // first attempt, so the check after this call remains meaningful.
    EXPECT_EQ(read_rgba_image(p.c_str(), &px, &w, &h), 0) << c.name;
    EXPECT_EQ(px, nullptr) << c.name;
  }
}

TEST_F(image_files, PngColourTypesDecodeToRgbOrRgba) {
  struct {
    const char* what;
    render_png_spec spec;
    int depth;
    bytes base;
  } cases[4];
  cases[0].what = "rgb";
  cases[0].spec.width = 2;
  cases[0].spec.colour_type = 2;
  cases[0].spec.data = {1, 2, 3, 4, 5, 6};
  cases[0].depth = 3;
  cases[0].base = {1, 2, 3, 4, 5, 6};
  cases[1].what = "palette with tRNS";
  cases[1].spec.width = 2;
  cases[1].spec.colour_type = 3;
  cases[1].spec.palette = {10, 20, 30, 40, 50, 60};
  cases[1].spec.trns = {255, 0};
  // The pixels use index 1 before index 0, so both the palette lookup and the alpha lookup must
  // follow the index and not the pixel position.
  cases[1].spec.data = {1, 0};
  cases[1].depth = 4;
  cases[1].base = {40, 50, 60, 0, 10, 20, 30, 255};
  cases[2].what = "2-bit gray";
  cases[2].spec.width = 2;
  cases[2].spec.colour_type = 0;
  cases[2].spec.bit_depth = 2;
  // 0xB0 is 10 11 00 00 in bits. Two-bit samples are widened by 255 / 3 = 85, giving 170 and 255,
  // and the low four bits are padding.
  cases[2].spec.data = {0xB0};  // samples 2, 3
  cases[2].depth = 3;
  cases[2].base = {170, 170, 170, 255, 255, 255};
  cases[3].what = "16-bit gray+alpha";
  cases[3].spec.width = 1;
  cases[3].spec.colour_type = 4;
  cases[3].spec.bit_depth = 16;
  // PNG stores 16-bit samples high byte first. Only the high byte is kept, so gray 0x1234 becomes
  // 0x12, repeated for the three colours.
  cases[3].spec.data = {0x12, 0x34, 0xff, 0x00};
  cases[3].depth = 4;
  cases[3].base = {0x12, 0x12, 0x12, 0xff};
  for (auto& c : cases) {
    std::string p = path(std::string(c.what) + ".png");
    ASSERT_TRUE(render_write_png(p, c.spec));
    unsigned char* px = nullptr;
    int w = 0, h = 0, d = 0;
    ASSERT_EQ(read_png_mipmaps(p.c_str(), &px, &w, &h, &d), 1) << c.what;
    EXPECT_EQ(d, c.depth) << c.what;
    EXPECT_EQ(w, c.spec.width);
    EXPECT_EQ(bytes(px, px + c.base.size()), c.base) << c.what;
    free(px);
    // read_rgba_image widens RGB with alpha 255.
    ASSERT_EQ(read_rgba_image(p.c_str(), &px, &w, &h), 1);
    // The fourth byte is the first pixel's alpha. Images that already carry alpha must keep it,
    // such as the 0 of the palette case.
    EXPECT_EQ(px[3], c.depth == 4 ? c.base[3] : 255) << c.what;
    free(px);
  }
}

TEST_F(image_files, PngMaxAlphaMarkerInAnyTextChunk) {
  // A 2x2 RGBA block with one opaque pixel: mean alpha 63, max alpha 255.
  render_png_spec spec;
  spec.width = spec.height = 2;
  spec.colour_type = 6;
  spec.data = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 8, 7, 255};
  std::string plain = path("plain.png");
  ASSERT_TRUE(render_write_png(plain, spec));
  spec.texts_before = {{"Title", "nothing"}};
  // The marker sits between other words and under an unrelated keyword, so the reader has to
  // search inside the text and may not depend on the key or an exact match.
  spec.texts_after = {{"Anything", "x [mip_max_alpha] y"}};
  std::string marked = path("marked.png");
  ASSERT_TRUE(render_write_png(marked, spec));
  unsigned char* px = nullptr;
  int w, h, d;
  ASSERT_EQ(read_png_mipmaps(plain.c_str(), &px, &w, &h, &d), 1);
  EXPECT_EQ(bytes(px + 16, px + 20), (bytes{9, 8, 7, 63}));
  free(px);
  ASSERT_EQ(read_png_mipmaps(marked.c_str(), &px, &w, &h, &d), 1);
  EXPECT_EQ(bytes(px + 16, px + 20), (bytes{9, 8, 7, 255}));
  free(px);
}

// Each pixel stores its own position, x in red and y in green, so a copied pixel shows where it
// was taken from. An ordinary reduction would give small averages instead, never the rows from 64
// on.
TEST_F(image_files, PngCustomMipLevelsAreCopiedFromThePackedLayout) {
  // 64 x 96: base 64x64, then 32x32 at (0,64), 16x16 at (32,64), 8x8 at (32,80), ...
  int W = 64, H = 96;
  bytes rgba((size_t)W * H * 4);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      unsigned char* p = &rgba[((size_t)y * W + x) * 4];
      p[0] = (unsigned char)x;
      p[1] = (unsigned char)y;
      p[2] = 7;
      p[3] = 255;
    }
  std::string p = path("custom.png");
  ASSERT_TRUE(render_write_png_rgba(p, W, H, rgba, "[mip_custom]"));
  unsigned char* px = nullptr;
  int w, h, d;
  ASSERT_EQ(read_png_mipmaps(p.c_str(), &px, &w, &h, &d), 1);
  EXPECT_EQ(w, 64);
  // The returned height is that of the base level, two thirds of the file's 96 rows. The lower
  // third only carries the smaller levels.
  EXPECT_EQ(h, 64);
  struct {
    int level, x, y;
  } origins[] = {{0, 0, 0}, {1, 0, 64}, {2, 32, 64}, {3, 32, 80}, {4, 32, 88}, {5, 32, 92}, {6, 32, 94}};
  for (auto& o : origins) {
    int lw, lh;
    size_t off = mip_level_offset(64, 64, 4, o.level, &lw, &lh);
    EXPECT_EQ(px[off], o.x) << "level " << o.level;
    EXPECT_EQ(px[off + 1], o.y) << "level " << o.level;
    // Last pixel of the level sits at its rectangle's far corner.
    size_t last = off + ((size_t)(lh - 1) * lw + lw - 1) * 4;
    // Checking the far corner as well catches a wrong row stride. Level 3 is 8 x 8 at (32, 80), so
    // its last pixel must read (39, 87).
    EXPECT_EQ(px[last], o.x + lw - 1) << "level " << o.level;
    EXPECT_EQ(px[last + 1], o.y + lh - 1) << "level " << o.level;
  }
  free(px);
}

TEST_F(image_files, PngCustomMipWithBadLayoutFallsBackToReduction) {
  render_console_clear();
  struct {
    int w, h;
    const char* warning;
  } cases[] = {{4, 5, "Invalid height for custom MIP map"}, {1, 96, "Invalid custom MIP map layout"}};
  for (auto& c : cases) {
    bytes rgba((size_t)c.w * c.h * 4, 200);
    std::string p = path("bad" + std::to_string(c.h) + ".png");
    ASSERT_TRUE(render_write_png_rgba(p, c.w, c.h, rgba, "[mip_custom]"));
    unsigned char* px = nullptr;
    int w, h, d;
    ASSERT_EQ(read_png_mipmaps(p.c_str(), &px, &w, &h, &d), 1);
    // After the fallback the whole image is the base level, so the full file height is returned
    // and nothing is cut off.
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    // Smaller levels come from the ordinary reduction of a uniform image.
    size_t n = mip_chain_size(w, h, 4);
    EXPECT_EQ(bytes(px, px + n), bytes(n, 200));
    EXPECT_TRUE(render_console_contains(c.warning)) << c.warning;
    free(px);
  }
}

TEST_F(image_files, Gray16ReadsAndRoundTrips) {
  // 8-bit gray widens v -> v * 257; RGB becomes gray.
  render_png_spec g8;
  // Multiplying by 257 repeats the byte in both halves, so 255 becomes exactly 65535. Shifting
  // left by 8 would stop at 65280.
  g8.width = 3;
  g8.colour_type = 0;
  g8.data = {0, 1, 255};
  std::string p8 = path("g8.png");
  ASSERT_TRUE(render_write_png(p8, g8));
  unsigned short* s = nullptr;
  int w, h;
  ASSERT_EQ(read_png_gray16(p8.c_str(), &s, &w, &h), 1);
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(s[1], 257);
  EXPECT_EQ(s[2], 65535);
  free(s);

  render_png_spec g16;
  g16.width = 2;
  g16.colour_type = 0;
  g16.bit_depth = 16;
  g16.data = {0x12, 0x34, 0xfe, 0xdc};
  std::string p16 = path("g16.png");
  ASSERT_TRUE(render_write_png(p16, g16));
  ASSERT_EQ(read_png_gray16(p16.c_str(), &s, &w, &h), 1);
  // This fixes the reader's byte order on its own. The round trip below could not, since a writer
  // and a reader that both swapped bytes would cancel out.
  EXPECT_EQ(s[0], 0x1234);
  EXPECT_EQ(s[1], 0xfedc);
  free(s);

  std::vector<unsigned short> samples = {0, 1, 256, 0x1234, 0x8000, 65535};
  std::string out = path("out16.png");
  ASSERT_EQ(write_png_gray16(out.c_str(), samples.data(), 3, 2), 1);
  ASSERT_EQ(read_png_gray16(out.c_str(), &s, &w, &h), 1);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(std::vector<unsigned short>(s, s + 6), samples);
  free(s);
}

TEST_F(image_files, RgbWriterFlipsBottomUpRows) {
  // Buffer rows bottom first: the first buffer row becomes the image's last row.
  bytes buffer = {1, 2, 3, 4, 5, 6,  // bottom row
                  7, 8, 9, 10, 11, 12};
  std::string out = path("shot.png");
  ASSERT_EQ(write_png_rgb(out.c_str(), buffer.data(), 2, 2), 1);
  unsigned char* px = nullptr;
  int w, h, d;
  ASSERT_EQ(read_png_mipmaps(out.c_str(), &px, &w, &h, &d), 1);
  EXPECT_EQ(d, 3);
  // Whole rows change places, while the pixels within a row keep their order. Rows are 6 bytes
  // long with no padding to a multiple of 4.
  EXPECT_EQ(bytes(px, px + 12), (bytes{7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}));
  free(px);
  write("blocker", "a file where a folder would be");
  // The parent of this path is a plain file, so the output cannot be created and the writer must
  // report 0.
  EXPECT_EQ(write_png_rgb(path("blocker/x.png").c_str(), buffer.data(), 2, 2), 0);
}

// What one image may cost is capped: the fuzzed 8 KB PNG of 8192 x 8192 gray pixels at
// one bit each used to fill a 358 MB mip chain. Such images, and every format's images
// past the largest side, are refused with a warning; the largest side still reads.
TEST_F(image_files, ImagesLargerThanTheGameCanUseAreRefusedWithAWarning) {
  render_png_spec big;
  big.width = big.height = 8192;
  big.colour_type = 0;
  big.bit_depth = 1;
  // One bit per pixel makes 1024 bytes a row and 8 MB in all. The data is complete, so the refusal
  // cannot be put down to a truncated file.
  big.data = bytes((size_t)8192 / 8 * 8192, 0);
  std::string p = path("big.png");
  ASSERT_TRUE(render_write_png(p, big));
  // Confirms that the zeros really compress to a tiny file, which shows that file size says
  // nothing about the memory an image needs.
  ASSERT_LT(files_slurp(p).size(), 16384u);
  render_console_clear();
  unsigned char* px = nullptr;
  unsigned short* gray = nullptr;
  int w = 0, h = 0, d = 0;
  EXPECT_EQ(read_png_mipmaps(p.c_str(), &px, &w, &h, &d), 0);
  EXPECT_EQ(px, nullptr);
  EXPECT_EQ(read_png_gray16(p.c_str(), &gray, &w, &h), 0);
  EXPECT_EQ(gray, nullptr);
  EXPECT_EQ(read_rgba_image(p.c_str(), &px, &w, &h), 0);
  EXPECT_TRUE(render_console_contains("Warning: bad PNG image size (8192x8192) in '" + p + "'"));

  // One side past the cap in each stream format.
  struct {
    const char* name;
    std::string data;
    bool gray;
    const char* warning;
  } cases[] = {
      {"wide.ppm", "P6 4098 1 255\n" + std::string(4098 * 3, 'x'), false, "Warning: bad PPM/PGM image size"},
      {"tall.pgm", "P5 1 4098 255\n" + std::string(4098, 'x'), true, "Warning: bad PPM/PGM image size"},
      {"wide.y6", "Y6 4098 1\n" + std::string(4098 * 3, '\0'), false, "Warning: bad Y6/Y7 image size"},
  };
  for (auto& c : cases) {
    render_console_clear();
    std::string q = write(c.name, c.data);
    stream* s = stream_open(q.c_str(), "rb");
    ASSERT_NE(s, nullptr);
    int ok = c.gray ? read_pgm(s, &px, &w, &h) : read_rgb_image(s, &px, &w, &h);
    stream_close(s);
    EXPECT_EQ(ok, 0) << c.name;
    EXPECT_EQ(px, nullptr) << c.name;
    EXPECT_TRUE(render_console_contains(c.warning)) << c.name;
  }

  // The largest side itself reads, in a thin image.
  render_png_spec line;
  // Taken from the constant, so this check follows the limit if it changes, while the 4098 cases
  // above would have to be adapted by hand.
  line.width = image_max_side;
  line.height = 1;
  line.colour_type = 0;
  line.data = bytes((size_t)image_max_side, 200);
  std::string l = path("line.png");
  ASSERT_TRUE(render_write_png(l, line));
  ASSERT_EQ(read_png_mipmaps(l.c_str(), &px, &w, &h, &d), 1);
  EXPECT_EQ(w, image_max_side);
  EXPECT_EQ(px[0], 200);
  free(px);
}

TEST_F(image_files, BadPngsFailCleanly) {
  render_png_spec spec;
  spec.width = spec.height = 8;
  spec.colour_type = 2;
  spec.data = bytes(8 * 8 * 3, 99);
  std::string good = path("good.png");
  ASSERT_TRUE(render_write_png(good, spec));
  std::string data = files_slurp(good);
  // The third case has a valid signature followed by zeros where the header chunk should be, and
  // the last has no signature. Both PNG readers must refuse all of them and leave their pointers
  // null.
  std::string cases[] = {
      data.substr(0, data.size() / 2),  // truncated inside IDAT
      data.substr(0, 8),                // signature only
      "\x89PNG\r\n\x1a\n" + std::string(40, '\0'),
      "not a png at all",
  };
  // A header claiming a huge image is refused by the size limits.
  std::string huge = data;
  // The width starts at byte 16 and the height at byte 20, after the 8-byte signature and the
  // chunk's length and type. Both are stored high byte first, so this turns 8 into 0x7f000008.
  huge[16] = 0x7f;
  huge[20] = 0x7f;
  int i = 0;
  for (const std::string& c : {cases[0], cases[1], cases[2], cases[3], huge}) {
    std::string p = write("bad" + std::to_string(i++) + ".png", c);
    unsigned char* px = nullptr;
    unsigned short* s = nullptr;
    int w, h, d;
    EXPECT_EQ(read_png_mipmaps(p.c_str(), &px, &w, &h, &d), 0) << i;
    EXPECT_EQ(px, nullptr);
    EXPECT_EQ(read_png_gray16(p.c_str(), &s, &w, &h), 0) << i;
    EXPECT_EQ(s, nullptr);
  }
  unsigned char* px = nullptr;
  int w, h, d;
  EXPECT_EQ(read_png_mipmaps(path("nofile.png").c_str(), &px, &w, &h, &d), 0);
}

}  // namespace
