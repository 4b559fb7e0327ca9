// The texture cache, animated ".seq" textures and the upload path (see texture.h).
// Callers: start-up (HUD and title pictures), the track loader (ground tiles,
// statues, billboards, decals), bike creation (skins and plates), fonts and the scene.
#include "render/texture.h"

#include <GL/gl.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "files/stream.h"
#include "game/util.h"
#include "render/font.h"
#include "render/image.h"

// Turns image files into GL textures and keeps them by name, so a repeated request returns the
// same id. load_texture picks a decoder from the file's first token, falls back to PNG, and sends
// still images through upload_texture_pow2 and upload_texture to upload_levels. Animated files
// keep their decoded frames in memory, and animate_textures copies the due frame into the same GL
// texture. Cache entries carry the generation that last used them: after texture_generation
// changes, the textures still wanted must be loaded again before purge_textures runs, since it
// deletes entries left behind.
extern int verbose;

// Compared with the tag on each cache entry. Entries made while this is 0 keep the tag 0 and are
// never purged.
int texture_generation = 0;
// Running total of uploaded texel bytes, mip levels included. A cache hit from an older generation
// adds its size again; nothing here lowers the total.
int texture_bytes = 0;
// Start-up may define this too (it derives it from the settings); either definition
// is the same zero-initialised int.
__attribute__((weak)) int texture_mip_drop = 0;

namespace {

// Allocated with xmalloc and released with free, so it must stay free of members that need a
// constructor. It owns name, and bytes is what its upload added to texture_bytes.
struct texture_cache_entry {
  texture_id id;
  int generation;
  int bytes;
  char* name;
};

// pixels is owned by the animation that holds the frame, and anim_free releases it.
struct anim_frame {
  int width, height, depth;
  unsigned char* pixels;  // its mip chain
};

// sequence maps a step to an index into frames, so one frame can appear in several steps without
// being stored twice. shown is the frame index now in the GL texture. A new animation starts
// zeroed, so it runs from tick 0 without a call to start_texture_anim.
struct texture_anim {
  texture_id id;
  int steps;
  int shown;
  int ticks_per_step;
  int loop;
  int start_tick;
  int stopped;
  std::vector<anim_frame> frames;
  std::vector<int> sequence;
};

// Limits on what a ".seq" file may ask for.
constexpr int seq_max_steps = 65536;
constexpr int seq_max_frames = 1024;

// Both lists stay null until the first load_texture call, which creates them together; testing
// cache therefore covers anims as well.
std::vector<texture_cache_entry*>* cache;
std::vector<texture_anim*>* anims;

// A power of two has a single set bit, which v - 1 clears: 64 & 63 is 0, but 96 & 95 is 64.
int is_pow2(int v) { return v > 0 && (v & (v - 1)) == 0; }

// Smallest power of two not below v: 100 gives 128, and 128 stays 128. v must not exceed 2^30, the
// largest power of two an int can hold.
int next_pow2(int v) {
  int p = 1;
  while (p < v) p <<= 1;
  return p;
}

// Frees the decoded frames only. The GL texture is deleted through its cache entry in
// purge_textures.
void anim_free(texture_anim* a) {
  for (anim_frame& f : a->frames) free(f.pixels);
  delete a;
}

// Name checks for frame files inside a ".seq": only "@" names inside the search roots.
int seq_frame_name_ok(const char* name) {
  if (name[0] != '@' || name[1] == 0) return 0;
  // Two dots are refused anywhere in the name, so even "@a..b.png" fails.
  if (strstr(name, "..") || strchr(name, '\\')) return 0;
  if (name[1] == '/') return 0;
  return 1;
}

// Reads the rest of an "ANIM1" file into a new animation, or null (messages printed).
texture_anim* read_anim(stream* s) {
  int steps = 0, frames = 0, ticks = 0, loop = 0;
  if (stream_scanf(s, "%d %d %d %d", &steps, &frames, &ticks, &loop) != 4 || steps <= 0 || frames <= 0) {
    console_print("Error reading .seq header\n");
    return nullptr;
  }
  // Checked before anything is allocated from the counts. At least one tick per step is needed
  // because animate_textures divides by it.
  if (steps > seq_max_steps || frames > seq_max_frames || ticks < 1) {
    console_printf("Bad .seq header: %d steps, %d frames, %d ticks per step\n", steps, frames, ticks);
    return nullptr;
  }
  texture_anim* a = new texture_anim();
  a->steps = steps;
  a->ticks_per_step = ticks;
  a->loop = loop != 0;
  a->sequence.resize((size_t)steps);
  for (int i = 0; i < steps; i++) {
    if (stream_scanf(s, " %d", &a->sequence[(size_t)i]) != 1) {
      console_print("Error reading .seq sequence\n");
      anim_free(a);
      return nullptr;
    }
    // Checking every index here lets animate_textures use the sequence without a bounds test.
    if (a->sequence[(size_t)i] < 0 || a->sequence[(size_t)i] >= frames) {
      console_printf("Frame index %d out of range in .seq\n", a->sequence[(size_t)i]);
      anim_free(a);
      return nullptr;
    }
  }
  for (int i = 0; i < frames; i++) {
    char token[16];
    anim_frame f = {0, 0, 0, nullptr};
    int ok = 0;
    if (image_read_token(s, token, sizeof token) && strcmp(token, "Y7") == 0) {
      f.depth = 4;
      ok = read_y_image("Y7", s, 4, &f.pixels, &f.width, &f.height);
      if (!ok) console_printf("Error reading .seq frame %d\n", i);
    } else if (strcmp(token, "PNG") == 0) {
      char line[1024];
      if (!stream_gets(s, line, sizeof line)) {
        console_print("EOF while reading .seq\n");
      } else {
        // The name is the rest of the line with blanks trimmed from both ends only, so it may
        // contain spaces.
        char* name = line;
        while (*name == ' ' || *name == '\t') name++;
        size_t n = strlen(name);
        while (n > 0 && (name[n - 1] == ' ' || name[n - 1] == '\t' || name[n - 1] == '\n' || name[n - 1] == '\r'))
          name[--n] = 0;
        if (!seq_frame_name_ok(name)) console_printf("Can't read %.900s\n", name);
        else if (!read_png_mipmaps(name, &f.pixels, &f.width, &f.height, &f.depth))
          console_printf("Can't read %.900s\n", name);
        else ok = 1;
      }
    } else {
      console_printf("Error reading .seq frame %d\n", i);
    }
    if (!ok) {
      anim_free(a);
      return nullptr;
    }
    // The frame joins the list before its size is compared, so on a mismatch anim_free releases
    // its pixels too.
    a->frames.push_back(f);
    const anim_frame& first = a->frames[0];
    // Later frames overwrite the first one's storage through glTexSubImage2D, so all must share
    // its size and, below, its depth.
    if (f.width != first.width || f.height != first.height) {
      console_print("Width/height mismatch reading .seq\n");
      anim_free(a);
      return nullptr;
    }
    if (f.depth != first.depth) {
      console_print("Depth mismatch reading .seq\n");
      anim_free(a);
      return nullptr;
    }
  }
  // load_texture uploads the frame named by shown, so the texture starts on the first step of the
  // sequence, which need not be frame 0.
  a->shown = a->sequence[0];
  return a;
}

// Uploads (sub_image 0) or replaces (1) every level of a chain in the bound texture.
void upload_levels(const unsigned char* pixels, int width, int height, int depth, int sub_image) {
  GLenum format = depth == 4 ? GL_RGBA : GL_RGB;
  // Rows are tightly packed. With GL's default alignment of 4, a 2-pixel RGB row of 6 bytes would
  // be read as 8 and the image would shear.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  int w = width, h = height;
  const unsigned char* level = pixels;
  for (int k = 0;; k++) {
    // The shorter side stays at 1 while the longer one goes on halving: 8 x 2 is followed by 4 x
    // 1, 2 x 1 and 1 x 1. The chain in memory must have the same levels.
    int lw = w > 1 ? w : 1, lh = h > 1 ? h : 1;
    if (sub_image) glTexSubImage2D(GL_TEXTURE_2D, k, 0, 0, lw, lh, format, GL_UNSIGNED_BYTE, level);
    else {
      glTexImage2D(GL_TEXTURE_2D, k, depth, lw, lh, 0, format, GL_UNSIGNED_BYTE, level);
      texture_bytes += lw * lh * depth;
    }
    level += (size_t)lw * lh * depth;
    if (lw <= 1 && lh <= 1) break;
    w /= 2;
    h /= 2;
  }
}

// Border colour of a clamped RGB texture: the commonest colour of its outer pixels.
void rgb_border_colour(const unsigned char* pixels, int w, int h, float out[4]) {
  // Static storage keeps the counts of the previous call, hence the clearing.
  static int bins[512];
  memset(bins, 0, sizeof bins);
  auto count = [&](int x, int y) {
    const unsigned char* p = pixels + ((size_t)y * w + x) * 3;
    // Each channel is cut to 0..7 and packed into one index with red lowest. 200 becomes 200 * 7 /
    // 255 = 5, and only 255 reaches 7.
    bins[(p[0] * 7 / 255) + 8 * (p[1] * 7 / 255) + 64 * (p[2] * 7 / 255)]++;
  };
  for (int x = 0; x < w; x++) {
    count(x, 0);
    count(x, h - 1);
  }
  for (int y = 0; y < h; y++) {
    count(0, y);
    count(w - 1, y);
  }
  // Ties go to the lowest index, because only a larger count replaces the best.
  int best = 0;
  for (int b = 0; b < 8; b++)
    for (int g = 0; g < 8; g++)
      for (int r = 0; r < 8; r++)
        if (bins[r + 8 * g + 64 * b] > bins[best]) best = r + 8 * g + 64 * b;
  // Unpacks the winning index: 93 is red 5, green 3, blue 1, since 93 = 5 + 8 * 3 + 64 * 1.
  out[0] = (float)(best % 8) / 7.0f;
  out[1] = (float)(best / 8 % 8) / 7.0f;
  out[2] = (float)(best / 64) / 7.0f;
  out[3] = 0.0f;
}

texture_anim* find_anim(texture_id id) {
  if (!anims) return nullptr;
  for (texture_anim* a : *anims)
    if (a->id == id) return a;
  return nullptr;
}

}  // namespace

// pixels must hold the full mip chain down to 1 x 1, not just the base image. GL copies the data,
// so the caller keeps ownership. Returns 0 for null pixels, an empty size or a depth other than 3
// or 4.
texture_id upload_texture(const unsigned char* pixels, int width, int height, int depth, int repeat_s, int repeat_t) {
  if (!pixels || width <= 0 || height <= 0 || (depth != 3 && depth != 4)) return 0;
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, repeat_s ? GL_REPEAT : GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, repeat_t ? GL_REPEAT : GL_CLAMP);
  // Clears errors left by earlier GL calls, so the check after the next two lines reports only
  // whether edge clamping was accepted.
  while (glGetError() != GL_NO_ERROR) {
  }
  if (!repeat_s) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  if (!repeat_t) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  int no_edge_clamp = glGetError() != GL_NO_ERROR;
  // Without edge clamping GL_CLAMP stays in force, and linear filtering would blend in the border
  // colour, so minification takes the nearest texel. Magnification stays linear, which is where
  // the border colour chosen below can show.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, no_edge_clamp ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  float border[4] = {0, 0, 0, 0};
  if (depth == 3) rgb_border_colour(pixels, width, height, border);
  glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
  upload_levels(pixels, width, height, depth, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  return (texture_id)id;
}

// Each side carries its repeat flag in texture_repeat_bit, which is split off here. No mip levels
// are built, so pixels must already be a full chain.
texture_id upload_texture_flags(const unsigned char* pixels, int width, int height, int depth) {
  return upload_texture(pixels, width & ~texture_repeat_bit, height & ~texture_repeat_bit, depth,
                        (width & texture_repeat_bit) != 0, (height & texture_repeat_bit) != 0);
}

// The caller's pixels are neither changed nor freed. A power-of-two image uses the caller's chain
// directly; other sizes get a new chain, because the old levels no longer fit.
texture_id upload_texture_pow2(const unsigned char* pixels, int width, int height, int depth, int drop) {
  int repeat_s = (width & texture_repeat_bit) != 0, repeat_t = (height & texture_repeat_bit) != 0;
  int w = width & ~texture_repeat_bit, h = height & ~texture_repeat_bit;
  if (!pixels || !image_size_ok(w, h, depth)) return 0;
  unsigned char* resampled = nullptr;
  const unsigned char* chain = pixels;
  if (!is_pow2(w) || !is_pow2(h)) {
    int w2 = next_pow2(w), h2 = next_pow2(h);
    if (!image_size_ok(w2, h2, depth)) return 0;
    resampled = (unsigned char*)xmalloc(mip_chain_size(w2, h2, depth));
    for (int i = 0; i < h2; i++) {
      // Nearest-pixel scaling, widened to 64 bits so the product cannot overflow. Going from 100
      // to 128 columns, column 127 reads source column 127 * 100 / 128 = 99.
      int sy = (int)((long long)i * h / h2);
      for (int j = 0; j < w2; j++) {
        int sx = (int)((long long)j * w / w2);
        memcpy(resampled + ((size_t)i * w2 + j) * depth, pixels + ((size_t)sy * w + sx) * depth, (size_t)depth);
      }
    }
    build_mipmaps(resampled, w2, h2, depth, 0);
    chain = resampled;
    w = w2;
    h = h2;
  }
  // Only images whose both sides exceed 128 lose levels, and then all the levels
  // asked for (a 256 x 256 image with drop 2 becomes 64 x 64; 256 x 128 keeps all).
  if (w > 128 && h > 128)
    while (drop > 0 && (w > 1 || h > 1)) {
      // Dropping a level just moves the start of the chain past it, so nothing is copied.
      chain += (size_t)w * h * depth;
      w = w / 2 > 1 ? w / 2 : 1;
      h = h / 2 > 1 ? h / 2 : 1;
      drop--;
    }
  texture_id id = upload_texture(chain, w, h, depth, repeat_s, repeat_t);
  free(resampled);
  return id;
}

// Returns a malloc-style buffer with the full RGBA chain, which the caller frees, or null when the
// size is refused.
unsigned char* plate_texture_pixels(const char* digits, int width, int height) {
  int w = width & ~texture_repeat_bit, h = height & ~texture_repeat_bit;
  if (!image_size_ok(w, h, 4)) return nullptr;
  unsigned char* chain = (unsigned char*)xmalloc(mip_chain_size(w, h, 4));
  for (size_t i = 0; i < (size_t)w * h; i++) {
    // The clear background is white rather than black, so filtering between a digit's edge and the
    // background does not darken it.
    chain[4 * i] = chain[4 * i + 1] = chain[4 * i + 2] = 255;
    chain[4 * i + 3] = 0;
  }
  plate_render_number(chain, w, h, 1, 1, 1, 1, digits ? digits : "");
  build_mipmaps(chain, w, h, 4, 0);
  static const unsigned char clear[4] = {255, 255, 255, 0};
  unsigned char* level = chain;
  // Clears the outer pixels after the mip levels are built, so that clamped sampling past the edge
  // stays transparent at smaller levels too. At 2 x 2 the whole level is border and becomes clear.
  for (int lw = w, lh = h; lw >= 1 && lh >= 1; lw /= 2, lh /= 2) {
    for (int x = 0; x < lw; x++) {
      memcpy(level + (size_t)x * 4, clear, 4);
      memcpy(level + ((size_t)(lh - 1) * lw + x) * 4, clear, 4);
    }
    for (int y = 0; y < lh; y++) {
      memcpy(level + ((size_t)y * lw) * 4, clear, 4);
      memcpy(level + ((size_t)y * lw + lw - 1) * 4, clear, 4);
    }
    level += (size_t)lw * lh * 4;
  }
  return chain;
}

texture_id make_plate_texture(const char* digits, int width, int height) {
  unsigned char* pixels = plate_texture_pixels(digits, width, height);
  if (!pixels) return 0;
  texture_id id = upload_texture_flags(pixels, width, height, 4);
  free(pixels);
  return id;
}

texture_id load_texture(const char* name) {
  if (!name) return 0;
  if (!cache) {
    cache = new std::vector<texture_cache_entry*>();
    cache->reserve(16);
    anims = new std::vector<texture_anim*>();
    anims->reserve(16);
  }
  // The growth of texture_bytes from this point on becomes the new entry's size.
  int noted = texture_bytes;
  int drop = texture_mip_drop;
  // A leading '!' asks for all mip levels and is then removed, so "!a.png" and "a.png" share one
  // entry and whichever is loaded first decides the levels.
  if (name[0] == '!') {
    drop = 0;
    name++;
  }
  texture_cache_entry* hit = nullptr;
  for (texture_cache_entry* e : *cache)
    if (strcmp(e->name, name) == 0) {
      hit = e;
      break;
    }
  // The exact search finishes first, so names differing only in case each find their own entry if
  // both are cached.
  if (!hit)
    for (texture_cache_entry* e : *cache)
      if (strcasecmp(e->name, name) == 0) {
        console_printf("Warning: case mismatch on '%.900s'\n", name);
        hit = e;
        break;
      }
  if (hit) {
    // Marks the entry as used in this generation, which keeps purge_textures from deleting it. A
    // tag of 0 is left alone, so permanent textures stay permanent.
    if (hit->generation != 0 && hit->generation != texture_generation) {
      texture_bytes += hit->bytes;
      hit->generation = texture_generation;
    }
    return hit->id;
  }

  stream* s = stream_open(name, "rb");
  if (!s) {
    if (verbose >= 1) console_printf("Can't open texture \"%.900s\"\n", name);
    return 0;
  }
  char token[16];
  int have_token = image_read_token(s, token, sizeof token);
  // The file name sets the wrapping: "-repeat." tiles both ways, "-hrepeat." only horizontally and
  // "-vrepeat." only vertically. The dot is part of the match, so the marker must come right
  // before one.
  int repeat_s = strstr(name, "-repeat.") || strstr(name, "-hrepeat.");
  int repeat_t = strstr(name, "-repeat.") || strstr(name, "-vrepeat.");
  int flags_s = repeat_s ? texture_repeat_bit : 0, flags_t = repeat_t ? texture_repeat_bit : 0;
  texture_id id = 0;
  int width = 0, height = 0, animated = 0;
  unsigned char* pixels = nullptr;
  if (have_token) {
    int depth = 0, ok = 0;
    if (strcmp(token, "Y7") == 0) {
      depth = 4;
      ok = read_y_image(token, s, 4, &pixels, &width, &height);
    } else if (strcmp(token, "Y6") == 0) {
      depth = 3;
      ok = read_y_image(token, s, 3, &pixels, &width, &height);
    } else if (strcmp(token, "P3") == 0 || strcmp(token, "P6") == 0) {
      depth = 3;
      ok = read_ppm(token, s, &pixels, &width, &height);
    } else if (strcmp(token, "ANIM1") == 0) {
      texture_anim* a = read_anim(s);
      if (a) {
        const anim_frame& f = a->frames[(size_t)a->shown];
        // Frames skip the power-of-two scaling and the dropping of levels, because later frames
        // are written over this storage at their own full size.
        a->id = upload_texture(f.pixels, f.width, f.height, f.depth, repeat_s, repeat_t);
        if (a->id) {
          anims->push_back(a);
          id = a->id;
          animated = 1;
        } else {
          anim_free(a);
        }
      }
    }
    if (ok) {
      id = upload_texture_pow2(pixels, width | flags_s, height | flags_t, depth, drop);
      free(pixels);
    }
  }
  stream_close(s);
  // Reached when the token was not recognised or its decoder or upload failed. The PNG reader is
  // given the name, since the stream is already closed.
  if (!id) {
    int depth = 0;
    if (!read_png_mipmaps(name, &pixels, &width, &height, &depth)) return 0;
    id = upload_texture_pow2(pixels, width | flags_s, height | flags_t, depth, drop);
    free(pixels);
    if (!id) return 0;
  }
  // width and height stay 0 for an animation, which would trigger the warning without the animated
  // test.
  if (!animated && (!is_pow2(width) || !is_pow2(height)))
    console_printf("Warning: Non power of 2 texture '%.950s'\n", name);
  texture_cache_entry* e = (texture_cache_entry*)xmalloc(sizeof *e);
  e->id = id;
  e->generation = texture_generation;
  e->bytes = texture_bytes - noted;
  e->name = xstrdup(name);
  cache->push_back(e);
  return id;
}

// The string belongs to the cache entry and is valid until purge_textures removes it.
const char* texture_name(texture_id id) {
  if (!cache || id == 0) return nullptr;
  for (texture_cache_entry* e : *cache)
    if (e->id == id) return e->name;
  return nullptr;
}

void animate_textures(int tick) {
  if (tick < 0 || !anims) return;
  for (texture_anim* a : *anims) {
    if (a->stopped) continue;
    // With start tick 100, 5 ticks per step and 4 steps, tick 127 gives 27 / 5 = step 5: a looping
    // animation shows step 1, any other holds the last step, 3. Ticks before the start show step
    // 0.
    int step = tick - a->start_tick;
    if (step < 0) step = 0;
    step /= a->ticks_per_step;
    if (a->loop) step %= a->steps;
    else if (step > a->steps - 1) step = a->steps - 1;
    int frame = a->sequence[(size_t)step];
    // Uploading happens only when the frame changes, so consecutive steps with the same frame cost
    // nothing.
    if (frame == a->shown) continue;
    const anim_frame& f = a->frames[(size_t)frame];
    glBindTexture(GL_TEXTURE_2D, (GLuint)a->id);
    upload_levels(f.pixels, f.width, f.height, f.depth, 1);
    glBindTexture(GL_TEXTURE_2D, 0);
    a->shown = frame;
  }
}

// Only sets the clock; the picture changes at the next animate_textures call. Ids that are not
// animations are ignored.
void start_texture_anim(texture_id id, int tick) {
  texture_anim* a = find_anim(id);
  if (!a) return;
  a->start_tick = tick;
  a->stopped = 0;
}

// The texture keeps the frame it shows until start_texture_anim runs it again from its first step.
void stop_texture_anim(texture_id id) {
  texture_anim* a = find_anim(id);
  if (a) a->stopped = 1;
}

void purge_textures() {
  if (!cache) return;
  // Walks backwards so that erasing an entry does not shift those still to be visited.
  for (size_t i = cache->size(); i-- > 0;) {
    texture_cache_entry* e = (*cache)[i];
    if (e->generation == 0 || e->generation == texture_generation) continue;
    if (verbose >= 1) console_printf("deleting tid %d (%.900s)\n", e->id, e->name);
    GLuint id = (GLuint)e->id;
    glDeleteTextures(1, &id);
    free(e->name);
    free(e);
    cache->erase(cache->begin() + (long)i);
  }
  // Runs after the entries are gone: an animation whose id is no longer cached has lost its GL
  // texture, and keeping it would make animate_textures write to a deleted id.
  for (size_t i = anims->size(); i-- > 0;) {
    texture_anim* a = (*anims)[i];
    int cached = 0;
    for (texture_cache_entry* e : *cache)
      if (e->id == a->id) cached = 1;
    if (cached) continue;
    if (verbose >= 1) console_printf("deleting anim %d for tid %d\n", (int)i, a->id);
    anim_free(a);
    anims->erase(anims->begin() + (long)i);
  }
}
