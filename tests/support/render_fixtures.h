// Test helpers of the renderer: the game window's GL context on the test's own Xvfb
// (platform_xvfb.h; tests skip without a display, fail under CI=true), the log file
// of the test process, the console lines, and writers for image fixtures (Y6/Y7 and
// PNG of every colour type, with text chunks).
#pragma once

#include <string>
#include <vector>

// Opens a small game window once on the test's own display and fills gl_caps; false
// without a display (a test failure under CI=true).
// The first call also points the log at a file of this process (render_log_text).
bool render_gl_available();
// Everything logged so far by this process (when render_gl_available chose the file).
std::string render_log_text();
// True when any console line holds the text.
bool render_console_contains(const std::string& text);
void render_console_clear();

// The bytes of a "Y6" (channels 3) or "Y7" (channels 4) image of the given pixels.
std::string render_y_image(int channels, int width, int height, const std::vector<unsigned char>& pixels,
                           const std::string& header_extra = "");

struct render_png_spec {
  int width = 1, height = 1;
  int colour_type = 2;  // PNG colour type: 0 gray, 2 RGB, 3 palette, 4 gray+alpha, 6 RGBA
  int bit_depth = 8;
  std::vector<unsigned char> data;     // packed rows as libpng takes them (big-endian 16-bit)
  std::vector<unsigned char> palette;  // RGB triples for colour type 3
  std::vector<unsigned char> trns;     // tRNS bytes (palette alphas)
  std::vector<std::pair<std::string, std::string>> texts_before;  // keyword, text before IDAT
  std::vector<std::pair<std::string, std::string>> texts_after;   // after IDAT
  bool interlace = false;
};
// Writes the PNG to a plain path; false on failure.
bool render_write_png(const std::string& path, const render_png_spec& spec);
// Writes an RGBA image as PNG (8-bit).
bool render_write_png_rgba(const std::string& path, int width, int height, const std::vector<unsigned char>& rgba,
                           const std::string& text = "");
