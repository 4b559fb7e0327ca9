// Reading and writing pictures: the game's own "Y6"/"Y7" images, PPM/PGM and PNG
// (libpng), and the mip chains every colour reader returns.
//
// A mip chain is one malloc'd buffer (the caller frees it with free()) holding the
// base level and every smaller level down to 1 x 1, back to back, rows top to bottom;
// level k+1 is max(1, w/2) x max(1, h/2). Gray readers return a single level.
// Sizes read from files are checked before anything is allocated (image_size_ok).
#pragma once

#include <cstddef>

struct stream;

constexpr int mip_max_alpha = 1;     // reduced alpha is the largest source alpha
// What one image may cost is bounded by what the game can use: textures are uploaded
// at power-of-two sides up to 4096, well inside the texture limit of the GLs the game
// runs on, and the largest terrain's height, shading and shadow images are 4097 on a
// side (2^12 + 1). A larger image is refused with a warning before anything is
// allocated, so one level is at most 4097 x 4097 x 4 bytes and a chain a third more.
constexpr int image_max_side = 4097;
constexpr size_t image_max_bytes = (size_t)image_max_side * image_max_side * 4;  // cap on one level's bytes

// 1 when w x h x depth is a sane image size (positive sides, no overflow, caps).
int image_size_ok(int width, int height, int depth);
// Bytes of the whole chain of a w x h image at the given depth.
size_t mip_chain_size(int width, int height, int depth);
// Byte offset of level `level` inside a chain; its size goes to *lw, *lh.
size_t mip_level_offset(int width, int height, int depth, int level, int* lw, int* lh);

// Writes the level after the w x h level that starts at `level`.
void mip_reduce(unsigned char* level, int width, int height, int depth, int flags);
// Fills every level after the base.
void build_mipmaps(unsigned char* base, int width, int height, int depth, int flags);
void build_mipmaps_rgb(unsigned char* base, int width, int height);
void build_mipmaps_rgba(unsigned char* base, int width, int height);

// Colour readers: RGB (or RGBA) chains. The magic token has been read by the caller
// for read_ppm and read_y_image.
int read_rgb_image(stream* s, unsigned char** pixels, int* width, int* height);
int read_rgba_image(const char* name, unsigned char** pixels, int* width, int* height);
int read_ppm(const char* magic, stream* s, unsigned char** pixels, int* width, int* height);
int read_y_image(const char* magic, stream* s, int depth, unsigned char** pixels, int* width, int* height);
// The samples of a "Y6" (3 channels) or "Y7" (4 channels) image as they follow its
// header: each sample minus its prediction from the left, upper and upper-left
// neighbours (clamped to 0..255), rows top to bottom; width x height x channels bytes
// into out. The data generator and the tests write Y images with it.
void encode_y_image(int channels, int width, int height, const unsigned char* pixels, unsigned char* out);
// 8-bit gray, one level; reads its own magic ("P5" or "P2").
int read_pgm(stream* s, unsigned char** pixels, int* width, int* height);

// PNG as RGB or RGBA (depth 3 or 4) with its chain, honouring the "[mip_max_alpha]"
// and "[mip_custom]" text markers.
int read_png_mipmaps(const char* name, unsigned char** pixels, int* width, int* height, int* depth);
// Any PNG as 16-bit gray samples in host order, one level.
int read_png_gray16(const char* name, unsigned short** samples, int* width, int* height);
// 16-bit gray PNG from host-order samples, rows top to bottom.
int write_png_gray16(const char* name, const unsigned short* samples, int width, int height);
// 8-bit RGB PNG from rows bottom-up (as glReadPixels gives them). Screenshots use it.
int write_png_rgb(const char* name, const unsigned char* pixels, int width, int height);

// Reads the next blank-separated token (at most 15 characters; max >= 16).
int image_read_token(stream* s, char* token, int max);
