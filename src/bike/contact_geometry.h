// Triangle contact geometry: how deep a sphere or a tyre (a torus) reaches into one
// triangle, where, and along which normal; the nearest point of a tyre's ring; a
// line-plane intersection. Pure single-precision geometry for the terrain and shape
// contacts. Every result is finite: degenerate input (a triangle without area, a
// sphere centre on the triangle, a zero axle) gets a defined fall-back normal.
#pragma once

// A triangle is three world vertices V0, V1, V2; its normal (V1 - V0) x (V2 - V0)
// points out of the ground for terrain triangles.
typedef float contact_triangle[3][3];

// Depth (> 0: penetration) of a sphere into the triangle, with the contact point and
// a contact normal (unit, out of the triangle toward the sphere).
float sphere_triangle_contact(const float centre[3], float radius, const contact_triangle tri,
                              float point[3], float normal[3]);
// Depth of a tyre (ring radius R about the axle through centre, section radius r)
// into the triangle, with point and normal (not necessarily of unit length). The axle
// need not be a unit vector.
float torus_triangle_contact(const float centre[3], const float axle[3], float ring_radius,
                             float section_radius, const contact_triangle tri, float point[3],
                             float normal[3]);
// The same where the depth is positive (to the bit); where the tyre cannot reach the
// triangle, a negative depth without running the iterative solver. For searches that
// keep only contacts.
float torus_triangle_touch(const float centre[3], const float axle[3], float ring_radius,
                           float section_radius, const contact_triangle tri, float point[3],
                           float normal[3]);
// Distance from the tyre's ring (and disc) to the triangle, with point and normal;
// tri_normal is the triangle's (unnormalised) normal.
float ring_triangle_distance(const float centre[3], const float axle[3], float ring_radius,
                             float section_radius, const contact_triangle tri,
                             const float tri_normal[3], float point[3], float normal[3]);
// The point of the ring nearest to p.
void ring_nearest_point(const float centre[3], const float axle[3], float ring_radius, const float p[3],
                        float out[3]);
// 1 and the intersection of the line with the plane, or 0 and the line's point when
// the line is parallel to the plane.
int line_plane_intersect(const float line_point[3], const float line_dir[3], const float plane_point[3],
                         const float plane_normal[3], float out[3]);
