// The ".ym" reader, the model cache with its distance levels, tangents, skinning, the
// processor's sphere map and the bounds the scene's view test uses (see mesh.h).
// Drawing lives in mesh_draw.cpp. Callers: bike creation, statues and start gates
// (track loading), the scene, the editor and the race restart (purge_models).
#include "render/mesh.h"

#include <strings.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/search.h"
#include "files/stream.h"
#include "game/util.h"
#include "render/camera.h"
#include "render/gl_ext.h"

extern int verbose;
extern float lod_scale;
extern float lod_bias;

int model_generation = 0;

// Deletes the display list of a part (mesh_draw.cpp; a no-op for list 0).
void mesh_delete_list(model* part);

namespace {

std::vector<model*>* cache;

// What one part holds while it is read, before it becomes one allocation.
struct part_data {
  float shininess, alpha, specular[3];
  int vertex_count, triangle_count;
  std::vector<float> positions, normals, texcoords, weights;
  std::vector<int> triangles;
};

constexpr size_t align8(size_t n) { return (n + 7) & ~(size_t)7; }

// Packs a part that was read into one allocation; null when the sizes cannot be
// represented (they were capped before, so this only guards the arithmetic).
model* build_part(const part_data& d, const char* name, int bones) {
  size_t v = (size_t)d.vertex_count, t = (size_t)d.triangle_count, b = (size_t)bones;
  size_t copies = bones > 0 ? 2 : 1;
  size_t name_len = strlen(name) + 1;
  size_t vec_bytes = v * 3 * copies * sizeof(float);
  size_t bytes = align8(sizeof(model)) + 3 * align8(vec_bytes) + align8(v * 2 * sizeof(float)) +
                 align8(v * b * sizeof(float)) + align8(t * 3 * sizeof(int)) + name_len;
  char* block = (char*)xmalloc(bytes);
  memset(block, 0, bytes);
  model* p = (model*)block;
  size_t at = align8(sizeof(model));
  p->positions = (float*)(block + at), at += align8(vec_bytes);
  p->normals = (float*)(block + at), at += align8(vec_bytes);
  p->tangents = (float*)(block + at), at += align8(vec_bytes);
  p->texcoords = (float*)(block + at), at += align8(v * 2 * sizeof(float));
  p->weights = bones > 0 ? (float*)(block + at) : nullptr, at += align8(v * b * sizeof(float));
  p->triangles = (int*)(block + at), at += align8(t * 3 * sizeof(int));
  char* stored_name = block + at;
  memcpy(stored_name, name, name_len);
  p->name = stored_name;
  p->vertex_count = d.vertex_count;
  p->triangle_count = d.triangle_count;
  p->bone_count = bones;
  p->shininess = d.shininess;
  p->env = d.shininess == -1.0f;
  p->specular[0] = d.specular[0];
  p->specular[1] = d.specular[1];
  p->specular[2] = d.specular[2];
  p->specular[3] = d.shininess >= 0.0f ? 1.0f : d.alpha;
  if (v) {
    memcpy(p->positions, d.positions.data(), v * 3 * sizeof(float));
    memcpy(p->normals, d.normals.data(), v * 3 * sizeof(float));
    memcpy(p->texcoords, d.texcoords.data(), v * 2 * sizeof(float));
    if (bones > 0) {
      memcpy(p->positions + v * 3, d.positions.data(), v * 3 * sizeof(float));
      memcpy(p->normals + v * 3, d.normals.data(), v * 3 * sizeof(float));
      memcpy(p->weights, d.weights.data(), v * b * sizeof(float));
    }
  }
  if (t) memcpy(p->triangles, d.triangles.data(), t * 3 * sizeof(int));
  return p;
}

// Reads the vertices and triangles that follow a material line (or the legacy
// counts). 0 when a value cannot be read or an index is out of range.
int read_part_body(stream* s, const char* name, int bones, part_data& d) {
  if (d.vertex_count < 0 || d.vertex_count > ym_max_vertices || d.triangle_count < 0 ||
      d.triangle_count > ym_max_triangles) {
    console_printf("Warning: bad vertex or triangle count in %.900s\n", name);
    return 0;
  }
  // Reserve a bounded amount only: a count that lies runs out of data, not memory.
  size_t v_hint = (size_t)(d.vertex_count < 65536 ? d.vertex_count : 65536);
  d.positions.reserve(v_hint * 3);
  d.normals.reserve(v_hint * 3);
  d.texcoords.reserve(v_hint * 2);
  for (int i = 0; i < d.vertex_count; i++) {
    float x, y, z, nx, ny, nz, u, v;
    if (stream_scanf(s, "%f %f %f %f %f %f %f %f", &x, &y, &z, &nx, &ny, &nz, &u, &v) != 8) return 0;
    d.positions.insert(d.positions.end(), {x, y, z});
    d.normals.insert(d.normals.end(), {nx, ny, nz});
    d.texcoords.insert(d.texcoords.end(), {u, 1.0f - v});
    if (bones > 0) {
      float w[ym_max_bones];
      float sum = 0.0f;
      for (int k = 0; k < bones; k++) {
        if (stream_scanf(s, "%f", &w[k]) != 1) return 0;
        sum += w[k];
      }
      for (int k = 0; k < bones; k++) d.weights.push_back(sum != 0.0f ? w[k] / sum : 1.0f / (float)bones);
    }
  }
  size_t t_hint = (size_t)(d.triangle_count < 65536 ? d.triangle_count : 65536);
  d.triangles.reserve(t_hint * 3);
  for (int i = 0; i < d.triangle_count; i++) {
    int a, b, c;
    if (stream_scanf(s, "%d %d %d", &a, &b, &c) != 3) return 0;
    if (a < 0 || a >= d.vertex_count || b < 0 || b >= d.vertex_count || c < 0 || c >= d.vertex_count) {
      console_printf("Warning: bad vertex index in %.900s\n", name);
      return 0;
    }
    d.triangles.insert(d.triangles.end(), {a, b, c});
  }
  return 1;
}

// Finishes a part: tangents, and whether it wants a display list (static parts, and
// env parts only when shaders compute their coordinates).
model* finish_part(const part_data& d, const char* name, int bones, int shaders) {
  model* p = build_part(d, name, bones);
  compute_tangents(p);
  p->wants_list = bones == 0 && (shaders || p->shininess >= 0.0f);
  return p;
}

// One part of a YM file; null at the end of the chain or when the part is bad.
model* read_ym_part(stream* s, const char* name, int bones, int shaders) {
  part_data d;
  if (stream_scanf(s, "%f %f %f %f %f %d %d", &d.shininess, &d.alpha, &d.specular[0], &d.specular[1],
                   &d.specular[2], &d.vertex_count, &d.triangle_count) != 7)
    return nullptr;
  if (!read_part_body(s, name, bones, d)) return nullptr;
  return finish_part(d, name, bones, shaders);
}

// The decimal number at the start of text (sign, digits with at most one point, an
// optional exponent); 0 when not even one digit or point is there.
int parse_decimal(const char* text, double* out) {
  const char* c = text;
  double sign = 1.0, mantissa = 0.0;
  int exponent = 0, taken = 0, point = 0;
  if (*c == '-' || *c == '+') sign = *c++ == '-' ? -1.0 : 1.0;
  for (;; c++) {
    if (*c >= '0' && *c <= '9') {
      mantissa = mantissa * 10.0 + (*c - '0');
      if (point) exponent--;
      taken = 1;
    } else if (*c == '.' && !point) {
      point = 1;
      taken = 1;
    } else {
      break;
    }
  }
  if (!taken) return 0;
  if (*c == 'e' || *c == 'E') {
    const char* e = c + 1;
    int esign = 1, value = 0;
    if (*e == '-' || *e == '+') esign = *e++ == '-' ? -1 : 1;
    while (*e >= '0' && *e <= '9' && value < 100000) value = value * 10 + (*e++ - '0');
    exponent += esign * value;
  }
  *out = sign * mantissa * pow(10.0, exponent);
  return 1;
}

// Inserts level into the base model's chain before the first level whose distance is
// not smaller than its own.
void insert_level(model* base, model* level) {
  model** at = &base->next_level;
  while (*at && (*at)->distance < level->distance) at = &(*at)->next_level;
  level->next_level = *at;
  *at = level;
}

// Finds and loads the distance levels of an "@" name from the file index.
void attach_levels(model* base, const char* name) {
  if (name[0] != '@') return;
  const char* dot = strrchr(name, '.');
  if (!dot || dot <= name + 1) return;
  std::string stem(name + 1, dot);
  std::string prefix = stem + "_lod";
  const char* const* files = list_files();
  if (!files) return;
  for (int i = 0; files[i]; i++) {
    const char* f = files[i];
    if (strncmp(f, prefix.c_str(), prefix.size()) != 0) continue;
    const char* number = f + prefix.size();
    double k = 0.0;
    if (!parse_decimal(number, &k) || !std::isfinite(k)) continue;
    std::string level_name = std::string("@") + f;
    if (level_name.size() > 3 && level_name.compare(level_name.size() - 3, 3, ".gz") == 0)
      level_name.resize(level_name.size() - 3);
    model* level = read_ym(level_name.c_str());
    if (!level) continue;  // an unreadable level is skipped silently
    level->distance = (float)exp2(k);
    insert_level(base, level);
  }
}

float dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void normalise3(float* v) {
  float l = sqrtf(dot3(v, v));
  if (l > 0.0f) {
    v[0] /= l;
    v[1] /= l;
    v[2] /= l;
  }
}

// Running box of points, then the sphere around its middle holding them.
struct point_box {
  double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  void add(const float* p) {
    for (int k = 0; k < 3; k++) {
      if (p[k] < lo[k]) lo[k] = p[k];
      if (p[k] > hi[k]) hi[k] = p[k];
    }
  }
  bool empty() const { return !(lo[0] <= hi[0]); }
  void centre(float c[3]) const {
    for (int k = 0; k < 3; k++) c[k] = (float)(0.5 * (lo[k] + hi[k]));
  }
};

double distance3(const float* a, const float* b) {
  double d[3] = {(double)a[0] - b[0], (double)a[1] - b[1], (double)a[2] - b[2]};
  return sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

}  // namespace

// What the view test knows of a cached model: a sphere around its rigid parts and,
// for the skinned parts, one sphere per bone around the rest positions of the
// vertices that bone moves, with the range of the vertices' weight sums.
struct model_bounds {
  int rigid, skinned;  // the model has rigid / skinned parts
  float centre[3], radius;
  int bone_count;  // shared by every skinned part; -1 when they differ
  float bone_centre[ym_max_bones][3], bone_radius[ym_max_bones];  // radius < 0: the bone moves nothing
  double weight_max, weight_error;  // largest sum of a vertex's positive weights, largest |1 - sum|
};

namespace {

// Every level and part of the model, rigid parts on their current positions,
// skinned ones on their rest positions (the second half of their arrays).
template <class F>
void each_vertex(const model* m, F f) {
  for (const model* level = m; level; level = level->next_level)
    for (const model* p = level; p; p = p->next) {
      const int n = p->vertex_count, b = p->bone_count;
      const float* rest = b > 0 ? p->positions + 3 * (size_t)n : p->positions;
      for (int i = 0; i < n; i++) f(p, rest + 3 * (size_t)i, b > 0 ? p->weights + (size_t)i * b : nullptr);
    }
}

model_bounds* build_bounds(const model* m) {
  model_bounds* r = (model_bounds*)xmalloc(sizeof(model_bounds));
  memset(r, 0, sizeof *r);
  r->bone_count = 0;
  point_box rigid, bones[ym_max_bones];
  each_vertex(m, [&](const model* p, const float* v, const float* w) {
    if (!w) {
      r->rigid = 1;
      rigid.add(v);
      return;
    }
    if (!r->skinned) r->bone_count = p->bone_count;
    else if (r->bone_count != p->bone_count) r->bone_count = -1;
    r->skinned = 1;
    double sum = 0.0;
    for (int l = 0; l < p->bone_count; l++)
      if (w[l] > 0.0f) {
        bones[l].add(v);
        sum += w[l];
      }
    if (sum > r->weight_max) r->weight_max = sum;
    if (fabs(1.0 - sum) > r->weight_error) r->weight_error = fabs(1.0 - sum);
  });
  rigid.centre(r->centre);
  for (int l = 0; l < ym_max_bones; l++) {
    bones[l].centre(r->bone_centre[l]);
    r->bone_radius[l] = bones[l].empty() ? -1.0f : 0.0f;
  }
  double radius = 0.0, bone_radius[ym_max_bones] = {};
  each_vertex(m, [&](const model* p, const float* v, const float* w) {
    if (!w) {
      radius = fmax(radius, distance3(v, r->centre));
      return;
    }
    for (int l = 0; l < p->bone_count; l++)
      if (w[l] > 0.0f) bone_radius[l] = fmax(bone_radius[l], distance3(v, r->bone_centre[l]));
  });
  r->radius = (float)radius;
  for (int l = 0; l < ym_max_bones; l++)
    if (r->bone_radius[l] >= 0.0f) r->bone_radius[l] = (float)bone_radius[l];
  return r;
}

}  // namespace

int model_sphere(const model* m, float centre[3], float* radius) {
  const model_bounds* b = m ? m->bounds : nullptr;
  if (!b || !b->rigid || b->skinned) return 0;
  memcpy(centre, b->centre, sizeof b->centre);
  *radius = b->radius;
  return 1;
}

int model_skinned_sphere(const model* m, const float* pivots, const float* translations, const float* rotations,
                         int bone_count, float centre[3], float* radius) {
  const model_bounds* b = m ? m->bounds : nullptr;
  if (!b || !b->skinned || b->rigid || b->bone_count != bone_count || bone_count <= 0) return 0;
  // A skinned vertex is sum w_l (M_l (v - pivot_l) + t_l): within W × max_l(|M_l| ×
  // |v - pivot_l| + |t_l - c|) + |1 - W| × |c| of any point c, W its weights' sum.
  point_box box;
  for (int l = 0; l < bone_count; l++)
    if (b->bone_radius[l] >= 0.0f) box.add(translations + 3 * l);
  if (box.empty()) return 0;
  box.centre(centre);
  double reach = 0.0;
  for (int l = 0; l < bone_count; l++) {
    if (b->bone_radius[l] < 0.0f) continue;
    double from_pivot = distance3(b->bone_centre[l], pivots + 3 * l) + b->bone_radius[l];
    reach = fmax(reach, matrix_stretch_bound(rotations + 9 * l) * from_pivot + distance3(translations + 3 * l, centre));
  }
  const float origin[3] = {0, 0, 0};
  double r = b->weight_max * reach + b->weight_error * distance3(centre, origin);
  if (!(r < HUGE_VAL)) return 0;
  *radius = (float)r;
  return 1;
}

float matrix_stretch_bound(const float m[9]) {
  // The largest singular value is at most the square root of any norm of MᵀM; the
  // largest row sum is the cheap one.
  double worst = 0.0;
  for (int i = 0; i < 3; i++) {
    double row = 0.0;
    for (int j = 0; j < 3; j++) {
      double a = 0.0;
      for (int k = 0; k < 3; k++) a += (double)m[k * 3 + i] * m[k * 3 + j];
      row += fabs(a);
    }
    worst = fmax(worst, row);
  }
  return (float)sqrt(worst);
}

model* read_ym(const char* name) {
  if (!name) return nullptr;
  stream* s = stream_open(name, "rb");
  if (!s) return nullptr;
  int shaders = gl_caps.fragment_shader;
  int c0 = stream_getc(s);
  int c1 = c0 == 'Y' ? stream_getc(s) : -1;
  model* first = nullptr;
  if (c0 == 'Y' && c1 == 'M') {
    int version = 0, bones = 0;
    if (stream_scanf(s, "%d", &version) != 1 || (version != 1 && version != 2)) {
      stream_close(s);
      return nullptr;
    }
    if (version == 2) {
      char word[1024];
      if (stream_scanf(s, "%d %1023s", &bones, word) != 2) {
        stream_close(s);
        return nullptr;
      }
      if (bones < 0 || bones > ym_max_bones) {
        console_printf("Warning: bad bone count %d in %.900s\n", bones, name);
        stream_close(s);
        return nullptr;
      }
    }
    model* last = nullptr;
    for (;;) {
      model* p = read_ym_part(s, name, bones, shaders);
      if (!p) break;
      if (last) last->next = p;
      else first = p;
      last = p;
    }
    for (model* p = first ? first->next : nullptr; p; p = p->next) first->env |= p->env;
  } else {
    // Headerless legacy layout: start again from the first byte.
    stream_close(s);
    s = stream_open(name, "rb");
    if (!s) return nullptr;
    part_data d;
    d.shininess = 32.0f;
    d.alpha = 1.0f;
    d.specular[0] = d.specular[1] = d.specular[2] = 1.0f;
    if (stream_scanf(s, "%d %d", &d.vertex_count, &d.triangle_count) == 2 && read_part_body(s, name, 0, d)) {
      first = finish_part(d, name, 0, shaders);
      first->env = 0;
    }
  }
  stream_close(s);
  return first;
}

void model_free(model* m) {
  while (m) {
    model* level = m->next_level;
    for (model* p = m; p;) {
      model* next = p->next;
      mesh_delete_list(p);
      free(p->bounds);
      free(p);
      p = next;
    }
    m = level;
  }
}

model* load_model(const char* name) {
  if (!name) return nullptr;
  if (!cache) {
    cache = new std::vector<model*>();
    cache->reserve(16);
  }
  for (model* m : *cache)
    if (strcmp(m->name, name) == 0) {
      m->generation = model_generation;
      return m;
    }
  for (model* m : *cache)
    if (strcasecmp(m->name, name) == 0) {
      console_printf("Warning: case mismatch on '%.900s'\n", name);
      m->generation = model_generation;
      return m;
    }
  model* m = read_ym(name);
  if (!m) return nullptr;
  m->generation = model_generation;
  m->next_level = nullptr;
  cache->push_back(m);
  attach_levels(m, name);
  m->bounds = build_bounds(m);
  return m;
}

void purge_models() {
  if (!cache) return;
  for (size_t i = cache->size(); i-- > 0;) {
    model* m = (*cache)[i];
    if (m->generation == 0 || m->generation == model_generation) continue;
    if (verbose >= 1) console_printf("deleting model %.900s\n", m->name);
    model_free(m);
    cache->erase(cache->begin() + (long)i);
  }
}

int model_cache_count() { return cache ? (int)cache->size() : 0; }

int model_has_env_parts(const model* m) { return m ? m->env : 0; }

const char* model_name(const model* m) { return m ? m->name : nullptr; }

void compute_tangents(model* p) {
  const int n = p->vertex_count;
  const float tiny = 1.0f / 1048576.0f;  // 2^-20
  memset(p->tangents, 0, (size_t)n * 3 * sizeof(float));
  for (int t = 0; t < p->triangle_count; t++) {
    const int* tri = p->triangles + 3 * t;
    const float* p0 = p->positions + 3 * tri[0];
    const float* p1 = p->positions + 3 * tri[1];
    const float* p2 = p->positions + 3 * tri[2];
    const float* t0 = p->texcoords + 2 * tri[0];
    const float* t1 = p->texcoords + 2 * tri[1];
    const float* t2 = p->texcoords + 2 * tri[2];
    float e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    float e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    float du1 = t1[0] - t0[0], dv1 = t1[1] - t0[1];
    float du2 = t2[0] - t0[0], dv2 = t2[1] - t0[1];
    float det = du1 * dv2 - du2 * dv1;
    float tg[3];
    if (fabsf(det) >= tiny) {
      float b[3];
      for (int k = 0; k < 3; k++) {
        tg[k] = (e1[k] * dv2 - e2[k] * dv1) / det;
        b[k] = (e2[k] * du1 - e1[k] * du2) / det;
      }
      float tb[3] = {tg[1] * b[2] - tg[2] * b[1], tg[2] * b[0] - tg[0] * b[2], tg[0] * b[1] - tg[1] * b[0]};
      float en[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
      if (dot3(tb, en) <= 0.0f)
        for (float& c : tg) c = -c;
    } else {
      float l1 = dot3(e1, e1), l2 = dot3(e2, e2);
      const float* e = l1 > l2 ? e1 : e2;
      float l = sqrtf(l1 > l2 ? l1 : l2);
      if (l > 0.0f) {
        for (int k = 0; k < 3; k++) tg[k] = e[k] / l * tiny;
      } else {
        tg[0] = tiny;
        tg[1] = tg[2] = 0.0f;
      }
    }
    for (int k = 0; k < 3; k++)
      for (int c = 0; c < 3; c++) p->tangents[3 * tri[k] + c] += tg[c];
  }
  for (int i = 0; i < n; i++) normalise3(p->tangents + 3 * i);
  if (p->bone_count > 0) memcpy(p->tangents + 3 * n, p->tangents, (size_t)n * 3 * sizeof(float));
}

model* model_choose_level_at(model* m, float d_squared) {
  if (!m) return nullptr;
  float scale = lod_scale;
  if (!(scale >= 1e-6f)) scale = 1e-6f;
  if (scale > 1e6f) scale = 1e6f;
  float sd2 = scale * scale * d_squared;  // (scale × d)²
  model* chosen = m;
  for (model* level = m->next_level; level; level = level->next_level) {
    float need = level->distance - lod_bias;
    if (need <= 0.0f || sd2 >= need * need) chosen = level;
    else break;
  }
  return chosen;
}

model* model_choose_level(model* m, const float position[3]) {
  float d[3] = {position[0] - camera.position[0], position[1] - camera.position[1], position[2] - camera.position[2]};
  return model_choose_level_at(m, dot3(d, d));
}

void skin_part(model* p, const float* pivots, const float* translations, const float* rotations, int bone_count) {
  if (!p || bone_count != p->bone_count || bone_count <= 0) return;
  const int n = p->vertex_count, b = p->bone_count;
  const float* rest_p = p->positions + 3 * n;
  const float* rest_n = p->normals + 3 * n;
  const float* rest_t = p->tangents + 3 * n;
  for (int i = 0; i < n; i++) {
    float pos[3] = {0, 0, 0}, nor[3] = {0, 0, 0}, tan[3] = {0, 0, 0};
    const float* w = p->weights + (size_t)i * b;
    for (int l = 0; l < b; l++) {
      if (!(w[l] > 0.0f)) continue;
      const float* c = pivots + 3 * l;
      const float* t = translations + 3 * l;
      const float* m = rotations + 9 * l;
      float x[3] = {rest_p[3 * i] - c[0], rest_p[3 * i + 1] - c[1], rest_p[3 * i + 2] - c[2]};
      for (int j = 0; j < 3; j++) {
        pos[j] += w[l] * (m[j] * x[0] + m[3 + j] * x[1] + m[6 + j] * x[2] + t[j]);
        nor[j] += w[l] * (m[j] * rest_n[3 * i] + m[3 + j] * rest_n[3 * i + 1] + m[6 + j] * rest_n[3 * i + 2]);
        tan[j] += w[l] * (m[j] * rest_t[3 * i] + m[3 + j] * rest_t[3 * i + 1] + m[6 + j] * rest_t[3 * i + 2]);
      }
    }
    normalise3(nor);
    normalise3(tan);
    memcpy(p->positions + 3 * i, pos, sizeof pos);
    memcpy(p->normals + 3 * i, nor, sizeof nor);
    memcpy(p->tangents + 3 * i, tan, sizeof tan);
  }
}

void sphere_map_part(model* p, const float eye[3], const float position[3], const float r[9]) {
  const float two_pi = 6.28318530717958647692f;
  float o[3] = {position[0] - eye[0], position[1] - eye[1], position[2] - eye[2]};
  // d = Rᵀ × (position − eye): the eye-to-model offset in model axes.
  float d[3] = {r[0] * o[0] + r[3] * o[1] + r[6] * o[2], r[1] * o[0] + r[4] * o[1] + r[7] * o[2],
                r[2] * o[0] + r[5] * o[1] + r[8] * o[2]};
  for (int i = 0; i < p->vertex_count; i++) {
    const float* pos = p->positions + 3 * i;
    const float* n = p->normals + 3 * i;
    float v[3] = {pos[0] + d[0], pos[1] + d[1], pos[2] + d[2]};
    float vn = 2.0f * dot3(v, n);
    float rf[3] = {v[0] - vn * n[0], v[1] - vn * n[1], v[2] - vn * n[2]};
    float w[3] = {r[0] * rf[0] + r[1] * rf[1] + r[2] * rf[2], r[3] * rf[0] + r[4] * rf[1] + r[5] * rf[2],
                  r[6] * rf[0] + r[7] * rf[1] + r[8] * rf[2]};
    normalise3(w);
    float y = w[1] < -1.0f ? -1.0f : (w[1] > 1.0f ? 1.0f : w[1]);
    float a = acosf(y) / two_pi;
    float h = sqrtf(w[0] * w[0] + w[2] * w[2]);
    float hx = h > 0.0f ? w[0] / h : 0.0f, hz = h > 0.0f ? w[2] / h : 0.0f;
    p->texcoords[2 * i] = a * hx + 0.5f;
    p->texcoords[2 * i + 1] = a * hz + 0.5f;
  }
}
