// Scenery of the default track that the track data leaves out: the starter with his
// boards, the lap board and the trackside flaggers (the "flaggers" file and their
// pictures), banners, spectators and their flags along the start straight, two
// floodlight towers (appended to the track's billboards) whose lamps carry lens
// flares (appended to the track's lighting), and the flare element pictures. Runs
// after datagen_tracks, which writes the files this adds to.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "datagen.h"
#include "png_out.h"
#include "tracks_images.h"
#include "tracks_layout.h"

namespace {

typedef png_out_image image;

// Fills the rectangle with corners (x0, y0) and (x1, y1), both included.
void fill(image& im, int x0, int y0, int x1, int y1, const unsigned char c[3], unsigned char a = 255) {
  png_out_fill_rect(im, x0, y0, x1 + 1, y1 + 1, c[0], c[1], c[2], a);
}

// Filled disc, clipped.
void disc(image& im, float cx, float cy, float r, const unsigned char c[3]) {
  for (int y = (int)(cy - r) - 1; y <= (int)(cy + r) + 1; y++)
    for (int x = (int)(cx - r) - 1; x <= (int)(cx + r) + 1; x++) {
      if (x < 0 || y < 0 || x >= im.width || y >= im.height) continue;
      float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
      if (dx * dx + dy * dy <= r * r) fill(im, x, y, x, y, c);
    }
}

// A thick line from (x0, y0) to (x1, y1).
void stroke(image& im, float x0, float y0, float x1, float y1, float w, const unsigned char c[3]) {
  int n = (int)(fabsf(x1 - x0) + fabsf(y1 - y0)) * 2 + 1;
  for (int k = 0; k <= n; k++) {
    float t = (float)k / n;
    disc(im, x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, w * 0.5f, c);
  }
}

// 3 x 5 digits for the starter's boards.
const char* const digit_rows[10] = {"111101101101111", "010110010010111", "111001111100111", "111001111001111",
                                    "101101111001001", "111100111001111", "111100111101111", "111001001001001",
                                    "111101111101111", "111101111001111"};
void digits(image& im, const char* text, int x, int y, int cell, const unsigned char c[3]) {
  for (; *text; text++, x += 4 * cell) {
    if (*text < '0' || *text > '9') continue;
    const char* rows = digit_rows[*text - '0'];
    for (int r = 0; r < 5; r++)
      for (int q = 0; q < 3; q++)
        if (rows[r * 3 + q] == '1') fill(im, x + q * cell, y + r * cell, x + q * cell + cell - 1, y + r * cell + cell - 1, c);
  }
}

const unsigned char skin[3] = {222, 178, 140}, trousers[3] = {40, 44, 60}, boots[3] = {25, 25, 25};
const unsigned char white[3] = {250, 250, 250}, black[3] = {20, 20, 20}, yellow[3] = {250, 215, 20};
const unsigned char green[3] = {30, 160, 60}, pole[3] = {120, 120, 125}, red[3] = {200, 30, 30};
const unsigned char blue[3] = {30, 70, 190};

// A standing person on a 64 x 128 sprite; arm: 0 both down, 1 right arm up, 2 right
// arm out; step: 0 standing, 1 walking. Returns the right hand's position.
void person(image& im, const unsigned char shirt[3], int arm, int step, float* hand_x, float* hand_y) {
  const float cx = 32;
  // legs
  if (step) {
    stroke(im, cx, 78, cx - 9, 122, 7, trousers);
    stroke(im, cx, 78, cx + 8, 122, 7, trousers);
    fill(im, (int)cx - 15, 120, (int)cx - 5, 125, boots);
    fill(im, (int)cx + 5, 120, (int)cx + 15, 125, boots);
  } else {
    fill(im, (int)cx - 8, 78, (int)cx - 2, 121, trousers);
    fill(im, (int)cx + 2, 78, (int)cx + 8, 121, trousers);
    fill(im, (int)cx - 10, 120, (int)cx - 1, 125, boots);
    fill(im, (int)cx + 1, 120, (int)cx + 10, 125, boots);
  }
  // torso and head
  fill(im, (int)cx - 10, 42, (int)cx + 10, 80, shirt);
  disc(im, cx, 32, 8, skin);
  fill(im, (int)cx - 8, 22, (int)cx + 8, 26, shirt);  // cap
  // arms
  stroke(im, cx - 10, 45, cx - 13, 76, 5, shirt);
  float hx, hy;
  if (arm == 1) hx = cx + 16, hy = 10;
  else if (arm == 2) hx = cx + 28, hy = 46;
  else hx = cx + 13, hy = 76;
  stroke(im, cx + 10, 45, hx, hy, 5, shirt);
  disc(im, hx, hy, 3, skin);
  *hand_x = hx;
  *hand_y = hy;
}

bool save(const std::string& path, const image& im) { return png_out_write(path, im) == 1; }

// A flag on a short stick held at the hand; wave: the cloth flies out.
void held_flag(image& im, float hx, float hy, const unsigned char cloth[3], int wave, int chequered) {
  stroke(im, hx, hy + 4, hx, hy - (wave ? 6 : 0), 2, pole);
  int x0 = (int)hx, y0 = (int)hy - (wave ? 6 : 0) - 14, w = wave ? 22 : 6, h = wave ? 16 : 18;
  if (x0 + w >= im.width) x0 = im.width - 1 - w;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      int yy = y0 + y + (wave ? (int)(2 * sinf(x * 0.5f)) : 0);
      bool dark = chequered && (((x / 4) + (y / 4)) & 1);
      if (yy >= 0) fill(im, x0 + x, yy, x0 + x, yy, dark ? black : cloth);
    }
}

bool write_people(const std::string& dir) {
  bool ok = true;
  float hx, hy;
  // Starter: the 15 board, the 5 board sideways, the board down, walking off, aside.
  const unsigned char starter_shirt[3] = {230, 90, 20};
  for (int stage = 0; stage < 5; stage++) {
    image im = png_out_make(64, 128, 4);
    person(im, starter_shirt, stage <= 1 ? (stage == 0 ? 1 : 2) : 0, stage == 3, &hx, &hy);
    if (stage <= 1) {
      int bx = stage == 0 ? (int)hx - 14 : (int)hx - 26, by = stage == 0 ? 0 : (int)hy - 16;
      fill(im, bx, by, bx + 27, by + 18, white);
      fill(im, bx, by, bx + 27, by + 1, black);
      digits(im, stage == 0 ? "15" : "5", bx + (stage == 0 ? 4 : 9), by + 3, 3, black);
    } else if (stage == 2) {
      fill(im, (int)hx - 2, (int)hy - 2, (int)hx + 6, (int)hy + 16, white);
    }
    char name[64];
    snprintf(name, sizeof name, "starter%d.png", stage + 1);
    ok = ok && save(dir + name, im);
  }
  // Flaggers: standing with the flag rolled, and waving yellow while a rider is down.
  const unsigned char marshal[3] = {245, 120, 30};
  {
    image im = png_out_make(64, 128, 4);
    person(im, marshal, 0, 0, &hx, &hy);
    stroke(im, hx, hy - 4, hx + 2, hy + 24, 3, yellow);
    ok = ok && save(dir + "flagger.png", im);
  }
  {
    image im = png_out_make(64, 128, 4);
    person(im, marshal, 1, 0, &hx, &hy);
    held_flag(im, hx, hy, yellow, 1, 0);
    ok = ok && save(dir + "flagger-yellow.png", im);
  }
  // Lap board: a board on a post with the race's flags.
  for (int k = 0; k < 4; k++) {
    image im = png_out_make(64, 64, 4);
    fill(im, 30, 36, 33, 63, pole);
    fill(im, 4, 4, 59, 38, black);
    const unsigned char* cloth = k == 0 ? green : (k == 1 ? blue : white);
    for (int y = 8; y < 35; y++)
      for (int x = 8; x < 56; x++) {
        bool dark = k == 3 && (((x / 6) + (y / 6)) & 1);
        fill(im, x, y, x, y, dark ? black : (k == 3 ? white : cloth));
      }
    if (k == 1) fill(im, 8, 20, 55, 23, white);  // the half-way stripe
    char name[64];
    snprintf(name, sizeof name, "lapboard%d.png", k + 1);
    ok = ok && save(dir + name, im);
  }
  return ok;
}

bool write_trackside(const std::string& dir) {
  bool ok = true;
  // Banners: long cloth with chevrons in two colours (tinted per banner).
  {
    image im = png_out_make(128, 32, 4);
    for (int y = 0; y < 32; y++)
      for (int x = 0; x < 128; x++) {
        bool edge = y < 3 || y > 28;
        bool chevron = ((x + (y < 16 ? y : 31 - y)) / 8) % 3 == 0;
        const unsigned char* c = edge ? black : (chevron ? black : white);
        fill(im, x, y, x, y, c);
      }
    ok = ok && save(dir + "banner.png", im);
  }
  // Spectators: a row of people behind a rail.
  {
    image im = png_out_make(128, 64, 4);
    const unsigned char shirts[6][3] = {{200, 40, 40}, {40, 90, 200}, {240, 200, 40}, {60, 160, 70}, {240, 240, 240}, {90, 60, 140}};
    for (int k = 0; k < 9; k++) {
      float cx = 8 + k * 14 + 3 * texture_noise(k, 1, 61), top = 14 + 10 * texture_noise(k, 2, 62);
      const unsigned char* shirt = shirts[(k * 5 + 1) % 6];
      fill(im, (int)cx - 5, (int)top + 10, (int)cx + 5, 63, shirt);
      disc(im, cx, top + 5, 5, skin);
      if (k % 3 == 1) {  // a flag waved over the heads
        stroke(im, cx + 5, top + 14, cx + 9, 0 + 2, 2, pole);
        fill(im, (int)cx + 9, 1, (int)cx + 21, 9, shirts[(k + 2) % 6]);
      }
    }
    fill(im, 0, 44, 127, 47, white);  // the rail
    fill(im, 0, 56, 127, 58, white);
    ok = ok && save(dir + "spectators.png", im);
  }
  // A spectator's flag on a tall pole; white cloth tinted per flag.
  {
    image im = png_out_make(32, 128, 4);
    fill(im, 2, 0, 4, 127, pole);
    for (int y = 4; y < 40; y++)
      for (int x = 5; x < 31; x++) {
        int yy = y + (int)(2 * sinf(x * 0.4f));
        fill(im, x, yy, x, yy, white);
      }
    ok = ok && save(dir + "flag.png", im);
  }
  // Floodlight tower: a lattice mast with a bank of lamps at the top.
  {
    image im = png_out_make(32, 128, 4);
    fill(im, 14, 16, 17, 127, pole);
    for (int y = 20; y < 128; y += 8) stroke(im, 12, (float)y, 20, (float)y + 8, 1, pole);
    // The lamp bank: one white-hot panel in a dark frame, its middle at (16, 7.5).
    fill(im, 1, 0, 30, 15, black);
    fill(im, 3, 2, 28, 13, white);
    ok = ok && save(dir + "floodlight.png", im);
  }
  return ok;
}

// Flare elements: a soft glow, a ring and a hexagonal ghost, white (tinted per element).
bool write_flare_elements(const std::string& root) {
  bool ok = true;
  for (int kind = 0; kind < 3; kind++) {
    const int s = 64;
    image im = png_out_make(s, s, 4);
    for (int y = 0; y < s; y++)
      for (int x = 0; x < s; x++) {
        float dx = (x + 0.5f) / s * 2 - 1, dy = (y + 0.5f) / s * 2 - 1;
        float r = sqrtf(dx * dx + dy * dy), a;
        if (kind == 0) a = r < 1 ? powf(1 - r, 2.0f) : 0;
        else if (kind == 1) a = fmaxf(0.0f, 1 - fabsf(r - 0.8f) * 10);
        else {
          float ax = fabsf(dx), ay = fabsf(dy);
          float hex = fmaxf(ax * 0.866f + ay * 0.5f, ay);
          a = hex < 0.8f ? 0.6f + 0.4f * hex / 0.8f : (hex < 0.9f ? (0.9f - hex) * 10 : 0);
        }
        unsigned char* p = png_out_pixel(im, x, y);
        p[0] = p[1] = p[2] = (unsigned char)(255 * fminf(1, a));
        p[3] = 255;
      }
    const char* names[3] = {"flare-glow.png", "flare-ring.png", "flare-hex.png"};
    ok = ok && save(root + names[kind], im);
  }
  return ok;
}

bool append_text(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "ab");
  if (!f) return false;
  bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
  return fclose(f) == 0 && ok;
}

bool read_text(const std::string& path, std::string* text) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text->append(buffer, n);
  fclose(f);
  return true;
}

// Height of the design's ground at a point (bilinear between samples).
float ground_at(const track_design& d, float x, float z) {
  float fx = x / d.L, fz = z / d.L;
  int i = (int)floorf(fx), j = (int)floorf(fz);
  if (i < 0) i = 0;
  if (j < 0) j = 0;
  if (i > d.S - 2) i = d.S - 2;
  if (j > d.S - 2) j = d.S - 2;
  float u = fx - i, v = fz - j;
  auto h = [&](int a, int b) { return d.heights[(size_t)b * d.S + a]; };
  return (h(i, j) * (1 - u) + h(i + 1, j) * u) * (1 - v) + (h(i, j + 1) * (1 - u) + h(i + 1, j + 1) * u) * v;
}

// Distance from (x, z) to the centre line.
float line_distance(const track_design& d, float x, float z) {
  const track_point& p = d.line[design_index_at(&d, design_s_at(&d, x, z))];
  return sqrtf((p.x - x) * (p.x - x) + (p.z - z) * (p.z - z));
}

bool write_duruvuzuri(const std::string& root) {
  const std::string folder = "duruvuzuri";
  const std::string dir = root + folder + "/";
  static track_design d;
  design_build(&d);
  char line[512];

  // The checkpoints as the track data places them: twelve along the lap from the finish.
  const int cps = 12;
  const float s_finish = design_s_at(&d, 512, 660);
  std::vector<track_point> cp;
  for (int k = 0; k < cps; k++) cp.push_back(d.line[design_index_at(&d, s_finish + d.length * (float)k / cps)]);

  // flaggers: the starter walks off the start pad to the left of the gates after the
  // drop; the lap board stands beside the finish line; a flagger before every other
  // checkpoint watches the section that leads to it and the next.
  std::string f;
  f += "[ 424 0 890 ] [ 408 0 906 ] 6 0.5 2.5\n";
  for (int k = 1; k <= 5; k++) {
    snprintf(line, sizeof line, "@%s/starter%d.png\n", folder.c_str(), k);
    f += line;
  }
  {
    const track_point& p = cp[0];
    float side = -p.tz, sidez = p.tx;  // left of travel
    snprintf(line, sizeof line, "[ %.3f 0 %.3f ] 5 1\n", (double)(p.x + side * 30), (double)(p.z + sidez * 30));
    f += line;
    for (int k = 1; k <= 4; k++) {
      snprintf(line, sizeof line, "@%s/lapboard%d.png\n", folder.c_str(), k);
      f += line;
    }
  }
  for (int k = 2; k < cps; k += 2) {
    // Stand 26 ft to the outside, a little before the checkpoint, clear of the dirt.
    const track_point& c = cp[k];
    const track_point& p = d.line[design_index_at(&d, c.s - 30)];
    float best_x = p.x, best_z = p.z;
    for (float off = 24; off < 60; off += 4) {
      float x = p.x - p.tz * p.side * off, z = p.z + p.tx * p.side * off;
      best_x = x, best_z = z;
      if (line_distance(d, x, z) >= 22) break;
    }
    snprintf(line, sizeof line, "[ %.3f 0 %.3f ] 6 0.5 %d %d -1 -1\n@%s/flagger.png\n@%s/flagger-yellow.png\n",
             (double)best_x, (double)best_z, k, (k + 1) % cps, folder.c_str(), folder.c_str());
    f += line;
  }
  FILE* out = fopen((dir + "flaggers").c_str(), "wb");
  if (!out) return false;
  bool ok = fwrite(f.data(), 1, f.size(), out) == f.size();
  ok = fclose(out) == 0 && ok;

  // Billboards along the start straight (the track data's trees are already there).
  std::string existing;
  if (!read_text(dir + "billboards", &existing)) return false;
  std::string b;
  const char* tints[6] = {"#d82020#", "#2050d0#", "#f0c010#", "#20a040#", "#ffffff#", "#e06010#"};
  int count = 0;
  for (int side = -1; side <= 1; side += 2) {
    for (int k = 0; k < 6; k++) {
      float x = 512 + side * 96, z = 880 - k * 34;
      if (line_distance(d, x, z) < 24) continue;
      snprintf(line, sizeof line, "[%f %f %f] %f %f %s@%s/banner.png\n", (double)x, -0.25, (double)z, 3.0, 5.0,
               tints[(k + (side > 0 ? 3 : 0)) % 6], folder.c_str());
      b += line;
      float sx = x + side * 10;
      snprintf(line, sizeof line, "[%f %f %f] %f %f @%s/spectators.png\n", (double)sx, -0.5, (double)z + 12, 6.0,
               2.5, folder.c_str());
      b += line;
      snprintf(line, sizeof line, "[%f %f %f] %f %f %s@%s/flag.png\n", (double)(sx + side * 6), -0.5,
               (double)z + 24, 14.0, 0.25, tints[(k * 2 + 1) % 6], folder.c_str());
      b += line;
      count += 3;
    }
  }
  // Floodlight towers with a lens flare on each lamp bank.
  const float towers[2][2] = {{512 - 130, 820}, {512 + 130, 760}};
  std::string flares;
  for (const auto& t : towers) {
    const float height = 48;
    snprintf(line, sizeof line, "[%f %f %f] %f %f @%s/floodlight.png\n", (double)t[0], -0.5, (double)t[1],
             (double)height, 0.25, folder.c_str());
    b += line;
    count++;
    // The lamps fill the top eighth of the sprite; the flare sits in their middle.
    float lamp_y = ground_at(d, t[0], t[1]) - 0.5f + height * (1.0f - 7.5f / 128.0f);
    snprintf(line, sizeof line,
             "flare_element [ 0 1 ] [ 1 0.95 0.85 ] 0.12 @flare-glow.png\n"
             "flare_element [ 0 0.5 ] [ 0.3 0.5 0.9 ] 0.05 @flare-ring.png\n"
             "flare_element [ 0 -0.3 ] [ 0.35 0.6 0.3 ] 0.03 @flare-hex.png\n"
             "flare_element [ 0 -0.8 ] [ 0.6 0.35 0.2 ] 0.06 @flare-hex.png\n"
             "flare_point [ %f %f %f ]\n",
             (double)t[0], (double)lamp_y, (double)t[1]);
    flares += line;
  }
  if (existing.find("banner.png") == std::string::npos) ok = ok && append_text(dir + "billboards", b);
  std::string lighting;
  if (!read_text(dir + "lighting", &lighting)) return false;
  if (lighting.find("flare_") == std::string::npos) ok = ok && append_text(dir + "lighting", flares);
  printf("duruvuzuri scenery: starter, lap board, %d flaggers, %d billboards, 2 lens flares\n", (cps - 2) / 2, count);
  return ok && write_people(dir) && write_trackside(dir);
}

}  // namespace

int datagen_scenery(const char* out_dir) {
  std::string root = out_dir;
  if (!root.empty() && root.back() != '/') root += "/";
  if (!write_flare_elements(root)) return 0;
  if (!write_duruvuzuri(root)) return 0;
  return 1;
}
