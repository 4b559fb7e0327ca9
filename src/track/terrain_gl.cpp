// The GL side of the terrain record: terrain_gl_setup builds the shading block
// textures, the framebuffer and the ring and ground block placeholders once a track's
// data has loaded (terrain_load); terrain_gl_free deletes them (terrain_free);
// shading_upload replaces dirty shading blocks (terrain_update_step and
// terrain_update_all, once per frame); lighting_apply_fog sets the track's fog
// (load_lighting). Without a GL context (tools, data-only tests) none of them touches
// GL, and the record keeps no GL objects.
#include <GL/gl.h>

#include <cstdlib>
#include <cstring>

#include "game/cmdline.h"
#include "game/util.h"
#include "platform/sys.h"
#include "render/gl_ext.h"
#include "render/image.h"
#include "render/texture.h"
#include "track/ground_textures.h"
#include "track/lighting.h"
#include "track/terrain.h"
#include "track/terrain_mesh.h"

namespace {

// The chain of a 512 x 512 image holds (4^10 - 1) / 3 = 349525 texels, or 1048575 bytes at 3 bytes
// each, one byte below this size. block_edge must keep its 512 limit for the buffer to suffice.
constexpr size_t scratch_bytes = (size_t)1 << 20;  // a 512 x 512 RGB chain fits

inline bool gl_live() { return gl_caps.version && strcmp(gl_caps.version, "NULL") != 0; }
inline int clampi(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Edge of the texture of shading block column (or row) c.
int block_edge(const terrain* t, int c) {
  // Cells left from the block's start to the field's end, plus 32 of margin on both sides. With n
  // = 6 and c = 0 that is 128 + 64 = 192, which rounds up to an edge of 256; longer needs stop at
  // 512.
  int need = (1 << (t->n + 1)) - shading_block_cells * c + 64, e = 1;
  while (e < need && e < 512) e <<= 1;
  return e;
}

// The block's image with its 32-cell margins and mip chain, in the scratch buffer.
void build_block_image(terrain* t, int c, int r, int* ew, int* eh) {
  const int w = block_edge(t, c), h = block_edge(t, r), last = 1 << (t->n + 1);
  unsigned char* px = t->image_scratch;
  for (int v = 0; v < h; v++) {
    // Clamping repeats the border samples where the margin leaves the field: in the first block
    // row, v = 0 to 32 all read sample row 0.
    const int j = clampi(shading_block_cells * r - 32 + v, 0, last);
    for (int u = 0; u < w; u++) {
      const int i = clampi(shading_block_cells * c - 32 + u, 0, last);
      memcpy(px + ((size_t)v * w + u) * 3, t->shading + ((size_t)j * t->S + i) * 3, 3);
    }
  }
  build_mipmaps_rgb(px, w, h);
  *ew = w;
  *eh = h;
}

}  // namespace

void terrain_gl_setup(terrain* t) {
  // The later shift by n - 6 needs n of at least 6.
  if (!t->heights || !t->shading || t->n < 6) return;
  int T = ground_texture_size > 0 ? ground_texture_size : 128;
  // Set before the GL test, so the scale and the ring size are also valid without a context. The
  // scale is the reciprocal of the last block's edge.
  t->shading_texture_scale = t->W > 0 ? 1.0f / (float)block_edge(t, t->W - 1) : 1.0f / 512.0f;
  t->ring_texture_size = T > 256 ? 256 : T;
  if (!gl_live()) return;

  const int W = t->W, B = 1 << (t->n - 6);
  // The buffer is kept after setup because shading_upload rebuilds changed blocks in it.
  if (!t->image_scratch) t->image_scratch = (unsigned char*)xmalloc(scratch_bytes);
  t->shading_textures = (texture_id*)xcalloc((size_t)W * W, sizeof(texture_id));
  for (int r = 0; r < W; r++)
    for (int c = 0; c < W; c++) {
      int w, h;
      build_block_image(t, c, r, &w, &h);
      t->shading_textures[r * W + c] = upload_texture(t->image_scratch, w, h, 3, 0, 0);
    }
  if (verbose >= 1) {
    log_printf("%dx%d low detail textures needed for %dx%d field\n", W, W, t->S, t->S);
    log_printf("%lu bytes texture memory used after low detail ground textures\n", (unsigned long)texture_bytes);
  }

  if (gl_caps.framebuffer_object && gl_ep.glGenFramebuffersEXT && gl_ep.glBindFramebufferEXT &&
      gl_ep.glFramebufferTexture2DEXT && gl_ep.glCheckFramebufferStatusEXT) {
    GLuint fb = 0;
    gl_ep.glGenFramebuffersEXT(1, &fb);
    t->framebuffer = fb;
  }
  if (t->framebuffer) {
    t->ring_texture_size = T;
    console_print("Using frame buffer objects\n");
  } else {
    t->ring_texture_size = T > 256 ? 256 : T;
  }
  for (int b = 0; b < ground_ring_levels; b++)
    for (int s = 0; s < 16; s++) {
      // Over b = 0, 1, ... 5 the second argument halves from 64 to 2 and the third falls 255, 212,
      // ... 42 by integer division. Ready flags start at 0, so texture_level_for passes over these
      // placeholders.
      t->level_rings[b][s] = check_texture(t, 64 >> b, (1530 - 255 * b) / 6);
      t->ring_ready[b][s] = 0;
      t->ring_dirty[b][s] = 0;
    }
  t->ground_block_textures = (texture_id*)xcalloc((size_t)B * B, sizeof(texture_id));
  for (int k = 0; k < B * B; k++) t->ground_block_textures[k] = check_texture(t, 16, 0);
  // Marks all ground blocks dirty. The size rounds up to whole 32-bit words: 4 blocks take 4
  // bytes, 64 blocks take 8.
  if (t->ground_dirty) memset(t->ground_dirty, 0xff, (size_t)(B * B + 31) / 32 * 4);
}

void terrain_gl_free(terrain* t) {
  // Without a context there are no GL objects to delete, so clearing the names is enough.
  if (!gl_live()) {
    memset(t->level_rings, 0, sizeof t->level_rings);
    t->framebuffer = 0;
    return;
  }
  if (t->framebuffer && gl_ep.glDeleteFramebuffersEXT) {
    GLuint fb = t->framebuffer;
    gl_ep.glDeleteFramebuffersEXT(1, &fb);
  }
  t->framebuffer = 0;
  for (int b = 0; b < ground_ring_levels; b++)
    for (int s = 0; s < 16; s++) {
      GLuint id = (GLuint)t->level_rings[b][s];
      if (id) glDeleteTextures(1, &id);
      t->level_rings[b][s] = 0;
      t->ring_ready[b][s] = 0;
      t->ring_dirty[b][s] = 0;
    }
  // The array itself stays allocated. Its names become 0 once deleted, so a repeated call finds
  // nothing to delete.
  if (t->ground_block_textures && t->n >= 6) {
    const int B = 1 << (t->n - 6);
    for (int k = 0; k < B * B; k++) {
      GLuint id = (GLuint)t->ground_block_textures[k];
      if (id) glDeleteTextures(1, &id);
      t->ground_block_textures[k] = 0;
    }
  }
  if (t->shading_textures) {
    for (int k = 0; k < t->W * t->W; k++) {
      GLuint id = (GLuint)t->shading_textures[k];
      if (id) glDeleteTextures(1, &id);
      t->shading_textures[k] = 0;
    }
  }
}

// Handles up to count dirty blocks, or all of them when count is 0 or less. The cursor persists
// between calls, so a small count still reaches the whole field in turn instead of favouring the
// first blocks.
void shading_upload(terrain* t, int count) {
  if (!t->shading_dirty || t->W <= 0 || !t->shading) return;
  const int W = t->W, blocks = W * W;
  const bool upload = gl_live() && t->shading_textures && t->image_scratch;
  int uploaded = 0;
  for (int looked = 0; looked < blocks; looked++) {
    // Clamping keeps a cursor left outside the present block range from indexing past the bit
    // array.
    const int k = clampi(t->shading_upload_cursor, 0, blocks - 1);
    t->shading_upload_cursor = k + 1 >= blocks ? 0 : k + 1;
    if (!(t->shading_dirty[k >> 5] & (1u << (k & 31)))) continue;
    // The bit is cleared and the block counted even without GL, so data-only runs also work
    // through the dirty set.
    t->shading_dirty[k >> 5] &= ~(1u << (k & 31));
    const int c = k % W, r = k / W, last = 1 << (t->n + 1);
    const int cx0 = shading_block_cells * c, cz0 = shading_block_cells * r;
    // The cell range is inclusive and is cut at the last sample, so blocks on the far edges do not
    // reach past the field.
    ground_mark_cells(t, cx0, cz0, cx0 + shading_block_cells - 1 < last ? cx0 + shading_block_cells - 1 : last,
                      cz0 + shading_block_cells - 1 < last ? cz0 + shading_block_cells - 1 : last);
    if (upload && t->shading_textures[k]) {
      int w, h;
      build_block_image(t, c, r, &w, &h);
      glBindTexture(GL_TEXTURE_2D, (GLuint)t->shading_textures[k]);
      // Rows are tightly packed: a level 2 texels wide has 6 bytes a row, where GL's default
      // alignment of 4 would expect 8.
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      const unsigned char* level = t->image_scratch;
      for (int l = 0;; l++) {
        // The shorter side of an oblong image reaches 0 first and is held at 1, so 4 x 1 is
        // followed by 2 x 1 and 1 x 1. The levels lie back to back in the scratch buffer.
        const int lw = w > 1 ? w : 1, lh = h > 1 ? h : 1;
        glTexSubImage2D(GL_TEXTURE_2D, l, 0, 0, lw, lh, GL_RGB, GL_UNSIGNED_BYTE, level);
        level += (size_t)lw * lh * 3;
        if (lw <= 1 && lh <= 1) break;
        w /= 2;
        h /= 2;
      }
    }
    uploaded++;
    if (count > 0 && uploaded >= count) break;
  }
  if (gl_live()) glBindTexture(GL_TEXTURE_2D, 0);
}

void lighting_apply_fog() {
  if (!gl_live()) return;
  // GL_EXP derives the fog from density and distance alone, so no start or end distance is set.
  glFogi(GL_FOG_MODE, GL_EXP);
  glFogf(GL_FOG_DENSITY, lighting.fog_density);
  glFogfv(GL_FOG_COLOR, lighting.fog_colour);
}
