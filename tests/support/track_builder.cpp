// The track tests' own small track and in-memory terrain (see track_builder.h).
#include "support/track_builder.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "game/util.h"
#include "track/lighting.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track_objects.h"

// Builds a terrain record in memory and writes a complete small track from it, with helpers to
// read back console lines. track_test_terrain fills the record, the two track_write functions turn
// it into files, and build_test_track joins them with text files, gates and objects. That last
// step works through the track modules' global state, so it replaces gates and objects held there
// and frees its own at the end.
void track_test_terrain(terrain* t, int n, float L, const std::function<float(int, int)>& height) {
  terrain_free(t);
  memset(t, 0, sizeof *t);
  t->n = n;
  t->S = (1 << (n + 1)) + 1;
  t->spacing = L;
  t->tile_size = 2 * L;
  t->world_size = (float)(1 << (n + 1)) * L;
  // Counts blocks of 64 cells in groups of seven, rounded up: n = 7 has 256 cells, so 4 blocks and
  // W = 1.
  t->W = (((1 << (n + 1)) / 64) + 6) / 7;
  t->camera_cell_x = t->camera_cell_z = -1000000;
  size_t S = (size_t)t->S;
  t->heights = (float*)calloc(S * S, sizeof(float));
  t->shading = (unsigned char*)calloc(S * S * 3, 1);
  t->shadows = (unsigned char*)calloc(S * S, 1);
  t->tilemap = (unsigned char*)calloc((size_t)1 << (2 * n), 1);
  // One bit for each of the W * W blocks, rounded up to whole 32-bit words.
  t->shading_dirty = (uint32_t*)calloc((size_t)(t->W * t->W + 31) / 32, 4);
  float mn = 1e30f, mx = -1e30f;
  for (int j = 0; j < t->S; j++)
    for (int i = 0; i < t->S; i++) {
      float h = height(i, j);
      t->heights[(size_t)j * S + i] = h;
      mn = h < mn ? h : mn;
      mx = h > mx ? h : mx;
    }
  t->min_height = mn;
  t->max_height = mx;
  t->tile_count = 1;
  ground_tile_defaults(&t->tiles[0]);
  shading_recompute(t, 0, 0, t->S - 1, t->S - 1);
  // Cleared after shading_recompute, so the new record starts with no block marked.
  memset(t->shading_dirty, 0, (size_t)(t->W * t->W + 31) / 32 * 4);
}

static bool write_file(const std::string& path, const void* data, size_t n) {
  std::error_code ec;
  // An error here is not reported by itself; fopen then fails and the function returns false.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(data, 1, n, f) == n;
  // fclose stands first so that it runs even after a short write, and a failure while flushing
  // counts as a failed write.
  return fclose(f) == 0 && ok;
}
static bool write_text(const std::string& path, const std::string& text) {
  return write_file(path, text.data(), text.size());
}

bool track_write_inline_hf(const std::string& path, const terrain* t) {
  size_t samples = (size_t)t->S * (size_t)t->S;
  // The range is taken from the samples themselves, so it stays right when heights were changed
  // after the record's own minimum and maximum were set.
  float mn = t->heights[0], mx = t->heights[0];
  for (size_t k = 0; k < samples; k++) {
    mn = t->heights[k] < mn ? t->heights[k] : mn;
    mx = t->heights[k] > mx ? t->heights[k] : mx;
  }
  char header[128];
  snprintf(header, sizeof header, "%d %f %f %f\n:", t->n, (double)t->spacing, (double)mn, (double)mx);
  std::string out = header;
  out.reserve(out.size() + 2 * samples);
  for (size_t k = 0; k < samples; k++) {
    // Maps the range to 0..65535 with rounding. With heights from 7 to 17, a sample of 12 gives
    // 32768, stored low byte first as 0, 128. A flat field has no range to divide by and stores
    // zeros.
    double v = mx > mn ? (t->heights[k] - mn) / (double)(mx - mn) * 65535.0 + 0.5 : 0.0;
    unsigned q = v < 0 ? 0u : (v > 65535 ? 65535u : (unsigned)v);
    out.push_back((char)(q & 255));
    out.push_back((char)(q >> 8));
  }
  return write_text(path, out);
}

bool track_write_shading(const std::string& path, const terrain* t) {
  char header[64];
  snprintf(header, sizeof header, "P6\n%d %d\n255\n", t->S, t->S);
  std::string out = header;
  out.append((const char*)t->shading, (size_t)t->S * t->S * 3);
  return write_text(path, out);
}

// Each step runs only while ok holds, up to the early return, which comes before any global is
// changed. Afterwards current_terrain points at terrain_record, and the lighting loaded here stays
// in force.
bool build_test_track(const std::string& folder, const std::string& track_name) {
  const std::string d = folder + "/";
  const std::string at = "@" + track_name + "/";
  bool ok = write_text(d + "desc", "Test Track\nA small loop for the tests.\n");
  ok = ok && write_text(d + "lighting",
                        "sun_vector [ 0.4 1 0.3 ]\nsun_color [ 0.9 0.85 0.8 ]\nambient [ 0.45 0.45 0.5 ]\n"
                        "sky_n @sky-n.ppm\nfog [ 0.7 0.75 0.8 ] 0.001\n");
  ok = ok && write_text(d + "tileinfo",
                        "texture " + at + "dirt.png\nfriction 1.1 10\nfriction 0.9 60\nroll_resist 4 12 1\n"
                        "roost texture=@roost.png count=12 dig=1\naddtile\n"
                        "texture " + at + "grass.png\nfriction 0.8 20\naddtile\n"
                        "texture " + at + "dirt-grass-0110.png\nfriction 0.95 20\naddtile\n");
  ok = ok && write_text(d + "post.shp", "2\n0 1 0 0.5 1 3000 100\n0 3 0 0.5 1 3000 100\n");
  if (!ok) return false;

  // Lighting first: the shading is computed from it.
  load_lighting((d + "lighting").c_str());
  // Static, so it starts zeroed and the terrain_free inside track_test_terrain finds null arrays
  // on the first call.
  static terrain t;
  const float cx = 128, cz = 128;
  track_test_terrain(&t, 7, 2.0f, [&](int i, int j) {
    float x = i * 2.0f, z = j * 2.0f;
    float h = 10.0f + 3.0f * sinf(x / 40.0f) * cosf(z / 50.0f);
    float r = sqrtf((x - cx) * (x - cx) + (z - cz) * (z - cz));
    if (r > 70 && r < 90 && x > cx && fabsf(z - cz) < 20) h += 4.0f;  // a tabletop on the loop
    return h;
  });
  int side = 1 << t.n;
  for (int r = 0; r < side; r++)
    for (int c = 0; c < side; c++) {
      float x = (c + 0.5f) * t.tile_size, z = (r + 0.5f) * t.tile_size;
      float dist = sqrtf((x - cx) * (x - cx) + (z - cz) * (z - cz));
      // The values follow the addtile order of tileinfo: 0 dirt, 1 grass, 2 the blend. A tile
      // centre 80 ft from the middle is dirt, 70 ft is blend and 60 ft is grass.
      t.tilemap[r * side + c] = dist > 72 && dist < 88 ? 0 : ((dist > 68 && dist < 92) ? 2 : 1);
    }
  ok = track_write_inline_hf(d + "terrain.hf", &t) && track_write_shading(d + "shadingx2.ppm", &t) &&
       write_file(d + "tilemap", t.tilemap, (size_t)side * side);
  current_terrain = &t;

  free_timing_gates();
  for (int k = 0; k < 4; k++) {
    start_gate* g = &start_gates[k];
    memset(g, 0, sizeof *g);
    // The four gates stand 4 ft apart around the loop's radius, at x = 202, 206, 210 and 214, with
    // z = 118.
    g->x = cx + 80 + (k - 1.5f) * 4;
    g->z = cz - 10;
    g->y = 0;
    g->angle = 0;
  }
  start_gate_count = 4;
  checkpoints = (checkpoint*)calloc(4, sizeof(checkpoint));
  for (int k = 0; k < 4; k++) {
    // Quarter turns around the loop, with (dx, dz) along the tangent: k = 0 is at (208, 128)
    // facing (0, -1), k = 1 at (128, 48) facing (-1, 0).
    float a = k * 1.5707964f;
    checkpoint* c = &checkpoints[k];
    c->radius = 30;
    c->x = cx + 80 * cosf(a);
    c->z = cz - 80 * sinf(a);
    c->y = terrain_height(&t, c->x, c->z);
    c->dx = -sinf(a);
    c->dz = -cosf(a);
  }
  checkpoint_count = 4;
  lap_sequence = (int*)calloc(8, sizeof(int));
  for (int k = 0; k < 8; k++) lap_sequence[k] = k % 4;
  // Entry 5 is checkpoint 1 on the second lap. The flag takes it out of the section count, which
  // is why a normal lap has 4 gates but 3 sections.
  lap_sequence[5] += gate_no_section_flag;
  first_lap_all = normal_lap_all = 4;
  first_lap_sections = 4;
  normal_lap_sections = 3;
  ok = ok && write_timing_gates((d + "timing_gates").c_str());
  free_timing_gates();

  track_objects_create();
  const std::string shape = at + "post.shp";
  const char* post_texture = intern_string((at + "post.png").c_str());
  const char* post_model = intern_string("@post.ym");
  for (int k = 0; k < 2; k++) {
    statue s;
    memset(&s, 0, sizeof s);
    s.x = cx + (k ? -30.0f : 30.0f);
    s.z = cz;
    s.angle = k ? 4.0f : 0.5f;
    s.model_file = post_model;
    s.texture_file = post_texture;
    s.shape_file = intern_string(shape.c_str());
    statues = (statue*)realloc(statues, sizeof(statue) * (size_t)(statue_count + 1));
    statues[statue_count++] = s;
  }
  // The array grew by exactly one element at a time, so its capacity equals the count.
  statue_capacity = statue_count;
  for (int k = 0; k < 2; k++) {
    billboard b;
    memset(&b, 0, sizeof b);
    b.x = cx + 10 * k;
    b.z = cz + 40;
    b.height_offset = 0.5f;
    b.height = 6;
    b.aspect = 0.5f;
    b.colour[0] = b.colour[1] = b.colour[2] = b.colour[3] = 255;
    if (k) {
      b.colour[1] = 128;
      b.colour[2] = 0;
    }
    b.texture_file = intern_string((at + "tree.png").c_str());
    billboards = (billboard*)realloc(billboards, sizeof(billboard) * (size_t)(billboard_count + 1));
    billboards[billboard_count++] = b;
  }
  billboard_capacity = billboard_count;
  ok = ok && write_statues((d + "statues").c_str()) && write_billboards((d + "billboards").c_str());
  track_objects_free();
  // The pointer is moved off t before t is freed, so it never refers to released arrays.
  current_terrain = &terrain_record;
  terrain_free(&t);
  return ok;
}

int console_mark() { return console_ring.write_index; }

std::vector<std::string> console_since(int mark) {
  std::vector<std::string> out;
  // Walks the ring from the mark to the write position, wrapping at console_lines. The mark holds
  // only while fewer than console_lines lines have been printed since, because a full turn looks
  // the same as no output.
  for (int k = mark; k != console_ring.write_index; k = (k + 1) % console_lines) out.push_back(console_ring.lines[k]);
  return out;
}

bool console_has(int mark, const std::string& text) {
  for (const std::string& l : console_since(mark))
    if (l.find(text) != std::string::npos) return true;
  return false;
}
