// Test helpers of the HUD: the game's fonts and HUD pictures from the built game, an
// off-screen frame of a chosen size with the game's projection, pixel probes in eye
// coordinates, PNG output of what was drawn, and a log of every text the HUD drew.
#pragma once

#include <string>
#include <vector>

// Opens the GL context (render_gl_available, on the test's own display), points the
// file layer at the built game and loads the fonts, the HUD pictures and the title
// picture once. False without a display or without the built game's pictures.
bool hud_gl_ready();

// A width x height colour target (a framebuffer object when there is one, else the
// back buffer) with the game's projection for that size (Field Of View 110) and
// view_extent set; cleared to the colour given.
struct hud_frame {
  int width, height;
  unsigned fbo = 0, colour = 0;
  std::vector<unsigned char> rgba;  // read back, top row first
  hud_frame(int width, int height, float r = 0, float g = 0, float b = 0);
  ~hud_frame();
  hud_frame(const hud_frame&) = delete;
  hud_frame& operator=(const hud_frame&) = delete;
  void read();  // reads the pixels back
  // Pixel at window x, y from the top-left corner (after read).
  const unsigned char* at(int x, int y) const;
  // Pixel under the eye-space point (x, y) on the plane z = -1.
  const unsigned char* at_eye(float x, float y) const;
  bool write_png(const std::string& path) const;
};

struct hud_drawn_text {
  std::string text;
  float rgba[4];
  float x, y;  // window pixel of the origin, y from the top
};
// Records every text drawn from construction to destruction.
struct hud_text_log {
  std::vector<hud_drawn_text> texts;
  int frame_height;
  explicit hud_text_log(int frame_height);
  ~hud_text_log();
  bool has(const std::string& text) const;
  const hud_drawn_text* find(const std::string& text) const;
  std::string all() const;  // one text a line, for failure messages
};
