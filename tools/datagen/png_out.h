// PNG writing for the data generator: 8-bit RGB or RGBA images, deterministic (no
// time or text chunks, fixed compression settings), so the same pixels always give
// the same bytes. Shared by every generator area that writes textures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// An image being drawn: width × height pixels of `channels` (3 RGB, 4 RGBA) bytes,
// rows top to bottom.
struct png_out_image {
  int width = 0;
  int height = 0;
  int channels = 3;
  std::vector<uint8_t> pixels;
};

// A cleared image (every byte 0).
png_out_image png_out_make(int width, int height, int channels);
// The pixel at (x, y); x and y must lie inside the image.
uint8_t* png_out_pixel(png_out_image& image, int x, int y);
// Fills a rectangle (clipped to the image) with r, g, b and, for RGBA, a.
void png_out_fill_rect(png_out_image& image, int x0, int y0, int x1, int y1, uint8_t r, uint8_t g, uint8_t b,
                   uint8_t a = 255);

// Writes rows of 8-bit RGB (channels 3) or RGBA (channels 4) pixels to path.
// Returns 1 on success, 0 on failure (with a message on standard error).
int png_out_write(const char* path, int width, int height, int channels, const uint8_t* pixels);
int png_out_write(const std::string& path, const png_out_image& image);
