// PNG reading and writing through libpng 1.6 over the game's streams: colour images
// with their mip chains and text-chunk markers, 16-bit gray height images, and the
// 8-bit RGB writer that screenshots use.
#include <png.h>

#include <cstdlib>
#include <cstring>

#include "files/stream.h"
#include "game/util.h"
#include "platform/sys.h"
#include "render/image.h"

namespace {

// Everything a read needs to release after a libpng error (kept in memory, not in
// locals, so longjmp cannot lose it).
struct png_job {
  stream* s;
  png_structp png;
  png_infop info;
  png_infop end_info;
  unsigned char* buffer;
  png_bytep* rows;
};

void png_job_free(png_job* job, int writing) {
  if (job->png) {
    if (writing) png_destroy_write_struct(&job->png, job->info ? &job->info : nullptr);
    else png_destroy_read_struct(&job->png, job->info ? &job->info : nullptr, job->end_info ? &job->end_info : nullptr);
  }
  free(job->rows);
  free(job->buffer);
  if (job->s) stream_close(job->s);
  free(job);
}

void png_stream_read(png_structp png, png_bytep data, size_t length) {
  stream* s = (stream*)png_get_io_ptr(png);
  while (length > 0) {
    int part = length > (1u << 20) ? (1 << 20) : (int)length;
    int got = stream_read(s, data, part);
    if (got <= 0) png_error(png, "unexpected end of PNG data");
    data += got;
    length -= (size_t)got;
  }
}

void png_stream_write(png_structp png, png_bytep data, size_t length) {
  stream* s = (stream*)png_get_io_ptr(png);
  while (length > 0) {
    int part = length > (1u << 20) ? (1 << 20) : (int)length;
    if (stream_write(s, data, part) != part) png_error(png, "write failed");
    data += part;
    length -= (size_t)part;
  }
}

void png_stream_flush(png_structp png) { stream_flush((stream*)png_get_io_ptr(png)); }

// libpng's warnings are not the game's business; errors go to the log and longjmp
// back to the reader or writer, which fails cleanly.
void png_quiet_warning(png_structp, png_const_charp) {}
void png_log_error(png_structp png, png_const_charp message) {
  log_printf("libpng error: %s\n", message ? message : "");
  png_longjmp(png, 1);
}

// The header of an opened read job: size, bit depth and colour type.
void png_read_header(png_job* job, png_uint_32* width, png_uint_32* height, int* bit_depth, int* colour) {
  png_read_info(job->png, job->info);
  int interlace = 0;
  png_get_IHDR(job->png, job->info, width, height, bit_depth, colour, &interlace, nullptr, nullptr);
}

// Reads the image's h rows, row_bytes apart, into a new job->buffer of `bytes`
// bytes, then the end of the file.
void png_read_rows(png_job* job, size_t bytes, size_t row_bytes, int h) {
  job->buffer = (unsigned char*)xmalloc(bytes);
  job->rows = (png_bytep*)xmalloc(sizeof(png_bytep) * (size_t)h);
  for (int y = 0; y < h; y++) job->rows[y] = job->buffer + (size_t)y * row_bytes;
  png_read_image(job->png, job->rows);
  png_read_end(job->png, job->end_info);
}

int host_is_little_endian() {
  unsigned short probe = 1;
  unsigned char first;
  memcpy(&first, &probe, 1);
  return first == 1;
}

// Opens the file, checks the signature and sets up the read structures. Returns
// null when it is no PNG. The job lives on the heap so that nothing a libpng error
// must release sits in a local that longjmp could leave stale.
png_job* png_begin_read(const char* name) {
  png_job* job = (png_job*)xcalloc(1, sizeof(png_job));
  job->s = stream_open(name, "rb");
  if (!job->s) {
    free(job);
    return nullptr;
  }
  unsigned char signature[8];
  if (stream_read(job->s, signature, 8) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
    png_job_free(job, 0);
    return nullptr;
  }
  job->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_log_error, png_quiet_warning);
  if (!job->png) {
    png_job_free(job, 0);
    return nullptr;
  }
  job->info = png_create_info_struct(job->png);
  job->end_info = png_create_info_struct(job->png);
  if (!job->info || !job->end_info) {
    png_job_free(job, 0);
    return nullptr;
  }
  // libpng's own limits only stop absurd headers; the readers check image_max_side
  // themselves, with a warning (png_size_ok).
  png_set_user_limits(job->png, 1000000, 1000000);
  png_set_chunk_malloc_max(job->png, 64u << 20);
  png_set_read_fn(job->png, job->s, png_stream_read);
  png_set_sig_bytes(job->png, 8);
  return job;
}

// 1 when a w x h image of the given bytes per pixel may be read; otherwise the warning.
int png_size_ok(const char* name, png_uint_32 w, png_uint_32 h, int depth) {
  if (w <= (png_uint_32)image_max_side && h <= (png_uint_32)image_max_side && image_size_ok((int)w, (int)h, depth))
    return 1;
  console_printf("Warning: bad PNG image size (%ux%u) in '%.900s'\n", (unsigned)w, (unsigned)h, name);
  return 0;
}

// Looks for the mip markers in every text chunk of one info structure.
void collect_markers(png_structp png, png_infop info, int* max_alpha, int* custom) {
  png_textp text = nullptr;
  int count = 0;
  if (!png_get_text(png, info, &text, &count)) return;
  for (int i = 0; i < count; i++) {
    const char* t = text[i].text;
    if (!t) continue;
    // Compressed and international chunks have lengths; the text is terminated.
    if (strstr(t, "[mip_max_alpha]")) *max_alpha = 1;
    if (strstr(t, "[mip_custom]")) *custom = 1;
  }
}

}  // namespace

int read_png_mipmaps(const char* name, unsigned char** pixels, int* width, int* height, int* depth) {
  png_job* job = png_begin_read(name);
  if (!job) return 0;
  if (setjmp(png_jmpbuf(job->png))) {
    png_job_free(job, 0);
    return 0;
  }
  png_uint_32 w32 = 0, h32 = 0;
  int bit_depth = 0, colour = 0;
  png_read_header(job, &w32, &h32, &bit_depth, &colour);
  int d = (colour & PNG_COLOR_MASK_ALPHA) ? 4 : 3;
  if (png_get_valid(job->png, job->info, PNG_INFO_tRNS)) {
    png_set_tRNS_to_alpha(job->png);
    d = 4;
  }
  if (!png_size_ok(name, w32, h32, 4)) {
    png_job_free(job, 0);
    return 0;
  }
  int w = (int)w32, h = (int)h32;
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(job->png);
  if (colour == PNG_COLOR_TYPE_GRAY && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(job->png);
  if (bit_depth == 16) png_set_strip_16(job->png);
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(job->png);
  png_set_interlace_handling(job->png);
  png_read_update_info(job->png, job->info);
  if (png_get_rowbytes(job->png, job->info) != (size_t)w * (size_t)d) {
    png_job_free(job, 0);
    return 0;
  }

  png_read_rows(job, mip_chain_size(w, h, d), (size_t)w * d, h);
  int max_alpha = 0, custom = 0;
  collect_markers(job->png, job->info, &max_alpha, &custom);
  collect_markers(job->png, job->end_info, &max_alpha, &custom);

  unsigned char* chain = job->buffer;
  job->buffer = nullptr;
  png_job_free(job, 0);
  int flags = max_alpha ? mip_max_alpha : 0;

  if (custom) {
    int layout_ok = (h * 2) % 3 == 0;
    if (!layout_ok) {
      console_printf("Warning: Invalid height for custom MIP map in '%.950s'\n", name);
    } else {
      // Check every level's rectangle inside the packed image before copying.
      int n = h * 2 / 3;
      int lw = w, lh = n, x = 0, y = 0;
      for (;;) {
        if (x + lw > w || y + lh > h) {
          layout_ok = 0;
          break;
        }
        if (lw == 1 && lh == 1) break;
        int nx, ny;
        if (y + lh < h) {
          nx = x;
          ny = y + lh;
        } else {
          nx = x + lw;
          ny = y;
        }
        x = nx;
        y = ny;
        lw = lw / 2 > 1 ? lw / 2 : 1;
        lh = lh / 2 > 1 ? lh / 2 : 1;
      }
      if (!layout_ok) {
        console_printf("Warning: Invalid custom MIP map layout in '%.950s'\n", name);
      } else {
        unsigned char* levels = (unsigned char*)xmalloc(mip_chain_size(w, n, d));
        unsigned char* out = levels;
        lw = w;
        lh = n;
        x = y = 0;
        for (;;) {
          for (int row = 0; row < lh; row++)
            memcpy(out + (size_t)row * lw * d, chain + ((size_t)(y + row) * w + x) * d, (size_t)lw * d);
          out += (size_t)lw * lh * d;
          if (lw == 1 && lh == 1) break;
          if (y + lh < h) y += lh;
          else x += lw;
          lw = lw / 2 > 1 ? lw / 2 : 1;
          lh = lh / 2 > 1 ? lh / 2 : 1;
        }
        free(chain);
        *pixels = levels;
        *width = w;
        *height = n;
        *depth = d;
        return 1;
      }
    }
    // Bad custom layout: the image as it is, with ordinary levels.
  }
  build_mipmaps(chain, w, h, d, flags);
  *pixels = chain;
  *width = w;
  *height = h;
  *depth = d;
  return 1;
}

int read_png_gray16(const char* name, unsigned short** samples, int* width, int* height) {
  png_job* job = png_begin_read(name);
  if (!job) return 0;
  if (setjmp(png_jmpbuf(job->png))) {
    png_job_free(job, 0);
    return 0;
  }
  png_uint_32 w32 = 0, h32 = 0;
  int bit_depth = 0, colour = 0;
  png_read_header(job, &w32, &h32, &bit_depth, &colour);
  if (!png_size_ok(name, w32, h32, 2)) {
    png_job_free(job, 0);
    return 0;
  }
  int w = (int)w32, h = (int)h32;
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(job->png);
  if (colour == PNG_COLOR_TYPE_PALETTE || (colour & PNG_COLOR_MASK_COLOR))
    png_set_rgb_to_gray_fixed(job->png, 1, -1, -1);
  if (colour == PNG_COLOR_TYPE_GRAY && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(job->png);
  if (bit_depth == 16 && host_is_little_endian()) png_set_swap(job->png);
  if ((colour & PNG_COLOR_MASK_ALPHA) || png_get_valid(job->png, job->info, PNG_INFO_tRNS)) png_set_strip_alpha(job->png);
  png_set_interlace_handling(job->png);
  png_read_update_info(job->png, job->info);
  int sample_bytes = bit_depth == 16 ? 2 : 1;
  if (png_get_rowbytes(job->png, job->info) != (size_t)w * (size_t)sample_bytes) {
    png_job_free(job, 0);
    return 0;
  }
  png_read_rows(job, (size_t)w * h * 2, (size_t)w * 2, h);
  unsigned char* buffer = job->buffer;
  job->buffer = nullptr;
  png_job_free(job, 0);
  unsigned short* out = (unsigned short*)buffer;
  if (sample_bytes == 1) {
    // Widen each row in place from its end: v becomes v * 257.
    for (int y = 0; y < h; y++) {
      unsigned char* row = buffer + (size_t)y * w * 2;
      for (int x = w - 1; x >= 0; x--) {
        unsigned short v = (unsigned short)(row[x] * 257);
        memcpy(row + 2 * x, &v, 2);
      }
    }
  }
  *samples = out;
  *width = w;
  *height = h;
  return 1;
}

static int write_png(const char* name, const unsigned char* data, int width, int height, int gray16) {
  if (!data || !image_size_ok(width, height, gray16 ? 2 : 3)) return 0;
  png_job* job = (png_job*)xcalloc(1, sizeof(png_job));
  job->s = stream_open(name, "wb");
  if (!job->s) {
    free(job);
    return 0;
  }
  job->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_log_error, png_quiet_warning);
  if (job->png) job->info = png_create_info_struct(job->png);
  if (!job->png || !job->info) {
    png_job_free(job, 1);
    return 0;
  }
  if (setjmp(png_jmpbuf(job->png))) {
    png_job_free(job, 1);
    return 0;
  }
  png_set_write_fn(job->png, job->s, png_stream_write, png_stream_flush);
  png_set_IHDR(job->png, job->info, (png_uint_32)width, (png_uint_32)height, gray16 ? 16 : 8,
               gray16 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  job->rows = (png_bytep*)xmalloc(sizeof(png_bytep) * (size_t)height);
  size_t row_bytes = (size_t)width * (gray16 ? 2 : 3);
  for (int y = 0; y < height; y++) {
    // RGB buffers come bottom-up (frame buffer order); gray rows top-down.
    int src = gray16 ? y : height - 1 - y;
    job->rows[y] = (png_bytep)(data + (size_t)src * row_bytes);
  }
  png_set_rows(job->png, job->info, job->rows);
  int transforms = PNG_TRANSFORM_IDENTITY;
  if (gray16 && host_is_little_endian()) transforms = PNG_TRANSFORM_SWAP_ENDIAN;
  png_write_png(job->png, job->info, transforms, nullptr);
  int flushed = stream_flush(job->s) == 0;
  png_job_free(job, 1);
  return flushed;
}

int write_png_gray16(const char* name, const unsigned short* samples, int width, int height) {
  return write_png(name, (const unsigned char*)samples, width, height, 1);
}

int write_png_rgb(const char* name, const unsigned char* pixels, int width, int height) {
  return write_png(name, pixels, width, height, 0);
}
