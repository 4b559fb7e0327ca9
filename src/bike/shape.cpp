// The ".shp" reader, the shape cache and per-body instances. The file is text: the
// sphere count, then per sphere x, y, z, radius, friction, spring and damping, any
// white space between numbers. A file that does not hold its count of complete,
// finite spheres is refused as a whole; refused files are not remembered.
#include "bike/shape.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "files/stream.h"
#include "game/util.h"

namespace {

// Cached shapes in the order they were loaded; never freed.
const shape** cache_items = nullptr;
int cache_count = 0;
int cache_capacity = 0;

size_t shape_size(int count, const char* name) {
  // count is at most shape_max_spheres here, so nothing overflows.
  return sizeof(shape) + (size_t)count * sizeof(shape_sphere) + strlen(name) + 1;
}

shape* shape_allocate(int count, const char* name) {
  size_t size = shape_size(count, name);
  shape* s = (shape*)xmalloc(size);
  memset(s, 0, size);
  s->count = count;
  s->spheres = (shape_sphere*)(s + 1);
  char* text = (char*)(s->spheres + count);
  memcpy(text, name, strlen(name) + 1);
  s->name = text;
  s->template_shape = nullptr;
  return s;
}

bool read_float(stream* st, float* v) {
  return stream_scanf(st, "%f", v) == 1 && std::isfinite(*v);
}

shape* shape_read(const char* name) {
  stream* st = stream_open(name, "rb");
  if (!st) return nullptr;
  int count = 0;
  if (stream_scanf(st, "%d", &count) != 1 || count < 0 || count > shape_max_spheres) {
    stream_close(st);
    return nullptr;
  }
  shape* s = shape_allocate(count, name);
  for (int i = 0; i < count; i++) {
    shape_sphere* p = &s->spheres[i];
    bool ok = read_float(st, &p->x) && read_float(st, &p->y) && read_float(st, &p->z) &&
              stream_scanf(st, "%f %f %f %f", &p->radius, &p->friction, &p->spring, &p->damping) == 4 &&
              std::isfinite(p->radius) && std::isfinite(p->friction) && std::isfinite(p->spring) &&
              std::isfinite(p->damping);
    if (!ok) {
      free(s);
      stream_close(st);
      return nullptr;
    }
  }
  float radius = 0.0f;
  for (int i = 0; i < count; i++) {
    const shape_sphere& p = s->spheres[i];
    float r = sqrtf(p.x * p.x + p.y * p.y + p.z * p.z) + p.radius;
    if (r > radius) radius = r;
  }
  s->bounding_radius = radius;
  stream_close(st);
  return s;
}

void cache_append(const shape* s) {
  if (cache_count == cache_capacity) {
    int capacity = cache_capacity ? cache_capacity * 2 : 16;
    void* items = realloc((void*)cache_items, (size_t)capacity * sizeof(*cache_items));
    if (!items) return;  // returned to the caller, but not cached
    cache_items = (const shape**)items;
    cache_capacity = capacity;
  }
  cache_items[cache_count++] = s;
}

}  // namespace

const shape* shape_load(const char* name) {
  if (!name) return nullptr;
  for (int i = 0; i < cache_count; i++)
    if (strcmp(cache_items[i]->name, name) == 0) return cache_items[i];
  shape* s = shape_read(name);
  if (s) cache_append(s);
  return s;
}

shape* shape_instance(const char* name) {
  const shape* cached = shape_load(name);
  if (!cached) return nullptr;
  size_t size = shape_size(cached->count, cached->name);
  shape* s = (shape*)xmalloc(size);
  memcpy(s, cached, size);
  s->spheres = (shape_sphere*)(s + 1);
  s->name = (const char*)(s->spheres + s->count);
  s->template_shape = cached;
  return s;
}

void shape_cache_clear() {
  for (int i = 0; i < cache_count; i++) free((void*)cache_items[i]);
  free((void*)cache_items);
  cache_items = nullptr;
  cache_count = cache_capacity = 0;
}

const char* shape_get_name(const shape* s) { return s->name; }
float shape_get_radius(const shape* s) { return s->bounding_radius; }
