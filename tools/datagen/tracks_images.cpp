// Writers and procedural pictures for the track data (see tracks_images.h).
#include "tracks_images.h"

#include <png.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

// Turns pixel buffers and boxes into PPM, PNG and text mesh files, and computes ground pixels from
// hashed noise. The writers open their target through create, which makes the parent folders first
// and drops an error there, so a bad path shows up as a null FILE* from fopen. Their result
// includes fclose, because buffered data may fail to reach the disk only then. The noise functions
// keep no state, so equal arguments give equal pixels on every run.
static FILE* create(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  return fopen(path.c_str(), "wb");
}

bool write_ppm_file(const std::string& path, int w, int h, const std::vector<unsigned char>& rgb) {
  FILE* f = create(path);
  if (!f) return false;
  fprintf(f, "P6\n%d %d\n255\n", w, h);
  bool ok = fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
  return fclose(f) == 0 && ok;
}

bool write_png_rgba_file(const std::string& path, int w, int h, const std::vector<unsigned char>& rgba) {
  FILE* f = create(path);
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports errors by jumping back here with a nonzero value, so a failure in a later png
  // call also lands in this cleanup. png must be tested first, as png_jmpbuf needs a valid struct.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, (png_uint_32)w, (png_uint_32)h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < h; y++) png_write_row(png, (png_const_bytep)&rgba[(size_t)y * w * 4]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return fclose(f) == 0;
}

bool write_box_model(const std::string& path, const std::vector<box>& boxes) {
  FILE* f = create(path);
  if (!f) return false;
  // The four corners of a face are not shared with its neighbours, since normals differ: 24
  // vertices and 12 triangles per box, so three boxes give 72 and 36.
  fprintf(f, "YM1\n%f %f %f %f %f %d %d\n", 16.0, 1.0, 0.3, 0.3, 0.3, (int)boxes.size() * 24, (int)boxes.size() * 12);
  // Faces: -x, +x, -y, +y, -z, +z; corners in counter-clockwise order seen from outside.
  for (const box& b : boxes) {
    const float X[2] = {b.x0, b.x1}, Y[2] = {b.y0, b.y1}, Z[2] = {b.z0, b.z1};
    // Each triple picks the low (0) or high (1) bound for x, y and z. The winding holds only if x0
    // < x1, y0 < y1 and z0 < z1.
    static const int faces[6][4][3] = {
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}},
        {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}},
        {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}};
    static const float normals[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    static const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int face = 0; face < 6; face++)
      for (int c = 0; c < 4; c++) {
        const int* k = faces[face][c];
        fprintf(f, "%f %f %f %f %f %f %f %f\n", X[k[0]], Y[k[1]], Z[k[2]], normals[face][0], normals[face][1],
                normals[face][2], uv[c][0], uv[c][1]);
      }
  }
  for (size_t n = 0; n < boxes.size(); n++)
    for (int face = 0; face < 6; face++) {
      // Must match the order the vertices were written in: box 1, face 2 starts at 24 + 8 = 32 and
      // gives triangles 32 33 34 and 32 34 35.
      int base = (int)n * 24 + face * 4;
      fprintf(f, "%d %d %d\n%d %d %d\n", base, base + 1, base + 2, base, base + 2, base + 3);
    }
  return fclose(f) == 0;
}

float texture_noise(int x, int y, int seed) {
  // Unsigned arithmetic wraps, so negative coordinates and overflow are well defined.
  unsigned h = (unsigned)x * 374761393u + (unsigned)y * 668265263u + (unsigned)seed * 2147483647u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return (float)((h ^ (h >> 16)) & 0xffff) / 65535.0f;
}

float smooth_noise(float x, float y, int seed) {
  // floorf, not a cast, keeps the fraction in 0..1 for negative coordinates too.
  int xi = (int)floorf(x), yi = (int)floorf(y);
  float fx = x - xi, fy = y - yi;
  // Easing has zero slope at both ends, which hides creases along lattice lines; 0.25 becomes
  // 0.15625.
  fx = fx * fx * (3 - 2 * fx);
  fy = fy * fy * (3 - 2 * fy);
  float a = texture_noise(xi, yi, seed), b = texture_noise(xi + 1, yi, seed);
  float c = texture_noise(xi, yi + 1, seed), d = texture_noise(xi + 1, yi + 1, seed);
  return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

std::vector<unsigned char> ground_picture(int size, int mask) {
  std::vector<unsigned char> rgb((size_t)size * size * 3);
  for (int y = 0; y < size; y++)
    for (int x = 0; x < size; x++) {
      // Tiling noise: the pattern repeats every `size` texels.
      float n = 0.6f * texture_noise(x % size, y % size, 7) + 0.4f * smooth_noise(x / 8.0f, y / 8.0f, 3);
      float dirt[3] = {118 + 40 * n, 84 + 30 * n, 52 + 22 * n};
      float g = texture_noise(x, y, 11);
      float grass[3] = {56 + 40 * g * n, 104 + 50 * n, 38 + 20 * g};
      // Share of grass from the corners (bilinear over the tile), ruffled at the edge.
      float u = (x + 0.5f) / size, v = (y + 0.5f) / size;  // u along +x, v along +z
      float c00 = (mask >> 3) & 1, c10 = (mask >> 2) & 1, c01 = (mask >> 1) & 1, c11 = mask & 1;
      float w = c00 * (1 - u) * (1 - v) + c10 * u * (1 - v) + c01 * (1 - u) * v + c11 * u * v;
      // Shifts the share by at most 0.175 either way, so the border wanders while areas far from
      // it stay pure.
      w += (smooth_noise(x / 5.0f, y / 5.0f, 5) - 0.5f) * 0.35f;
      // Shares from 0.4 to 0.6 blend linearly: 0.45 gives a quarter grass.
      float t = w < 0.4f ? 0.0f : (w > 0.6f ? 1.0f : (w - 0.4f) / 0.2f);
      if (mask == 0) t = 0;
      if (mask == 15) t = 1;
      for (int c = 0; c < 3; c++) {
        float val = dirt[c] + (grass[c] - dirt[c]) * t;
        rgb[((size_t)y * size + x) * 3 + c] = (unsigned char)(val < 0 ? 0 : (val > 255 ? 255 : val));
      }
    }
  return rgb;
}
