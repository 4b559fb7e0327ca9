// The three bitmap fonts, text measuring and drawing, and number plates painted on
// the processor. Start-up calls fonts_load; the menus, HUD, console and editor draw
// text; make_plate_texture paints plates with plate_render_number.
//
// Font images mark their own layout: the pixel at (0, 0) is the marker colour; a
// band of glyphs starts at every row whose column-0 pixel is a marker, and marker
// pixels along a band's top row separate its glyphs.
#include "render/font.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "render/image.h"
#include "render/render_stats.h"

// Glyph boxes are fractions of the image and advances are in units of glyph height. main_font ends
// up as a texture without pixels. The two number fonts keep their pixels in memory, because plates
// are painted from them on the processor.
font main_font;
font numbers_font;
font numbers_condensed_font;

namespace {

int is_marker(const unsigned char* pixels, int width, int x, int y, const unsigned char* marker) {
  return memcmp(pixels + ((size_t)y * width + x) * 4, marker, 4) == 0;
}

// First marker x > from on row y, or the width.
int next_marker_x(const unsigned char* pixels, int width, int y, int from, const unsigned char* marker) {
  for (int x = from + 1; x < width; x++)
    if (is_marker(pixels, width, x, y, marker)) return x;
  return width;
}

// First row below `from` whose column-0 pixel is a marker, or the height.
int next_band_row(const unsigned char* pixels, int width, int height, int from, const unsigned char* marker) {
  for (int y = from + 1; y < height; y++)
    if (is_marker(pixels, width, 0, y, marker)) return y;
  return height;
}

// Characters an image does not supply keep this empty box but still advance by 2/3 of a line
// height, so unknown characters leave a gap in drawn text.
void font_clear(font* f) {
  for (int c = 0; c < 256; c++) {
    f->box[c][0] = f->box[c][1] = f->box[c][2] = f->box[c][3] = 0;
    f->advance[c] = 2.0f / 3.0f;
  }
}

// Walks a text as the drawing does; calls glyph(c, x, y) for every drawn character.
template <typename Glyph>
float text_layout(const font* f, const char* text, Glyph glyph) {
  // One unit is one line height, and y goes down by 1 per line. The result is the final x, so for
  // a text with line breaks it is the width of the last line only.
  float x = 0, y = 0;
  float space = f->advance[(unsigned char)' '];
  for (const unsigned char* p = (const unsigned char*)text; *p; p++) {
    unsigned c = *p;
    if (c == '\t') {
      // Moves to the next multiple of eight spaces. With a space of 0.5 the stops are 4 apart: x =
      // 5 goes to 8, and x = 4, already on a stop, also goes to 8. A zero space is skipped to
      // avoid dividing by it.
      if (space > 0) x = space * 8 * (std::floor(x / (8 * space)) + 1);
    } else if (c == '\n') {
      x = 0;
      y -= 1;
    } else if (c == '\r') {
      x = 0;
    } else if (c == ' ') {
      x += space;
    } else {
      glyph(c, x, y);
      x += f->advance[c];
    }
  }
  return x;
}

unsigned char blend_channel(float value) {
  float v = std::floor(value + 0.5f);
  if (v < 0) v = 0;
  if (v > 255) v = 255;
  return (unsigned char)v;
}

// Pixel box of a glyph in its font image; x1 and y1 are exclusive.
struct glyph_pixels {
  int x0, y0, x1, y1;
};

// Rounding, not truncating, recovers the whole pixel edges that font_load divided by the image
// size.
glyph_pixels plate_glyph(const font* f, unsigned c) {
  glyph_pixels g;
  g.x0 = (int)std::lround(f->box[c][0] * f->width);
  g.y0 = (int)std::lround(f->box[c][1] * f->height);
  g.x1 = (int)std::lround(f->box[c][2] * f->width);
  g.y1 = (int)std::lround(f->box[c][3] * f->height);
  return g;
}

// Sums the widths and takes the tallest glyph. Unlike text_layout it gives spaces and line breaks
// no special meaning: a character with an empty box adds nothing.
void plate_measure(const font* f, const char* text, int* width, int* height) {
  int w = 0, h = 0;
  for (const unsigned char* p = (const unsigned char*)text; *p; p++) {
    glyph_pixels g = plate_glyph(f, *p);
    w += g.x1 - g.x0;
    if (g.y1 - g.y0 > h) h = g.y1 - g.y0;
  }
  *width = w;
  *height = h;
}

}  // namespace

// Returns 0 when the image cannot be read. The boxes are reset by then, but the previous pixels
// and size remain.
int font_load(font* f, const char* name, const char* characters) {
  font_clear(f);
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  if (!read_rgba_image(name, &pixels, &width, &height)) return 0;
  unsigned char marker[4];
  // A copy is needed because the marker pixels, including the one at (0, 0), are overwritten
  // further down while still being compared against.
  memcpy(marker, pixels, 4);

  // t and b are the band's top and bottom rows, l and r the current glyph's left and right
  // columns. With markers at x = 0, 10 and 24 in a band 32 rows high, the first glyph spans 0..10
  // and advances 10/32 = 0.3125, the second spans 10..24. The search then returns the image width,
  // which ends the band, so the last glyph needs a closing marker too.
  int t = 0;
  int b = next_band_row(pixels, width, height, 0, marker);
  int l = 0;
  int r = next_marker_x(pixels, width, 0, 0, marker);
  int exhausted = 0;
  for (const unsigned char* p = (const unsigned char*)characters; *p && !exhausted; p++) {
    // Past the band's last marker: on to the next band that holds glyphs. After the
    // last band the remaining characters keep empty boxes.
    while (r == width) {
      if (b >= height) {
        exhausted = 1;
        break;
      }
      t = b;
      l = 0;
      r = next_marker_x(pixels, width, t, 0, marker);
      b = next_band_row(pixels, width, height, t, marker);
    }
    if (exhausted) break;
    unsigned c = *p;
    f->box[c][0] = (float)l / (float)width;
    f->box[c][1] = (float)t / (float)height;
    f->box[c][2] = (float)r / (float)width;
    f->box[c][3] = (float)b / (float)height;
    f->advance[c] = (float)(r - l) / (float)(b - t);
    l = r;
    r = next_marker_x(pixels, width, t, l, marker);
  }
  // The space has no glyph of its own in the lists loaded here, so it borrows the hyphen's width.
  // The number fonts have no hyphen either and keep 2/3.
  f->advance[(unsigned char)' '] = f->advance[(unsigned char)'-'];

  // Clear the markers on every band's top row, then rebuild the smaller levels.
  static const unsigned char clear[4] = {255, 255, 255, 0};
  for (int y = 0; y < height; y++) {
    if (y != 0 && !is_marker(pixels, width, 0, y, marker)) continue;
    for (int x = 0; x < width; x++)
      if (is_marker(pixels, width, x, y, marker)) memcpy(pixels + ((size_t)y * width + x) * 4, clear, 4);
  }
  memcpy(pixels, clear, 4);
  // Must follow the clearing, or the marker colour would be averaged into the smaller levels.
  build_mipmaps(pixels, width, height, 4, 0);
  // The font owns its pixels; the old image is released only once the new one has loaded.
  free(f->pixels);
  f->pixels = pixels;
  f->width = width;
  f->height = height;
  return 1;
}

void fonts_load() {
  char printable[95];
  // The 94 characters from '!' to '~', in the order their glyphs must have in the image.
  for (int i = 0; i < 94; i++) printable[i] = (char)('!' + i);
  printable[94] = 0;
  if (font_load(&main_font, "@font.png", printable)) {
    main_font.texture = upload_texture_flags(main_font.pixels, main_font.width, main_font.height, 4);
    free(main_font.pixels);
    // Keeps a later font_load from freeing the same block again.
    main_font.pixels = nullptr;
  }
  font_load(&numbers_font, "@numbers.png", "0123456789");
  font_load(&numbers_condensed_font, "@numbers-condensed.png", "0123456789");
}

float text_width(const char* text) {
  if (!text) return 0;
  return text_layout(&main_font, text, [](unsigned, float, float) {});
}

// Draws at the origin of the current matrix, which also sets the size, as a line is one unit high.
// Each glyph stands on y and reaches y + 1; box[3], the lower image edge, goes to the bottom
// vertices.
void text_draw_rgba(float r, float g, float b, float a, const char* text) {
  if (!main_font.texture || !text) return;
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glBindTexture(GL_TEXTURE_2D, (GLuint)main_font.texture);
  render_stats.texture_changes++;
  glColor4f(r, g, b, a);
  glBegin(GL_QUADS);
  text_layout(&main_font, text, [](unsigned c, float x, float y) {
    const float* box = main_font.box[c];
    float w = main_font.advance[c];
    glTexCoord2f(box[0], box[3]);
    glVertex2f(x, y);
    glTexCoord2f(box[2], box[3]);
    glVertex2f(x + w, y);
    glTexCoord2f(box[2], box[1]);
    glVertex2f(x + w, y + 1);
    glTexCoord2f(box[0], box[1]);
    glVertex2f(x, y + 1);
  });
  glEnd();
}

void text_draw(const char* text) { text_draw_rgba(1, 1, 1, 1, text); }

void text_draw_shadow_rgba(float r, float g, float b, float a, const char* text) {
  // The shadow lies 1/16 of a line right and down at half the alpha, and is drawn first so that
  // the text covers it.
  glTranslatef(1.0f / 16, -1.0f / 16, 0);
  text_draw_rgba(0, 0, 0, a * 0.5f, text);
  glTranslatef(-1.0f / 16, 1.0f / 16, 0);
  text_draw_rgba(r, g, b, a, text);
}

void text_draw_shadow(const char* text) { text_draw_shadow_rgba(1, 1, 1, 1, text); }

void text_draw_centered_rgba(float r, float g, float b, float a, float x0, float x1, const char* text) {
  // In a span from 0 to 10, a text 4 wide starts at 3. One 14 wide starts at -2 and overhangs both
  // ends equally.
  float dx = x0 + ((x1 - x0) - text_width(text)) / 2;
  glTranslatef(dx, 0, 0);
  text_draw_rgba(r, g, b, a, text);
  glTranslatef(-dx, 0, 0);
}

void text_draw_centered_shadow_rgba(float r, float g, float b, float a, float x0, float x1, const char* text) {
  float dx = x0 + ((x1 - x0) - text_width(text)) / 2;
  glTranslatef(dx, 0, 0);
  text_draw_shadow_rgba(r, g, b, a, text);
  glTranslatef(-dx, 0, 0);
}

void text_draw_right_shadow_rgba(float r, float g, float b, float a, float x_end, const char* text) {
  float dx = x_end - text_width(text);
  glTranslatef(dx, 0, 0);
  text_draw_shadow_rgba(r, g, b, a, text);
  glTranslatef(-dx, 0, 0);
}

void plate_render_number(unsigned char* image, int width, int height, float r, float g, float b, float a,
                         const char* text) {
  if (!numbers_font.pixels || !image || !text || width <= 0 || height <= 0) return;
  const font* f = &numbers_font;
  int tw = 0, th = 0;
  plate_measure(f, text, &tw, &th);
  // Up to an eighth of overhang is accepted before condensing: on a plate 128 wide the limit is
  // 144 pixels. Text still too wide in the condensed font is clipped, not scaled.
  if (tw > 9 * width / 8 && numbers_condensed_font.pixels) {
    f = &numbers_condensed_font;
    plate_measure(f, text, &tw, &th);
  }
  const float colour[3] = {r, g, b};
  // Negative for text larger than the plate: 140 pixels on 128 start at -6, and the bounds checks
  // below drop the six columns on the left.
  int x = width / 2 - tw / 2;
  int y = height / 2 - th / 2;
  for (const unsigned char* p = (const unsigned char*)text; *p; p++) {
    glyph_pixels gp = plate_glyph(f, *p);
    for (int fy = gp.y0; fy < gp.y1; fy++) {
      int dy = y + fy - gp.y0;
      if (fy < 0 || fy >= f->height || dy < 0 || dy >= height) continue;
      for (int fx = gp.x0; fx < gp.x1; fx++) {
        int dx = x + fx - gp.x0;
        if (fx < 0 || fx >= f->width || dx < 0 || dx >= width) continue;
        const unsigned char* src = f->pixels + ((size_t)fy * f->width + fx) * 4;
        unsigned char* dst = image + ((size_t)dy * width + dx) * 4;
        // The glyph's own alpha scaled by the caller's; it weights the tinted glyph colour against
        // the plate.
        float alpha = src[3] / 255.0f * a;
        for (int c = 0; c < 3; c++)
          dst[c] = blend_channel(255.0f * (dst[c] / 255.0f * (1 - alpha) + src[c] / 255.0f * colour[c] * alpha));
        // The source alpha is weighted by itself, as glBlendFunc with GL_SRC_ALPHA and
        // GL_ONE_MINUS_SRC_ALPHA does. An alpha of 0.5 over an opaque pixel gives 0.25 + 0.5 =
        // 0.75, stored as 191.
        dst[3] = blend_channel(255.0f * (alpha * alpha + dst[3] / 255.0f * (1 - alpha)));
      }
    }
    x += gp.x1 - gp.x0;
  }
}
