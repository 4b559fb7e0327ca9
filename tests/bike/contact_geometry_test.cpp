// Sphere and tyre contacts against single triangles: face, edge and corner contacts,
// no contact, tangent contacts and degenerate input, with point, normal and depth;
// the ring's nearest point, the line-plane intersection and the edge solver.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "bike/contact_geometry.h"

namespace {

// A flat terrain triangle in terrain vertex order: its normal points up.
const contact_triangle flat = {{0, 0, 0}, {0, 0, 10}, {10, 0, 0}};
const float R = 0.8333333f, r = 0.3333333f;  // front tyre
const float x_axle[3] = {1, 0, 0};
const float tolerance = 1e-4f;

bool finite3(const float v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

float len3(const float v[3]) { return sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

struct expect3 {
  float x, y, z;
};

void expect_near3(const float v[3], expect3 e, float tol, const char* what) {
  EXPECT_NEAR(v[0], e.x, tol) << what << " x";
  EXPECT_NEAR(v[1], e.y, tol) << what << " y";
  EXPECT_NEAR(v[2], e.z, tol) << what << " z";
}

}  // namespace

TEST(SphereTriangle, FaceEdgeCornerAndMissCases) {
  const float s = 0.70710678f;
  struct sphere_case {
    const char* what;
    expect3 centre;
    float radius;
    float depth;
    expect3 point, normal;
  };
  const sphere_case cases[] = {
      {"face, 0.5 deep", {2, 0.5f, 2}, 1, 0.5f, {2, -0.5f, 2}, {0, 1, 0}},
      {"tangent to the face", {2, 1, 2}, 1, 0.0f, {2, 0, 2}, {0, 1, 0}},
      {"above the face, no contact", {2, 3, 2}, 1, -2.0f, {2, 2, 2}, {0, 1, 0}},
      {"centre 3 radii under the face", {2, -1.5f, 2}, 0.5f, 2.0f, {2, -2.0f, 2}, {0, 1, 0}},
      {"edge 0 from outside", {-0.5f, 0.5f, 5}, 1, 1 - s, {-0.5f + s, 0.5f - s, 5}, {-s, s, 0}},
      {"edge, tangent", {-s, s, 5}, 1, 0.0f, {0, 0, 5}, {-s, s, 0}},
      {"corner V1", {-0.5f, 0.5f, 10.5f}, 1, 1 - 0.8660254f,
       {-0.5f + 0.57735f, 0.5f - 0.57735f, 10.5f - 0.57735f}, {-0.57735f, 0.57735f, 0.57735f}},
      {"beyond the edge under the ground", {-1, -1.5f, 2}, 0.5f, 0.5f - 1.8027756f,
       {-1 + 0.5f * 0.5547002f, -1.5f + 0.5f * 0.8320503f, 2}, {-0.5547002f, -0.8320503f, 0}},
  };
  for (const sphere_case& c : cases) {
    SCOPED_TRACE(c.what);
    float centre[3] = {c.centre.x, c.centre.y, c.centre.z}, point[3], normal[3];
    float depth = sphere_triangle_contact(centre, c.radius, flat, point, normal);
    EXPECT_NEAR(depth, c.depth, tolerance);
    expect_near3(point, c.point, tolerance, "point");
    expect_near3(normal, c.normal, tolerance, "normal");
  }
}

TEST(SphereTriangle, OutsideAnEdgeTheNearestEdgeOrCornerCounts) {
  // A large right triangle, its hypotenuse on x + z = 0. A centre outside one edge may
  // project onto another, far edge too: the nearest edge or corner is the one measured.
  const contact_triangle big = {{-10, 0, -10}, {-10, 0, 10}, {10, 0, -10}};
  struct edge_case {
    const char* what;
    expect3 centre;
    float depth;
    expect3 normal;  // point = centre - radius * normal, radius 1
  };
  const float l1 = sqrtf(0.59f), l2 = sqrtf(0.62f);
  const edge_case cases[] = {
      // Projects onto edge 0 (10.5 ft away) before the hypotenuse (0.77 ft).
      {"beside the hypotenuse", {0.5f, 0.3f, 0.5f}, 1 - l1, {0.5f / l1, 0.3f / l1, 0.5f / l1}},
      {"beside edge 0", {-10.5f, 0.5f, 0}, 1 - 0.70710678f, {-0.70710678f, 0.70710678f, 0}},
      // Projects onto edge 2 (20.6 ft away) but lies next to corner V1.
      {"next to corner V1", {-9.9f, 0.5f, 10.6f}, 1 - l2, {0.1f / l2, 0.5f / l2, 0.6f / l2}},
      {"beyond corner V1", {-10.5f, 0.5f, 10.5f}, 1 - 0.8660254f, {-0.57735f, 0.57735f, 0.57735f}},
      {"over the face", {0, 0.5f, -5}, 0.5f, {0, 1, 0}},
  };
  for (const edge_case& c : cases) {
    SCOPED_TRACE(c.what);
    float centre[3] = {c.centre.x, c.centre.y, c.centre.z}, point[3], normal[3];
    float depth = sphere_triangle_contact(centre, 1, big, point, normal);
    EXPECT_NEAR(depth, c.depth, tolerance);
    expect_near3(normal, c.normal, tolerance, "normal");
    expect_near3(point, {c.centre.x - c.normal.x, c.centre.y - c.normal.y, c.centre.z - c.normal.z}, tolerance,
                 "point");
  }
}

TEST(SphereTriangle, DeepUnderASlopeOnlyCountsInsideTheTriangleSeenFromAbove) {
  // A steep face on the plane y = 3z; seen from above it is the thin triangle
  // (0, 0), (0, 1), (10, 0) in x and z. Its unit normal is (0, 1, -3) / sqrt(10).
  const contact_triangle steep = {{0, 0, 0}, {0, 3, 1}, {10, 0, 0}};
  const float ny = 0.31622777f, nz = -0.94868330f;
  float point[3], normal[3];
  // 2 ft under the face point (2, 0.6, 0.2), measured along the normal: inside all
  // three edges, but beyond the triangle seen from above, so no contact.
  float outside[3] = {2, 0.6f - 2 * ny, 0.2f - 2 * nz};
  float depth = sphere_triangle_contact(outside, 0.5f, steep, point, normal);
  EXPECT_EQ(depth, 0.0f);
  EXPECT_TRUE(finite3(point) && finite3(normal));
  // 0.6 ft under (2, 0.15, 0.05) with radius 0.25: still over the triangle from above,
  // so pushed straight up by the full depth.
  float inside[3] = {2, 0.15f - 0.6f * ny, 0.05f - 0.6f * nz};
  depth = sphere_triangle_contact(inside, 0.25f, steep, point, normal);
  EXPECT_NEAR(depth, 0.85f, tolerance);
  expect_near3(normal, {0, 1, 0}, tolerance, "normal");
  expect_near3(point, {inside[0], inside[1] - 0.25f * ny, inside[2] - 0.25f * nz}, tolerance, "point");
}

TEST(SphereTriangle, DegenerateTrianglesGiveFiniteContacts) {
  const contact_triangle line = {{0, 0, 0}, {0, 0, 10}, {0, 0, 5}};
  const contact_triangle dot = {{1, 0, 1}, {1, 0, 1}, {1, 0, 1}};
  float point[3], normal[3];
  float c1[3] = {0.5f, 0.5f, 5};
  float depth = sphere_triangle_contact(c1, 1, line, point, normal);
  EXPECT_NEAR(depth, 1 - 0.70710678f, tolerance);
  expect_near3(normal, {0.70710678f, 0.70710678f, 0}, tolerance, "normal");
  float c2[3] = {1, 0, 1};  // the centre on the point itself: fall-back normal up
  depth = sphere_triangle_contact(c2, 0.25f, dot, point, normal);
  EXPECT_NEAR(depth, 0.25f, tolerance);
  expect_near3(normal, {0, 1, 0}, tolerance, "normal");
  expect_near3(point, {1, -0.25f, 1}, tolerance, "point");
  float c3[3] = {1, 2, 1};
  depth = sphere_triangle_contact(c3, 0.5f, dot, point, normal);
  EXPECT_NEAR(depth, -1.5f, tolerance);
  EXPECT_TRUE(finite3(point) && finite3(normal));
}

TEST(TorusTriangle, UprightWheelCases) {
  struct torus_case {
    const char* what;
    expect3 centre;
    float depth;
    expect3 point, normal;
  };
  const torus_case cases[] = {
      {"lowest tyre point 0.1 deep", {2, R + r - 0.1f, 2}, 0.1f, {2, -0.1f, 2}, {0, 1, 0}},
      {"tangent", {2, R + r, 2}, 0.0f, {2, 0, 2}, {0, 1, 0}},
      {"above, no contact", {2, 3, 2}, r - (3 - R), {2, 3 - R - r, 2}, {0, 1, 0}},
      {"ring crossing the face", {2, R - 0.2f, 2}, 0.2f + r, {2, -0.2f - r, 2}, {0, 1, 0}},
      {"whole ring under the face", {2, -R - 0.5f, 2}, 2 * R, {2, -2 * R - 0.5f, 2}, {0, 1, 0}},
  };
  for (const torus_case& c : cases) {
    SCOPED_TRACE(c.what);
    float centre[3] = {c.centre.x, c.centre.y, c.centre.z}, point[3], normal[3];
    float depth = torus_triangle_contact(centre, x_axle, R, r, flat, point, normal);
    EXPECT_NEAR(depth, c.depth, tolerance);
    expect_near3(point, c.point, tolerance, "point");
    float n = len3(normal);
    ASSERT_GT(n, 0.0f);
    float unit[3] = {normal[0] / n, normal[1] / n, normal[2] / n};
    expect_near3(unit, c.normal, tolerance, "normal");
  }
}

TEST(TorusTriangle, RingCrossingBeyondAnEdgeTouchesTheEdge) {
  // A wheel rolling along x (axle z) just beyond edge 0 (x = 0), its ring through the
  // ground plane: the edge cuts the wheel's disc, so the tyre rests on the edge.
  const float z_axle[3] = {0, 0, 1};
  float centre[3] = {-0.3f, 0.6f, 5}, point[3], normal[3];
  float depth = torus_triangle_contact(centre, z_axle, R, r, flat, point, normal);
  EXPECT_NEAR(depth, r - 1.0f / 1048576.0f, 1e-6f);
  expect_near3(normal, {-0.4472136f, 0.8944272f, 0}, tolerance, "normal");
  // The ring point nearest the edge crossing, moved r back along the normal.
  float ring[3] = {-0.3f + R * 0.4472136f, 0.6f - R * 0.8944272f, 5};
  expect_near3(point, {ring[0] + r * 0.4472136f, ring[1] - r * 0.8944272f, 5}, tolerance, "point");
}

TEST(TorusTriangle, BesideAnEdgeTheSolverFindsTheEdgeContact) {
  // Wheel plane 0.3 ft beside edge 0, its lowest ring point 0.0833 ft above the ground:
  // only the tyre's side reaches the edge.
  float centre[3] = {-0.3f, R + r - 0.25f, 5}, point[3], normal[3];
  float depth = torus_triangle_contact(centre, x_axle, R, r, flat, point, normal);
  float gap = sqrtf(0.3f * 0.3f + (r - 0.25f) * (r - 0.25f));
  EXPECT_NEAR(depth, r - gap, 1e-4f);
  expect_near3(point, {0, 0, 5}, 1e-2f, "point");
  float n = len3(normal);
  expect_near3(normal, {-0.3f, r - 0.25f, 0}, 1e-3f, "normal");
  EXPECT_NEAR(n, gap, 1e-3f);
  // Moved away, the same setting is no contact.
  centre[0] = -1.0f;
  depth = torus_triangle_contact(centre, x_axle, R, r, flat, point, normal);
  EXPECT_LT(depth, 0.0f);
  EXPECT_TRUE(finite3(point) && finite3(normal));
}

TEST(TorusTriangle, DegenerateInputGivesNoContactAndNothingNaN) {
  const contact_triangle line = {{0, 0, 0}, {0, 0, 10}, {0, 0, 5}};
  const float y_axle[3] = {0, 1, 0}, no_axle[3] = {0, 0, 0};
  float centre[3] = {2, 0.5f, 2}, point[3], normal[3];
  struct degenerate_case {
    const char* what;
    const float* axle;
    const float (*tri)[3];
  };
  const degenerate_case cases[] = {
      {"axle along the face normal", y_axle, flat},
      {"zero axle", no_axle, flat},
      {"triangle without area", x_axle, line},
  };
  for (const degenerate_case& c : cases) {
    float depth = torus_triangle_contact(centre, c.axle, R, r, c.tri, point, normal);
    EXPECT_EQ(depth, 0.0f) << c.what;
    EXPECT_TRUE(finite3(point) && finite3(normal)) << c.what;
  }
}

namespace {

// Brute force: the smallest distance from the triangle's edges to the ring, and from
// its corners to the wheel's disc.
float brute_ring_distance(const float c[3], const float a[3], float ring, const contact_triangle tri) {
  float best = INFINITY;
  for (int k = 0; k < 3; k++) {
    const float* v0 = tri[k];
    const float* v1 = tri[(k + 1) % 3];
    for (int i = 0; i <= 20000; i++) {
      float t = i / 20000.0f, x[3], q[3];
      for (int j = 0; j < 3; j++) x[j] = v0[j] + t * (v1[j] - v0[j]);
      ring_nearest_point(c, a, ring, x, q);
      float d[3] = {x[0] - q[0], x[1] - q[1], x[2] - q[2]};
      best = fminf(best, len3(d));
    }
    float aa = a[0] * a[0] + a[1] * a[1] + a[2] * a[2];
    float v[3] = {v0[0] - c[0], v0[1] - c[1], v0[2] - c[2]};
    float along = (v[0] * a[0] + v[1] * a[1] + v[2] * a[2]) / aa;
    float p[3] = {v[0] - a[0] * along, v[1] - a[1] * along, v[2] - a[2] * along};
    float pl = len3(p);
    if (pl > ring)
      for (float& e : p) e *= ring / pl;
    float d[3] = {v0[0] - (c[0] + p[0]), v0[1] - (c[1] + p[1]), v0[2] - (c[2] + p[2])};
    best = fminf(best, len3(d));
  }
  return best;
}

}  // namespace

TEST(RingTriangleDistance, TheQuarticSolverConvergesForTyreCases) {
  struct solver_case {
    const char* what;
    expect3 centre, axle;
    contact_triangle tri;
  };
  const solver_case cases[] = {
      {"wheel beside an edge", {-0.3f, 0.9f, 5}, {1, 0, 0}, {{0, 0, 0}, {0, 0, 10}, {10, 0, 0}}},
      {"leaning wheel over an oblique edge", {-0.4f, 1.0f, 3}, {0.9f, 0.4f, 0.1f}, {{0, 0, 0}, {1, 0.2f, 10}, {10, 0.5f, 0}}},
      {"steered wheel at a step", {1, 0.8f, 1}, {0.8f, 0, 0.6f}, {{0, 0.6f, -3}, {3, 0.6f, 4}, {0, 1.6f, 4}}},
      {"axle not of unit length", {-0.3f, 0.9f, 5}, {3, 0, 0}, {{0, 0, 0}, {0, 0, 10}, {10, 0, 0}}},
      {"wheel across a corner", {-0.5f, 0.7f, -0.4f}, {0.7f, 0, 0.7f}, {{0, 0, 0}, {0, 0, 10}, {10, 0, 0}}},
      {"edge through the disc", {0.5f, 0.5f, 0.5f}, {1, 0, 0}, {{0, 0, -5}, {0, 0, 5}, {0, 3, 0}}},
  };
  for (const solver_case& c : cases) {
    SCOPED_TRACE(c.what);
    float centre[3] = {c.centre.x, c.centre.y, c.centre.z};
    float axle[3] = {c.axle.x, c.axle.y, c.axle.z};
    float e1[3], e2[3], n[3];
    for (int k = 0; k < 3; k++) {
      e1[k] = c.tri[1][k] - c.tri[0][k];
      e2[k] = c.tri[2][k] - c.tri[0][k];
    }
    n[0] = e1[1] * e2[2] - e1[2] * e2[1];
    n[1] = e1[2] * e2[0] - e1[0] * e2[2];
    n[2] = e1[0] * e2[1] - e1[1] * e2[0];
    float point[3], normal[3];
    float d = ring_triangle_distance(centre, axle, R, r, c.tri, n, point, normal);
    float expected = brute_ring_distance(centre, axle, R, c.tri);
    EXPECT_NEAR(d, expected, 2e-3f);
    EXPECT_TRUE(finite3(point) && finite3(normal));
    EXPECT_GT(len3(normal), 0.0f);
  }
}

TEST(RingNearestPoint, NearestPointAndTheFallBacksOnTheAxle) {
  const float c[3] = {1, 2, 3};
  float out[3];
  const float p[3] = {1, 2 + 5, 3 + 5};  // in the wheel plane, 45 degrees
  ring_nearest_point(c, x_axle, 2, p, out);
  expect_near3(out, {1, 2 + 1.4142136f, 3 + 1.4142136f}, tolerance, "in plane");
  const float off[3] = {9, 2, 3 + 4};  // off the plane: projected first
  ring_nearest_point(c, x_axle, 2, off, out);
  expect_near3(out, {1, 2, 5}, tolerance, "off plane");
  ring_nearest_point(c, x_axle, 2, c, out);  // on the axle: (R, 0, 0) is along it, so (0, R, 0)
  expect_near3(out, {1, 4, 3}, tolerance, "x axle");
  const float y_axle[3] = {0, 1, 0};
  const float on_axis[3] = {1, 7, 3};
  ring_nearest_point(c, y_axle, 2, on_axis, out);
  expect_near3(out, {3, 2, 3}, tolerance, "y axle");
  const float zero_axle[3] = {0, 0, 0};
  ring_nearest_point(c, zero_axle, 2, c, out);
  EXPECT_TRUE(finite3(out));
}

TEST(LinePlaneIntersect, CrossingAndParallelLines) {
  const float pp[3] = {0, 1, 0}, pn[3] = {0, 2, 0};
  const float lp[3] = {3, 5, -1}, down[3] = {1, -2, 0}, flat_dir[3] = {1, 0, 1};
  float out[3];
  EXPECT_EQ(line_plane_intersect(lp, down, pp, pn, out), 1);
  expect_near3(out, {5, 1, -1}, tolerance, "crossing");
  EXPECT_EQ(line_plane_intersect(lp, flat_dir, pp, pn, out), 0);
  expect_near3(out, {3, 5, -1}, 0, "parallel");
}

// The terrain search asks torus_triangle_touch, which skips the solver for triangles
// out of the tyre's reach. Over a sweep of wheel poses about terrain-like triangles it
// must give the very same contact wherever torus_triangle_contact finds one, and never
// a contact where that finds none.
TEST(TorusTriangle, TouchAgreesWithTheFullTestToTheBit) {
  const contact_triangle tris[] = {
      {{0, 0, 0}, {0, 0, 2}, {2, 0, 0}},          // flat cell half
      {{2, 0.5f, 2}, {2, 0.1f, 0}, {0, 0.3f, 2}},  // the other half, uneven
      {{0, 0, 0}, {0, 1.5f, 2}, {2, -0.4f, 0}},    // steep
      {{100, 20, 100}, {100, 21, 102}, {102, 20.5f, 100}},
  };
  const float axles[][3] = {{1, 0, 0}, {0, 0, 1}, {0.6f, 0.3f, 0.74f}, {0.2f, 0.97f, 0.1f}, {0.7f, -0.1f, -0.7f}};
  int touching = 0, skipped = 0;
  for (const auto& tri : tris)
    for (const auto& axle : axles)
      for (int i = -6; i <= 6; i++)
        for (int j = -6; j <= 6; j++)
          for (int k = -6; k <= 6; k++) {
            float centre[3] = {tri[0][0] + 1 + 0.37f * i, tri[0][1] + 0.29f * j, tri[0][2] + 1 + 0.41f * k};
            float p1[3], n1[3], p2[3], n2[3];
            float full = torus_triangle_contact(centre, axle, R, r, tri, p1, n1);
            float touch = torus_triangle_touch(centre, axle, R, r, tri, p2, n2);
            if (full > 0.0f) {
              touching++;
              ASSERT_EQ(memcmp(&full, &touch, sizeof full), 0) << i << " " << j << " " << k;
              ASSERT_EQ(memcmp(p1, p2, sizeof p1), 0);
              ASSERT_EQ(memcmp(n1, n2, sizeof n1), 0);
            } else {
              ASSERT_LE(touch, 0.0f) << i << " " << j << " " << k;
              if (touch == -1.0f && full != -1.0f) skipped++;
            }
          }
  EXPECT_GT(touching, 1000);
  EXPECT_GT(skipped, 1000);
}
