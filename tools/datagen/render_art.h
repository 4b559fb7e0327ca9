// Shared painting helpers of the render data generator: an RGBA canvas, shapes
// painted with 4 x 4 supersampling, and text rasterised from DejaVu through FreeType
// (when the generator was built with it).
#pragma once

#include <functional>
#include <string>
#include <vector>

struct render_canvas {
  int width, height;
  std::vector<unsigned char> rgba;
};

render_canvas render_canvas_make(int width, int height, unsigned r, unsigned g, unsigned b, unsigned a);
// Blends colour over every pixel by the share of its 16 subsamples for which
// inside(x, y) holds (x, y in pixels, y down).
void render_paint(render_canvas& c, unsigned r, unsigned g, unsigned b, unsigned a,
                  const std::function<bool(float, float)>& inside);
// Blends text centred on (cx, baseline y) at the pixel size; returns its width in
// pixels (0 without FreeType or font).
int render_text(render_canvas& c, const char* font_file, int pixel_size, float cx, float baseline, const char* text,
                unsigned r, unsigned g, unsigned b, unsigned a);
// RGB bytes of the canvas (alpha dropped).
std::vector<unsigned char> render_canvas_rgb(const render_canvas& c);

// The DejaVu files (Debian fonts-dejavu-core).
#define KV_DEJAVU_DIR "/usr/share/fonts/truetype/dejavu/"

// Writes the three glyph-band fonts below out_dir; false on failure.
bool render_write_fonts(const std::string& out_dir);
// Writes the HUD pictures and the title picture below out_dir.
bool render_write_hud(const std::string& out_dir);
