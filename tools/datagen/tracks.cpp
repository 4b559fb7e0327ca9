// The game's track data: the default track "duruvuzuri" (designed in
// tracks_layout.cpp) and the global files its loader names: the start gate's
// picture and mesh, the roost sprite and the sky box. Heights go inline after ":" in
// terrain.hf; the shading is computed from the track's own lighting with the game's
// vertex_shade; timing gates, statues and billboards are written with the game's own
// writers.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "datagen.h"
#include "game/util.h"
#include "track/lighting.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track_objects.h"
#include "tracks_images.h"
#include "tracks_layout.h"

namespace {

bool write_text(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
  return fclose(f) == 0 && ok;
}

bool write_bytes(const std::string& path, const void* data, size_t n) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(data, 1, n, f) == n;
  return fclose(f) == 0 && ok;
}

unsigned lcg_state = 12345;
float lcg() {
  lcg_state = lcg_state * 1103515245u + 12345u;
  return (float)((lcg_state >> 8) & 0xffff) / 65535.0f;
}

const char* const lighting_text =
    "sun_vector [ 0.45 0.8 0.38 ]\n"
    "sun_color [ 0.86 0.82 0.72 ]\n"
    "ambient [ 0.46 0.48 0.54 ]\n"
    "global_ambient [ 0.2 0.2 0.22 ]\n"
    "sky_n @sky-n.ppm\nsky_e @sky-e.ppm\nsky_s @sky-s.ppm\nsky_w @sky-w.ppm\nsky_u @sky-u.ppm\n"
    "sky_env @sky-env.ppm\n"
    "fog [ 0.74 0.8 0.88 ] 0.0011\n";

std::string tileinfo_text(const char* folder) {
  std::string t;
  char line[512];
  const char* dirt_roost =
      "roost texture=@roost.png count=10 dig=1 slip_threshold=4 slow_angle=1.3 fast_angle=0.25 "
      "fast_speed=60 size=0.25 grow=3 drag=0.5 r=120 g=90 b=60 a=255 fade_a=-256\n";
  snprintf(line, sizeof line, "texture @%s/dirt.ppm\n", folder);
  t += line;
  t += "friction 1.08 4\nfriction 1.0 40\nfriction 0.92 90\n";
  t += "roll_resist 3 10 1\nroll_resist 4 14 60\n";
  t += dirt_roost;
  t += "addtile\n";
  snprintf(line, sizeof line, "texture @%s/grass.ppm\n", folder);
  t += line;
  t += "friction 0.86 4\nfriction 0.78 40\nfriction 0.70 90\n";
  t += "roll_resist 6 18 1\nroll_resist 7 22 60\n";
  t += "roost texture=@roost.png count=4 dig=0.3 size=0.2 r=80 g=120 b=50 a=255\n";
  t += "addtile\n";
  for (int mask = 1; mask < 15; mask++) {
    snprintf(line, sizeof line, "texture @%s/dirt-grass-%d%d%d%d.ppm\n", folder, mask >> 3 & 1, mask >> 2 & 1,
             mask >> 1 & 1, mask & 1);
    t += line;
    t += "friction 0.98 4\nfriction 0.9 40\nfriction 0.82 90\n";
    t += "roll_resist 4 14 1\nroll_resist 5 18 60\n";
    t += dirt_roost;
    t += "addtile\n";
  }
  return t;
}

// The heights as the loader will see them: 16-bit samples between a minimum and a
// maximum that print exactly with "%f" (multiples of 1/8), converted back the way
// terrain_load converts them.
struct quantised {
  float mn, mx;
  std::vector<unsigned char> bytes;
};

quantised quantise(const std::vector<float>& h, terrain* t) {
  quantised q;
  float mn = h[0], mx = h[0];
  for (float v : h) {
    mn = fminf(mn, v);
    mx = fmaxf(mx, v);
  }
  q.mn = floorf(mn * 8) / 8;
  q.mx = ceilf(mx * 8) / 8;
  const float range = q.mx - q.mn, inv = 1.0f / 65535.0f;
  q.bytes.resize(h.size() * 2);
  for (size_t k = 0; k < h.size(); k++) {
    double v = (h[k] - q.mn) / (double)range * 65535.0 + 0.5;
    unsigned s = v < 0 ? 0u : (v > 65535 ? 65535u : (unsigned)v);
    q.bytes[2 * k] = (unsigned char)(s & 255);
    q.bytes[2 * k + 1] = (unsigned char)(s >> 8);
    t->heights[k] = range * (float)s * inv + q.mn;
  }
  return q;
}

bool write_default_track(const std::string& root) {
  const char* folder = "duruvuzuri";
  const std::string dir = root + folder + "/";
  static track_design d;
  design_build(&d);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  printf("duruvuzuri: lap %.0f ft,", (double)d.length);
  for (const track_feature& f : d.features) printf(" %s@%.0f", f.kind.c_str(), (double)f.s0);
  printf("\n");

  bool ok = write_text(dir + "desc",
                       "Duruvuzuri\nA motocross lap through rolling fields: a wide start into a bermed first turn, "
                       "tabletops, a double, a step-up, a rhythm section and whoops.\n");
  ok = ok && write_text(dir + "lighting", lighting_text);
  ok = ok && write_text(dir + "tileinfo", tileinfo_text(folder));
  if (!ok) return false;

  // Terrain record for the game's own shading and writers.
  static terrain t;
  memset(&t, 0, sizeof t);
  t.n = d.n;
  t.S = d.S;
  t.spacing = d.L;
  t.tile_size = 2 * d.L;
  t.world_size = (float)(1 << (d.n + 1)) * d.L;
  size_t samples = (size_t)d.S * d.S;
  t.heights = (float*)xcalloc(samples, sizeof(float));
  t.shading = (unsigned char*)xcalloc(samples * 3, 1);
  t.shadows = (unsigned char*)xcalloc(samples, 1);
  quantised q = quantise(d.heights, &t);
  t.min_height = q.mn;
  t.max_height = q.mx;

  char header[96];
  snprintf(header, sizeof header, "%d %f %f %f\n:", d.n, (double)d.L, (double)q.mn, (double)q.mx);
  std::string hf = header;
  hf.append((const char*)q.bytes.data(), q.bytes.size());
  ok = write_text(dir + "terrain.hf", hf);

  // Shading from the track's own lighting, exactly as vertex_shade computes it.
  load_lighting((dir + "lighting").c_str());
  for (int j = 0; j < d.S; j++)
    for (int i = 0; i < d.S; i++) vertex_shade(&t, i, j, &t.shading[((size_t)j * d.S + i) * 3]);
  {
    std::vector<unsigned char> rgb(t.shading, t.shading + samples * 3);
    ok = ok && write_ppm_file(dir + "shadingx2.ppm", d.S, d.S, rgb);
  }

  // Tile map: dirt on the track, grass around, transitions between.
  int side = 1 << d.n, corners = side + 1;
  std::vector<unsigned char> tilemap((size_t)side * side);
  for (int r = 0; r < side; r++)
    for (int c = 0; c < side; c++) {
      auto grass = [&](int cc, int rr) { return d.tile_dirt[(size_t)rr * corners + cc] ? 0 : 1; };
      int mask = grass(c + 1, r + 1) | grass(c, r + 1) << 1 | grass(c + 1, r) << 2 | grass(c, r) << 3;
      tilemap[(size_t)r * side + c] = (unsigned char)(mask == 0 ? 0 : (mask == 15 ? 1 : 1 + mask));
    }
  ok = ok && write_bytes(dir + "tilemap", tilemap.data(), tilemap.size());
  {
    // The HUD map: the track's dirt in light grey on a transparent field, one texel per tile.
    std::vector<unsigned char> rgba((size_t)side * side * 4, 0);
    for (size_t k = 0; k < tilemap.size(); k++)
      if (tilemap[k] != 1) {
        rgba[4 * k] = rgba[4 * k + 1] = rgba[4 * k + 2] = 230;
        rgba[4 * k + 3] = tilemap[k] == 0 ? 220 : 120;
      }
    ok = ok && write_png_rgba_file(dir + "map.png", side, side, rgba);
  }
  // The tile pictures the tileinfo names are written by datagen_tiles (tiles.cpp).
  if (!ok) return false;

  // Timing gates: 40 start gates 4 ft apart across the start pad, facing north (-z);
  // 12 checkpoints along the lap, the finish line first (on the start straight).
  terrain* saved = current_terrain;
  current_terrain = &t;
  free_timing_gates();
  for (int k = 0; k < max_start_gates; k++) {
    start_gate* g = &start_gates[k];
    memset(g, 0, sizeof *g);
    g->x = 512.0f - 78.0f + 4.0f * (float)k;
    g->y = 0.0f;
    g->z = 900.0f;
    g->angle = 0.0f;
  }
  start_gate_count = max_start_gates;
  const int cps = 12;
  checkpoints = (checkpoint*)xcalloc(cps, sizeof(checkpoint));
  float s_finish = design_s_at(&d, 512, 660);
  for (int k = 0; k < cps; k++) {
    const track_point& p = d.line[design_index_at(&d, s_finish + d.length * (float)k / cps)];
    checkpoint* c = &checkpoints[k];
    c->radius = k == 0 ? 32.0f : 30.0f;
    c->x = p.x;
    c->z = p.z;
    c->y = terrain_height(&t, p.x, p.z);
    c->dx = p.tx;
    c->dy = 0;
    c->dz = p.tz;
  }
  checkpoint_count = cps;
  lap_sequence = (int*)xcalloc(2 * cps, sizeof(int));
  for (int k = 0; k < cps; k++) lap_sequence[k] = lap_sequence[cps + k] = (k + 1) % cps;
  first_lap_all = normal_lap_all = first_lap_sections = normal_lap_sections = cps;
  ok = write_timing_gates((dir + "timing_gates").c_str());
  free_timing_gates();

  // Statues: hay bales on the outside of the turns; billboards: trees on the hills.
  track_objects_create();
  const char* bale_model = intern_string("@duruvuzuri/haybale.ym");
  const char* bale_texture = intern_string("@duruvuzuri/haybale.ppm");
  const char* bale_shape = intern_string("@duruvuzuri/haybale.shp");
  int bales = 0;
  for (const track_feature& f : d.features) {
    if (f.kind != "berm" || bales >= 8) continue;
    const track_point& p = d.line[design_index_at(&d, (f.s0 + f.s1) / 2)];
    if (fabsf(p.x - 512) < 110 && p.z > 640) continue;  // keep the start area clear
    float rx = -p.tz * p.side, rz = p.tx * p.side;  // towards the outside of the turn
    statue s;
    memset(&s, 0, sizeof s);
    s.x = p.x + rx * 28;
    s.z = p.z + rz * 28;
    s.angle = atan2f(-p.tx, -p.tz);
    s.model_file = bale_model;
    s.texture_file = bale_texture;
    s.shape_file = bale_shape;
    statues = (statue*)xrealloc(statues, sizeof(statue) * (size_t)(statue_count + 1));
    statues[statue_count++] = s;
    bales++;
  }
  statue_capacity = statue_count;
  const char* tree = intern_string("@duruvuzuri/tree.png");
  lcg_state = 2024;
  int trees = 0;
  for (int tries = 0; tries < 4000 && trees < 36; tries++) {
    float x = 60 + lcg() * 904, z = 60 + lcg() * 904;
    float s = design_s_at(&d, x, z);
    const track_point& p = d.line[design_index_at(&d, s)];
    if (sqrtf((p.x - x) * (p.x - x) + (p.z - z) * (p.z - z)) < 60) continue;
    if (fabsf(x - 512) < 140 && z > 700) continue;  // keep the start area open
    billboard b;
    memset(&b, 0, sizeof b);
    b.x = x;
    b.z = z;
    b.height = 18 + 12 * lcg();
    b.aspect = 0.6f;
    b.height_offset = -0.5f;
    b.colour[0] = b.colour[1] = b.colour[2] = b.colour[3] = 255;
    if (trees % 3 == 1) {
      b.colour[0] = 200;
      b.colour[1] = 230;
      b.colour[2] = 170;
    }
    b.texture_file = tree;
    billboards = (billboard*)xrealloc(billboards, sizeof(billboard) * (size_t)(billboard_count + 1));
    billboards[billboard_count++] = b;
    trees++;
  }
  billboard_capacity = billboard_count;
  ok = ok && write_statues((dir + "statues").c_str()) && write_billboards((dir + "billboards").c_str());
  track_objects_free();
  current_terrain = saved;
  free(t.heights);
  free(t.shading);
  free(t.shadows);
  memset(&t, 0, sizeof t);

  // The hay bale: a 4 x 2.5 x 2 ft block, its picture and two spheres to hit.
  ok = ok && write_box_model(dir + "haybale.ym", {{-2.0f, 0.0f, -1.0f, 2.0f, 2.5f, 1.0f}});
  ok = ok && write_text(dir + "haybale.shp", "2\n-1 1.2 0 1.3 0.8 20000 800\n1 1.2 0 1.3 0.8 20000 800\n");
  {
    std::vector<unsigned char> rgb(64 * 64 * 3);
    for (int y = 0; y < 64; y++)
      for (int x = 0; x < 64; x++) {
        float n = texture_noise(x, y, 21) * 0.5f + ((y / 4) % 2) * 0.2f;
        unsigned char* p = &rgb[((size_t)y * 64 + x) * 3];
        p[0] = (unsigned char)(190 + 50 * n);
        p[1] = (unsigned char)(160 + 50 * n);
        p[2] = (unsigned char)(80 + 30 * n);
      }
    ok = ok && write_ppm_file(dir + "haybale.ppm", 64, 64, rgb);
  }
  {
    // A conifer: a dark green triangle with a trunk, transparent around.
    const int w = 64, h = 128;
    std::vector<unsigned char> rgba((size_t)w * h * 4, 0);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        unsigned char* p = &rgba[((size_t)y * w + x) * 4];
        float u = (x + 0.5f) / w - 0.5f, v = (y + 0.5f) / h;  // v: 0 top, 1 bottom
        bool crown = v < 0.85f && fabsf(u) < 0.48f * v / 0.85f;
        bool trunk = v >= 0.8f && fabsf(u) < 0.05f;
        if (crown) {
          float n = texture_noise(x, y, 31);
          p[0] = (unsigned char)(30 + 30 * n);
          p[1] = (unsigned char)(80 + 50 * n);
          p[2] = (unsigned char)(35 + 20 * n);
          p[3] = 255;
        } else if (trunk) {
          p[0] = 90;
          p[1] = 60;
          p[2] = 35;
          p[3] = 255;
        }
      }
    ok = ok && write_png_rgba_file(dir + "tree.png", w, h, rgba);
  }
  return ok;
}

bool write_global_files(const std::string& root) {
  bool ok = write_sky_files(root);
  // Roost: a round lump of dirt, soft at its edge.
  {
    const int s = 32;
    std::vector<unsigned char> rgba((size_t)s * s * 4);
    for (int y = 0; y < s; y++)
      for (int x = 0; x < s; x++) {
        float dx = (x + 0.5f) / s - 0.5f, dy = (y + 0.5f) / s - 0.5f;
        float r = sqrtf(dx * dx + dy * dy) * 2;
        float a = r < 0.7f ? 1.0f : (r < 1.0f ? (1.0f - r) / 0.3f : 0.0f);
        float nz = texture_noise(x, y, 51);
        unsigned char* p = &rgba[((size_t)y * s + x) * 4];
        p[0] = (unsigned char)(150 + 60 * nz);
        p[1] = (unsigned char)(120 + 50 * nz);
        p[2] = (unsigned char)(90 + 40 * nz);
        p[3] = (unsigned char)(255 * a * (0.7f + 0.3f * nz));
      }
    ok = ok && write_png_rgba_file(root + "roost.png", s, s, rgba);
  }
  // Start gate picture: yellow and black diagonal stripes, which run across the lane on
  // every face of the box mesh (the plate's top face maps the picture's x along the
  // plate, its top edge across it).
  {
    const int s = 64;
    std::vector<unsigned char> rgb((size_t)s * s * 3);
    for (int y = 0; y < s; y++)
      for (int x = 0; x < s; x++) {
        bool stripe = ((x + y) / 8) % 2 == 0;
        unsigned char* p = &rgb[((size_t)y * s + x) * 3];
        p[0] = stripe ? 230 : 30;
        p[1] = stripe ? 190 : 30;
        p[2] = stripe ? 20 : 30;
      }
    ok = ok && write_ppm_file(root + "startgate.ppm", s, s, rgb);
  }
  // Start gate mesh, lying flat as it is once it has fallen (model space: x across the
  // lane, y up, +z towards the rider): the hinge tube on the x axis, the plate from the
  // hinge away from the rider and a rail along its far edge. Before the start the race
  // stands it upright about the hinge, its top face towards the rider, 2 ft high just in
  // front of the front tyre (see startgate.shp); at the start it falls away from him.
  ok = ok && write_box_model(root + "startgate.ym", {{-1.95f, 0.0f, -0.16f, 1.95f, 0.16f, 0.0f},
                                                    {-1.85f, 0.0f, -1.85f, 1.85f, 0.08f, -0.16f},
                                                    {-1.85f, 0.0f, -2.0f, 1.85f, 0.2f, -1.85f}});
  return ok;
}

}  // namespace

int datagen_tracks(const char* out_dir) {
  std::string root = out_dir;
  if (!root.empty() && root.back() != '/') root += "/";
  if (!write_global_files(root)) return 0;
  if (!write_default_track(root)) return 0;
  return 1;
}
