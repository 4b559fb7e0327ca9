// Painting helpers of the render data generator (see render_art.h).
#include "render_art.h"

#include <cmath>

#ifdef KV_HAVE_FREETYPE
#include <ft2build.h>
#include FT_FREETYPE_H
#endif

// Draws antialiased shapes and text onto an RGBA canvas. render_paint and render_text each work
// out how much of a pixel is covered, with 256 meaning fully, and leave clipping and compositing
// to blend. Later calls land on top of earlier ones, so drawing order matters. Without
// KV_HAVE_FREETYPE, render_text draws nothing and returns 0.
render_canvas render_canvas_make(int width, int height, unsigned r, unsigned g, unsigned b, unsigned a) {
  render_canvas c{width, height, std::vector<unsigned char>((size_t)width * height * 4)};
  for (size_t i = 0; i < (size_t)width * height; i++) {
    c.rgba[4 * i] = (unsigned char)r;
    c.rgba[4 * i + 1] = (unsigned char)g;
    c.rgba[4 * i + 2] = (unsigned char)b;
    c.rgba[4 * i + 3] = (unsigned char)a;
  }
  return c;
}

static void blend(render_canvas& c, int x, int y, unsigned r, unsigned g, unsigned b, unsigned a, int share256) {
  if (x < 0 || y < 0 || x >= c.width || y >= c.height || share256 <= 0) return;
  unsigned char* p = &c.rgba[((size_t)y * c.width + x) * 4];
  // Source-over in integers: alpha of the source is a * share.
  int sa = (int)a * share256 / 256;
  int da = p[3];
  int oa = sa + da * (255 - sa) / 255;
  // Nothing visible results, and the division by oa below needs a nonzero value.
  if (oa == 0) return;
  const unsigned src[3] = {r, g, b};
  // Stored colours are not premultiplied, so the weighted sum is divided by the new alpha. Opaque
  // white at share 128 over opaque black gives sa 127, oa 255 and a grey of 127.
  for (int k = 0; k < 3; k++) p[k] = (unsigned char)(((int)src[k] * sa + p[k] * da * (255 - sa) / 255) / oa);
  p[3] = (unsigned char)oa;
}

void render_paint(render_canvas& c, unsigned r, unsigned g, unsigned b, unsigned a,
                  const std::function<bool(float, float)>& inside) {
  for (int y = 0; y < c.height; y++)
    for (int x = 0; x < c.width; x++) {
      // Tests 16 points per pixel; each hit is worth 16, so 4 hits give share 64, a quarter.
      int hits = 0;
      for (int sy = 0; sy < 4; sy++)
        for (int sx = 0; sx < 4; sx++)
          if (inside(x + (sx + 0.5f) / 4, y + (sy + 0.5f) / 4)) hits++;
      if (hits) blend(c, x, y, r, g, b, a, hits * 16);
    }
}

int render_text(render_canvas& c, const char* font_file, int pixel_size, float cx, float baseline, const char* text,
                unsigned r, unsigned g, unsigned b, unsigned a) {
#ifdef KV_HAVE_FREETYPE
  FT_Library lib;
  if (FT_Init_FreeType(&lib)) return 0;
  FT_Face face;
  if (FT_New_Face(lib, font_file, 0, &face)) {
    FT_Done_FreeType(lib);
    return 0;
  }
  FT_Set_Pixel_Sizes(face, 0, (FT_UInt)pixel_size);
  int width = 0;
  // Measures first, because centring needs the whole width. Advances are in 1/64 pixel, hence the
  // shift; characters that fail to load are skipped in both passes.
  for (const char* p = text; *p; p++)
    if (!FT_Load_Char(face, (unsigned char)*p, FT_LOAD_DEFAULT)) width += (int)(face->glyph->advance.x >> 6);
  int pen = (int)std::lround(cx - width / 2.0f);
  int base = (int)std::lround(baseline);
  for (const char* p = text; *p; p++) {
    if (FT_Load_Char(face, (unsigned char)*p, FT_LOAD_RENDER)) continue;
    FT_GlyphSlot gs = face->glyph;
    for (unsigned row = 0; row < gs->bitmap.rows; row++)
      for (unsigned col = 0; col < gs->bitmap.width; col++) {
        int v = gs->bitmap.buffer[row * gs->bitmap.pitch + col];
        // bitmap_top counts upwards from the baseline while y grows downwards, hence the
        // subtraction. The scaling takes full coverage 255 to share 256.
        blend(c, pen + gs->bitmap_left + (int)col, base - gs->bitmap_top + (int)row, r, g, b, a, v * 256 / 255);
      }
    pen += (int)(gs->advance.x >> 6);
  }
  // The face goes first, since closing the library also destroys its faces.
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return width;
#else
  (void)c, (void)font_file, (void)pixel_size, (void)cx, (void)baseline, (void)text, (void)r, (void)g, (void)b, (void)a;
  return 0;
#endif
}

std::vector<unsigned char> render_canvas_rgb(const render_canvas& c) {
  std::vector<unsigned char> rgb((size_t)c.width * c.height * 3);
  for (size_t i = 0; i < (size_t)c.width * c.height; i++)
    for (int k = 0; k < 3; k++) rgb[3 * i + k] = c.rgba[4 * i + k];
  // Alpha is dropped, not applied: a transparent pixel keeps its stored colour.
  return rgb;
}
