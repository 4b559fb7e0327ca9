// Track objects: billboards, statues and flaggers with their files, and the statue
// grid. load_track creates the arrays, the timing gates add the start-gate statues,
// and the track's "billboards", "statues" and "flaggers" files add the rest; the
// editor adds, reseats and saves them; the scene draws them; the rider collision
// looks statues up through the grid.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "files/stream.h"
#include "game/util.h"
#include "track/safe_write.h"
#include "track/timing_gates.h"
#include "track/track.h"
#include "render/gl_ext.h"
#include "track/track_deps.h"
#include "track/track_objects.h"

// Keeps billboards, statues and flaggers in growable arrays and hands out indices, which stay
// valid when an array moves; pointers into the arrays do not. add_billboard and add_statue check
// the file names, load what they name and seat the object on the terrain, and the file loaders
// call them for entries with finite numbers. The writers start at first_saved_statue and
// first_saved_billboard, so objects that come from other files are left out. The statue grid
// stores indices and is filled separately, by statue_grid_insert or statue_grid_rebuild.
billboard* billboards = nullptr;
int billboard_count = 0, billboard_capacity = 0;
// Two slots are reserved per billboard; add_billboard only zeroes them.
int* billboard_order = nullptr;
int billboard_order_count = 0, billboard_order_capacity = 0;
statue* statues = nullptr;
int statue_count = 0, statue_capacity = 0;
flagger* flaggers = nullptr;
int flagger_count = 0, flagger_capacity = 0;
starter_t starter;
lap_board_t lap_board;
int first_saved_statue = 0, first_saved_billboard = 0;
// Eight rows by eight columns: the row follows z, the column x, and the cell is row * 8 + column.
index_list statue_grid[64];

// Grows a typed array by doubling (first capacity 16); allocation failure ends the
// program through the allocate-or-exit path.
template <typename T>
static void grow(T** items, int* capacity, int needed) {
  if (needed <= *capacity) return;
  // From 16, a need of 17 gives 32 and a need of 40 gives 64. The array may move, so an element's
  // address must be taken again after growing.
  int cap = *capacity ? *capacity : 16;
  while (cap < needed) cap *= 2;
  *items = (T*)xrealloc(*items, sizeof(T) * (size_t)cap);
  *capacity = cap;
}

void track_objects_create() {
  // Releases the previous track's objects first, so a second load neither leaks them nor appends
  // to them.
  track_objects_free();
  grow(&billboard_order, &billboard_order_capacity, 16);
  grow(&billboards, &billboard_capacity, 16);
  grow(&statues, &statue_capacity, 16);
  grow(&flaggers, &flagger_capacity, 16);
  for (int k = 0; k < 64; k++) index_list_free(&statue_grid[k]);
  reset_flaggers();
}

void track_objects_free() {
  for (int k = 0; k < 64; k++) index_list_free(&statue_grid[k]);
  for (int k = 0; k < statue_count; k++) {
    // Each statue owns its shape instance. Meshes, textures and file names are not released here.
    free(statues[k].shape_instance);
    statues[k].shape_instance = nullptr;
  }
  free(statues);
  free(billboards);
  free(billboard_order);
  free(flaggers);
  statues = nullptr;
  billboards = nullptr;
  billboard_order = nullptr;
  flaggers = nullptr;
  statue_count = statue_capacity = 0;
  billboard_count = billboard_capacity = 0;
  billboard_order_count = billboard_order_capacity = 0;
  flagger_count = flagger_capacity = 0;
  first_saved_statue = first_saved_billboard = 0;
  // Index 0 is a real billboard, so -1 stands for none.
  starter.billboard = -1;
  lap_board.billboard = -1;
}

// Gives null for an empty or refused name, and callers then skip the load. The name is interned
// because the loaders overwrite their buffers with the next line while the object keeps the
// pointer.
static const char* checked_name(const char* name) {
  if (!name || !*name) return nullptr;
  if (!track_file_name_ok(name)) {
    console_printf("Warning: bad file name '%.900s'\n", name);
    return nullptr;
  }
  return intern_string(name);
}

static int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int add_billboard(float x, float height_offset, float z, float height, float aspect, const char* texture_name) {
  billboard b;
  memset(&b, 0, sizeof b);
  b.colour[0] = b.colour[1] = b.colour[2] = b.colour[3] = 255;
  const char* name = texture_name;
  // An optional tint stands before the name: "#ff8000#sign.png" gives the colour 255, 128, 0 and
  // the name "sign.png". The length test comes first, so that name[7] is inside the string.
  if (name && strlen(name) >= 8 && name[0] == '#' && name[7] == '#') {
    int d[6], ok = 1;
    for (int k = 0; k < 6; k++)
      if ((d[k] = hex_digit(name[1 + k])) < 0) ok = 0;
    // With a digit that isn't hexadecimal the colour stays white and the whole text is taken as
    // the file name.
    if (ok) {
      for (int k = 0; k < 3; k++) b.colour[k] = (unsigned char)(d[2 * k] * 16 + d[2 * k + 1]);
      name += 8;
    }
  }
  b.texture_file = checked_name(name);
  if (b.texture_file) b.texture = load_texture(b.texture_file);
  b.x = x;
  b.z = z;
  b.height_offset = height_offset;
  b.height = height;
  b.aspect = aspect;
  // The offset is kept beside the resulting height because the file stores the offset, not the
  // absolute y.
  b.y = terrain_height(current_terrain, x, z) + height_offset;
  grow(&billboard_order, &billboard_order_capacity, billboard_order_count + 2);
  billboard_order[billboard_order_count++] = 0;
  billboard_order[billboard_order_count++] = 0;
  grow(&billboards, &billboard_capacity, billboard_count + 1);
  billboards[billboard_count] = b;
  return billboard_count++;
}

static int ends_with(const char* s, const char* tail) {
  size_t n = strlen(s), t = strlen(tail);
  return n >= t && strcmp(s + n - t, tail) == 0;
}

// The normal or specular map of a statue texture: "<base>_norm.png" and the like from
// the texture's name, then from the model's. Each name is tried once per call, so a
// texture and a model of the same base name cost three failed opens, not six.
static texture_id find_map(const char* texture, const char* model_file, const char* mark) {
  // For a repeat texture the base ends at the last "-" and the suffix is put back after the mark:
  // "hay-repeat.png" with "_norm" tries "hay_norm-repeat.seq", then .png, then .ppm. The model
  // "hay.ym" is next, with "hay_norm.seq" and so on.
  int repeat = ends_with(texture, "-repeat.png") || ends_with(texture, "-repeat.ppm") || ends_with(texture, "-repeat.seq");
  static const char* const kinds[3] = {".seq", ".png", ".ppm"};
  // Room for two names with three kinds each, the most one call can try.
  std::string tried[6];
  int tried_count = 0;
  // name up to tail, then mark, the repeat part and the kind.
  auto attempt = [&](const char* name, const char* tail, const char* middle, const char* kind) -> texture_id {
    std::string candidate = std::string(name, (size_t)(tail - name)) + mark + middle + kind;
    for (int k = 0; k < tried_count; k++)
      if (tried[k] == candidate) return 0;
    tried[tried_count++] = candidate;
    return load_texture(candidate.c_str());
  };
  const char* tail = strrchr(texture, repeat ? '-' : '.');
  if (tail)
    for (const char* kind : kinds)
      if (texture_id id = attempt(texture, tail, repeat ? "-repeat" : "", kind)) return id;
  const char* dot = model_file ? strrchr(model_file, '.') : nullptr;
  if (dot)
    for (const char* kind : kinds)
      if (texture_id id = attempt(model_file, dot, "", kind)) return id;
  return 0;
}

int add_statue(float x, float height_offset, float z, float angle, const char* model_name_, const char* texture_name_,
               const char* shape_name) {
  statue s;
  memset(&s, 0, sizeof s);
  // An angle of 3.25 or more is no rotation but an exponent: 5 gives a facing distance of 32.
  // Ordinary angles leave it at 0.
  s.facing_distance = angle >= 3.25f ? powf(2.0f, angle) : 0.0f;
  s.model_file = checked_name(model_name_);
  s.texture_file = checked_name(texture_name_);
  s.shape_file = checked_name(shape_name);
  if (s.model_file) s.mesh = load_model(s.model_file);
  // Without a mesh the texture is not loaded, but its file name is kept for write_statues.
  if (s.mesh && s.texture_file) {
    s.texture = load_texture(s.texture_file);
    // Not looked for when shader programs are in use with too few texture units for
    // them: a normal map needs a second unit, a specular map a third.
    int shaders = gl_caps.fragment_shader;
    if (!shaders || gl_caps.texture_units > 1) s.normal_map = find_map(s.texture_file, s.model_file, "_norm");
    if (!shaders || gl_caps.texture_units > 2) s.specular_map = find_map(s.texture_file, s.model_file, "_spec");
  }
  if (s.shape_file) {
    s.shape_instance = ::shape_instance(s.shape_file);
    // The statue is still added. Its shape_file lets the digest and the saved file name the shape.
    if (!s.shape_instance) console_printf("Warning: missing shape file %.900s\n", s.shape_file);
  }
  s.x = x;
  s.z = z;
  s.height_offset = height_offset;
  s.angle = angle;
  s.last_hit_tick = 0;
  // Needs the position, offset and angle set above, because it derives y and the orientation from
  // them.
  reseat_statue(&s);
  grow(&statues, &statue_capacity, statue_count + 1);
  statues[statue_count] = s;
  return statue_count++;
}

// To be called after a change to x, z, angle, height offset or the ground below. It leaves the
// grid alone, so a moved statue also needs statue_grid_rebuild.
void reseat_statue(statue* s) {
  s->y = terrain_height(current_terrain, s->x, s->z) + s->height_offset;
  ground_orientation(s->orientation, s->x, s->z, s->angle);
}

static int finite_n(const float* v, int n) {
  for (int k = 0; k < n; k++)
    if (!std::isfinite(v[k])) return 0;
  return 1;
}

void load_billboards(const char* path) {
  stream* s = stream_open(path, "rb");
  if (!s) return;
  float v[5];
  char name[1024];
  // An entry that doesn't scan ends the load, whereas one that scans with a non-finite number is
  // skipped. The second number is the height above the ground.
  while (stream_scanf(s, "[ %f %f %f ] %f %f %1023s ", &v[0], &v[1], &v[2], &v[3], &v[4], name) == 6) {
    if (finite_n(v, 5)) add_billboard(v[0], v[1], v[2], v[3], v[4], name);
  }
  stream_close(s);
}

void load_statues(const char* path) {
  stream* s = stream_open(path, "rb");
  if (!s) return;
  float v[4];
  static char model[1024], texture[1024], shape[1024];
  while (stream_scanf(s, "[ %f %f %f ] %f %1023s %1023s %1023s ", &v[0], &v[1], &v[2], &v[3], model, texture,
                      shape) == 7) {
    if (!finite_n(v, 4)) continue;
    // The word "null" marks an absent file, so that each line keeps its seven fields;
    // write_statues puts it back.
    add_statue(v[0], v[1], v[2], v[3], strcmp(model, "null") ? model : nullptr,
               strcmp(texture, "null") ? texture : nullptr, strcmp(shape, "null") ? shape : nullptr);
  }
  stream_close(s);
}

void reset_flaggers() {
  memset(&starter, 0, sizeof starter);
  starter.billboard = -1;
  starter.walk_time = 1.0f;
  memset(&lap_board, 0, sizeof lap_board);
  lap_board.billboard = -1;
  // Drops the entries but keeps the array for reuse.
  flagger_count = 0;
}

static texture_id flagger_texture(const char* name) {
  const char* n = checked_name(name);
  return n ? load_texture(n) : 0;
}

// Reads the starter, the lap board and then any number of flaggers, strictly in that order. A file
// that ends early keeps what was complete up to there: the textures not reached stay 0, and a lap
// board not reached keeps billboard -1.
void load_flaggers(const char* path) {
  stream* s = stream_open(path, "rb");
  if (!s) return;
  static char name[1024];
  float v[9];
  // The nine numbers are two points, then height, aspect and walk time. The starter's billboard is
  // placed at the first point.
  if (stream_scanf(s, " [ %f %f %f ] [ %f %f %f ] %f %f %f ", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7],
                   &v[8]) != 9 || !finite_n(v, 9)) {
    stream_close(s);
    return;
  }
  if (stream_scanf(s, " %1023s ", name) != 1) {
    stream_close(s);
    return;
  }
  memcpy(starter.a, v, sizeof starter.a);
  memcpy(starter.b, v + 3, sizeof starter.b);
  starter.walk_time = v[8];
  starter.billboard = add_billboard(v[0], v[1], v[2], v[6], v[7], name);
  // Texture 0 is the one the billboard has just loaded, read through the index because
  // add_billboard may have moved the array.
  starter.textures[0] = billboards[starter.billboard].texture;
  for (int k = 1; k < 5; k++) {
    if (stream_scanf(s, " %1023s ", name) != 1) {
      stream_close(s);
      return;
    }
    starter.textures[k] = flagger_texture(name);
  }
  if (stream_scanf(s, " [ %f %f %f ] %f %f ", &v[0], &v[1], &v[2], &v[3], &v[4]) != 5 || !finite_n(v, 5) ||
      stream_scanf(s, " %1023s ", name) != 1) {
    stream_close(s);
    return;
  }
  lap_board.billboard = add_billboard(v[0], v[1], v[2], v[3], v[4], name);
  lap_board.textures[0] = billboards[lap_board.billboard].texture;
  for (int k = 1; k < 4; k++) {
    if (stream_scanf(s, " %1023s ", name) != 1) {
      stream_close(s);
      return;
    }
    lap_board.textures[k] = flagger_texture(name);
  }
  for (;;) {
    int cp[4];
    static char warning[1024];
    if (stream_scanf(s, " [ %f %f %f ] %f %f %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4], &cp[0], &cp[1], &cp[2],
                     &cp[3]) != 9 || !finite_n(v, 5))
      break;
    // Both names are read before anything is added, so a cut-off entry leaves no stray billboard.
    if (stream_scanf(s, " %1023s ", name) != 1 || stream_scanf(s, " %1023s ", warning) != 1) break;
    flagger f;
    f.billboard = add_billboard(v[0], v[1], v[2], v[3], v[4], name);
    f.normal_texture = billboards[f.billboard].texture;
    f.warning_texture = flagger_texture(warning);
    for (int k = 0; k < 4; k++) {
      // Numbers below -1 become -1 and numbers past the end become the last checkpoint: with 12
      // checkpoints, 20 is stored as 11. On a track without checkpoints the upper limit is -1, so
      // all four become -1.
      int c = cp[k] < -1 ? -1 : cp[k];
      if (c > checkpoint_count - 1) c = checkpoint_count - 1;
      f.checkpoints[k] = c;
    }
    grow(&flaggers, &flagger_capacity, flagger_count + 1);
    flaggers[flagger_count++] = f;
  }
  stream_close(s);
}

int write_billboards(const char* path) {
  safe_write f;
  if (!safe_write_open(&f, path)) {
    console_print("Can't open 'billboards'\n");
    return 0;
  }
  for (int k = first_saved_billboard; k < billboard_count; k++) {
    const billboard* b = &billboards[k];
    // Prefers the name of the loaded texture and falls back to the name asked for, so a billboard
    // whose texture failed to load is still written.
    const char* name = b->texture ? texture_name(b->texture) : nullptr;
    if (!name) name = b->texture_file;
    // A line without a name would not scan as six fields and would stop load_billboards there.
    if (!name) continue;
    safe_write_check(&f, stream_printf(f.s, "[%f %f %f] %f %f ", (double)b->x, (double)b->height_offset, (double)b->z,
                                       (double)b->height, (double)b->aspect));
    // White is the default and needs no prefix. Otherwise the tint that add_billboard cut off is
    // put back, with two digits per channel because the parser expects the second "#" at position
    // 7.
    if (b->colour[0] == 255 && b->colour[1] == 255 && b->colour[2] == 255)
      safe_write_check(&f, stream_printf(f.s, "%s\n", name));
    else
      safe_write_check(&f, stream_printf(f.s, "#%02x%02x%02x#%s\n", b->colour[0], b->colour[1], b->colour[2], name));
  }
  return safe_write_close(&f);
}

int write_statues(const char* path) {
  safe_write f;
  if (!safe_write_open(&f, path)) {
    console_print("Can't open 'statues'\n");
    return 0;
  }
  // Starts past the gate statues, which write_timing_gates saves in its own form.
  for (int k = first_saved_statue; k < statue_count; k++) {
    const statue* s = &statues[k];
    const char* m = s->mesh ? model_name(s->mesh) : nullptr;
    const char* t = s->texture ? texture_name(s->texture) : nullptr;
    const char* sh = s->shape_instance ? shape_get_name(s->shape_instance) : nullptr;
    // These names remain when a mesh, texture or shape didn't load, so saving keeps the reference.
    if (!m) m = s->model_file;
    if (!t) t = s->texture_file;
    if (!sh) sh = s->shape_file;
    safe_write_check(&f, stream_printf(f.s, "[%f %f %f] %f %s %s %s\n", (double)s->x, (double)s->height_offset,
                                       (double)s->z, (double)s->angle, m ? m : "null", t ? t : "null",
                                       sh ? sh : "null"));
  }
  return safe_write_close(&f);
}

int save_billboards() {
  char name[track_name_size + 32];
  snprintf(name, sizeof name, "@%s/billboards", track.folder);
  return write_billboards(name);
}

int save_statues() {
  char name[track_name_size + 32];
  snprintf(name, sizeof name, "@%s/statues", track.folder);
  return write_statues(name);
}

// The grid spans the middle three quarters of the world, from 1/8 to 7/8, and positions outside
// fall into the border cells. With a world size of 1024 it starts at 128 with cells 96 wide, so
// 400 gives 2.83 and cell 2.
int statue_grid_cell(float w) {
  float world = current_terrain ? current_terrain->world_size : 0.0f;
  // Written as a negation so that NaN is refused together with zero and negative sizes, before the
  // division.
  if (!(world > 0.0f)) return 0;
  float c = floorf(8.0f * (4.0f / 3.0f) * (w / world - 0.125f));
  if (!(c >= 0.0f)) return 0;  // also NaN
  // Compared as a float first, because converting a value too large for int is undefined.
  return c > 7.0f ? 7 : (int)c;
}

void statue_grid_insert(int index) {
  if (index < 0 || index >= statue_count) return;
  const statue* s = &statues[index];
  // A statue without a shape has no radius to place it by and stays out of the grid.
  if (!s->shape_instance) return;
  float r = shape_get_radius(s->shape_instance);
  // Covers the square around the statue, so it may enter several cells. With a world size of 1024,
  // x = 220 and radius 10 reach from 210 to 230, which is columns 0 and 1.
  int c0 = statue_grid_cell(s->x - r), c1 = statue_grid_cell(s->x + r);
  int r0 = statue_grid_cell(s->z - r), r1 = statue_grid_cell(s->z + r);
  for (int row = r0; row <= r1; row++)
    for (int col = c0; col <= c1; col++) index_list_append(&statue_grid[row * 8 + col], index);
}

// Resets the counts without freeing the lists, then inserts the statues again. Calling
// statue_grid_insert twice for one statue without this reset would list it twice.
void statue_grid_rebuild() {
  for (int k = 0; k < 64; k++) statue_grid[k].count = 0;
  for (int k = 0; k < statue_count; k++) statue_grid_insert(k);
}
