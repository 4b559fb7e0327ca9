// Ground textures and decals (see ground_textures.h): the decal grid and its queries,
// the dirty marks of blocks and ring slots, the per-frame ring re-indexing and slot
// choice, and the composition of tiles, decals and shading into a texture, through a
// framebuffer object or, without one, through the back buffer in window-sized
// pieces. The scene renderer and the editor view call ground_textures_update every
// frame before terrain_draw; the editor's decal tools call the grid functions.
#include "track/ground_textures.h"

#include <GL/gl.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "game/cmdline.h"
#include "game/mainloop.h"
#include "game/util.h"
#include "platform/sys.h"
#include "render/gl_ext.h"
#include "render/image.h"
#include "render/render_stats.h"
#include "render/texture.h"
#include "track/terrain_mesh.h"

namespace {

// A version string of "NULL" counts as no GL at all, the same as a missing one, so callers skip
// their GL work in both cases.
inline bool gl_live() { return gl_caps.version && strcmp(gl_caps.version, "NULL") != 0; }
inline int clampi(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Stays -1 until the first ground_textures_update reads the renderer name and settles it at 0 or
// 1.
int renderer_flag = -1;  // the renderer needs large decals cut into pieces

// Half extents of the axis-aligned box around a rotated rectangle of aspect * size by size. With
// aspect 2 and size 10 an unrotated decal gives ex 10 and ez 5; a quarter turn swaps them to 5 and
// 10.
void decal_extent(const decal* d, float* ex, float* ez) {
  const float q = d->aspect, s = d->size;
  *ex = fabsf(d->cos_angle * q * s * 0.5f) + fabsf(d->sin_angle * s * 0.5f);
  *ez = fabsf(d->cos_angle * s * 0.5f) + fabsf(d->sin_angle * q * s * 0.5f);
}

// Frame stamp of a change: 0 means clean, so a change noticed before the first
// drawn frame still counts.
inline int frame_stamp(const terrain* t) { return t->frame_counter > 0 ? t->frame_counter : 1; }

int floor_cell(float v) {
  // The negated comparison also catches NaN, which would otherwise reach the int conversion and be
  // undefined there.
  if (!(v > -1048576.0f)) return -1048576;
  if (v > 1048576.0f) return 1048576;
  return (int)v;  // truncated, as the dirty boxes are
}

}  // namespace

int ground_level_limit() { return clampi(ground_texture_mip_drop, 0, 10); }

// Splits the world into eight equal strips per axis and puts positions beyond either end, or NaN
// to 0, into the outer strips. With a world size of 1024, w = 300 gives 2.34 and so cell 2.
int decal_grid_cell(const terrain* t, float w) {
  float c = floorf(8.0f * w / t->world_size);
  if (!(c >= 0.0f)) return 0;
  return c > 7.0f ? 7 : (int)c;
}

// Height cells run two to a tile, so a ground block of 64 tiles spans 128 of them, hence the
// shifts by 7. Cells 100 to 300 on a map of 4 x 4 blocks mark blocks 0 to 2. Blocks get a bit
// each, ring slots a frame stamp; nothing is composed here, that is left to
// ground_textures_update.
void ground_mark_cells(terrain* t, int cx0, int cz0, int cx1, int cz1) {
  if (t->n < 6) return;
  const int B = 1 << (t->n - 6);
  if (t->ground_dirty) {
    int b0 = clampi(cx0 >> 7, 0, B - 1), b1 = clampi(cx1 >> 7, 0, B - 1);
    int r0 = clampi(cz0 >> 7, 0, B - 1), r1 = clampi(cz1 >> 7, 0, B - 1);
    for (int r = r0; r <= r1; r++)
      for (int c = b0; c <= b1; c++) {
        int k = r * B + c;
        // One bit per block, 32 to a word: block 37 is bit 5 of word 1.
        t->ground_dirty[k >> 5] |= 1u << (k & 31);
      }
  }
  for (int b = ground_level_limit(); b < ground_ring_levels; b++) {
    int x0, z0;
    // The ring origin counts in textures of level b, not in tiles or height cells. At level 2 a
    // texture is 8 height cells wide, so with x0 = 3 the slot in column 1 covers cells 32 to 39.
    ring_origin(t, b, &x0, &z0);
    const int cells = 1 << (b + 1);  // height cells per texture cell
    for (int r = 0; r < 4; r++)
      for (int c = 0; c < 4; c++) {
        int sx0 = (x0 + c) * cells, sz0 = (z0 + r) * cells;
        if (sx0 > cx1 || sx0 + cells - 1 < cx0 || sz0 > cz1 || sz0 + cells - 1 < cz0) continue;
        // An existing stamp is kept, so it tells when the slot first became stale. Renewing it at
        // each change would push a slot under constant editing to the back of the queue.
        if (t->ring_dirty[b][r * 4 + c] == 0) t->ring_dirty[b][r * 4 + c] = frame_stamp(t);
      }
  }
}

// The area comes from the decal's present position, size and angle. A decal that is to change must
// therefore be marked before the change as well as after it, or its old picture stays in the
// textures.
void mark_decal_dirty(terrain* t, int index) {
  if (!t->decals || index < 0 || index >= t->decal_count) return;
  const decal* d = &t->decals[index];
  float ex, ez;
  decal_extent(d, &ex, &ez);
  const float L = t->spacing;
  ground_mark_cells(t, floor_cell((d->x - ex) / L), floor_cell((d->z - ez) / L), floor_cell((d->x + ex) / L),
                    floor_cell((d->z + ez) / L));
}

namespace {

// The grid cells under a decal's bounding box.
void decal_cells(const terrain* t, const decal* d, int* c0, int* r0, int* c1, int* r1) {
  float ex, ez;
  decal_extent(d, &ex, &ez);
  *c0 = decal_grid_cell(t, d->x - ex);
  *c1 = decal_grid_cell(t, d->x + ex);
  *r0 = decal_grid_cell(t, d->z - ez);
  *r1 = decal_grid_cell(t, d->z + ez);
}

}  // namespace

// Puts the index into the list of each grid cell that the decal's bounding box touches, keeping
// the lists ascending, which the merge in decal_grid_query relies on. Add a decal once: a second
// call would store a second entry, and decal_grid_remove takes out one per cell.
void decal_grid_add(terrain* t, int index) {
  if (!t->decals || index < 0 || index >= t->decal_count) return;
  mark_decal_dirty(t, index);
  int c0, r0, c1, r1;
  decal_cells(t, &t->decals[index], &c0, &r0, &c1, &r1);
  for (int r = r0; r <= r1; r++)
    for (int c = c0; c <= c1; c++) {
      index_list* list = &t->decal_grid[r * 8 + c];
      // The new entry goes in at the end and larger indices then move up past it: adding 4 to 2,
      // 5, 9 ends as 2, 4, 5, 9. If the append fails, the cell is left as it was.
      if (!index_list_append(list, index)) continue;
      int k = list->count - 1;
      while (k > 0 && list->items[k - 1] > index) {
        list->items[k] = list->items[k - 1];
        k--;
      }
      list->items[k] = index;
    }
}

// Finds the cells again from the decal's current fields, so call it before moving, resizing or
// turning the decal, and while the index is still below decal_count. Otherwise entries stay behind
// in the old cells.
void decal_grid_remove(terrain* t, int index) {
  if (!t->decals || index < 0 || index >= t->decal_count) return;
  mark_decal_dirty(t, index);
  int c0, r0, c1, r1;
  decal_cells(t, &t->decals[index], &c0, &r0, &c1, &r1);
  for (int r = r0; r <= r1; r++)
    for (int c = c0; c <= c1; c++) {
      index_list* list = &t->decal_grid[r * 8 + c];
      for (int k = 0; k < list->count; k++)
        if (list->items[k] == index) {
          // Source and destination overlap, so memmove is needed. With 5 entries and k = 1, the 3
          // after it move down, which keeps the order.
          memmove(&list->items[k], &list->items[k + 1], (size_t)(list->count - k - 1) * sizeof(int));
          list->count--;
          break;
        }
    }
}

void decal_grid_rebuild(terrain* t) {
  // Resetting the counts empties the lists while keeping their storage. The adds below then run in
  // ascending order, so no entry has to be shifted, and each one also marks the ground under its
  // decal dirty.
  for (int k = 0; k < 64; k++) t->decal_grid[k].count = 0;
  if (!t->decals) return;
  for (int d = 0; d < t->decal_count; d++) decal_grid_add(t, d);
}

// The corners may come in any order. The result can hold decals that miss the rectangle, since
// whole grid cells are returned.
const index_list* decal_grid_query(terrain* t, float x0, float z0, float x1, float z1) {
  int c0 = decal_grid_cell(t, x0 < x1 ? x0 : x1), c1 = decal_grid_cell(t, x0 < x1 ? x1 : x0);
  int r0 = decal_grid_cell(t, z0 < z1 ? z0 : z1), r1 = decal_grid_cell(t, z0 < z1 ? z1 : z0);
  // For a single cell the grid's own list is returned without a copy, which is why the result
  // changes with the grid.
  if (c0 == c1 && r0 == r1) return &t->decal_grid[r0 * 8 + c0];
  // Several cells are merged one after another, with the two query lists taking turns as input and
  // output. The first input is the emptied list 0.
  int cur = 0;
  t->decal_query[0].count = 0;
  for (int r = r0; r <= r1; r++)
    for (int c = c0; c <= c1; c++) {
      const index_list* a = &t->decal_query[cur];
      const index_list* b = &t->decal_grid[r * 8 + c];
      index_list* out = &t->decal_query[cur ^ 1];
      out->count = 0;
      int i = 0, j = 0;
      while (i < a->count || j < b->count) {
        int v;
        // Takes the smaller head of the two lists, or whatever is left once one has run out.
        if (j >= b->count || (i < a->count && a->items[i] < b->items[j])) v = a->items[i++];
        else if (i >= a->count || b->items[j] < a->items[i]) v = b->items[j++];
        else {
          // The same index in both lists is a decal that spans several cells. Advancing both sides
          // stores it once: 1, 4 merged with 2, 4 gives 1, 2, 4. Drawing it twice would blend it
          // twice.
          v = a->items[i++];
          j++;
        }
        index_list_append(out, v);
      }
      cur ^= 1;
    }
  return &t->decal_query[cur];
}

// ---------------------------------------------------------------------------------
// Composition

texture_id check_texture(terrain* t, int edge, int gray) {
  const int T = t->ring_texture_size;
  // Without GL, or before the ring texture size is known, the result is 0; edge is also a divisor
  // below, so it must be positive.
  if (!gl_live() || T <= 0 || edge <= 0) return 0;
  unsigned char* px = (unsigned char*)xmalloc(mip_chain_size(T, T, 3));
  const unsigned char g = (unsigned char)clampi(gray, 0, 255);
  for (int y = 0; y < T; y++)
    for (int x = 0; x < T; x++) {
      // The parity of the square's column and row picks the colour. With edge 8, texel (9, 0) lies
      // in column 1, row 0 and is gray; (9, 9) is black.
      unsigned char v = (((y / edge) ^ (x / edge)) & 1) == 0 ? 0 : g;
      unsigned char* p = px + ((size_t)y * T + x) * 3;
      p[0] = p[1] = p[2] = v;
    }
  build_mipmaps_rgb(px, T, T);
  texture_id id = upload_texture(px, T, T, 3, 0, 0);
  free(px);
  if (!id) return 0;
  glBindTexture(GL_TEXTURE_2D, (GLuint)id);
  // Nearest filtering needs no further mip levels, so it stays in force when neither of the two
  // branches below can produce them.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  if (t->framebuffer && gl_ep.glGenerateMipmapEXT) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    gl_ep.glGenerateMipmapEXT(GL_TEXTURE_2D);
  } else if (!t->framebuffer && gl_caps.generate_mipmap) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    // Makes GL rebuild the mip levels whenever level 0 changes. The back buffer path of
    // compose_ground_texture depends on this, since it copies into level 0 and generates nothing
    // itself.
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, GL_TRUE);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  return id;
}

namespace {

// Everything of one composition: tiles, decals and shading of the square, drawn into
// the -1..1 square at z = -1 under the current projection.
void compose_draw(terrain* t, int a, int b, int w) {
  // The square covers w x w tiles from tile (a, b), so one tile is 2 / w wide in a square that
  // runs from -1 to 1.
  const float inv_w = 2.0f / (float)w;
  // Tiles.
  glDisable(GL_BLEND);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
  glColor4f(1, 1, 1, 1);
  const int side = 1 << t->n;
  // Starts with a value that stands for no texture, so the first tile drawn binds its own and
  // opens the batch.
  texture_id bound = -1;
  bool open = false;
  for (int j = 0; j < w; j++)
    for (int i = 0; i < w; i++) {
      const int tx = a + i, tz = b + j;
      // Squares beyond the map get no tile quad, and the test also keeps the tilemap index in
      // range.
      if (tx < 0 || tz < 0 || tx >= side || tz >= side) continue;
      texture_id tex = t->tile_textures[t->tilemap[(size_t)tz * side + tx]];
      if (tex != bound) {
        // A texture cannot be bound between glBegin and glEnd, so a change of texture closes the
        // batch first. Runs of equal tiles share one batch.
        if (open) glEnd();
        glBindTexture(GL_TEXTURE_2D, (GLuint)tex);
        render_stats.texture_changes++;
        bound = tex;
        glBegin(GL_QUADS);
        open = true;
      }
      const float x0 = -1.0f + (float)i * inv_w, x1 = -1.0f + (float)(i + 1) * inv_w;
      const float y0 = -1.0f + (float)j * inv_w, y1 = -1.0f + (float)(j + 1) * inv_w;
      // Uses the middle 7/8 of the tile texture, from 1/16 to 15/16. In a texture of 128 texels
      // that is 8 to 120, which keeps filtering at a tile's edge away from the texture's own
      // border.
      glTexCoord2f(0.0625f, 0.0625f);
      glVertex3f(x0, y0, -1.0f);
      glTexCoord2f(0.9375f, 0.0625f);
      glVertex3f(x1, y0, -1.0f);
      glTexCoord2f(0.9375f, 0.9375f);
      glVertex3f(x1, y1, -1.0f);
      glTexCoord2f(0.0625f, 0.9375f);
      glVertex3f(x0, y1, -1.0f);
    }
  if (open) glEnd();
  t->composed += w * w;

  // Decals.
  const float L = t->spacing;
  if (t->decals) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4f(1, 1, 1, 1);
    // A tile is two height cells wide, so tile a begins at world position 2 * a * L. The ascending
    // indices are also the drawing order: a decal with a higher index covers one with a lower
    // index.
    const index_list* list =
        decal_grid_query(t, 2.0f * (float)a * L, 2.0f * (float)b * L, 2.0f * (float)(a + w) * L, 2.0f * (float)(b + w) * L);
    // World to the -1..1 square.
    const float scale = 1.0f / (L * (float)w);
    bound = -1;
    open = false;
    for (int k = 0; k < list->count; k++) {
      const decal* d = &t->decals[list->items[k]];
      if (d->texture != bound) {
        if (open) glEnd();
        glBindTexture(GL_TEXTURE_2D, (GLuint)d->texture);
        render_stats.texture_changes++;
        bound = d->texture;
        glBegin(GL_QUADS);
        open = true;
      }
      const float cx = -1.0f + (d->x / (2.0f * L) - (float)a) * inv_w;
      const float cy = -1.0f + (d->z / (2.0f * L) - (float)b) * inv_w;
      const float half_s = d->aspect * d->size * 0.5f * scale, half_t = d->size * 0.5f * scale;
      // S and T are the decal's half width and half height as vectors in the square, at right
      // angles to each other. The corners are the centre plus or minus each of them.
      const float Sx = d->cos_angle * half_s, Sy = -d->sin_angle * half_s;
      const float Tx = d->sin_angle * half_t, Ty = d->cos_angle * half_t;
      int F = 1;
      // Doubles the number of pieces per side until one is at most 256 in size. A size of 1000
      // goes from 2 pieces of 500 to 4 of 250, so the decal is drawn as 16 quads.
      if (renderer_flag == 1 && d->size > 256.0f)
        for (F = 2; d->size / (float)F > 256.0f && F < 65536; F *= 2) {
        }
      const float step = 1.0f / (float)F;
      for (int v = 0; v < F; v++)
        for (int u = 0; u < F; u++) {
          // Corner (s, t) in 0..1 of the decal maps to centre + (2s - 1) S + (2t - 1) T.
          const float s0 = (float)u * step, s1 = (float)(u + 1) * step;
          const float t0 = (float)v * step, t1 = (float)(v + 1) * step;
          const float cs[4][2] = {{s0, t0}, {s1, t0}, {s1, t1}, {s0, t1}};
          for (int c = 0; c < 4; c++) {
            const float ss = 2.0f * cs[c][0] - 1.0f, tt = 2.0f * cs[c][1] - 1.0f;
            glTexCoord2f(cs[c][0], cs[c][1]);
            glVertex3f(cx + ss * Sx + tt * Tx, cy + ss * Sy + tt * Ty, -1.0f);
          }
        }
    }
    if (open) glEnd();
    t->composed += list->count;
  }

  // Shading, multiplied in at twice the stored half-scale value.
  if (t->shading_textures && t->W > 0) {
    glEnable(GL_BLEND);
    // These factors add source times destination to itself, giving 2 * source * destination. A
    // stored 0.5 leaves the ground unchanged, 0.25 halves it, and larger results are clamped at
    // full brightness.
    glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    const int cx0 = 2 * a, cz0 = 2 * b, cells = 2 * w;
    const float cell_to_square = 1.0f / (float)w;  // one height cell in -1..1 units
    for (int pz = cz0; pz < cz0 + cells;) {
      // Cells past the last block's nominal end still belong to that block, because the quotient
      // is clamped.
      const int bz = clampi(pz / shading_block_cells, 0, t->W - 1);
      // A piece ends after 64 cells, at the end of the square or at the block's border, whichever
      // comes first. The border matters because a quad samples a single shading texture; the last
      // block has no neighbour to stop at.
      int pz1 = pz + 64;
      if (pz1 > cz0 + cells) pz1 = cz0 + cells;
      if (bz < t->W - 1 && pz1 > (bz + 1) * shading_block_cells) pz1 = (bz + 1) * shading_block_cells;
      const float sz = bz == t->W - 1 ? t->shading_texture_scale : 1.0f / 512.0f;
      for (int px = cx0; px < cx0 + cells;) {
        const int bx = clampi(px / shading_block_cells, 0, t->W - 1);
        int px1 = px + 64;
        if (px1 > cx0 + cells) px1 = cx0 + cells;
        if (bx < t->W - 1 && px1 > (bx + 1) * shading_block_cells) px1 = (bx + 1) * shading_block_cells;
        const float sx = bx == t->W - 1 ? t->shading_texture_scale : 1.0f / 512.0f;
        glBindTexture(GL_TEXTURE_2D, (GLuint)t->shading_textures[bz * t->W + bx]);
        render_stats.texture_changes++;
        // Cell 0 of a block lies 32 texels into its texture, and the extra half hits the texel's
        // centre. Cell 100 in a block with scale 1/512 gives 132.5 / 512, about 0.259.
        const float u0 = ((float)(px - shading_block_cells * bx) + 32.5f) * sx;
        const float u1 = ((float)(px1 - shading_block_cells * bx) + 32.5f) * sx;
        const float v0 = ((float)(pz - shading_block_cells * bz) + 32.5f) * sz;
        const float v1 = ((float)(pz1 - shading_block_cells * bz) + 32.5f) * sz;
        const float x0 = -1.0f + (float)(px - cx0) * cell_to_square, x1 = -1.0f + (float)(px1 - cx0) * cell_to_square;
        const float y0 = -1.0f + (float)(pz - cz0) * cell_to_square, y1 = -1.0f + (float)(pz1 - cz0) * cell_to_square;
        glBegin(GL_QUADS);
        glTexCoord2f(u0, v0);
        glVertex3f(x0, y0, -1.0f);
        glTexCoord2f(u1, v0);
        glVertex3f(x1, y0, -1.0f);
        glTexCoord2f(u1, v1);
        glVertex3f(x1, y1, -1.0f);
        glTexCoord2f(u0, v1);
        glVertex3f(x0, y1, -1.0f);
        glEnd();
        px = px1;
      }
      pz = pz1;
    }
  }
  glDisable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

}  // namespace

// Draws the tile square into target and puts the GL state back afterwards. If the framebuffer is
// incomplete or the window is too small, it logs that and leaves the texture's contents as they
// were.
void compose_ground_texture(terrain* t, texture_id target, int tile_x, int tile_z, int width) {
  if (!gl_live() || !target || width <= 0 || !t->tilemap) return;
  const int T = t->ring_texture_size;
  if (T <= 0) return;
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  // The matrices and the matrix mode are not part of these bits, so both matrix stacks are pushed
  // separately below.
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_TEXTURE_BIT | GL_CURRENT_BIT |
               GL_VIEWPORT_BIT | GL_FOG_BIT | GL_LIGHTING_BIT);
  // Depth writes are off so that composing through the back buffer leaves its depth values alone.
  glDepthMask(GL_FALSE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glDisable(GL_CULL_FACE);
  glDisable(GL_ALPHA_TEST);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();

  if (t->framebuffer) {
    gl_ep.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, t->framebuffer);
    gl_ep.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, (GLuint)target, 0);
    GLenum status = gl_ep.glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    if (status != GL_FRAMEBUFFER_COMPLETE_EXT) {
      console_printf("Framebuffer error %x\n", (unsigned)status);
    } else {
      glViewport(0, 0, T, T);
      glMatrixMode(GL_PROJECTION);
      glLoadIdentity();
      // At the near distance 0.5 the view reaches 0.5 to each side, so at z = -1 it reaches 1 and
      // the square fills the viewport exactly.
      glFrustum(-0.5, 0.5, -0.5, 0.5, 0.5, 2.0);
      glMatrixMode(GL_MODELVIEW);
      compose_draw(t, tile_x, tile_z, width);
    }
    // The texture is detached before it is used again, so it is not both render target and sampled
    // texture.
    gl_ep.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, 0, 0);
    gl_ep.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    if (status == GL_FRAMEBUFFER_COMPLETE_EXT) {
      glBindTexture(GL_TEXTURE_2D, (GLuint)target);
      // Rendering reached level 0 alone; the smaller levels still show the old ground until they
      // are rebuilt here.
      if (gl_ep.glGenerateMipmapEXT) gl_ep.glGenerateMipmapEXT(GL_TEXTURE_2D);
    }
  } else {
    // The back buffer: in pieces no larger than the window, each copied into its
    // place in the texture.
    int fw = window_size[0] > 0 ? window_size[0] : viewport[2];
    int fh = window_size[1] > 0 ? window_size[1] : viewport[3];
    // Halves the texture size until a piece fits the window. A texture of 1024 in a window of 800
    // x 600 gives pieces of 512, so four are drawn.
    int piece = T;
    while (piece > 1 && (piece > fw || piece > fh)) piece >>= 1;
    if (piece < 16 && piece < T) {
      log_printf("Ground texture not composed: the window (%dx%d) is too small\n", fw, fh);
    } else {
      // The composition overwrites a corner of the back buffer, so this has to happen before the
      // frame's scene is drawn.
      glReadBuffer(GL_BACK);
      glDrawBuffer(GL_BACK);
      const int pieces = T / piece;
      const int before = t->composed;
      int counted = -1;  // every piece draws the same quads; count them once
      for (int py = 0; py < pieces; py++)
        for (int px = 0; px < pieces; px++) {
          glViewport(0, 0, piece, piece);
          glMatrixMode(GL_PROJECTION);
          glLoadIdentity();
          // The whole square spans -0.5..0.5 at the near plane; this piece is a part of it.
          const double l = -0.5 + (double)px / pieces, r = -0.5 + (double)(px + 1) / pieces;
          const double bt = -0.5 + (double)py / pieces, tp = -0.5 + (double)(py + 1) / pieces;
          // With two pieces per side, px = 1 spans 0 to 0.5 at the near plane, the right half of
          // the square. The geometry stays the same and the projection selects the part.
          glFrustum(l, r, bt, tp, 0.5, 2.0);
          glMatrixMode(GL_MODELVIEW);
          compose_draw(t, tile_x, tile_z, width);
          if (counted < 0) counted = t->composed - before;
          t->composed = before + counted;
          glBindTexture(GL_TEXTURE_2D, (GLuint)target);
          // Each piece is drawn in the same lower left corner, so it must be copied out before the
          // next one covers it.
          glCopyTexSubImage2D(GL_TEXTURE_2D, 0, px * piece, py * piece, 0, 0, piece, piece);
        }
    }
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  // Comes after glPopAttrib, so depth writing is on afterwards whatever the caller had set.
  glDepthMask(GL_TRUE);
}

// Composes the dirty ground blocks, moves the rings along with the camera and then spends the rest
// of the call on at most one ring slot. The early returns and the order of the steps matter, since
// ring_origin follows the camera cell stored in t.
void ground_textures_update(terrain* t) {
  if (!t->heights || !t->tilemap || t->n < 6) return;
  if (renderer_flag < 0) {
    renderer_flag = gl_caps.renderer && strstr(gl_caps.renderer, "ATI Radeon X1270") ? 1 : 0;
    if (renderer_flag) log_printf("Working around ATI Radeon X1270 bug\n");
  }
  int old_x[ground_ring_levels], old_z[ground_ring_levels];
  // The value -1000000 marks a camera cell that has not been set yet; the rings then have no
  // earlier position to move from.
  const bool had_cell = t->camera_cell_x != -1000000 && t->camera_cell_z != -1000000;
  for (int b = 0; b < ground_ring_levels; b++) {
    // The old origins have to be read before the camera cell is updated below, or the shift would
    // always come out as zero.
    if (had_cell) ring_origin(t, b, &old_x[b], &old_z[b]);
    else old_x[b] = old_z[b] = -1000000;
  }
  const int B = 1 << (t->n - 6);
  if (t->ground_dirty && t->ground_block_textures)
    for (int k = 0; k < B * B; k++)
      if (t->ground_dirty[k >> 5] & (1u << (k & 31))) {
        // The block number splits into column and row: on a map of 4 x 4 blocks, block 6 is column
        // 2, row 1 and starts at tile (128, 64). Dirty blocks are not limited to one per frame.
        compose_ground_texture(t, t->ground_block_textures[k], ground_block_tiles * (k % B), ground_block_tiles * (k / B),
                               ground_block_tiles);
        t->ground_dirty[k >> 5] &= ~(1u << (k & 31));
      }
  // Reset after the blocks, so that the count holds the ring work of this frame.
  t->composed = 0;
  {
    float cx = floorf(t->camera[0] / t->spacing), cz = floorf(t->camera[2] / t->spacing);
    t->camera_cell_x = !(cx > -1048576.0f) ? -1048576 : (cx > 1048576.0f ? 1048576 : (int)cx);
    t->camera_cell_z = !(cz > -1048576.0f) ? -1048576 : (cz > 1048576.0f ? 1048576 : (int)cz);
  }
  for (int b = ground_ring_levels - 1; b >= 0; b--) {
    int nx, nz;
    ring_origin(t, b, &nx, &nz);
    // Without an earlier position, a shift of 1000 puts each slot outside the old ring, so the
    // whole level is composed afresh.
    const int dx = had_cell ? nx - old_x[b] : 1000, dz = had_cell ? nz - old_z[b] : 1000;
    if (dx == 0 && dz == 0) continue;
    texture_id tex[16];
    int ready[16], dirty[16];
    // The slots are permuted in place, so the old arrangement is copied first; otherwise entries
    // would be overwritten before they are read.
    memcpy(tex, t->level_rings[b], sizeof tex);
    memcpy(ready, t->ring_ready[b], sizeof ready);
    memcpy(dirty, t->ring_dirty[b], sizeof dirty);
    for (int r = 0; r < 4; r++)
      for (int c = 0; c < 4; c++) {
        const int oc = c + dx, orow = r + dz;
        // Textures travel with the ground they show, wrapping around modulo 4, also for negative
        // shifts. With dx = 1, column 0 takes over column 1's texture, and column 3 gets the one
        // from column 0, whose ground has left the ring.
        const int from = (((r + dz) & 3) << 2) | ((c + dx) & 3);
        t->level_rings[b][r * 4 + c] = tex[from];
        const bool inside = oc >= 0 && oc <= 3 && orow >= 0 && orow <= 3;
        // A slot that has wrapped holds a picture of other ground, so it is not ready. Its dirty
        // stamp can go, as the coming composition draws everything anew.
        t->ring_ready[b][r * 4 + c] = inside ? ready[from] : 0;
        t->ring_dirty[b][r * 4 + c] = inside ? dirty[from] : 0;
      }
  }
  const int limit = ground_level_limit();
  // Slots without a valid picture come before stale ones, and coarse levels before fine, so wide
  // areas are covered first. One is composed per frame: with limit 0, a full reset of 6 levels of
  // 16 slots takes 96 frames.
  for (int b = ground_ring_levels - 1; b >= limit; b--) {
    for (int s = 0; s < 16; s++)
      if (!t->ring_ready[b][s]) {
        int x0, z0;
        ring_origin(t, b, &x0, &z0);
        t->ring_ready[b][s] = 1;
        t->ring_dirty[b][s] = 0;
        // Slot 6 is column 2, row 1. At level 3 with origin (5, 4) it starts at tile (56, 40) and
        // is 8 tiles wide.
        compose_ground_texture(t, t->level_rings[b][s], (x0 + (s & 3)) << b, (z0 + (s >> 2)) << b, 1 << b);
        return;
      }
  }
  // Once the slots are all ready, the one that has been stale longest is refreshed. On equal
  // stamps the finer level wins, because the search starts there and replaces its pick on a
  // strictly smaller stamp.
  int best_b = -1, best_s = -1, best = INT_MAX;
  for (int b = limit; b < ground_ring_levels; b++)
    for (int s = 0; s < 16; s++) {
      int stamp = t->ring_dirty[b][s];
      if (stamp > 0 && stamp < best) {
        best = stamp;
        best_b = b;
        best_s = s;
      }
    }
  if (best_b >= 0) {
    int x0, z0;
    ring_origin(t, best_b, &x0, &z0);
    t->ring_dirty[best_b][best_s] = 0;
    compose_ground_texture(t, t->level_rings[best_b][best_s], (x0 + (best_s & 3)) << best_b,
                           (z0 + (best_s >> 2)) << best_b, 1 << best_b);
  }
}
