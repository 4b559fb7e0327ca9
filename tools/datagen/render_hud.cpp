// HUD and title pictures: "tach.png" (tachometer dial), "shifter.png" (3 x 3 gear
// atlas), "pitboard.png" (pit board) and "title.ppm" (title picture), in the layouts
// the HUD draws them with: the dial fills its quad with the needle's pivot at the
// centre (0 rpm 135 degrees left of straight up, 16000 rpm 135 degrees right), the
// atlas cell of gear index g is column g mod 3, row g / 3, and the pit board's panel
// fills texture rows 0.1875 to 0.875 where the HUD writes its lines.
#include <cmath>
#include <string>

#include "render_art.h"
#include "render_image_out.h"

namespace {

constexpr float pi = 3.14159265f;

// Clockwise angle from straight up of an rpm on the dial.
float rpm_angle(float rpm) { return (rpm * 3.0f / 64000.0f - 0.375f) * 2 * pi; }

bool write_tach(const std::string& out_dir) {
  const int size = 256;
  const float c = size / 2.0f, R = size / 2.0f;
  render_canvas dial = render_canvas_make(size, size, 0, 0, 0, 0);
  auto radius = [=](float x, float y) { return std::hypot(x - c, y - c); };
  render_paint(dial, 210, 210, 210, 255, [&](float x, float y) { return radius(x, y) <= 0.99f * R; });
  render_paint(dial, 28, 28, 32, 255, [&](float x, float y) { return radius(x, y) <= 0.95f * R; });
  // Red zone from 13000 rpm to the end of the scale.
  render_paint(dial, 191, 0, 0, 255, [&](float x, float y) {
    float r = radius(x, y);
    if (r < 0.80f * R || r > 0.93f * R) return false;
    float a = std::atan2(x - c, c - y);
    return a >= rpm_angle(13000) && a <= rpm_angle(16000);
  });
  // Ticks every 1000 rpm, long ones every 2000.
  for (int rpm = 0; rpm <= 16000; rpm += 1000) {
    float a = rpm_angle((float)rpm);
    float dx = std::sin(a), dy = -std::cos(a);
    bool major = rpm % 2000 == 0;
    float r0 = (major ? 0.76f : 0.84f) * R, r1 = 0.93f * R, half = major ? 2.0f : 1.0f;
    render_paint(dial, 245, 245, 245, 255, [&](float x, float y) {
      float px = x - c, py = y - c;
      float along = px * dx + py * dy, across = std::fabs(px * dy - py * dx);
      return along >= r0 && along <= r1 && across <= half;
    });
    if (major) {
      std::string label = std::to_string(rpm / 1000);
      float lr = 0.62f * R;
      render_text(dial, KV_DEJAVU_DIR "DejaVuSans-Bold.ttf", 18, c + lr * dx, c + lr * dy + 7, label.c_str(), 245,
                  245, 245, 255);
    }
  }
  render_text(dial, KV_DEJAVU_DIR "DejaVuSans.ttf", 11, c, c + 0.55f * R, "x1000 rpm", 200, 200, 200, 255);
  return render_out_png(out_dir + "tach.png", size, size, 4, dial.rgba);
}

bool write_shifter(const std::string& out_dir) {
  const int size = 256;
  render_canvas atlas = render_canvas_make(size, size, 255, 255, 255, 0);
  const float cell = size / 3.0f;
  for (int g = 0; g < 9; g++) {
    float cx = (g % 3 + 0.5f) * cell, cy = (g / 3 + 0.5f) * cell;
    std::string label = std::to_string(g + 1);
    const char* font = KV_DEJAVU_DIR "DejaVuSans-Bold.ttf";
    for (int oy = -2; oy <= 2; oy += 2)
      for (int ox = -2; ox <= 2; ox += 2)
        if (ox || oy) render_text(atlas, font, 60, cx + ox, cy + 22 + oy, label.c_str(), 0, 0, 0, 255);
    render_text(atlas, font, 60, cx, cy + 22, label.c_str(), 255, 200, 40, 255);
  }
  return render_out_png(out_dir + "shifter.png", size, size, 4, atlas.rgba);
}

bool write_pitboard(const std::string& out_dir) {
  const int size = 256;
  render_canvas board = render_canvas_make(size, size, 255, 255, 255, 0);
  auto rounded = [](float x, float y, float x0, float y0, float x1, float y1, float r) {
    float cx = x < x0 + r ? x0 + r : x > x1 - r ? x1 - r : x;
    float cy = y < y0 + r ? y0 + r : y > y1 - r ? y1 - r : y;
    return x >= x0 && x <= x1 && y >= y0 && y <= y1 && std::hypot(x - cx, y - cy) <= r;
  };
  // The panel spans rows 48..224 (0.1875 to 0.875 of the texture).
  render_paint(board, 20, 20, 20, 235, [&](float x, float y) { return rounded(x, y, 6, 49, 250, 223, 14); });
  render_paint(board, 242, 238, 222, 255, [&](float x, float y) { return rounded(x, y, 13, 56, 243, 216, 9); });
  return render_out_png(out_dir + "pitboard.png", size, size, 4, board.rgba);
}

bool write_title(const std::string& out_dir) {
  const int size = 256;
  render_canvas t = render_canvas_make(size, size, 0, 0, 0, 255);
  // Sky: the game's clear colour at the top, paler towards the horizon.
  for (int y = 0; y < size; y++)
    for (int x = 0; x < size; x++) {
      unsigned char* p = &t.rgba[((size_t)y * size + x) * 4];
      float k = y / 170.0f;
      if (k > 1) k = 1;
      p[0] = (unsigned char)(50 + 150 * k);
      p[1] = (unsigned char)(153 + 72 * k);
      p[2] = (unsigned char)(204 + 36 * k);
    }
  render_paint(t, 255, 236, 160, 255, [](float x, float y) { return std::hypot(x - 206, y - 104) < 16; });
  // Far hills, then the dirt track with a tabletop.
  render_paint(t, 86, 132, 70, 255, [](float x, float y) { return y > 160 - 18 * std::sin(x * 0.03f) - 10 * std::sin(x * 0.071f + 1); });
  render_paint(t, 139, 98, 60, 255, [](float x, float y) {
    float ground = 205 - (x > 60 && x < 190 ? 28 * std::fmin(1.0f, std::fmin((x - 60) / 35, (190 - x) / 35)) : 0);
    return y > ground;
  });
  render_paint(t, 112, 78, 48, 255, [](float, float y) { return y > 232; });
  // A rider in the air: two wheels, frame, rider.
  const float bx = 120, by = 120;
  auto ring = [](float x, float y, float cx, float cy) {
    float r = std::hypot(x - cx, y - cy);
    return r < 15 && r > 9;
  };
  auto bar = [](float x, float y, float x0, float y0, float x1, float y1, float w) {
    float dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
    float s = ((x - x0) * dx + (y - y0) * dy) / len2;
    s = s < 0 ? 0 : s > 1 ? 1 : s;
    return std::hypot(x - (x0 + s * dx), y - (y0 + s * dy)) <= w;
  };
  render_paint(t, 25, 25, 25, 255, [&](float x, float y) { return ring(x, y, bx - 30, by + 12) || ring(x, y, bx + 30, by + 4); });
  render_paint(t, 220, 40, 30, 255, [&](float x, float y) {
    return bar(x, y, bx - 30, by + 12, bx - 2, by - 4, 3) || bar(x, y, bx - 8, by - 6, bx + 18, by - 10, 5) ||
           bar(x, y, bx + 18, by - 12, bx + 30, by + 4, 2.5f);
  });
  render_paint(t, 30, 60, 160, 255, [&](float x, float y) {
    return bar(x, y, bx - 6, by - 10, bx + 2, by - 32, 5) || bar(x, y, bx + 2, by - 30, bx + 16, by - 18, 3);
  });
  render_paint(t, 240, 240, 240, 255, [&](float x, float y) { return std::hypot(x - (bx + 3), y - (by - 40)) < 7; });
  const char* bold = KV_DEJAVU_DIR "DejaVuSans-Bold.ttf";
  render_text(t, bold, 40, 130, 62, "Kelvane", 0, 0, 0, 140);
  render_text(t, bold, 40, 128, 60, "Kelvane", 255, 255, 255, 255);
  return render_out_ppm(out_dir + "title.ppm", size, size, render_canvas_rgb(t));
}

}  // namespace

bool render_write_hud(const std::string& out_dir) {
  return write_tach(out_dir) && write_shifter(out_dir) && write_pitboard(out_dir) && write_title(out_dir);
}
