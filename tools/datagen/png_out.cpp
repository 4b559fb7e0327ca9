// Deterministic PNG writing for the data generator (see png_out.h), over libpng 1.6.
#include "png_out.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

// Builds images in memory and encodes them to disk as 8-bit PNG. An image starts in png_out_make,
// is painted through png_out_pixel or png_out_fill_rect, and goes to png_out_write, whose string
// overload forwards to the pointer one. That function owns the file and the libpng structs, lends
// them to write_rows in a write_state, and cleans up whether or not the encoding worked.
png_out_image png_out_make(int width, int height, int channels) {
  png_out_image image;
  image.width = width;
  image.height = height;
  image.channels = channels;
  image.pixels.assign((size_t)width * (size_t)height * (size_t)channels, 0);
  return image;
}

uint8_t* png_out_pixel(png_out_image& image, int x, int y) {
  return &image.pixels[((size_t)y * (size_t)image.width + (size_t)x) * (size_t)image.channels];
}

void png_out_fill_rect(png_out_image& image, int x0, int y0, int x1, int y1, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  // png_out_pixel has no bounds check, so clipping comes first. x1 and y1 are exclusive; a
  // rectangle wholly outside the image leaves the loops empty.
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  if (x1 > image.width) x1 = image.width;
  if (y1 > image.height) y1 = image.height;
  for (int y = y0; y < y1; y++) {
    for (int x = x0; x < x1; x++) {
      uint8_t* p = png_out_pixel(image, x, y);
      p[0] = r;
      p[1] = g;
      p[2] = b;
      if (image.channels == 4) p[3] = a;
    }
  }
}

namespace {

void on_error(png_structp png, png_const_charp message) {
  fprintf(stderr, "png: %s\n", message);
  // libpng does not allow an error handler to return, so this jumps to the setjmp in write_rows.
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp message) { fprintf(stderr, "png warning: %s\n", message); }

// libpng may longjmp out of the writing calls: keep everything that must survive the
// jump outside the function that calls setjmp.
struct write_state {
  FILE* file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
};

int write_rows(write_state* st, int width, int height, int channels, const uint8_t* pixels) {
  if (setjmp(png_jmpbuf(st->png))) return 0;
  png_init_io(st->png, st->file);
  png_set_IHDR(st->png, st->info, (png_uint_32)width, (png_uint_32)height, 8,
               channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Fixed settings, so the bytes depend on the pixels only.
  png_set_compression_level(st->png, 9);
  png_set_filter(st->png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  png_write_info(st->png, st->info);
  size_t stride = (size_t)width * (size_t)channels;
  // Rows are tightly packed, without padding: 5 RGB pixels take 15 bytes.
  for (int y = 0; y < height; y++) png_write_row(st->png, pixels + stride * (size_t)y);
  png_write_end(st->png, nullptr);
  return 1;
}

}  // namespace

int png_out_write(const char* path, int width, int height, int channels, const uint8_t* pixels) {
  if (width <= 0 || height <= 0 || (channels != 3 && channels != 4) || !pixels) {
    fprintf(stderr, "png: bad image for %s\n", path);
    return 0;
  }
  write_state st;
  st.file = fopen(path, "wb");
  if (!st.file) {
    fprintf(stderr, "png: cannot create %s\n", path);
    return 0;
  }
  st.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
  if (st.png) st.info = png_create_info_struct(st.png);
  // The short circuit keeps write_rows from running with a null struct.
  int ok = st.png && st.info && write_rows(&st, width, height, channels, pixels);
  png_destroy_write_struct(&st.png, &st.info);
  // Closing flushes buffered bytes, so a full disk may show up only here.
  if (fclose(st.file) != 0) ok = 0;
  if (!ok) {
    fprintf(stderr, "png: writing %s failed\n", path);
    // A half-written picture must not stay behind under the final name.
    remove(path);
  }
  return ok;
}

int png_out_write(const std::string& path, const png_out_image& image) {
  return png_out_write(path.c_str(), image.width, image.height, image.channels, image.pixels.data());
}
