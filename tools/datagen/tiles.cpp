// Ground pictures and decals of the default track: the tile textures its tileinfo
// names (dirt, grass and the fourteen dirt-grass transitions) and the decals painted
// into the composed ground (tyre ruts from the start gates down the start straight, a
// painted start line). The composer shows the inner 7/8 of every tile picture; the
// outer sixteenth on each side is a margin that continues the pattern, so filtering
// and mip levels never pull in the far edge. The pattern repeats every inner width,
// so neighbouring tiles meet without a seam; a transition's grass share depends only
// on its corners along each edge, so it matches its neighbours there.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "datagen.h"
#include "png_out.h"
#include "tracks_images.h"

namespace {

constexpr int tile_side = 128;                 // texels of a tile picture
constexpr int tile_margin = tile_side / 16;    // 8: the margin the composer leaves out
constexpr int tile_inner = tile_side - 2 * tile_margin;  // 112: one tile

unsigned hash3(int x, int y, int seed) {
  unsigned h = (unsigned)x * 374761393u + (unsigned)y * 668265263u + (unsigned)seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}
float noise(int x, int y, int seed) { return (float)(hash3(x, y, seed) & 0xffff) / 65535.0f; }

inline int wrap(int v, int period) { return ((v % period) + period) % period; }

// Smooth value noise on a lattice of `cell` texels that repeats every tile_inner texels
// (cell divides tile_inner).
float smooth(int x, int y, int cell, int seed) {
  const int period = tile_inner / cell;
  float fx = (float)wrap(x, tile_inner) / (float)cell, fy = (float)wrap(y, tile_inner) / (float)cell;
  int xi = (int)floorf(fx), yi = (int)floorf(fy);
  float ux = fx - (float)xi, uy = fy - (float)yi;
  ux = ux * ux * (3 - 2 * ux);
  uy = uy * uy * (3 - 2 * uy);
  auto at = [&](int a, int b) { return noise(wrap(a, period), wrap(b, period), seed); };
  float a = at(xi, yi), b = at(xi + 1, yi), c = at(xi, yi + 1), d = at(xi + 1, yi + 1);
  return (a + (b - a) * ux) + ((c + (d - c) * ux) - (a + (b - a) * ux)) * uy;
}

void dirt_colour(int x, int y, float* out) {
  // Packed brown dirt with darker damp patches, fine grain and a few light stones.
  float patch = smooth(x, y, 16, 3), grain = noise(wrap(x, tile_inner), wrap(y, tile_inner), 7);
  float n = 0.3f * patch + 0.7f * grain;
  out[0] = 104 + 46 * n;
  out[1] = 74 + 34 * n;
  out[2] = 46 + 22 * n;
  if ((hash3(wrap(x, tile_inner) / 2, wrap(y, tile_inner) / 2, 19) & 255) < 3) {
    out[0] = 168, out[1] = 150, out[2] = 124;
  }
}

void grass_colour(int x, int y, float* out) {
  // Grass: blades of varying green over a darker base, faintly mottled.
  float swathe = smooth(x, y, 28, 23), blade = noise(wrap(x, tile_inner), wrap(y, tile_inner), 11);
  float n = 0.15f * swathe + 0.85f * blade;
  out[0] = 44 + 34 * n;
  out[1] = 92 + 58 * n;
  out[2] = 30 + 22 * blade;
}

// Corner bits: bit 0 +x+z, bit 1 -x+z, bit 2 +x-z, bit 3 -x-z; a set bit is grass.
std::vector<unsigned char> tile_picture(int mask) {
  std::vector<unsigned char> rgb((size_t)tile_side * tile_side * 3);
  const float c00 = (float)((mask >> 3) & 1), c10 = (float)((mask >> 2) & 1);
  const float c01 = (float)((mask >> 1) & 1), c11 = (float)(mask & 1);
  for (int y = 0; y < tile_side; y++)
    for (int x = 0; x < tile_side; x++) {
      // Tile coordinates: the inner square is 0..1; rows run along +z.
      const int ix = x - tile_margin, iy = y - tile_margin;
      float u = ((float)ix + 0.5f) / (float)tile_inner, v = ((float)iy + 0.5f) / (float)tile_inner;
      u = u < 0 ? 0 : (u > 1 ? 1 : u);
      v = v < 0 ? 0 : (v > 1 ? 1 : v);
      float w = c00 * (1 - u) * (1 - v) + c10 * u * (1 - v) + c01 * (1 - u) * v + c11 * u * v;
      // A ragged edge where grass meets dirt.
      w += (smooth(ix, iy, 7, 5) - 0.5f) * 0.4f + (noise(wrap(ix, tile_inner), wrap(iy, tile_inner), 13) - 0.5f) * 0.1f;
      float g = w < 0.42f ? 0.0f : (w > 0.58f ? 1.0f : (w - 0.42f) / 0.16f);
      if (mask == 0) g = 0;
      if (mask == 15) g = 1;
      float d[3], gr[3];
      dirt_colour(ix, iy, d);
      grass_colour(ix, iy, gr);
      for (int c = 0; c < 3; c++) {
        float val = d[c] + (gr[c] - d[c]) * g;
        rgb[((size_t)y * tile_side + x) * 3 + c] = (unsigned char)(val < 0 ? 0 : (val > 255 ? 255 : val + 0.5f));
      }
    }
  return rgb;
}

// A tyre rut: a dark groove with lighter pushed-up edges, fading in and out along its
// length. Columns run across the rut (the decal's s axis), rows along it.
png_out_image rut_picture() {
  const int w = 32, h = 256;
  png_out_image img = png_out_make(w, h, 4);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      float across = ((float)x + 0.5f) / (float)w * 2 - 1;  // -1..1
      float along = ((float)y + 0.5f) / (float)h;
      float fade = fminf(1.0f, fminf(along, 1 - along) * 8);
      float wobble = 0.15f * sinf(along * 23.0f) + 0.08f * (noise(x, y / 4, 31) - 0.5f);
      float a = fabsf(across - wobble);
      uint8_t* p = png_out_pixel(img, x, y);
      float alpha, r, g, b;
      if (a < 0.45f) {  // the groove
        alpha = 0.72f * (1 - a / 0.45f * 0.4f);
        r = 58, g = 40, b = 26;
      } else if (a < 0.8f) {  // the spoil on either side
        alpha = 0.45f * (1 - (a - 0.45f) / 0.35f);
        r = 150, g = 114, b = 80;
      } else {
        alpha = 0, r = g = b = 0;
      }
      alpha *= fade * (0.85f + 0.3f * noise(x, y, 37));
      p[0] = (uint8_t)r;
      p[1] = (uint8_t)g;
      p[2] = (uint8_t)b;
      p[3] = (uint8_t)(alpha > 1 ? 255 : alpha * 255);
    }
  return img;
}

// White line paint on dirt: a little patchy, soft at its long edges.
png_out_image start_line_picture() {
  const int w = 256, h = 8;
  png_out_image img = png_out_make(w, h, 4);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      float edge = (y == 0 || y == h - 1) ? 0.45f : 1.0f;
      float speck = noise(x, y, 41) < 0.08f ? 0.5f : 1.0f;
      uint8_t* p = png_out_pixel(img, x, y);
      p[0] = 242, p[1] = 242, p[2] = 236;
      p[3] = (uint8_t)(226 * edge * speck);
    }
  return img;
}

}  // namespace

int datagen_tiles(const char* out_dir) {
  const std::string dir = std::string(out_dir) + "duruvuzuri/";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  bool ok = write_ppm_file(dir + "dirt.ppm", tile_side, tile_side, tile_picture(0));
  ok = ok && write_ppm_file(dir + "grass.ppm", tile_side, tile_side, tile_picture(15));
  for (int mask = 1; mask < 15 && ok; mask++) {
    char name[64];
    snprintf(name, sizeof name, "dirt-grass-%d%d%d%d.ppm", mask >> 3 & 1, mask >> 2 & 1, mask >> 1 & 1, mask & 1);
    ok = write_ppm_file(dir + name, tile_side, tile_side, tile_picture(mask));
  }
  ok = ok && png_out_write(dir + "rut.png", rut_picture());
  ok = ok && png_out_write(dir + "startline.png", start_line_picture());
  if (!ok) return 0;

  // Decals: "[x z] angle size aspect texture". The texture's t axis runs along
  // (sin angle, cos angle) for size feet, its s axis across for aspect * size feet.
  std::string text;
  char line[256];
  auto add = [&](float x, float z, float angle, float size, float aspect, const char* texture) {
    snprintf(line, sizeof line, "[%f %f] %f %f %f %s\n", (double)x, (double)z, (double)angle, (double)size,
             (double)aspect, texture);
    text += line;
  };
  // The start line across the gates (40 gates, 4 ft apart, x 434..590 at z 900).
  add(512.0f, 896.5f, 0.0f, 1.0f, 166.0f, "@duruvuzuri/startline.png");
  // Ruts from every fourth gate, funnelling into the start straight at z 770.
  for (int k = 1; k < 40; k += 4) {
    const float x0 = 434.0f + 4.0f * (float)k, z0 = 895.0f;
    const float x1 = 512.0f + (x0 - 512.0f) * 0.18f, z1 = 768.0f;
    const float dx = x1 - x0, dz = z1 - z0, len = sqrtf(dx * dx + dz * dz);
    add((x0 + x1) * 0.5f, (z0 + z1) * 0.5f, atan2f(dx, dz), len, 0.9f / len, "@duruvuzuri/rut.png");
  }
  // Lines worn down the start straight towards the first turn.
  for (int k = -2; k <= 2; k++) {
    const float x = 512.0f + 4.5f * (float)k + (k % 2 ? 1.2f : 0.0f);
    add(x, 680.0f, 3.1415927f, 170.0f, 0.9f / 170.0f, "@duruvuzuri/rut.png");
  }
  FILE* f = fopen((dir + "decals").c_str(), "wb");
  if (!f) return 0;
  ok = fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = fclose(f) == 0 && ok;
  return ok ? 1 : 0;
}
