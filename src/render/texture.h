// The texture cache: file textures by name (load_texture), stamped with the texture
// generation so a track change can purge what the new track did not ask for;
// animated ".seq" textures; and the upload path every texture goes through (fonts,
// ground tiles, terrain, number plates).
//
// Name rules: a leading "!" keeps every mip level and is not part of the cached name;
// "-repeat." repeats both ways, "-hrepeat." horizontally, "-vrepeat." vertically;
// anything else is clamped. The file's first token decides its format.
#pragma once

typedef int texture_id;  // an OpenGL texture name; 0 = none

// Repeat flag carried in the width (S) and height (T) of the upload functions.
constexpr int texture_repeat_bit = 0x10000;

extern int texture_generation;  // raised before each track load; 0 = permanent
extern int texture_bytes;       // bytes uploaded for the current generation
extern int texture_mip_drop;    // top levels an ordinary file texture may lose (start-up sets it)

// Cached file texture, 0 when no reader could read it.
texture_id load_texture(const char* name);
// File name of a cached texture (without "!"), null when not a file texture.
const char* texture_name(texture_id id);

// Uploads a complete mip chain as it is (depth 3 or 4).
texture_id upload_texture(const unsigned char* pixels, int width, int height, int depth, int repeat_s, int repeat_t);
// The same with the repeat flags in the sizes (texture_repeat_bit).
texture_id upload_texture_flags(const unsigned char* pixels, int width, int height, int depth);
// Resamples to powers of two when needed; when both sides exceed 128 drops `drop`
// top levels; then uploads.
texture_id upload_texture_pow2(const unsigned char* pixels, int width, int height, int depth, int drop);
// Number-plate texture (RGBA) with the digits painted in white; bikes use 128 x 128.
texture_id make_plate_texture(const char* digits, int width, int height);
// Paints the plate image make_plate_texture uploads (a complete RGBA chain, with the
// clear one-pixel frame on every level). The caller frees it.
unsigned char* plate_texture_pixels(const char* digits, int width, int height);

// Shows every running animation's frame for the race tick (scene, once per frame).
void animate_textures(int tick);
void start_texture_anim(texture_id id, int tick);
void stop_texture_anim(texture_id id);
// Deletes textures and animations of older generations (race restart, after loading).
void purge_textures();
