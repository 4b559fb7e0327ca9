// The bitmap fonts and text drawing. main_font ("@font.png") draws all text on
// screen; the two digit fonts only paint number plates on the processor. A line of
// text is one unit high; each glyph is as wide as its box's aspect ratio.
#pragma once

#include "render/texture.h"

struct font {
  texture_id texture;      // 0 when not uploaded
  unsigned char* pixels;   // RGBA chain, or null
  int width, height;       // of the base level
  float box[256][4];       // u0, v0, u1, v1 (all 0 for missing characters)
  float advance[256];      // glyph width in line heights (2/3 when missing)
};
extern font main_font;
extern font numbers_font;
extern font numbers_condensed_font;

// Reads one font image (PNG or Y6/Y7, as RGBA) and assigns its glyph boxes to the
// characters in order. Returns 1 when the image was read.
int font_load(font* f, const char* name, const char* characters);
// Loads the three fonts and uploads main_font (start-up, after the GL context).
void fonts_load();

// Width of the text's last line in units (main_font).
float text_width(const char* text);
void text_draw_rgba(float r, float g, float b, float a, const char* text);
void text_draw(const char* text);
void text_draw_shadow_rgba(float r, float g, float b, float a, const char* text);
void text_draw_shadow(const char* text);
void text_draw_centered_rgba(float r, float g, float b, float a, float x0, float x1, const char* text);
void text_draw_centered_shadow_rgba(float r, float g, float b, float a, float x0, float x1, const char* text);
void text_draw_right_shadow_rgba(float r, float g, float b, float a, float x_end, const char* text);

// Paints the text with numbers_font (numbers_condensed_font when too wide) into an
// RGBA image, centred.
void plate_render_number(unsigned char* image, int width, int height, float r, float g, float b, float a,
                         const char* text);
