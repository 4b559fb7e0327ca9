// Weak placeholders of the renderer's foundation (see game/placeholder.h), so that
// start-up and the track loader link before the real modules land.
#include "game/placeholder.h"
#include "render/font.h"
#include "render/gl_ext.h"
#include "render/image.h"
#include "render/shaders.h"
#include "render/texture.h"

// Stands in for the extension, shader, texture, image and font modules with functions that do
// nothing and return 0 or null. Callers therefore get texture id 0, null texture names and text of
// zero width, and nothing is uploaded, written or drawn. The variables at the end give the shared
// texture counters and the capability record a definition to link against.
KV_PLACEHOLDER void gl_init_extensions() {}
KV_PLACEHOLDER void gl_log_driver_strings() {}
KV_PLACEHOLDER int gl_apply_start_settings(int, int, int) { return 0; }
KV_PLACEHOLDER int shaders_init() { return 0; }
KV_PLACEHOLDER void shader_use(unsigned) {}
KV_PLACEHOLDER void shader_set_envmat(const float*) {}
// Texture id 0 means no texture to draw_statues, which skips a statue whose main texture is 0.
KV_PLACEHOLDER texture_id load_texture(const char*) { return 0; }
KV_PLACEHOLDER const char* texture_name(texture_id) { return nullptr; }
KV_PLACEHOLDER texture_id upload_texture(const unsigned char*, int, int, int, int, int) { return 0; }
KV_PLACEHOLDER texture_id upload_texture_flags(const unsigned char*, int, int, int) { return 0; }
KV_PLACEHOLDER texture_id upload_texture_pow2(const unsigned char*, int, int, int, int) { return 0; }
KV_PLACEHOLDER texture_id make_plate_texture(const char*, int, int) { return 0; }
KV_PLACEHOLDER void animate_textures(int) {}
KV_PLACEHOLDER void start_texture_anim(texture_id, int) {}
KV_PLACEHOLDER void stop_texture_anim(texture_id) {}
KV_PLACEHOLDER void purge_textures() {}
KV_PLACEHOLDER int write_png_rgb(const char*, const unsigned char*, int, int) { return 0; }
KV_PLACEHOLDER void fonts_load() {}
KV_PLACEHOLDER float text_width(const char*) { return 0; }
KV_PLACEHOLDER void text_draw_rgba(float, float, float, float, const char*) {}
KV_PLACEHOLDER void text_draw(const char*) {}
KV_PLACEHOLDER void text_draw_shadow_rgba(float, float, float, float, const char*) {}
KV_PLACEHOLDER void text_draw_shadow(const char*) {}
KV_PLACEHOLDER void text_draw_centered_rgba(float, float, float, float, float, float, const char*) {}
KV_PLACEHOLDER void text_draw_centered_shadow_rgba(float, float, float, float, float, float, const char*) {}
KV_PLACEHOLDER void text_draw_right_shadow_rgba(float, float, float, float, float, const char*) {}
KV_PLACEHOLDER int texture_generation = 0;
KV_PLACEHOLDER int texture_bytes = 0;
KV_PLACEHOLDER int texture_mip_drop = 0;
// With static storage, a plain pointer such as the version starts null. gl_live in scene.cpp takes
// a null version as no working GL, so set_projection then computes its extents and makes no GL
// calls.
KV_PLACEHOLDER gl_caps_t gl_caps;
