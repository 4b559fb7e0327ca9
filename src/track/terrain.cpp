// The terrain record and its files: terrain_load reads the header of terrain.hf, then
// the shading, the ground tiles, the tile map and the shadows of a track folder, and only
// then the heights (inline after ":" or in terrain.png) and the decals; terrain_save
// writes them back (the editor's save); terrain_free releases everything. load_track
// and free_track call these; the GL objects of the record are made through the
// terrain_gl_* seam.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "files/rmd160.h"
#include "files/search.h"
#include "files/stream.h"
#include "game/util.h"
#include "platform/sys.h"
#include "track/terrain.h"
#include "track/track.h"
#include "track/track_deps.h"
#include "track/safe_write.h"

// Static storage starts zeroed, so the first terrain_load finds null pointers and has nothing to
// free.
terrain terrain_record;
terrain* current_terrain = &terrain_record;

// A zeroed list is a valid empty one; it grows to 16 entries and then doubles. The realloc result
// goes to a separate pointer, so a failed growth leaves the old entries in place.
int index_list_append(index_list* list, int value) {
  if (list->count >= list->capacity) {
    int cap = list->capacity ? list->capacity * 2 : 16;
    int* p = (int*)realloc(list->items, (size_t)cap * sizeof(int));
    if (!p) return 0;
    list->items = p;
    list->capacity = cap;
  }
  list->items[list->count++] = value;
  return 1;
}

void index_list_free(index_list* list) {
  free(list->items);
  list->items = nullptr;
  list->count = list->capacity = 0;
}

// The caller closes the stream. Optional files, or those with a fallback, are opened with warn 0
// to keep their absence quiet.
stream* open_terrain_file(const char* folder, const char* file, const char* mode, int warn) {
  char* name = xstrjoin(folder, "/", file);
  stream* s = stream_open(name, mode);
  if (!s && warn) console_printf("Can't open '%.950s'\n", name);
  free(name);
  return s;
}

static void heights_digest_log(const rmd160_context* c) {
  // 20 bytes give 40 digits and a terminator. Each snprintf overwrites the terminator of the one
  // before.
  char hex[41];
  for (int k = 0; k < 20; k++) snprintf(hex + 2 * k, 3, "%02x", c->digest[k]);
  log_printf("%s\n", hex);
}

// Counts the nodes of a full quadtree with levels 0 to n: n = 7 gives (65536 - 1) / 3 = 21845.
static int quadtree_nodes(int n) {
  // (4^(n+1) - 1) / 3
  long long p = 1LL << (2 * (n + 1));
  return (int)((p - 1) / 3);
}

// Maps 16-bit samples linearly onto the header's range, 0 to min_height and 65535 to max_height,
// so both must be set before the call. The digest runs over the samples as low byte, high byte in
// either format, so equal samples give equal digests.
static int read_heights(terrain* t, stream* hf, int inline_data, const char* folder) {
  const int S = t->S;
  const float range = t->max_height - t->min_height, mn = t->min_height;
  const float inv = 1.0f / 65535.0f;
  rmd160_context digest;
  rmd160_init(&digest);
  int ok = 1;
  if (inline_data) {
    // 4097 is S at the largest accepted n, so the header check in terrain_load is what keeps a row
    // within this buffer.
    unsigned char row[2 * 4097];
    for (int j = 0; j < S && ok; j++) {
      int want = 2 * S, got = 0;
      // A read may return fewer bytes than asked, so only a result of 0 or less counts as the end
      // of the data.
      while (got < want) {
        int r = stream_read(hf, row + got, want - got);
        if (r <= 0) break;
        got += r;
      }
      if (got < want) {
        ok = 0;
        break;
      }
      rmd160_update(&digest, row, (size_t)want);
      for (int i = 0; i < S; i++) {
        unsigned v = (unsigned)row[2 * i] | ((unsigned)row[2 * i + 1] << 8);
        t->heights[j * S + i] = range * (float)v * inv + mn;
      }
    }
  } else {
    char* name = xstrjoin(folder, "/terrain.png");
    uint16_t* px = nullptr;
    int w = 0, h = 0;
    // An unreadable image is not an error here: the field becomes flat at min_height and the
    // digest covers zeros.
    int have = read_png_gray16(name, &px, &w, &h) && px && w > 0 && h > 0;
    free(name);
    for (int j = 0; j < S; j++) {
      for (int i = 0; i < S; i++) {
        unsigned v = 0;
        // An image of another size is accepted. A smaller one repeats its last row and column, a
        // larger one is cut off.
        if (have) v = px[(size_t)(j < h ? j : h - 1) * (size_t)w + (size_t)(i < w ? i : w - 1)];
        unsigned char b[2] = {(unsigned char)(v & 255), (unsigned char)(v >> 8)};
        rmd160_update(&digest, b, 2);
        t->heights[j * S + i] = have ? range * (float)v * inv + mn : mn;
      }
    }
    free(px);
  }
  if (!ok) {
    console_print("Error reading heights: the height data ends early\n");
    return 0;
  }
  rmd160_final(&digest);
  if (verbose >= 2) heights_digest_log(&digest);
  return 1;
}

// Prefers shadingx2.ppm, which holds the half-scale bytes just as the record does. shading.ppm is
// full scale and is halved on reading, so 200 becomes 100.
static int load_shading(terrain* t, const char* folder) {
  int halve = 0;
  stream* s = open_terrain_file(folder, "shadingx2.ppm", "rb", 0);
  if (!s) {
    s = open_terrain_file(folder, "shading.ppm", "rb", 1);
    if (!s) return 0;
    halve = 1;
  }
  unsigned char* px = nullptr;
  int w = 0, h = 0;
  int ok = read_rgb_image(s, &px, &w, &h);
  stream_close(s);
  if (!ok || !px) {
    free(px);
    console_print("Error reading shading\n");
    return 0;
  }
  // The record has no separate shading size; everything indexes it by S, so another size can't be
  // used.
  if (w != t->S || h != t->S) {
    free(px);
    console_printf("Bad shading dimensions (%dx%d)\n", w, h);
    return 0;
  }
  size_t n = (size_t)t->S * (size_t)t->S * 3;
  t->shading = (unsigned char*)xmalloc(n);
  for (size_t k = 0; k < n; k++) t->shading[k] = halve ? (unsigned char)(px[k] >> 1) : px[k];
  free(px);
  return 1;
}

// A missing file is fine and leaves the zeroed array, which means full light everywhere. A file
// that is present but unreadable or of the wrong size fails the load.
static int load_shadows(terrain* t, const char* folder) {
  size_t n = (size_t)t->S * (size_t)t->S;
  t->shadows = (unsigned char*)xcalloc(n, 1);
  stream* s = open_terrain_file(folder, "shadows.pgm", "rb", 0);
  if (!s) return 1;
  unsigned char* px = nullptr;
  int w = 0, h = 0;
  int ok = read_pgm(s, &px, &w, &h);
  stream_close(s);
  if (!ok || !px) {
    free(px);
    console_print("Error reading shadows\n");
    return 0;
  }
  if (w != t->S || h != t->S) {
    free(px);
    log_printf("Bad shadow dimensions (%dx%d)\n", w, h);
    return 0;
  }
  // The file stores light, the record stores shadow: 255 in the file becomes 0.
  for (size_t k = 0; k < n; k++) t->shadows[k] = (unsigned char)(255 - px[k]);
  free(px);
  return 1;
}

// Without the file decals stays null, and terrain_save_to then writes none. A file without a
// usable line leaves an empty but non-null array, which is saved as an empty file.
static void load_decals(terrain* t, const char* folder) {
  stream* s = open_terrain_file(folder, "decals", "rb", 0);
  if (!s) return;
  t->decal_capacity = 16;
  t->decals = (decal*)xmalloc(sizeof(decal) * 16);
  t->decal_count = 0;
  for (;;) {
    float x, z, angle, size, aspect;
    char name[1024];
    // The width 1023 leaves room for the terminator in name, and the trailing blank skips the line
    // end. The first entry that doesn't parse ends the list, while the checks below skip just
    // their own entry.
    if (stream_scanf(s, "[ %f %f ] %f %f %f %1023s ", &x, &z, &angle, &size, &aspect, name) != 6) break;
    if (!std::isfinite(x) || !std::isfinite(z) || !std::isfinite(angle) || !std::isfinite(size) ||
        !std::isfinite(aspect))
      continue;
    if (!track_file_name_ok(name)) {
      console_printf("Warning: bad file name '%.900s'\n", name);
      continue;
    }
    texture_id tex = load_texture(name);
    if (!tex) continue;
    if (t->decal_count >= t->decal_capacity) {
      t->decal_capacity *= 2;
      t->decals = (decal*)xrealloc(t->decals, sizeof(decal) * (size_t)t->decal_capacity);
    }
    decal* d = &t->decals[t->decal_count++];
    d->texture = tex;
    d->x = x;
    d->z = z;
    d->angle = angle;
    d->size = size;
    d->aspect = aspect;
    // Stored with the decal, so code that changes angle must renew both.
    d->sin_angle = sinf(angle);
    d->cos_angle = cosf(angle);
  }
  stream_close(s);
  // Done once, after the array has its final size and order, because the grid holds decal indices.
  decal_grid_rebuild(t);
}

// Opens and reads the ground tiles: tileinfo, else texturelist. 0 when neither opens
// or no tile is defined.
static int load_ground_tiles(terrain* t, const char* folder) {
  stream* ti = open_terrain_file(folder, "tileinfo", "rb", 0);
  if (ti) {
    load_tileinfo(t, ti);
  } else {
    ti = open_terrain_file(folder, "texturelist", "rb", 1);
    if (!ti) return 0;
    load_texturelist(t, ti);
  }
  stream_close(ti);
  if (verbose >= 1) log_printf("%lu bytes texture memory used after ground tiles loaded\n", (unsigned long)texture_bytes);
  // Without a ground tile the tile map would index a tile that was never set.
  if (t->tile_count <= 0) {
    console_print("Error reading ground tiles: the track defines no tile\n");
    return 0;
  }
  return 1;
}

static int load_tilemap(terrain* t, const char* folder) {
  stream* tm = open_terrain_file(folder, "tilemap", "rb", 1);
  if (!tm) return 0;
  // 4^n tiles, each two cells wide: n = 7 gives 128 x 128 = 16384 bytes. The array is zeroed, so a
  // file that ends early leaves tile 0 in the rest.
  size_t tiles = (size_t)1 << (2 * t->n);
  t->tilemap = (unsigned char*)xcalloc(tiles, 1);
  size_t have = 0;
  while (have < tiles) {
    int chunk = (int)((tiles - have) > 65536 ? 65536 : (tiles - have));
    int r = stream_read(tm, t->tilemap + have, chunk);
    if (r <= 0) break;
    have += (size_t)r;
  }
  stream_close(tm);
  // Indices past the last defined tile become the last tile, so lookups in tiles stay within what
  // was defined. This relies on tile_count being at least 1, which load_ground_tiles ensures.
  for (size_t k = 0; k < tiles; k++)
    if (t->tilemap[k] >= t->tile_count) t->tilemap[k] = (unsigned char)(t->tile_count - 1);
  return 1;
}

int terrain_load(terrain* t, const char* folder) {
  // The old arrays must go before the memset, which would lose their pointers. The memset in turn
  // lets terrain_free run after a load that stopped halfway, since whatever was not reached is
  // null.
  if (t->heights || t->shading || t->tilemap) terrain_free(t);
  memset(t, 0, sizeof *t);
  t->camera_cell_x = t->camera_cell_z = -1000000;
  t->ring_texture_size = 128;

  stream* hf = open_terrain_file(folder, "terrain.hf", "rb", 1);
  if (!hf) return 0;
  int n = 0;
  float L = 0, mn = 0, mx = 0;
  // The trailing blank skips the white space after the header, so the next character read is the
  // marker. Inline heights begin directly after the colon.
  int got = stream_scanf(hf, "%d %f %f %f ", &n, &L, &mn, &mx);
  // The header is outside input: n outside 7..11 breaks the ring and block
  // arithmetic, and a spacing or height range that is not a finite number would
  // reach every query.
  if (got != 4 || n < terrain_min_n || n > terrain_max_n || !(L > 0.0f) || !std::isfinite(L) ||
      !std::isfinite(mn) || !std::isfinite(mx)) {
    console_print("Bad height field parameters\n");
    console_print("Error reading heights\n");
    stream_close(hf);
    return 0;
  }
  int marker = stream_getc(hf);
  t->n = n;
  // One sample more than cells: n = 7 gives 256 cells and 257 samples per side.
  t->S = (1 << (n + 1)) + 1;
  t->spacing = L;
  t->tile_size = 2.0f * L;
  t->world_size = (float)(1 << (n + 1)) * L;
  t->detail = terrain_detail;  // render_tuning: 0.125 / Ground Geometric Detail, or --detail
  t->height_revision = 1;
  t->max_height = mx;
  t->min_height = mn;
  t->error_pass_state = 0;
  t->error_level = n;
  t->error_col = t->error_row = 0;
  t->error_first = 0;

  // Every other file of the folder is read and checked against the header before the
  // heights: a broken track fails before the S x S field is built and the whole
  // level-of-detail error pass has run over it.
  if (!load_shading(t, folder)) {
    stream_close(hf);
    terrain_free(t);
    return 0;
  }
  if (verbose >= 1) log_printf("%lu bytes texture memory used before ground tiles loaded\n", (unsigned long)texture_bytes);
  // The order matters: load_tilemap limits its indices by the tile_count that load_ground_tiles
  // sets.
  if (!load_ground_tiles(t, folder) || !load_tilemap(t, folder) || !load_shadows(t, folder)) {
    stream_close(hf);
    terrain_free(t);
    return 0;
  }

  int nodes = quadtree_nodes(n);
  // One bit per node, rounded up to whole words: 21845 nodes take 683 words.
  t->node_bits = (uint32_t*)xcalloc((size_t)(nodes + 31) / 32, 4);
  size_t samples = (size_t)t->S * (size_t)t->S;
  t->heights = (float*)xmalloc(samples * sizeof(float));
  if (!read_heights(t, hf, marker == ':', folder)) {
    stream_close(hf);
    terrain_free(t);
    return 0;
  }
  stream_close(hf);
  // Both error arrays and the heights must exist before the error pass, which runs here without a
  // budget.
  t->node_errors[0] = (float*)xcalloc((size_t)nodes, sizeof(float));
  t->node_errors[1] = (float*)xcalloc((size_t)nodes, sizeof(float));
  terrain_lod_errors(t, 0);

  // A shading block is 448 = 7 * 64 cells, and a partial block counts as one: n = 7 gives (4 + 6)
  // / 7 = 1, n = 8 gives (8 + 6) / 7 = 2.
  t->W = (((1 << (n + 1)) / 64) + 6) / 7;
  t->shading_dirty = (uint32_t*)xcalloc((size_t)(t->W * t->W + 31) / 32, 4);
  t->shading_upload_cursor = 0;
  // B is 2 at n = 7 and 32 at n = 11. Every ground block starts dirty; the memset also sets the
  // unused bits after B * B in the last word.
  int B = 1 << (n - 6);
  t->ground_dirty = (uint32_t*)xmalloc((size_t)(B * B + 31) / 32 * 4);
  memset(t->ground_dirty, 0xff, (size_t)(B * B + 31) / 32 * 4);

  terrain_gl_setup(t);
  // Decals can't fail the load: load_decals returns nothing and leaves out what it can't use.
  load_decals(t, folder);
  return 1;
}

static int temp_open(safe_write* f, const char* folder, const char* file) {
  char* name = xstrjoin(folder, "/", file);
  int ok = safe_write_open(f, name);
  free(name);
  if (!ok) console_printf("Can't open '%s'\n", file);
  return ok;
}

// Each file is replaced on its own, so a failure partway returns 0 with the earlier files already
// new and the later ones still old. The record's height range is updated as a side effect.
int terrain_save_to(terrain* t, const char* folder) {
  if (!t->heights || !t->shading || !t->tilemap) return 0;
  const int S = t->S;
  const size_t samples = (size_t)S * (size_t)S;
  safe_write f;
  if (!temp_open(&f, folder, "terrain.hf")) return 0;
  // terrain_deform only ever widens the range, so it is measured again here. The tight range
  // spends all 16 bits on the real heights, and the header and the image must use the same pair or
  // the heights would load scaled wrongly.
  float mn = t->heights[0], mx = t->heights[0];
  for (size_t k = 1; k < samples; k++) {
    if (t->heights[k] < mn) mn = t->heights[k];
    if (t->heights[k] > mx) mx = t->heights[k];
  }
  t->min_height = mn;
  t->max_height = mx;
  // No colon follows the header, which sends terrain_load to terrain.png for the heights.
  safe_write_check(&f, stream_printf(f.s, "%d %f %f %f\n", t->n, (double)t->spacing, (double)mn, (double)mx));
  if (!safe_write_close(&f)) return 0;

  // Heights as 16-bit gray; a flat field (max = min) saves every sample as 0.
  {
    uint16_t* px = (uint16_t*)xmalloc(samples * sizeof(uint16_t));
    float scale = mx > mn ? 1.0f / (mx - mn) : 0.0f;
    for (size_t k = 0; k < samples; k++) {
      // Adding 0.5 rounds to the nearest step: with a range of 0 to 2, height 1 gives 32767.5 +
      // 0.5 = 32768. The clamp keeps rounding errors from wrapping in 16 bits.
      float v = (t->heights[k] - mn) * scale * 65535.0f + 0.5f;
      px[k] = (uint16_t)(v < 0.0f ? 0.0f : (v > 65535.0f ? 65535.0f : v));
    }
    char* final_name = xstrjoin(folder, "/terrain.png");
    // write_png_gray16 takes a file name, not a stream, so the temporary name and the rename are
    // done by hand here.
    char* temp_name = xstrjoin(final_name, ".tmp");
    int ok = write_png_gray16(temp_name, px, S, S) && file_rename(temp_name, final_name);
    if (!ok) console_printf("Error writing '%s'\n", final_name);
    free(px);
    free(final_name);
    free(temp_name);
    if (!ok) return 0;
  }

  char header[64];
  snprintf(header, sizeof header, "P6\n%d %d\n255\n", S, S);
  if (!temp_open(&f, folder, "shading.ppm")) return 0;
  safe_write_bytes(&f, header, strlen(header));
  {
    unsigned char row[3 * 4097];
    for (int j = 0; j < S; j++) {
      for (int k = 0; k < 3 * S; k++) {
        // Back to full scale: 100 becomes 200, but 130 would be 260 and is cut to 255. Shades
        // above 127 are therefore lost in this file.
        int v = 2 * t->shading[(size_t)j * 3 * S + k];
        row[k] = (unsigned char)(v > 255 ? 255 : v);
      }
      safe_write_bytes(&f, row, (size_t)3 * S);
    }
  }
  if (!safe_write_close(&f)) return 0;

  // The stored bytes go out unchanged, so this file keeps the bright shades that shading.ppm cuts
  // off, and load_shading tries it first.
  if (!temp_open(&f, folder, "shadingx2.ppm")) return 0;
  safe_write_bytes(&f, header, strlen(header));
  safe_write_bytes(&f, t->shading, samples * 3);
  if (!safe_write_close(&f)) return 0;

  if (!temp_open(&f, folder, "tilemap")) return 0;
  safe_write_bytes(&f, t->tilemap, (size_t)1 << (2 * t->n));
  if (!safe_write_close(&f)) return 0;

  // With null decals an existing decals file in the folder is left as it is.
  if (t->decals) {
    if (!temp_open(&f, folder, "decals")) return 0;
    // Stops at the first failed write; safe_write_close then discards the temporary file. A decal
    // whose texture has no name is left out.
    for (int k = 0; k < t->decal_count && f.ok; k++) {
      const decal* d = &t->decals[k];
      const char* name = texture_name(d->texture);
      if (!name) continue;
      safe_write_check(&f, stream_printf(f.s, "[%f %f] %f %f %f %s\n", (double)d->x, (double)d->z,
                                         (double)d->angle, (double)d->size, (double)d->aspect, name));
    }
    if (!safe_write_close(&f)) return 0;
  }
  return 1;
}

// The folder comes from the global track record, not from t.
int terrain_save(terrain* t) {
  char* folder = xstrjoin("@", track.folder);
  int ok = terrain_save_to(t, folder);
  free(folder);
  return ok;
}

// Works on a partly loaded record too, since free accepts null, and the pointers are cleared so
// that a second call frees nothing twice. The GL release runs while the texture id arrays still
// exist.
void terrain_free(terrain* t) {
  terrain_gl_free(t);
  if (t->decals) {
    free(t->decals);
    t->decals = nullptr;
    for (int k = 0; k < 64; k++) index_list_free(&t->decal_grid[k]);
    index_list_free(&t->decal_query[0]);
    index_list_free(&t->decal_query[1]);
  }
  t->decal_count = t->decal_capacity = 0;
  free(t->shadows);
  free(t->shading_dirty);
  free(t->ground_dirty);
  free(t->shading_textures);
  free(t->ground_block_textures);
  free(t->tilemap);
  free(t->shading);
  free(t->heights);
  free(t->node_bits);
  free(t->node_errors[0]);
  free(t->node_errors[1]);
  free(t->image_scratch);
  t->shadows = nullptr;
  t->shading_dirty = t->ground_dirty = nullptr;
  t->shading_textures = nullptr;
  t->ground_block_textures = nullptr;
  t->tilemap = t->shading = nullptr;
  t->heights = nullptr;
  t->node_bits = nullptr;
  t->node_errors[0] = t->node_errors[1] = nullptr;
  t->image_scratch = nullptr;
  // n, S and the other sizes keep their old values, so an emptied record is known by its null
  // pointers.
  t->tile_count = 0;
}
