// Mesh building for the data generator: parametric grids (tubes, lofts, tori,
// spheres, boxes) with normals and skin-texture coordinates, gathered into parts and
// written as ".ym" files (gzip-compressed). Used by meshes.cpp, meshes_bike.cpp and
// meshes_rider.cpp.
#pragma once

#include <cmath>
#include <functional>
#include <string>
#include <vector>

struct vec3 {
  float x, y, z;
};
inline vec3 operator+(vec3 a, vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline vec3 operator-(vec3 a, vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline vec3 operator*(vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float dot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline vec3 cross(vec3 a, vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float length(vec3 a) { return sqrtf(dot(a, a)); }
inline vec3 normalised(vec3 a) {
  float l = length(a);
  return l > 0.0f ? a * (1.0f / l) : vec3{0.0f, 0.0f, 0.0f};
}
inline vec3 lerp(vec3 a, vec3 b, float t) { return a + (b - a) * t; }

constexpr int mesh_max_bones = 9;

struct mesh_vertex {
  vec3 p, n;
  float u, v;  // as written to the file (v = 1 at the image's top row)
  float w[mesh_max_bones];
};

struct mesh_part {
  float shininess = 24.0f, alpha = 1.0f, specular[3] = {0.4f, 0.4f, 0.4f};
  std::vector<mesh_vertex> vertices;
  std::vector<int> triangles;
};

struct mesh_file {
  int bones = 0;  // 0: written as version 1
  std::vector<mesh_part> parts;
};

// A point of a skin image in pixels (x right, y down from the top row).
struct texel {
  float x, y;
};

// Texture size the coordinates are relative to (pixels of the skin image).
struct skin_size {
  float width, height;
};

// Bone weights of a vertex; empty function = no weights (or bone 0 when the file has bones).
typedef std::function<void(int i, int j, vec3 p, float* w)> weight_fn;

struct grid_spec {
  int rows = 1, cols = 1;                          // (rows + 1) x (cols + 1) vertices
  std::function<vec3(float s, float t)> position;  // s = i / rows, t = j / cols
  std::function<texel(float s, float t)> uv;       // pixels
  std::function<vec3(float s, float t)> normal;    // optional; else from the surface
  weight_fn weights;
  bool flip = false;         // reverse the normals (after orienting them)
  bool auto_orient = true;   // derived normals point away from the centroid
};

// Adds a parametric grid to a part. Normals come from the surface's derivatives (with
// the closing column of a closed surface sharing its neighbour's), unless given.
void mesh_add_grid(mesh_part& part, skin_size size, const grid_spec& g);

// Adds a triangle of existing vertices, wound counter-clockwise about their normals;
// degenerate triangles are dropped.
void mesh_add_triangle(mesh_part& part, int a, int b, int c);
// A box between two corners along the axes (flat faces), every face mapped onto the
// rectangle r (pixels: x0, y0, x1, y1).
void mesh_add_box(mesh_part& part, skin_size size, vec3 lo, vec3 hi, const float r[4], const weight_fn& w = {});
// A box along a segment a-b with the cross-section half sizes (hx across, hy up) in the
// frame given by the up hint.
void mesh_add_beam(mesh_part& part, skin_size size, vec3 a, vec3 b, float hx, float hy, vec3 up, const float r[4],
                   const weight_fn& w = {});
// A tube along a polyline with a radius per point, capped at both ends when asked;
// texture along the tube from r's left to right edge, around from top to bottom.
void mesh_add_tube(mesh_part& part, skin_size size, const std::vector<vec3>& path, const std::vector<float>& radii,
                   int sides, const float r[4], bool caps, const weight_fn& w = {});
// A flat quad with corners a, b, c, d counter-clockwise seen from its front; the
// texture corners follow (u0,v0 at a, u1,v0 at b, u1,v1 at c, u0,v1 at d) in file
// coordinates 0..1.
void mesh_add_quad(mesh_part& part, vec3 a, vec3 b, vec3 c, vec3 d, float u0, float v0, float u1, float v1,
                   const weight_fn& w = {});

// One cross-section of a loft: a rounded rectangle (superellipse) around centre with
// half sizes a (along ex) and b (along ey); square 2 is an ellipse, larger is boxier.
struct loft_section {
  vec3 centre;
  float a, b;
  float square = 2.0f;
};
// A closed surface through the sections (give the first and last a tiny size to
// close the ends). uv gets s along the sections (0..1) and t around (0 at +ey, 0.25
// at +ex).
void mesh_add_loft(mesh_part& part, skin_size size, const std::vector<loft_section>& sections, vec3 ex, vec3 ey,
                   int sides, const std::function<texel(float s, float t)>& uv, const weight_fn& w = {});

// Moves every vertex of the file by d (a mesh designed in bike coordinates is placed
// on its body's origin).
void mesh_translate(mesh_file& m, vec3 d);

// The file's text (".ym" version 1, or 2 with bones).
std::string mesh_text(const mesh_file& m, const char* bone_word = "bones");
// Writes the file gzip-compressed to path + ".gz"; false on failure.
bool mesh_write(const std::string& path, const mesh_file& m, const char* bone_word = "bones");

// The areas' functions (meshes_bike.cpp, meshes_rider.cpp); each writes below dir.
bool meshes_write_bikes(const std::string& dir);
bool meshes_write_rider(const std::string& dir);
