// The three glyph-band fonts of the game, rasterised from DejaVu at data-build time:
// "font.png" (the 94 printable characters "!".."~"), "numbers.png" and
// "numbers-condensed.png" (the digits that number plates are painted with).
//
// Layout the game reads: the pixel at (0, 0) is the marker colour; each band of
// glyphs begins at a row whose column-0 pixel is a marker; along a band's top row a
// marker stands at the start of every glyph and one after the last. Glyphs are white
// with their coverage as alpha on transparent white. A marker row after the last band
// ends it when the image is taller than the bands.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "render_art.h"
#include "render_image_out.h"

#ifdef KV_HAVE_FREETYPE
#include <ft2build.h>
#include FT_FREETYPE_H
#endif

namespace {

const unsigned char marker[4] = {255, 0, 255, 255};

struct raster {
  int advance = 0;  // cell width in pixels
  int left = 0, top = 0;
  int width = 0, rows = 0;
  std::vector<unsigned char> coverage;
};

struct raster_font {
  int ascender = 0, descender = 0;  // pixels above and below the baseline
  std::vector<raster> glyphs;
};

// Rasterises the characters; without FreeType (or the file) every glyph becomes a
// plain block so that the layout still holds.
raster_font rasterise(const char* file, int pixel_size, const std::string& chars, bool tight) {
  raster_font out;
#ifdef KV_HAVE_FREETYPE
  FT_Library lib;
  FT_Face face;
  if (!FT_Init_FreeType(&lib)) {
    if (!FT_New_Face(lib, file, 0, &face)) {
      FT_Set_Pixel_Sizes(face, 0, (FT_UInt)pixel_size);
      out.ascender = (int)(face->size->metrics.ascender >> 6);
      out.descender = (int)(-face->size->metrics.descender >> 6);
      int top = 0, bottom = 0;
      for (char ch : chars) {
        raster g;
        if (!FT_Load_Char(face, (unsigned char)ch, FT_LOAD_RENDER)) {
          FT_GlyphSlot s = face->glyph;
          g.advance = (int)(s->advance.x >> 6);
          g.left = s->bitmap_left;
          g.top = s->bitmap_top;
          g.width = (int)s->bitmap.width;
          g.rows = (int)s->bitmap.rows;
          g.coverage.resize((size_t)g.width * g.rows);
          for (int r = 0; r < g.rows; r++)
            for (int c = 0; c < g.width; c++) g.coverage[(size_t)r * g.width + c] = s->bitmap.buffer[r * s->bitmap.pitch + c];
          if (g.top > top) top = g.top;
          if (g.rows - g.top > bottom) bottom = g.rows - g.top;
        }
        out.glyphs.push_back(g);
      }
      if (tight) {  // digits: the band holds just their height
        out.ascender = top + 1;
        out.descender = bottom + 1;
      }
      FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
  }
#else
  (void)file;
  (void)tight;
#endif
  if (out.glyphs.size() != chars.size()) {
    out.glyphs.clear();
    out.ascender = pixel_size * 3 / 4;
    out.descender = pixel_size / 4;
    for (size_t i = 0; i < chars.size(); i++) {
      raster g;
      g.advance = pixel_size * 3 / 5;
      g.left = 1;
      g.top = out.ascender - 2;
      g.width = g.advance - 2;
      g.rows = out.ascender - 2;
      g.coverage.assign((size_t)g.width * g.rows, 255);
      out.glyphs.push_back(g);
    }
  }
  return out;
}

int next_pow2(int v) {
  int p = 1;
  while (p < v) p <<= 1;
  return p;
}

bool write_band_font(const std::string& path, const raster_font& f, int width) {
  int band = 1 + f.ascender + f.descender;
  // Place glyphs: a band takes glyphs while the marker after the last one still fits.
  struct place {
    int x, band;
  };
  std::vector<place> places;
  int x = 0, b = 0;
  for (const raster& g : f.glyphs) {
    int cell = g.advance > 1 ? g.advance : 1;
    if (x + cell >= width) {
      x = 0;
      b++;
    }
    places.push_back({x, b});
    x += cell;
  }
  int bands = b + 1;
  int height = next_pow2(bands * band);
  render_canvas c = render_canvas_make(width, height, 255, 255, 255, 0);
  auto set = [&](int px, int py, const unsigned char* v) {
    for (int k = 0; k < 4; k++) c.rgba[((size_t)py * width + px) * 4 + k] = v[k];
  };
  for (int k = 0; k < bands; k++) set(0, k * band, marker);
  if (bands * band < height) set(0, bands * band, marker);
  for (size_t i = 0; i < f.glyphs.size(); i++) {
    const raster& g = f.glyphs[i];
    int cell = g.advance > 1 ? g.advance : 1;
    int x0 = places[i].x, top = places[i].band * band;
    set(x0, top, marker);
    set(x0 + cell, top, marker);
    int baseline = top + 1 + f.ascender;
    for (int r = 0; r < g.rows; r++)
      for (int col = 0; col < g.width; col++) {
        int px = x0 + g.left + col, py = baseline - g.top + r;
        if (px < x0 || px >= x0 + cell || py <= top || py >= top + band) continue;
        c.rgba[((size_t)py * width + px) * 4 + 3] = g.coverage[(size_t)r * g.width + col];
      }
  }
  return render_out_png(path, width, height, 4, c.rgba);
}

}  // namespace

bool render_write_fonts(const std::string& out_dir) {
  std::string printable;
  for (int ch = '!'; ch <= '~'; ch++) printable += (char)ch;
  raster_font main = rasterise(KV_DEJAVU_DIR "DejaVuSans.ttf", 24, printable, false);
  raster_font numbers = rasterise(KV_DEJAVU_DIR "DejaVuSans-Bold.ttf", 80, "0123456789", true);
  raster_font condensed = rasterise(KV_DEJAVU_DIR "DejaVuSansCondensed-Bold.ttf", 64, "0123456789", true);
  return write_band_font(out_dir + "font.png", main, 512) && write_band_font(out_dir + "numbers.png", numbers, 1024) &&
         write_band_font(out_dir + "numbers-condensed.png", condensed, 512);
}
