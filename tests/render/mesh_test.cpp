// Meshes without GL: the ".ym" reader (v1, v2 with bones, the headerless layout, bad
// counts, indices and bone counts), tangents, skinning weights, skinning, the
// processor's sphere map, distance-level discovery and choice, the cache's case
// rule and purging by generation, and the bounds the view test uses (every vertex of
// every level, skinned vertices under any bone pose). Values are worked out by hand in the comments.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "files/search.h"
#include "game/util.h"
#include "render/camera.h"
#include "render/mesh.h"
#include "support/files_roots.h"

extern int verbose;
extern float lod_scale;
extern float lod_bias;

namespace {

struct mesh_files : ::testing::Test {
  files_temp_roots roots;
  void SetUp() override {
    console_clear();
    verbose = 0;
    lod_scale = 1.0f;
    lod_bias = 0.0f;
  }
  void put(const std::string& name, const std::string& data) {
    ASSERT_TRUE(files_write(roots.install + name, data));
    file_layer_reset();
  }
  // Reads a file given as text through the reader.
  model* read(const std::string& text, const std::string& name = "m.ym") {
    put(name, text);
    return read_ym(("@" + name).c_str());
  }
  static bool console_has(const char* text) {
    for (int age = 0; age < 20; age++)
      if (strstr(console_line(age), text)) return true;
    return false;
  }
  static bool console_empty() { return console_line(0)[0] == 0; }
};

int part_count(const model* m) {
  int n = 0;
  for (; m; m = m->next) n++;
  return n;
}

// One triangle in the xy plane, texture (0,0) (1,0) (0,1) in the file.
const char* triangle_vertices =
    "0 0 0  0 0 1  0 0\n"
    "1 0 0  0 0 1  1 0\n"
    "0 1 0  0 0 1  0 1\n";

TEST_F(mesh_files, Version1PartsMaterialsAndFlippedV) {
  std::string text = std::string("YM1\n20 0.5 0.1 0.2 0.3 3 1\n") + triangle_vertices + "0 1 2\n" +
                     "-1 0.4 1 0.5 0.25 3 1\n" + triangle_vertices + "2 1 0\n";
  model* m = read(text);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(part_count(m), 2);
  EXPECT_STREQ(m->name, "@m.ym");
  EXPECT_STREQ(m->next->name, "@m.ym");
  EXPECT_EQ(m->vertex_count, 3);
  EXPECT_EQ(m->triangle_count, 1);
  EXPECT_EQ(m->bone_count, 0);
  EXPECT_EQ(m->weights, nullptr);
  EXPECT_FLOAT_EQ(m->shininess, 20.0f);
  // Alpha is forced to 1 for shininess >= 0 and kept for env parts.
  EXPECT_FLOAT_EQ(m->specular[0], 0.1f);
  EXPECT_FLOAT_EQ(m->specular[2], 0.3f);
  EXPECT_FLOAT_EQ(m->specular[3], 1.0f);
  EXPECT_FLOAT_EQ(m->next->specular[3], 0.4f);
  // The first part's env flag is the OR over the file; the others carry their own.
  EXPECT_EQ(m->env, 1);
  EXPECT_EQ(m->next->env, 1);
  EXPECT_EQ(model_has_env_parts(m), 1);
  // v is stored as 1 - v.
  const float uv[6] = {0, 1, 1, 1, 0, 0};
  for (int k = 0; k < 6; k++) EXPECT_FLOAT_EQ(m->texcoords[k], uv[k]) << k;
  EXPECT_EQ(m->next->triangles[0], 2);
  // Static parts ask for a display list; env parts only when shaders are in use.
  EXPECT_EQ(m->wants_list, 1);
  EXPECT_EQ(m->next->wants_list, 0);
  model_free(m);
}

TEST_F(mesh_files, TangentsFollowTextureAndFlipWithHandedness) {
  // e1 = (1,0,0), e2 = (0,1,0); stored coordinates (0,1) (1,1) (0,0): du1 = 1, dv1 = 0,
  // du2 = 0, dv2 = -1, det = -1; t = (e1 dv2 - e2 dv1) / det = (1,0,0), b = (0,-1,0);
  // (t x b) . (e1 x e2) = -1 <= 0, so t is negated: (-1, 0, 0).
  model* m = read(std::string("YM1\n8 1 1 1 1 3 1\n") + triangle_vertices + "0 1 2\n");
  ASSERT_NE(m, nullptr);
  for (int v = 0; v < 3; v++) {
    EXPECT_NEAR(m->tangents[3 * v], -1.0f, 1e-6f);
    EXPECT_NEAR(m->tangents[3 * v + 1], 0.0f, 1e-6f);
    EXPECT_NEAR(m->tangents[3 * v + 2], 0.0f, 1e-6f);
  }
  model_free(m);
  // Without the flip: file coordinates (0,1) (1,1) (0,0) are stored (0,0) (1,0) (0,1):
  // det = 1, t = (1,0,0), b = (0,1,0), (t x b) . (e1 x e2) = 1 > 0.
  m = read("YM1\n8 1 1 1 1 3 1\n0 0 0 0 0 1 0 1\n1 0 0 0 0 1 1 1\n0 1 0 0 0 1 0 0\n0 1 2\n");
  ASSERT_NE(m, nullptr);
  EXPECT_NEAR(m->tangents[0], 1.0f, 1e-6f);
  model_free(m);
}

TEST_F(mesh_files, TangentsOfDegenerateTextureUseTheLongerEdge) {
  struct row {
    const char* vertices;
    float expect[3];
  } rows[] = {
      // e1 = (2,0,0) longer than e2 = (0,1,0): along e1.
      {"0 0 0 0 0 1 .5 .5\n2 0 0 0 0 1 .5 .5\n0 1 0 0 0 1 .5 .5\n", {1, 0, 0}},
      // e1 = (1,0,0), e2 = (0,0,3): along e2.
      {"0 0 0 0 1 0 .5 .5\n1 0 0 0 1 0 .5 .5\n0 0 3 0 1 0 .5 .5\n", {0, 0, 1}},
      // Equal lengths: e2.
      {"0 0 0 0 0 1 .5 .5\n1 0 0 0 0 1 .5 .5\n0 1 0 0 0 1 .5 .5\n", {0, 1, 0}},
      // All three points equal: (2^-20, 0, 0).
      {"1 1 1 0 0 1 .5 .5\n1 1 1 0 0 1 .5 .5\n1 1 1 0 0 1 .5 .5\n", {1, 0, 0}},
  };
  for (const row& r : rows) {
    model* m = read(std::string("YM1\n8 1 1 1 1 3 1\n") + r.vertices + "0 1 2\n");
    ASSERT_NE(m, nullptr);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(m->tangents[k], r.expect[k], 1e-6f) << r.vertices;
    model_free(m);
  }
  // Unnormalised, such a triangle adds exactly 2^-20: next to an ordinary triangle on
  // the same vertex it changes nothing visible, and alone it is a unit vector.
  model* m = read(std::string("YM1\n8 1 1 1 1 3 1\n") + rows[0].vertices + "0 1 2\n");
  ASSERT_NE(m, nullptr);
  m->tangents[0] = 7.0f;
  compute_tangents(m);
  EXPECT_NEAR(m->tangents[0], 1.0f, 1e-6f);
  model_free(m);
}

TEST_F(mesh_files, Version2WeightsAreNormalisedAndRestCopiesKept) {
  // Weights 0 0 become 1/B each; 2 6 become 0.25 0.75.
  model* m = read(
      "YM2\n2 skeleton\n"
      "16 1 0.5 0.5 0.5 3 1\n"
      "1 0 0  0 1 0  0 0  0 0\n"
      "2 0 0  0 1 0  1 0  2 6\n"
      "0 1 0  0 1 0  0 1  0 3\n"
      "0 1 2\n");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->bone_count, 2);
  const float w[6] = {0.5f, 0.5f, 0.25f, 0.75f, 0.0f, 1.0f};
  for (int k = 0; k < 6; k++) EXPECT_FLOAT_EQ(m->weights[k], w[k]) << k;
  // With bones the position, normal and tangent arrays hold the rest pose after the
  // current one.
  for (int k = 0; k < 9; k++) {
    EXPECT_FLOAT_EQ(m->positions[9 + k], m->positions[k]);
    EXPECT_FLOAT_EQ(m->normals[9 + k], m->normals[k]);
    EXPECT_FLOAT_EQ(m->tangents[9 + k], m->tangents[k]);
  }
  EXPECT_EQ(m->wants_list, 0);  // skinned parts change every frame
  model_free(m);
}

TEST_F(mesh_files, LegacyLayoutIsOnePlainPart) {
  model* m = read(std::string("3 1\n") + triangle_vertices + "0 1 2\n");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(part_count(m), 1);
  EXPECT_FLOAT_EQ(m->shininess, 32.0f);
  for (int k = 0; k < 4; k++) EXPECT_FLOAT_EQ(m->specular[k], 1.0f);
  EXPECT_EQ(m->bone_count, 0);
  EXPECT_EQ(m->env, 0);
  EXPECT_FLOAT_EQ(m->texcoords[5], 0.0f);
  model_free(m);
  // In the legacy layout every value must be there.
  EXPECT_EQ(read(std::string("3 1\n") + triangle_vertices), nullptr);
}

TEST_F(mesh_files, BadFilesAndPartsFail) {
  const std::string tri = triangle_vertices;
  std::string weights64;
  for (int k = 0; k < 64; k++) weights64 += k == 0 ? " 1" : " 0";
  struct row {
    std::string text;
    int parts;            // 0: the file fails
    const char* warning;  // expected console text, or null for none
  } rows[] = {
      {"YM3\n8 1 1 1 1 3 1\n" + tri + "0 1 2\n", 0, nullptr},
      {"YM2\n65 word\n8 1 1 1 1 0 0\n", 0, "bad bone count 65"},
      {"YM2\n-1 word\n8 1 1 1 1 0 0\n", 0, "bad bone count -1"},
      {"YM2\n2\n", 0, nullptr},                                 // the skipped word is missing
      {"YM1\n8 1 1 1 1 -3 1\n" + tri + "0 1 2\n", 0, "bad vertex or triangle count"},
      {"YM1\n8 1 1 1 1 3 -1\n" + tri, 0, "bad vertex or triangle count"},
      {"YM1\n8 1 1 1 1 2000000 1\n", 0, "bad vertex or triangle count"},
      {"YM1\n8 1 1 1 1 3 1\n" + tri + "0 1 3\n", 0, "bad vertex index"},
      {"YM1\n8 1 1 1 1 3 1\n" + tri + "0 -1 2\n", 0, "bad vertex index"},
      {"YM1\n8 1 1 1 1 100000 1\n" + tri, 0, nullptr},            // counts that lie run out of data
      {"YM1\n8 1 1 1\n", 0, nullptr},                             // no complete first part
      {"PNG\n", 0, nullptr},
      // A bad or truncated later part ends the chain; what came before is kept, and
      // text after the last part is ignored.
      {"YM1\n8 1 1 1 1 3 1\n" + tri + "0 1 2\n8 1 1 1 1 3 1\n" + tri + "0 1 9\n", 1, "bad vertex index"},
      {"YM1\n8 1 1 1 1 3 1\n" + tri + "0 1 2\n8 1 1 1 1 3 1\n0 0 0\n", 1, nullptr},
      {"YM1\n8 1 1 1 1 3 1\n" + tri + "0 1 2\nthe end\n", 1, nullptr},
      // The largest bone count is accepted.
      {"YM2\n64 w\n8 1 1 1 1 1 0\n0 0 0 0 1 0 0 0" + weights64 + "\n", 1, nullptr},
  };
  int i = 0;
  for (const row& r : rows) {
    console_clear();
    model* m = read(r.text, "bad" + std::to_string(i++) + ".ym");
    EXPECT_EQ(part_count(m), r.parts) << r.text;
    if (r.warning) EXPECT_TRUE(console_has(r.warning)) << r.text;
    else EXPECT_TRUE(console_empty()) << r.text << console_line(0);
    model_free(m);
  }
  EXPECT_EQ(read_ym("@missing.ym"), nullptr);
}

TEST(mesh_skin, BonesMoveRestPoseByWeight) {
  // Two bones: bone 0 at rest (identity), bone 1 pivots at (1,0,0), moves it to
  // (5,0,0) and turns a quarter about z (x axis to (0,1,0), y axis to (-1,0,0)).
  float positions[12] = {1, 0, 0, 2, 0, 0, 1, 0, 0, 2, 0, 0};
  float normals[12] = {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0};
  float tangents[12] = {1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0};
  float weights[4] = {0.25f, 0.75f, 0.0f, 1.0f};
  model part;
  memset(&part, 0, sizeof part);
  part.vertex_count = 2;
  part.bone_count = 2;
  part.positions = positions;
  part.normals = normals;
  part.tangents = tangents;
  part.weights = weights;
  const float pivots[6] = {0, 0, 0, 1, 0, 0};
  const float translations[6] = {0, 0, 0, 5, 0, 0};
  const float rotations[18] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, -1, 0, 0, 0, 0, 1};
  // A bone count other than the part's leaves the last pose.
  skin_part(&part, pivots, translations, rotations, 1);
  EXPECT_FLOAT_EQ(positions[0], 1.0f);
  skin_part(&part, pivots, translations, rotations, 2);
  // Vertex 0: 0.25 (1,0,0) + 0.75 (5,0,0) = (4,0,0); normal 0.25 (0,1,0) + 0.75 (-1,0,0)
  // normalised = (-0.9487, 0.3162, 0); tangent 0.25 (1,0,0) + 0.75 (0,1,0) normalised.
  EXPECT_NEAR(positions[0], 4.0f, 1e-6f);
  EXPECT_NEAR(positions[1], 0.0f, 1e-6f);
  EXPECT_NEAR(normals[0], -0.9486833f, 1e-6f);
  EXPECT_NEAR(normals[1], 0.3162278f, 1e-6f);
  EXPECT_NEAR(tangents[0], 0.3162278f, 1e-6f);
  EXPECT_NEAR(tangents[1], 0.9486833f, 1e-6f);
  // Vertex 1 (weight 0 on bone 0 is skipped): M (2-1, 0, 0) + (5,0,0) = (5,1,0).
  EXPECT_NEAR(positions[3], 5.0f, 1e-6f);
  EXPECT_NEAR(positions[4], 1.0f, 1e-6f);
  EXPECT_NEAR(normals[3], -1.0f, 1e-6f);
  // The rest pose is untouched, so skinning again gives the same.
  EXPECT_FLOAT_EQ(positions[6], 1.0f);
  skin_part(&part, pivots, translations, rotations, 2);
  EXPECT_NEAR(positions[0], 4.0f, 1e-6f);
}

TEST(mesh_sphere_map, PolarCoordinatesOfTheReflection) {
  struct row {
    float eye[3], position[3], rotation[9], p[3], n[3];
    float u, v;
  } rows[] = {
      // Looking at a surface facing the eye: r = (0,0,5), w = (0,0,1), a = acos(0)/2pi.
      {{0, 0, 5}, {0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}, {0, 0, 1}, 0.5f, 0.75f},
      // Grazing along a floor: r = (0,0,-5), w = (0,0,-1).
      {{0, 0, 5}, {0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}, {0, 1, 0}, 0.5f, 0.25f},
      // A model turned about y: d = R^T (5,0,0) = (0,0,5), r = (0,0,-5), w = R r = (-1,0,0).
      {{-5, 0, 0}, {0, 0, 0}, {0, 0, 1, 0, 1, 0, -1, 0, 0}, {0, 0, 0}, {0, 0, 1}, 0.25f, 0.5f},
      // The vertex position counts: v = p + d = (0,-2,0) reflects about n = (0,1,0) to
      // (0,2,0); w.y = 1 gives a = 0, the centre, without a NaN.
      {{0, 2, 0}, {0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}, {0, 1, 0}, 0.5f, 0.5f},
  };
  for (const row& r : rows) {
    float pos[3] = {r.p[0], r.p[1], r.p[2]}, nor[3] = {r.n[0], r.n[1], r.n[2]}, uv[2] = {9, 9};
    model part;
    memset(&part, 0, sizeof part);
    part.vertex_count = 1;
    part.positions = pos;
    part.normals = nor;
    part.texcoords = uv;
    sphere_map_part(&part, r.eye, r.position, r.rotation);
    EXPECT_NEAR(uv[0], r.u, 1e-6f);
    EXPECT_NEAR(uv[1], r.v, 1e-6f);
  }
}

TEST_F(mesh_files, DistanceLevelsAreFoundSortedAndChosen) {
  const std::string body = std::string("YM1\n8 1 1 1 1 3 1\n") + triangle_vertices + "0 1 2\n";
  put("lv/ramp.ym", body);
  put("lv/ramp_lod5.ym", body);
  put("lv/ramp_lod3.ym.gz", files_gzip(body));   // read under the name without ".gz"
  put("lv/ramp_lod10.ym", body);                 // listed before lod3, drawn last
  put("lv/ramp_lodx.ym", body);                  // no number: not a level
  put("lv/ramp_lod4.ym", "not a mesh");          // unreadable: skipped quietly
  put("lv/rampart_lod1.ym", body);               // another stem
  model* m = load_model("@lv/ramp.ym");
  ASSERT_NE(m, nullptr);
  std::vector<float> distances;
  std::vector<std::string> names;
  for (model* l = m->next_level; l; l = l->next_level) {
    distances.push_back(l->distance);
    names.push_back(l->name);
  }
  EXPECT_EQ(distances, (std::vector<float>{8.0f, 32.0f, 1024.0f}));
  EXPECT_EQ(names, (std::vector<std::string>{"@lv/ramp_lod3.ym", "@lv/ramp_lod5.ym", "@lv/ramp_lod10.ym"}));
  EXPECT_TRUE(console_empty()) << console_line(0);
  model* lod3 = m->next_level;
  model* lod5 = lod3->next_level;
  struct row {
    float scale, bias, d;
    model* expect;
  } rows[] = {
      {1, 0, 7.9f, m},     {1, 0, 8.0f, lod3},  {1, 0, 31.9f, lod3}, {1, 0, 32.0f, lod5},
      {1, 0, 0.0f, m},     {1, 10, 0.0f, lod3}, {1, 10, 21.9f, lod3}, {1, 10, 22.0f, lod5},
      {2, 0, 4.0f, lod3},  {0.5f, 0, 63.0f, lod3},
      // The scale is limited to 1e-6 .. 1e6.
      {0, 0, 1e7f, lod3},  {1e9f, 0, 1e-3f, lod5},
  };
  for (const row& r : rows) {
    lod_scale = r.scale;
    lod_bias = r.bias;
    EXPECT_EQ(model_choose_level_at(m, r.d * r.d), r.expect) << r.scale << " " << r.bias << " " << r.d;
  }
  // From the camera: 10 ft away along a diagonal.
  lod_scale = 1.0f;
  lod_bias = 0.0f;
  camera.position[0] = 1.0f, camera.position[1] = 2.0f, camera.position[2] = 3.0f;
  const float at[3] = {1.0f + 6.0f, 2.0f + 8.0f, 3.0f};
  EXPECT_EQ(model_choose_level(m, at), lod3);
  camera.position[0] = camera.position[1] = camera.position[2] = 0.0f;
  // Names that do not begin with "@" get no levels.
  model* plain = load_model((roots.install + "lv/ramp.ym").c_str());
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->next_level, nullptr);
}

TEST_F(mesh_files, CacheMatchesExactlyThenIgnoringCaseAndPurgesByGeneration) {
  const std::string body = std::string("YM1\n8 1 1 1 1 3 1\n") + triangle_vertices + "0 1 2\n";
  put("Cached.ym", body);
  put("later.ym", body);
  put("again.ym", body);
  model_generation = 0;
  int before = model_cache_count();
  model* a = load_model("@Cached.ym");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(load_model("@Cached.ym"), a);
  EXPECT_TRUE(console_empty());
  EXPECT_EQ(load_model("@CACHED.ym"), a);
  EXPECT_TRUE(console_has("Warning: case mismatch on '@CACHED.ym'"));
  EXPECT_EQ(model_cache_count(), before + 1);
  EXPECT_EQ(load_model("@nothing-here.ym"), nullptr);
  EXPECT_EQ(model_cache_count(), before + 1);

  // Generation 0 survives purges until it is used after a track change.
  model_generation = 1;
  model* b = load_model("@later.ym");
  model* c = load_model("@again.ym");
  ASSERT_NE(b, nullptr);
  ASSERT_NE(c, nullptr);
  purge_models();
  EXPECT_EQ(model_cache_count(), before + 3);
  model_generation = 2;
  EXPECT_EQ(load_model("@Cached.ym"), a);
  EXPECT_EQ(a->generation, 2);
  EXPECT_EQ(load_model("@again.ym"), c);
  console_clear();
  verbose = 1;
  purge_models();
  verbose = 0;
  EXPECT_EQ(model_cache_count(), before + 2);
  EXPECT_TRUE(console_has("deleting model @later.ym"));
  // The purged model is read again as a new one.
  model* b2 = load_model("@later.ym");
  ASSERT_NE(b2, nullptr);
  EXPECT_EQ(b2->generation, 2);
  EXPECT_STREQ(model_name(b2), "@later.ym");
  model_generation = 0;
}

// Every vertex of the model inside the sphere (with float rounding).
void expect_inside(const float* p, int n, const float c[3], float r, const char* what) {
  for (int i = 0; i < n; i++) {
    float d[3] = {p[3 * i] - c[0], p[3 * i + 1] - c[1], p[3 * i + 2] - c[2]};
    EXPECT_LE(sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), r * 1.00001f + 1e-5f) << what << " vertex " << i;
  }
}

TEST_F(mesh_files, RigidBoundsHoldEveryVertexOfEveryLevel) {
  // The base model is small; its distance level reaches farther (to x = 9).
  put("bd/box.ym", "YM1\n8 1 1 1 1 4 2\n1 0 0 0 0 1 0 0\n2 0 0 0 0 1 1 0\n1 1 0 0 0 1 0 1\n1 0 1 0 0 1 0 1\n"
                   "0 1 2\n0 2 3\n");
  put("bd/box_lod5.ym", "YM1\n8 1 1 1 1 3 1\n9 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n1 3 0 0 0 1 0 1\n0 1 2\n");
  model* m = load_model("@bd/box.ym");
  ASSERT_NE(m, nullptr);
  ASSERT_NE(m->next_level, nullptr);
  float c[3], r = -1;
  ASSERT_TRUE(model_sphere(m, c, &r));
  for (const model* level = m; level; level = level->next_level)
    for (const model* p = level; p; p = p->next) expect_inside(p->positions, p->vertex_count, c, r, level->name);
  EXPECT_LT(r, 5.0f);  // about the box from x = 1 to 9: not a loose sphere around the origin
  // A model read outside the cache has no bounds: it always counts as in view.
  model* plain = read_ym("@bd/box.ym");
  ASSERT_NE(plain, nullptr);
  EXPECT_FALSE(model_sphere(plain, c, &r));
  model_free(plain);
}

TEST_F(mesh_files, SkinnedBoundsHoldTheSkinnedVerticesUnderAnyPose) {
  // Two bones; vertices moved by bone 0, by bone 1 and by both.
  put("bd/limb.ym",
      "YM2\n2 skeleton\n"
      "16 1 0.5 0.5 0.5 4 2\n"
      "0 0 0  0 1 0  0 0  1 0\n"
      "0 2 0  0 1 0  1 0  1 1\n"
      "0 4 0  0 1 0  0 1  0 1\n"
      "1 4 1  0 1 0  0 1  0 1\n"
      "0 1 2\n1 2 3\n");
  model* m = load_model("@bd/limb.ym");
  ASSERT_NE(m, nullptr);
  float c[3], r;
  EXPECT_FALSE(model_sphere(m, c, &r)) << "skinned vertices are drawn in world coordinates";
  const float pivots[6] = {0, 0, 0, 0, 2, 0};
  const float c30 = cosf(0.5236f), s30 = sinf(0.5236f);
  struct pose {
    const char* what;
    float translations[6], rotations[18];
  } poses[] = {
      {"rest", {0, 0, 0, 0, 2, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1}},
      {"far away and turned", {800, 20, -600, 801, 22, -600}, {c30, s30, 0, -s30, c30, 0, 0, 0, 1, 0, 1, 0, -1, 0, 0, 0, 0, 1}},
      {"bones apart", {0, 0, 0, 30, 2, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 1, 0, -1, 0, 0}},
      {"stretched by 3", {5, 5, 5, 5, 7, 5}, {3, 0, 0, 0, 3, 0, 0, 0, 3, 1, 2, 0, 0, 1, 0, 0, 0, 1}},
  };
  for (const pose& p : poses) {
    ASSERT_TRUE(model_skinned_sphere(m, pivots, p.translations, p.rotations, 2, c, &r)) << p.what;
    skin_part(m, pivots, p.translations, p.rotations, 2);
    expect_inside(m->positions, m->vertex_count, c, r, p.what);
    EXPECT_LT(r, 60.0f) << p.what << ": the sphere follows the bones, not the world origin";
  }
  // Another bone count leaves the last pose on screen: no bound can be told.
  EXPECT_FALSE(model_skinned_sphere(m, pivots, poses[0].translations, poses[0].rotations, 1, c, &r));
  // A rigid distance level of a skinned model is drawn at its model coordinates: no
  // bound can be told either.
  const std::string one_bone = "16 1 1 1 1 3 1\n0 0 0 0 1 0 0 0 1\n1 0 0 0 1 0 1 0 1\n0 1 0 0 1 0 0 1 1\n0 1 2\n";
  put("bd/mixed.ym", "YM2\n1 skeleton\n" + one_bone);
  put("bd/mixed_lod5.ym", std::string("YM1\n8 1 1 1 1 3 1\n") + triangle_vertices + "0 1 2\n");
  put("bd/single.ym", "YM2\n1 skeleton\n" + one_bone);
  model* mixed = load_model("@bd/mixed.ym");
  model* single = load_model("@bd/single.ym");
  ASSERT_NE(mixed, nullptr);
  ASSERT_NE(single, nullptr);
  EXPECT_TRUE(model_skinned_sphere(single, pivots, poses[0].translations, poses[0].rotations, 1, c, &r));
  EXPECT_FALSE(model_skinned_sphere(mixed, pivots, poses[0].translations, poses[0].rotations, 1, c, &r));
  EXPECT_FALSE(model_sphere(mixed, c, &r));
  EXPECT_FALSE(model_skinned_sphere(nullptr, pivots, poses[0].translations, poses[0].rotations, 1, c, &r));
}

TEST(mesh_bounds, StretchBoundIsOneForRotationsAndCoversScaleAndShear) {
  const float c = cosf(0.7f), s = sinf(0.7f);
  const float turn[9] = {c, -s, 0, s, c, 0, 0, 0, 1};
  EXPECT_NEAR(matrix_stretch_bound(turn), 1.0f, 1e-5f);
  const float matrices[][9] = {{2, 0, 0, 0, 3, 0, 0, 0, 0.5f}, {1, 4, 0, 0, 1, 0, 0, 0, 1}, {c, -s, 0, s, c, 0, 0, 0, 1}};
  const float vectors[][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.6f, 0.8f, 0}, {0.24f, 0.97f, 0}, {0.5f, 0.5f, 0.7071f}};
  for (const auto& m : matrices) {
    float bound = matrix_stretch_bound(m);
    for (const auto& v : vectors) {
      float w[3];
      for (int r = 0; r < 3; r++) w[r] = m[r * 3] * v[0] + m[r * 3 + 1] * v[1] + m[r * 3 + 2] * v[2];
      float in = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), out = sqrtf(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
      EXPECT_LE(out, bound * in * 1.0001f);
    }
  }
}

}  // namespace
