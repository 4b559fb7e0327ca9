// The shipped meshes: every ".ym" member of the generated archive loads without a
// warning and is read to its last number; every mesh file named by the bike model
// table exists, the heavier ones with distance levels; the skinned rider meshes have
// the nine bones of the rider drawing; wheels and limbs have the table's sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bike/bike_model.h"
#include "files/search.h"
#include "files/stream.h"
#include "game/util.h"
#include "render/mesh.h"
#include "support/files_roots.h"

namespace {

struct shipped_meshes : ::testing::Test {
  files_temp_roots* roots = nullptr;
  void SetUp() override {
    bool ok = false;
    std::string archive = files_slurp(KV_ARCHIVE_PATH, &ok);
    if (!ok) GTEST_SKIP() << "no archive at " << KV_ARCHIVE_PATH;
    roots = new files_temp_roots();
    ASSERT_TRUE(files_write(roots->install + "zzzz.saf", archive));
    file_layer_reset();
    console_clear();
  }
  void TearDown() override { delete roots; }
};

bool ends_with(const std::string& s, const char* tail) {
  size_t n = strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The number of white-space separated words of a file.
long word_count(const std::string& name) {
  stream* s = stream_open(name.c_str(), "rb");
  if (!s) return -1;
  long words = 0;
  bool in_word = false;
  for (int c; (c = stream_getc(s)) >= 0;) {
    bool space = c == ' ' || c == '\n' || c == '\t' || c == '\r';
    if (!space && !in_word) words++;
    in_word = !space;
  }
  stream_close(s);
  return words;
}

// Words a model of the reader's layout takes: header, bone line, then per part the
// material line, the vertices and the triangles.
long expected_words(const model* m, bool legacy) {
  long words = legacy ? 0 : 1 + (m->bone_count > 0 ? 2 : 0);
  for (const model* p = m; p; p = p->next)
    words += (legacy ? 2 : 7) + (long)p->vertex_count * (8 + p->bone_count) + 3L * p->triangle_count;
  return words;
}

TEST_F(shipped_meshes, EveryMeshLoadsCompletelyWithoutWarnings) {
  const char* const* files = list_files();
  ASSERT_NE(files, nullptr);
  int count = 0;
  for (int i = 0; files[i]; i++) {
    std::string file = files[i];
    if (!ends_with(file, ".ym") && !ends_with(file, ".ym.gz")) continue;
    std::string name = "@" + (ends_with(file, ".gz") ? file.substr(0, file.size() - 3) : file);
    SCOPED_TRACE(name);
    model* m = read_ym(name.c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(console_line(0)[0], 0) << console_line(0);
    stream* s = stream_open(name.c_str(), "rb");
    ASSERT_NE(s, nullptr);
    bool legacy = stream_getc(s) != 'Y';
    stream_close(s);
    // No part was dropped and nothing is left over: the reader used every word.
    EXPECT_EQ(word_count(name), expected_words(m, legacy));
    for (const model* p = m; p; p = p->next) {
      EXPECT_GT(p->vertex_count, 0);
      EXPECT_GT(p->triangle_count, 0);
      for (int v = 0; v < p->vertex_count * 3; v++) ASSERT_TRUE(std::isfinite(p->positions[v]));
      for (int v = 0; v < p->vertex_count; v++) {
        float n = sqrtf(p->normals[3 * v] * p->normals[3 * v] + p->normals[3 * v + 1] * p->normals[3 * v + 1] +
                        p->normals[3 * v + 2] * p->normals[3 * v + 2]);
        ASSERT_NEAR(n, 1.0f, 0.01f) << "vertex " << v;
      }
    }
    model_free(m);
    count++;
  }
  EXPECT_GE(count, 80);
}

TEST_F(shipped_meshes, EveryTableMeshExistsWithLevelsAndBones) {
  const int mesh_files[] = {bike_file_frame_mesh,       bike_file_fork_upper_mesh,  bike_file_fork_lower_mesh,
                            bike_file_swingarm_mesh,    bike_file_front_wheel_mesh, bike_file_rear_wheel_mesh,
                            bike_file_rider_head_mesh,  bike_file_rider_body_mesh,  bike_file_rider_body_fp_mesh,
                            bike_file_side_plates_mesh, bike_file_front_plate_mesh, bike_file_rider_plate_mesh};
  for (const bike_model& row : bike_models) {
    for (int f : mesh_files) {
      SCOPED_TRACE(row.files[f]);
      model* m = load_model(row.files[f]);
      ASSERT_NE(m, nullptr);
      bool heavy = f == bike_file_frame_mesh || f == bike_file_front_wheel_mesh || f == bike_file_rear_wheel_mesh ||
                   f == bike_file_rider_body_mesh || f == bike_file_rider_head_mesh;
      EXPECT_EQ(m->next_level != nullptr, heavy);
      bool skinned = f == bike_file_rider_body_mesh || f == bike_file_rider_body_fp_mesh || f == bike_file_rider_plate_mesh;
      for (model* level = m; level; level = level->next_level)
        for (model* p = level; p; p = p->next) {
          ASSERT_EQ(p->bone_count, skinned ? 9 : 0);  // the nine bones of the rider drawing
          for (int v = 0; v < p->vertex_count && skinned; v++) {
            float sum = 0.0f;
            for (int b = 0; b < p->bone_count; b++) sum += p->weights[v * p->bone_count + b];
            ASSERT_NEAR(sum, 1.0f, 1e-4f);
          }
        }
      if (f == bike_file_side_plates_mesh || f == bike_file_front_plate_mesh || f == bike_file_rider_plate_mesh)
        for (int k = 0; k < m->vertex_count * 2; k++) {
          EXPECT_GE(m->texcoords[k], 0.0f);
          EXPECT_LE(m->texcoords[k], 1.0f);
        }
    }
  }
  EXPECT_EQ(console_line(0)[0], 0) << console_line(0);
}

// The largest and smallest distance of a model's vertices from the axle (x axis).
void radial_extent(const model* m, float* lo, float* hi) {
  *lo = 1e9f, *hi = 0.0f;
  for (const model* p = m; p; p = p->next)
    for (int v = 0; v < p->vertex_count; v++) {
      float r = hypotf(p->positions[3 * v + 1], p->positions[3 * v + 2]);
      *lo = fminf(*lo, r), *hi = fmaxf(*hi, r);
    }
}

TEST_F(shipped_meshes, WheelsAndRiderHaveTheTableSizes) {
  const bike_model& row = bike_models[0];
  float lo, hi;
  radial_extent(load_model(row.files[bike_file_front_wheel_mesh]), &lo, &hi);
  EXPECT_NEAR(hi, row.front_ring_radius + row.front_section_radius, 0.01f);
  EXPECT_LT(lo, row.front_hub_radius);
  radial_extent(load_model(row.files[bike_file_rear_wheel_mesh]), &lo, &hi);
  EXPECT_NEAR(hi, row.rear_ring_radius + row.rear_section_radius, 0.01f);

  // In the rest pose the gloves reach the end of the forearm beyond the elbow pivot
  // and the boots the end of the shin below the knee pivot.
  const model* body = load_model(row.files[bike_file_rider_body_mesh]);
  ASSERT_NE(body, nullptr);
  float min_x = 0, max_x = 0, min_y = 0;
  for (int v = 0; v < body->vertex_count; v++) {
    min_x = fminf(min_x, body->positions[3 * v]);
    max_x = fmaxf(max_x, body->positions[3 * v]);
    min_y = fminf(min_y, body->positions[3 * v + 1]);
  }
  float hand = row.pose_table[1][0] + row.limb_lengths[limb_forearm];
  float foot = row.pose_table[4][1] - row.limb_lengths[limb_shin];
  EXPECT_GT(max_x, hand);
  EXPECT_LT(max_x, hand + 0.25f);
  EXPECT_LT(min_x, -hand);
  EXPECT_LT(min_y, foot);
  EXPECT_GT(min_y, foot - 0.15f);
}

}  // namespace
