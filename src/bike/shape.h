// Collision shapes: lists of spheres read from ".shp" files, cached by file name for
// the life of the program, and copied per body (shape_instance) so that the collision
// routines can write world positions into the copy. Bike parts, riders, start gates and
// statues use them; the track digest names the files through shape_get_name.
#pragma once

#include <cstdint>

struct shape_sphere {
  float x, y, z;   // centre in the body frame (in an instance: the last world position)
  float radius;
  float friction;  // Coulomb friction offered to contacts
  float spring;    // lbf/ft, for sphere-against-sphere contacts
  float damping;   // lbf s/ft
};
static_assert(sizeof(shape_sphere) == 28, "a shape sphere is seven floats");

// One allocation: this header, the sphere array, then the name.
struct shape {
  const char* name;             // the file name as requested
  int32_t count;
  shape_sphere* spheres;
  const shape* template_shape;  // an instance's cached shape; null in the cache
  float bounding_radius;        // max |centre| + radius; 0 without spheres
};

constexpr int shape_max_spheres = 1024;  // a larger count is a malformed file

// The cached shape of a file (read on the first request), or null when it can't be read.
const shape* shape_load(const char* name);
// A private copy of the cached shape (allocated with xmalloc, released with free), or null.
shape* shape_instance(const char* name);
const char* shape_get_name(const shape* s);
float shape_get_radius(const shape* s);
// Frees every cached shape (tests and fuzz targets, once no instance points at them).
void shape_cache_clear();
