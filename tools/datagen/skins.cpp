// Skin textures of the data generator: a few colour schemes ("alt1".."alt3") for the
// rider's gear, the helmet, the wheels and every bike model's graphics prefix, written
// at the top of the data folder as <prefix><name>.png, where the skin lists and the
// robot roster look for them. Drawn from stripes, panels and number plates; no noise,
// so they compress well and come out the same on every run.
#include <cstdint>
#include <cstdio>
#include <string>

#include "datagen.h"
#include "png_out.h"

namespace {

struct rgb {
  uint8_t r, g, b;
};

// Base, accent and trim colour of one scheme.
struct scheme {
  rgb base, accent, trim;
};

const scheme schemes[] = {
    {{200, 24, 30}, {245, 245, 245}, {20, 20, 20}},    // red, white, black
    {{20, 60, 170}, {250, 210, 20}, {240, 240, 240}},  // blue, yellow, white
    {{30, 150, 60}, {15, 15, 15}, {235, 235, 235}},    // green, black, white
    {{240, 200, 10}, {30, 40, 140}, {20, 20, 20}},     // yellow, blue, black
    {{240, 120, 10}, {25, 25, 25}, {250, 250, 250}},   // orange, black, white
    {{235, 235, 235}, {200, 20, 120}, {40, 40, 40}},   // white, magenta, grey
    {{30, 30, 34}, {0, 180, 220}, {220, 220, 220}},    // black, cyan, silver
};
constexpr int scheme_count = (int)(sizeof schemes / sizeof schemes[0]);

enum skin_kind { kind_bike, kind_body, kind_head, kind_wheels };

struct prefix_row {
  const char* prefix;
  skin_kind kind;
  int first_scheme;  // alt1 uses this scheme, alt2 the next, ...
};

// Every prefix the skin choices and the robot roster use.
const prefix_row prefixes[] = {
    {"rider_body-", kind_body, 0}, {"rider_head-", kind_head, 1}, {"wheels-", kind_wheels, 6},
    {"crf250-", kind_bike, 0},     {"kx250f-", kind_bike, 2},     {"rmz250-", kind_bike, 3},
    {"yz250f-", kind_bike, 1},     {"yz250f_se-", kind_bike, 5},  {"cr125-", kind_bike, 0},
    {"kx125-", kind_bike, 2},      {"rm125-", kind_bike, 3},      {"yz125-", kind_bike, 1},
    {"125sx-", kind_bike, 4},
};
constexpr int skins_per_prefix = 3;

void fill(png_out_image& im, int x0, int y0, int x1, int y1, rgb c) { png_out_fill_rect(im, x0, y0, x1, y1, c.r, c.g, c.b); }

// A gentle top-to-bottom shade over the whole image, so surfaces are not flat.
void shade(png_out_image& im) {
  for (int y = 0; y < im.height; y++) {
    int f = 236 + (19 * (im.height - 1 - y)) / (im.height - 1);  // 255 at the top, 236 at the bottom
    for (int x = 0; x < im.width; x++) {
      uint8_t* p = png_out_pixel(im, x, y);
      for (int c = 0; c < 3; c++) p[c] = (uint8_t)(p[c] * f / 255);
    }
  }
}

// Diagonal stripes of width w, every period pixels, inside a rectangle.
void stripes(png_out_image& im, int x0, int y0, int x1, int y1, int period, int w, rgb c) {
  for (int y = y0; y < y1 && y < im.height; y++)
    for (int x = x0; x < x1 && x < im.width; x++)
      if ((x + y) % period < w) {
        uint8_t* p = png_out_pixel(im, x, y);
        p[0] = c.r, p[1] = c.g, p[2] = c.b;
      }
}

// A seven-segment digit of height h (width h / 2) with stroke t, top-left at (x, y).
void digit(png_out_image& im, int x, int y, int h, int t, int d, rgb c) {
  static const uint8_t segments[10] = {0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f};
  int w = h / 2, m = y + h / 2;
  uint8_t s = segments[d % 10];
  if (s & 0x01) fill(im, x, y, x + w, y + t, c);                  // top
  if (s & 0x02) fill(im, x + w - t, y, x + w, m, c);              // upper right
  if (s & 0x04) fill(im, x + w - t, m, x + w, y + h, c);          // lower right
  if (s & 0x08) fill(im, x, y + h - t, x + w, y + h, c);          // bottom
  if (s & 0x10) fill(im, x, m, x + t, y + h, c);                  // lower left
  if (s & 0x20) fill(im, x, y, x + t, m, c);                      // upper left
  if (s & 0x40) fill(im, x, m - t / 2, x + w, m - t / 2 + t, c);  // middle
}

// A framed number plate with a two-digit number.
void number_plate(png_out_image& im, int x0, int y0, int x1, int y1, int number, rgb plate, rgb ink, rgb frame) {
  fill(im, x0, y0, x1, y1, frame);
  int b = (y1 - y0) / 16 + 1;
  fill(im, x0 + b, y0 + b, x1 - b, y1 - b, plate);
  int h = (y1 - y0) * 5 / 8, t = h / 7 + 1, w = h / 2;
  int gap = t * 2, total = 2 * w + gap;
  int x = x0 + ((x1 - x0) - total) / 2, y = y0 + ((y1 - y0) - h) / 2;
  digit(im, x, y, h, t, (number / 10) % 10, ink);
  digit(im, x + w + gap, y, h, t, number % 10, ink);
}

// Bike plastics: side panels with a diagonal graphic band, a front and two side number
// plates, a dark seat strip and a fork-guard area.
png_out_image bike_skin(const scheme& s, int number) {
  png_out_image im = png_out_make(256, 256, 3);
  fill(im, 0, 0, 256, 256, s.base);
  stripes(im, 0, 96, 256, 160, 48, 14, s.accent);            // the graphic band
  fill(im, 0, 90, 256, 96, s.trim);
  fill(im, 0, 160, 256, 166, s.trim);
  number_plate(im, 16, 8, 120, 80, number, s.accent, s.trim, s.trim);    // side plate, left
  number_plate(im, 136, 8, 240, 80, number, s.accent, s.trim, s.trim);   // side plate, right
  number_plate(im, 72, 176, 184, 240, number, {245, 245, 245}, {15, 15, 15}, s.trim);  // front plate
  fill(im, 0, 244, 256, 256, {28, 28, 28});                  // seat
  fill(im, 0, 170, 48, 240, s.accent);                       // fork guards
  fill(im, 208, 170, 256, 240, s.accent);
  shade(im);
  return im;
}

// Riding gear: jersey body with chest and shoulder panels and the back number, pants
// with knee panels, sleeves with cuffs.
png_out_image body_skin(const scheme& s, int number) {
  png_out_image im = png_out_make(256, 256, 3);
  fill(im, 0, 0, 256, 128, s.base);                          // jersey
  fill(im, 0, 0, 256, 18, s.accent);                         // shoulders
  stripes(im, 0, 18, 128, 60, 24, 8, s.accent);              // chest graphic
  number_plate(im, 144, 24, 240, 100, number, s.base, s.accent, s.accent);  // back number
  fill(im, 0, 112, 256, 128, s.trim);                        // waist band
  fill(im, 0, 128, 256, 208, s.trim);                        // pants
  fill(im, 24, 150, 104, 190, s.base);                       // knee panels
  fill(im, 152, 150, 232, 190, s.base);
  fill(im, 0, 208, 256, 256, s.base);                        // sleeves
  for (int x = 0; x < 256; x += 64) fill(im, x, 236, x + 32, 256, s.accent);  // cuffs
  shade(im);
  return im;
}

// Helmet: shell colour, a centre stripe over the top, a peak in the accent colour and a
// dark goggle strap band.
png_out_image head_skin(const scheme& s, int number) {
  png_out_image im = png_out_make(128, 128, 3);
  fill(im, 0, 0, 128, 128, s.base);
  fill(im, 52, 0, 76, 128, s.accent);                        // centre stripe
  fill(im, 58, 0, 70, 128, s.trim);
  stripes(im, 0, 0, 40, 64, 16, 5, s.accent);
  stripes(im, 88, 0, 128, 64, 16, 5, s.accent);
  fill(im, 0, 84, 128, 100, {20, 20, 24});                   // goggle strap
  fill(im, 0, 100, 128, 128, s.accent);                      // peak
  digit(im, 8, 104, 20, 3, number % 10, s.trim);
  shade(im);
  return im;
}

// Wheels: knobbly tyre band, a coloured rim ring, hub and spokes seen side on; the
// layout is a square with the wheel centred in it.
png_out_image wheel_skin(const scheme& s) {
  png_out_image im = png_out_make(128, 128, 3);
  const int c = 64;
  for (int y = 0; y < 128; y++) {
    for (int x = 0; x < 128; x++) {
      int dx = x - c, dy = y - c, d2 = dx * dx + dy * dy;
      rgb col;
      if (d2 >= 60 * 60) {
        col = {18, 18, 18};                                   // outside: tyre side wall
        if (((x / 6) + (y / 6)) % 2 == 0) col = {34, 34, 34};  // knobs
      } else if (d2 >= 50 * 50) {
        col = {26, 26, 26};                                   // tyre
      } else if (d2 >= 44 * 44) {
        col = s.base;                                         // rim
      } else if (d2 <= 10 * 10) {
        col = s.accent;                                       // hub
      } else {
        col = {200, 200, 205};                                // spoke field, lines below
        int ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
        bool spoke = ax <= 1 || ay <= 1 || (ax - ay <= 1 && ay - ax <= 1);
        if (!spoke) col = {90, 90, 96};
      }
      uint8_t* p = png_out_pixel(im, x, y);
      p[0] = col.r, p[1] = col.g, p[2] = col.b;
    }
  }
  return im;
}



png_out_image skin_image(const prefix_row& row, const scheme& s, int number) {
  switch (row.kind) {
    case kind_bike: return bike_skin(s, number);
    case kind_body: return body_skin(s, number);
    case kind_head: return head_skin(s, number);
    case kind_wheels: break;
  }
  return wheel_skin(s);
}

}  // namespace

// Besides the "altN" skins, every prefix gets its default texture, the name the bike
// model table gives (the prefix without its "-", e.g. "kx250f.png", "wheels.png"):
// it is what a bike wears when no skin is chosen.
int datagen_skins(const char* out_dir) {
  int n = 0;
  for (const prefix_row& row : prefixes) {
    int row_no = (int)(&row - prefixes);
    for (int k = 0; k <= skins_per_prefix; k++) {
      const scheme& s = schemes[(row.first_scheme + k) % scheme_count];
      int number = 11 + 17 * row_no + 23 * k;  // a plate number per skin
      png_out_image im = skin_image(row, s, number);
      std::string name = row.prefix;
      if (k < skins_per_prefix) {
        name += "alt" + std::to_string(k + 1) + ".png";
      } else {
        name.pop_back();  // the default texture: "<prefix without '-'>.png"
        name += ".png";
      }
      if (!png_out_write(std::string(out_dir) + name, im)) return 0;
      n++;
    }
  }
  return n > 0;
}
