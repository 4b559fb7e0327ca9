// Mip chains and the stream-based image readers: "Y6"/"Y7", PPM and PGM. PNG lives
// in image_png.cpp. Called by the texture cache, the fonts and the terrain loaders.
#include "render/image.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "files/stream.h"
#include "game/util.h"

// The last test divides the cap by depth instead of multiplying the area, so it cannot overflow. A
// 4097 x 4097 image at depth 4 lands exactly on the cap and passes.
int image_size_ok(int width, int height, int depth) {
  if (width <= 0 || height <= 0 || depth <= 0 || depth > 4) return 0;
  if (width > image_max_side || height > image_max_side) return 0;
  size_t bytes = (size_t)width * (size_t)height;
  if (bytes > image_max_bytes / (size_t)depth) return 0;
  return 1;
}

// Adds up pixels level by level and multiplies by depth at the end. For 4 x 2 at depth 3 the
// levels hold 8, 2 and 1 pixels, which makes 33 bytes. The halving must stay the same as in
// mip_level_offset and build_mipmaps, or offsets and contents drift apart.
size_t mip_chain_size(int width, int height, int depth) {
  size_t total = 0;
  int w = width, h = height;
  for (;;) {
    total += (size_t)w * (size_t)h;
    if ((size_t)w * (size_t)h <= 1) break;
    w = w / 2 > 1 ? w / 2 : 1;
    h = h / 2 > 1 ? h / 2 : 1;
  }
  return total * (size_t)depth;
}

// A level past the end stops at the 1 x 1 level and returns that one's offset. For 4 x 2 at depth
// 3, level 2 starts at 24 + 6 = 30. Either size pointer may be null.
size_t mip_level_offset(int width, int height, int depth, int level, int* lw, int* lh) {
  size_t offset = 0;
  int w = width, h = height;
  for (int k = 0; k < level && (size_t)w * (size_t)h > 1; k++) {
    offset += (size_t)w * (size_t)h * (size_t)depth;
    w = w / 2 > 1 ? w / 2 : 1;
    h = h / 2 > 1 ? h / 2 : 1;
  }
  if (lw) *lw = w;
  if (lh) *lh = h;
  return offset;
}

// Combines n RGBA source pixels (n = 2 or 4) into dst, weighting colours by alpha.
static void combine_rgba(unsigned char* dst, const unsigned char* const* src, int n, int flags) {
  // t is the sum of the alphas and serves as the divisor for the weighted colours below.
  int t = 0, amax = 0;
  for (int i = 0; i < n; i++) {
    t += src[i][3];
    if (src[i][3] > amax) amax = src[i][3];
  }
  dst[3] = (unsigned char)((flags & mip_max_alpha) ? amax : t / n);
  for (int c = 0; c < 3; c++) {
    int sum = 0, weighted = 0;
    for (int i = 0; i < n; i++) {
      sum += src[i][c];
      weighted += src[i][c] * src[i][3];
    }
    // Weighting keeps the colour of transparent pixels from bleeding into visible ones: 200 at
    // alpha 255 and 0 at alpha 0 give 200, not 100. With t == 0 the weighted form would divide by
    // zero, and with all pixels opaque both forms agree, so those cases take the plain average.
    dst[c] = (unsigned char)((t > 0 && t < 255 * n) ? weighted / t : sum / n);
  }
}

// The result goes directly behind the source level in the same buffer, so the caller must have
// allocated room for it, normally with mip_chain_size. A 1 x 1 level has no successor and nothing
// is written.
void mip_reduce(unsigned char* level, int width, int height, int depth, int flags) {
  if (width <= 1 && height <= 1) return;
  unsigned char* out = level + (size_t)width * (size_t)height * (size_t)depth;
  if (width > 1 && height > 1) {
    // An odd side loses its last column or row: a width of 5 gives 2, and column 4 is not read.
    int nw = width / 2, nh = height / 2;
    for (int i = 0; i < nh; i++) {
      for (int j = 0; j < nw; j++) {
        const unsigned char* p[4] = {
            level + ((size_t)(2 * i) * width + 2 * j) * depth,
            level + ((size_t)(2 * i) * width + 2 * j + 1) * depth,
            level + ((size_t)(2 * i + 1) * width + 2 * j) * depth,
            level + ((size_t)(2 * i + 1) * width + 2 * j + 1) * depth,
        };
        unsigned char* d = out + ((size_t)i * nw + j) * depth;
        if (depth == 4) {
          combine_rgba(d, p, 4, flags);
        } else {
          for (int c = 0; c < depth; c++) d[c] = (unsigned char)((p[0][c] + p[1][c] + p[2][c] + p[3][c]) / 4);
        }
      }
    }
    return;
  }
  // One side is 1: a line of n pixels reduced in pairs.
  int n = width > 1 ? width : height;
  // The same indexing serves a row and a column, because in an image one pixel wide the rows lie
  // one pixel apart.
  for (int k = 0; k < n / 2; k++) {
    const unsigned char* p[2] = {level + (size_t)(2 * k) * depth, level + (size_t)(2 * k + 1) * depth};
    unsigned char* d = out + (size_t)k * depth;
    if (depth == 4) {
      combine_rgba(d, p, 2, flags);
    } else {
      for (int c = 0; c < depth; c++) d[c] = (unsigned char)((p[0][c] + p[1][c]) / 2);
    }
  }
}

void build_mipmaps(unsigned char* base, int width, int height, int depth, int flags) {
  unsigned char* level = base;
  int w = width, h = height;
  while ((size_t)w * (size_t)h > 1) {
    mip_reduce(level, w, h, depth, flags);
    // Step over the level just read using its old size, before w and h are halved; this lands on
    // the level mip_reduce has just written.
    level += (size_t)w * (size_t)h * (size_t)depth;
    w = w / 2 > 1 ? w / 2 : 1;
    h = h / 2 > 1 ? h / 2 : 1;
  }
}

void build_mipmaps_rgb(unsigned char* base, int width, int height) { build_mipmaps(base, width, height, 3, 0); }
void build_mipmaps_rgba(unsigned char* base, int width, int height) { build_mipmaps(base, width, height, 4, 0); }

int image_read_token(stream* s, char* token, int max) {
  // "%15s" can store 15 characters and the terminator, hence the minimum of 16. On a failed read
  // the token is left empty.
  if (max < 16) return 0;
  token[0] = 0;
  return stream_scanf(s, "%15s", token) == 1;
}

// Skips white space and '#' comment lines, leaving the next byte pending.
static void skip_space_and_comments(stream* s) {
  char hash[2];
  for (;;) {
    stream_scanf(s, " ");
    // Takes a single '#' or leaves the byte for the next reader. The loop is needed because a
    // comment may be followed by more blanks and further comments.
    if (stream_scanf(s, "%1[#]", hash) != 1) return;
    stream_scanf(s, "%*[^\n]");
  }
}

// A header number after white space and comments; -1 when none can be read.
static int read_header_int(stream* s) {
  // A negative number in the file is returned as it stands, so callers treat everything below 0 as
  // a failure.
  int value = -1;
  skip_space_and_comments(s);
  if (stream_scanf(s, "%d", &value) != 1) return -1;
  return value;
}

// Reads exactly n bytes; 0 when the data ends early.
static int read_exact(stream* s, unsigned char* buffer, size_t n) {
  while (n > 0) {
    // Requests are cut to 1 MiB so that the length fits an int; a short read just leads to another
    // round.
    int part = n > (1 << 20) ? (1 << 20) : (int)n;
    int got = stream_read(s, buffer, part);
    if (got <= 0) return 0;
    buffer += got;
    n -= (size_t)got;
  }
  return 1;
}

void encode_y_image(int channels, int width, int height, const unsigned char* pixels, unsigned char* out) {
  // Samples are widened to int so that the sums and differences below can go negative.
  auto at = [&](int x, int y, int c) { return (int)pixels[((size_t)y * width + x) * channels + c]; };
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++)
      for (int c = 0; c < channels; c++) {
        int predict;
        if (x == 0 && y == 0) predict = 0;
        else if (y == 0) predict = at(x - 1, y, c);
        else if (x == 0) predict = at(x, y - 1, c);
        else {
          predict = at(x, y - 1, c) + at(x - 1, y, c) - at(x - 1, y - 1, c);
          predict = predict < 0 ? 0 : predict > 255 ? 255 : predict;
        }
        *out++ = (unsigned char)(at(x, y, c) - predict);
      }
}

// Undoes encode_y_image row by row, writes the pixels at the requested depth and then builds the
// smaller levels. The outputs are set only on success.
int read_y_image(const char* magic, stream* s, int depth, unsigned char** pixels, int* width, int* height) {
  int channels;
  if (strcmp(magic, "Y6") == 0) channels = 3;
  else if (strcmp(magic, "Y7") == 0) channels = 4;
  else return 0;
  if (depth != 3 && depth != 4) return 0;
  int w = read_header_int(s);
  int h = read_header_int(s);
  // Checked for 4 bytes per pixel whatever the file and the caller use, so the bound holds for
  // both. A header number that could not be read arrives as -1 and fails here too.
  if (!image_size_ok(w, h, 4)) {
    console_print("Warning: bad Y6/Y7 image size\n");
    return 0;
  }
  stream_getc(s);  // the separator byte after the height

  size_t row_bytes = (size_t)w * (size_t)channels;
  unsigned char* chain = (unsigned char*)xmalloc(mip_chain_size(w, h, depth));
  // Prediction works on the file's channels, which may differ in number from depth, so the last
  // two rows are kept apart from the chain.
  unsigned char* prev = (unsigned char*)xcalloc(row_bytes, 1);
  unsigned char* cur = (unsigned char*)xmalloc(row_bytes);
  unsigned char* diff = (unsigned char*)xmalloc(row_bytes);
  int ok = 1;
  for (int y = 0; y < h && ok; y++) {
    if (!read_exact(s, diff, row_bytes)) {
      ok = 0;
      break;
    }
    for (int x = 0; x < w; x++) {
      for (int c = 0; c < channels; c++) {
        size_t i = (size_t)x * channels + c;
        int predict;
        if (y == 0 && x == 0) predict = 0;
        else if (y == 0) predict = cur[i - channels];
        else if (x == 0) predict = prev[i];
        else {
          // With 200 above, 180 to the left and 100 at the upper left the sum is 280 and is
          // clamped to 255. The clamping must match the encoder exactly, or the error spreads
          // through the rest of the image.
          predict = prev[i] + cur[i - channels] - prev[i - channels];
          if (predict < 0) predict = 0;
          if (predict > 255) predict = 255;
        }
        // The sum wraps modulo 256, as the encoder's difference does: sample 10 with prediction
        // 250 is stored as 16, and 250 + 16 = 266 comes back as 10.
        cur[i] = (unsigned char)(predict + diff[i]);
      }
      unsigned char* out = chain + ((size_t)y * w + x) * depth;
      // Y7 read at depth 3 drops its fourth channel; Y6 read at depth 4 gets 0 in the fourth.
      for (int c = 0; c < depth; c++) out[c] = c < channels ? cur[(size_t)x * channels + c] : 0;
    }
    // The finished row becomes the upper neighbour, and the older buffer is reused for the next
    // row.
    unsigned char* t = prev;
    prev = cur;
    cur = t;
  }
  free(prev);
  free(cur);
  free(diff);
  if (!ok) {
    console_print("Warning: truncated Y6/Y7 image\n");
    free(chain);
    return 0;
  }
  build_mipmaps(chain, w, h, depth, 0);
  *pixels = chain;
  *width = w;
  *height = h;
  return 1;
}

// Shared netpbm body: channels 3 (PPM) or 1 (PGM); text or binary samples.
static int read_netpbm(stream* s, int channels, int binary, unsigned char** pixels, int* width, int* height,
                       int with_chain) {
  int w = read_header_int(s);
  int h = read_header_int(s);
  int max = read_header_int(s);
  if (w < 0 || h < 0 || max < 0) return 0;
  // A maximum of 0 would divide by zero in the scaling below, and one above 255 does not fit the
  // one-byte samples read here.
  if (max == 0 || max > 255) {
    console_printf("Warning: unsupported PPM/PGM maximum value %d\n", max);
    return 0;
  }
  if (!image_size_ok(w, h, channels)) {
    console_print("Warning: bad PPM/PGM image size\n");
    return 0;
  }
  size_t count = (size_t)w * (size_t)h * (size_t)channels;
  // With a chain, the samples fill the front of the buffer and the smaller levels follow them.
  unsigned char* out = (unsigned char*)xmalloc(with_chain ? mip_chain_size(w, h, channels) : count);
  if (binary) {
    // Exactly one byte is skipped, since the first samples may themselves look like white space.
    stream_getc(s);  // the one byte after the maximum
    if (!read_exact(s, out, count)) {
      console_print("Warning: truncated PPM/PGM image\n");
      free(out);
      return 0;
    }
    if (max != 255)
      for (size_t i = 0; i < count; i++) {
        // Samples are stretched to 0..255: with a maximum of 15, a 7 becomes 7 * 255 / 15 = 119.
        // Clamping first keeps the result within a byte.
        int v = out[i] > max ? max : out[i];
        out[i] = (unsigned char)(v * 255 / max);
      }
  } else {
    for (size_t i = 0; i < count; i++) {
      // Text samples use the header reader, so comments between them are accepted.
      int v = read_header_int(s);
      if (v < 0) {
        console_print("Warning: bad sample in PPM/PGM image\n");
        free(out);
        return 0;
      }
      if (v > max) v = max;
      out[i] = (unsigned char)(v * 255 / max);
    }
  }
  // PGM callers pass 0 and get the base level alone.
  if (with_chain) build_mipmaps(out, w, h, channels, 0);
  *pixels = out;
  *width = w;
  *height = h;
  return 1;
}

int read_ppm(const char* magic, stream* s, unsigned char** pixels, int* width, int* height) {
  if (strcmp(magic, "P6") == 0) return read_netpbm(s, 3, 1, pixels, width, height, 1);
  if (strcmp(magic, "P3") == 0) return read_netpbm(s, 3, 0, pixels, width, height, 1);
  return 0;
}

int read_pgm(stream* s, unsigned char** pixels, int* width, int* height) {
  char magic[16];
  if (!image_read_token(s, magic, sizeof magic)) return 0;
  if (strcmp(magic, "P5") == 0) return read_netpbm(s, 1, 1, pixels, width, height, 0);
  if (strcmp(magic, "P2") == 0) return read_netpbm(s, 1, 0, pixels, width, height, 0);
  return 0;
}

// Picks the reader by the magic token, which is already consumed when the reader starts. Y7 is
// accepted, but its fourth channel is dropped by asking for depth 3.
int read_rgb_image(stream* s, unsigned char** pixels, int* width, int* height) {
  char magic[16];
  if (!image_read_token(s, magic, sizeof magic)) return 0;
  if (strcmp(magic, "P3") == 0 || strcmp(magic, "P6") == 0) return read_ppm(magic, s, pixels, width, height);
  if (strcmp(magic, "Y6") == 0 || strcmp(magic, "Y7") == 0) return read_y_image(magic, s, 3, pixels, width, height);
  return 0;
}

// Tries PNG first and, if that fails for whatever reason, opens the name again as a Y6/Y7 stream.
// Other formats return 0.
int read_rgba_image(const char* name, unsigned char** pixels, int* width, int* height) {
  unsigned char* data = nullptr;
  int w = 0, h = 0, depth = 0;
  if (read_png_mipmaps(name, &data, &w, &h, &depth)) {
    if (depth == 3) {
      // At depth 3 the chain's bytes divided by 3 are the pixels of all levels together, so one
      // loop widens the whole chain and the levels stay back to back. The new alpha is opaque.
      size_t count = mip_chain_size(w, h, 3) / 3;
      unsigned char* wide = (unsigned char*)xmalloc(count * 4);
      for (size_t i = 0; i < count; i++) {
        wide[4 * i] = data[3 * i];
        wide[4 * i + 1] = data[3 * i + 1];
        wide[4 * i + 2] = data[3 * i + 2];
        wide[4 * i + 3] = 255;
      }
      free(data);
      data = wide;
    }
    *pixels = data;
    *width = w;
    *height = h;
    return 1;
  }
  stream* s = stream_open(name, "rb");
  if (!s) return 0;
  char magic[16];
  int ok = 0;
  if (image_read_token(s, magic, sizeof magic) && (strcmp(magic, "Y6") == 0 || strcmp(magic, "Y7") == 0))
    ok = read_y_image(magic, s, 4, pixels, width, height);
  stream_close(s);
  return ok;
}
