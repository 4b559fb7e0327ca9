// Collision shapes: the ".shp" reader, the cache by file name, per-body instances, and
// malformed files refused without a crash.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "bike/shape.h"
#include "support/files_roots.h"

namespace {

// Feeds small hand-written files to shape_load and shape_instance and checks what comes back. The
// fixture writes each file below its temporary roots and returns the full path, which is also the
// name the cache knows it by. shape_load hands out the cached shape, which the tests never free,
// while shape_instance returns a separate copy that the caller releases with free.
struct shape_files : testing::Test {
  files_temp_roots roots;
  std::string path(const std::string& name) { return roots.base + "/loose/" + name; }
  std::string write(const std::string& name, const std::string& text) {
    std::string p = path(name);
    EXPECT_TRUE(files_write(p, text));
    return p;
  }
};

}  // namespace

// After the count, each sphere is seven numbers: x, y, z, radius, friction, spring and damping.
// Line breaks carry no meaning, and text after the last number needed is ignored.
TEST_F(shape_files, ParsesSpheresAcrossAnyWhiteSpaceAndComputesTheBoundingRadius) {
  std::string p = write("two.shp", "2\n3 4\n0 0.5 0.8\t5000 500\n  0 1 0\n0.25 1 25000 2500 trailing words\n");
  const shape* s = shape_load(p.c_str());
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(shape_get_name(s), p.c_str());
  ASSERT_EQ(s->count, 2);
  // Null marks a loaded original; an instance points back to the shape it was copied from.
  EXPECT_EQ(s->template_shape, nullptr);
  const shape_sphere& a = s->spheres[0];
  EXPECT_EQ(a.x, 3);
  EXPECT_EQ(a.y, 4);
  EXPECT_EQ(a.z, 0);
  EXPECT_EQ(a.radius, 0.5f);
  EXPECT_EQ(a.friction, 0.8f);
  EXPECT_EQ(a.spring, 5000);
  EXPECT_EQ(a.damping, 500);
  EXPECT_EQ(s->spheres[1].spring, 25000);
  // The largest distance plus radius wins: the second sphere reaches only 1 + 0.25 = 1.25.
  EXPECT_FLOAT_EQ(shape_get_radius(s), 5.5f);  // |(3, 4, 0)| + 0.5
}

// A count of 0 is valid and must not be confused with a refused file, which gives null.
TEST_F(shape_files, AnEmptyShapeHasNoSpheresAndRadiusZero) {
  std::string p = write("empty.shp", "0\n");
  const shape* s = shape_load(p.c_str());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->count, 0);
  EXPECT_EQ(shape_get_radius(s), 0.0f);
  shape* i = shape_instance(p.c_str());
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(i->count, 0);
  free(i);
}

TEST_F(shape_files, MalformedFilesAreRefusedAndNotRemembered) {
  // 1025 is one above the largest count allowed, and 2147483647 must be refused before it is used
  // to work out an allocation size.
  const char* bad[][2] = {
      {"short.shp", "2\n0 0 0 1 1 1 1\n"},              // fewer spheres than the count
      {"partial.shp", "1\n0 0 0 1 1 1\n"},              // an incomplete sphere
      {"negative.shp", "-1\n"},
      {"huge.shp", "1025\n"},
      {"overflow.shp", "2147483647\n0 0 0 1 1 1 1\n"},
      {"words.shp", "two\n"},
      {"empty_file.shp", ""},
      {"nan.shp", "1\nnan 0 0 1 1 1 1\n"},
      {"inf.shp", "1\n0 0 0 inf 1 1 1\n"},
      {"letters.shp", "1\n0 0 x 1 1 1 1\n"},
  };
  for (auto& b : bad) {
    std::string p = write(b[0], b[1]);
    EXPECT_EQ(shape_load(p.c_str()), nullptr) << b[0];
    EXPECT_EQ(shape_instance(p.c_str()), nullptr) << b[0];
  }
  EXPECT_EQ(shape_load(path("missing.shp").c_str()), nullptr);
  EXPECT_EQ(shape_load(nullptr), nullptr);
  // A refused file is read again on the next request.
  std::string p = write("short.shp", "2\n0 0 0 1 1 1 1\n1 0 0 1 1 1 1\n");
  // Same path as the refused short.shp, so this load succeeds only if the failure left nothing in
  // the cache.
  const shape* s = shape_load(p.c_str());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->count, 2);
  // The largest count is accepted.
  std::string many = "1024\n";
  for (int i = 0; i < 1024; i++) many += "0 0 0 0.5 1 1000 100\n";
  const shape* big = shape_load(write("many.shp", many).c_str());
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->count, 1024);
}

TEST_F(shape_files, CachedByExactNameAndCopiedPerBody) {
  std::string p = write("box.shp", "1\n1 2 2 0.5 0.9 4000 400\n");
  const shape* first = shape_load(p.c_str());
  ASSERT_NE(first, nullptr);
  // The cache answers the second request: rewriting the file changes nothing.
  write("box.shp", "1\n9 9 9 9 9 9 9\n");
  // The same pointer, not just equal contents.
  EXPECT_EQ(shape_load(p.c_str()), first);

  shape* a = shape_instance(p.c_str());
  shape* b = shape_instance(p.c_str());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_NE(a->spheres, b->spheres);
  EXPECT_NE(a->spheres, first->spheres);
  // The spheres start right behind the header in the same block, so a single free releases the
  // whole instance and the spheres must not be freed by themselves.
  EXPECT_EQ((void*)a->spheres, (void*)(a + 1));  // one allocation: header, spheres, name
  EXPECT_EQ(a->template_shape, first);
  EXPECT_EQ(b->template_shape, first);
  EXPECT_STREQ(a->name, p.c_str());
  EXPECT_NE(a->name, first->name);
  EXPECT_EQ(a->spheres[0].x, 1);
  // |(1, 2, 2)| + 0.5 = 3.5.
  EXPECT_FLOAT_EQ(shape_get_radius(a), 3.5f);
  // Collision routines write world positions into an instance only.
  a->spheres[0].x = 100;
  // Neither the cached original nor the other instance may see the write, or bikes with the same
  // part would share positions.
  EXPECT_EQ(first->spheres[0].x, 1);
  EXPECT_EQ(b->spheres[0].x, 1);
  free(a);
  free(b);

  // A name differing only in case is another file and another cache entry.
  std::string upper = write("BOX.shp", "1\n0 0 0 2 1 1 1\n");
  const shape* other = shape_load(upper.c_str());
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, first);
  // Radius 2 comes from the new file; the cached box.shp has 0.5.
  EXPECT_EQ(other->spheres[0].radius, 2);
}

// The shape keeps the "@" name it was asked for, not the path where the file was found.
TEST_F(shape_files, AtNamesGoThroughTheSearchRoots) {
  ASSERT_TRUE(files_write(roots.install + "rooted_part.shp", "1\n0 1 0 0.5 1 1000 100\n"));
  const shape* s = shape_load("@rooted_part.shp");
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(shape_get_name(s), "@rooted_part.shp");
  EXPECT_FLOAT_EQ(shape_get_radius(s), 1.5f);
}
