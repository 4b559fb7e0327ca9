// Image writers of the data generator (see render_image_out.h).
#include "render_image_out.h"

#include <png.h>

#include <cstdio>
#include <cstring>

#include "render/image.h"

bool render_out_png(const std::string& path, int width, int height, int channels,
                    const std::vector<unsigned char>& pixels, const char* text) {
  // The size must match exactly because the row loop indexes pixels unchecked: 2 x 2 RGBA needs 16
  // bytes. Testing before fopen keeps a bad call from truncating an existing file.
  if (width <= 0 || height <= 0 || pixels.size() != (size_t)width * height * channels) return false;
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports errors by jumping back to this setjmp, so a failure in a later png_ call also
  // ends here, where the structs are freed and the file closed.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    fclose(f);
    return false;
  }
  png_init_io(png, f);
  int type = channels == 1 ? PNG_COLOR_TYPE_GRAY : channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA;
  png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 9);
  png_text chunk;
  if (text) {
    memset(&chunk, 0, sizeof chunk);
    chunk.compression = PNG_TEXT_COMPRESSION_NONE;
    chunk.key = (png_charp) "Comment";
    chunk.text = (png_charp)text;
    chunk.text_length = strlen(text);
    // Has to precede png_write_info, which writes the chunks that come before the pixels.
    png_set_text(png, info, &chunk, 1);
  }
  png_write_info(png, info);
  for (int y = 0; y < height; y++) png_write_row(png, pixels.data() + (size_t)y * width * channels);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  // Closing flushes buffered bytes, so a full disk may show up only here.
  return fclose(f) == 0;
}

bool render_out_ppm(const std::string& path, int width, int height, const std::vector<unsigned char>& rgb) {
  if (rgb.size() != (size_t)width * height * 3) return false;
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  fprintf(f, "P6\n%d %d\n255\n", width, height);
  bool ok = fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
  // fclose comes first so that the file is closed even after a short write.
  return fclose(f) == 0 && ok;
}

// Header and pixels share one string: 2 x 2 with 4 channels gives the 7 bytes "Y7\n2 2\n" plus 16.
// Sizes are the caller's to check.
std::string render_y_bytes(int channels, int width, int height, const std::vector<unsigned char>& pixels) {
  std::string out = channels == 4 ? "Y7\n" : "Y6\n";
  out += std::to_string(width) + " " + std::to_string(height) + "\n";
  size_t header = out.size();
  // Resizing may move the buffer, so the address of out[header] is taken only afterwards.
  out.resize(header + (size_t)width * height * channels);
  encode_y_image(channels, width, height, pixels.data(), (unsigned char*)&out[header]);
  return out;
}

bool render_out_y_image(const std::string& path, int channels, int width, int height,
                        const std::vector<unsigned char>& pixels) {
  // Other channel counts are refused because render_y_bytes labels everything but 4 as "Y6".
  if ((channels != 3 && channels != 4) || pixels.size() != (size_t)width * height * channels) return false;
  std::string bytes = render_y_bytes(channels, width, height, pixels);
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}
