// Meshes: ".ym" files read once and cached by file name (load_model), with their
// distance levels ("_lod" files), and drawn in a lit pass and an environment-mapped
// pass, optionally skinned by bone transforms (the rider's body). Bike creation, the
// bike and rider drawing, statues and start gates, the scene and the editor use it;
// the race restart raises model_generation and purges what a new track left unused.
#pragma once

struct model_bounds;

// One part of a mesh file. A `model` is a pointer to the first part of a file; the
// parts of the file follow through `next`, its distance levels through
// `next_level` (sorted by increasing distance). Each part is one allocation holding
// this header, its arrays and its name.
struct model {
  const char* name;   // the file name the model was read from
  model* next;        // next part of the same file, null at the end
  int generation;     // first part only
  int env;            // first part: any part of the file is an env part; others: this one is
  unsigned display_list;  // 0 = none
  int vertex_count, triangle_count, bone_count;
  float specular[4];  // r, g, b, alpha (alpha scales the colour of env parts)
  float shininess;    // exactly -1 marks an env part
  // With bone_count > 0 these three hold 2V entries: the current (skinned) values,
  // then the rest pose as read.
  float* positions;   // 3 per vertex
  float* normals;
  float* tangents;
  float* texcoords;   // 2 per vertex, the second stored as 1 - v of the file
  float* weights;     // bone_count per vertex, summing to 1; null without bones
  int* triangles;     // 3 vertex indices per triangle
  float distance;     // the distance this level is used from (0 for a base model)
  model* next_level;
  int wants_list;     // compile a display list at the first draw
  struct model_bounds* bounds;  // first part of a cached model: what the view test uses
};
typedef model model_part;

constexpr int ym_max_bones = 64;
constexpr int ym_max_vertices = 1 << 20;
constexpr int ym_max_triangles = 1 << 21;

extern int model_generation;  // raised by the race restart before each new track

// The cached model of that file name (with its distance levels), or null when the
// file cannot be read.
model* load_model(const char* name);
// Reads one ".ym" file (v1, v2 or the headerless legacy layout) without the cache;
// null on failure. The result is freed with model_free.
model* read_ym(const char* name);
// Frees a model's parts and its distance levels (and their display lists).
void model_free(model* m);

// Lit pass at the current GL transform; position (world) chooses the distance level.
void draw_model(model* m, const float eye[3], const float position[3], const float rotation[9]);
// The same after skinning with bone_count bones: pivots (rest pose, 3 floats each),
// translations (world pivots, 3 floats each) and rotations (9 floats each, the
// world directions of the rest x, y and z axes).
void draw_model_posed(model* m, const float eye[3], const float position[3], const float rotation[9],
                      const float* pivots, const float* translations, const float* rotations, int bone_count);
// Environment pass over the parts with shininess -1; rotation is 9 floats row by row
// (world = rotation × model).
void draw_model_env(model* m, const float eye[3], const float position[3], const float rotation[9]);
void draw_model_env_posed(model* m, const float eye[3], const float position[3], const float rotation[9],
                          const float* pivots, const float* translations, const float* rotations, int bone_count);
int model_has_env_parts(const model* m);
// A sphere (model coordinates) holding every vertex of the model's rigid parts in
// all its distance levels. 0 when the model was not loaded through the cache or has
// skinned parts (their drawn positions are world coordinates).
int model_sphere(const model* m, float centre[3], float* radius);
// A sphere (world coordinates) holding every vertex of the model as skin_part places
// it with these bones, in all its distance levels. 0 when that cannot be told: no
// bounds, a rigid part among the skinned ones, or a bone count that is not the
// model's (such parts keep their last positions).
int model_skinned_sphere(const model* m, const float* pivots, const float* translations, const float* rotations,
                         int bone_count, float centre[3], float* radius);
// A bound on how much the 3 x 3 matrix (row by row) can lengthen a vector: 1 for a
// rotation (within rounding), more for one that scales.
float matrix_stretch_bound(const float m[9]);
const char* model_name(const model* m);
// Every triangle of the part as a closed line loop of its current positions.
void draw_mesh_wireframe(const model* part);
// Frees the cached models whose generation is neither 0 nor the current one.
void purge_models();

// The pieces of the above that need no GL (the tests call them directly).
// Tangents of every vertex from the triangles and texture coordinates.
void compute_tangents(model* part);
// The distance level drawn at distance d from the camera (base model when none).
model* model_choose_level_at(model* m, float d_squared);
// The level drawn for an object at position, seen from the current camera.
model* model_choose_level(model* m, const float position[3]);
// Skins the part's current arrays from its rest arrays; nothing unless bone_count
// equals the part's bone count.
void skin_part(model* part, const float* pivots, const float* translations, const float* rotations,
               int bone_count);
// Sphere-map texture coordinates of every vertex of the part, written over its
// texture coordinates.
void sphere_map_part(model* part, const float eye[3], const float position[3], const float rotation[9]);
// Number of cached models (tests).
int model_cache_count();
