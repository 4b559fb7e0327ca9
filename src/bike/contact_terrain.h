// Contacts between the bikes and the terrain's triangles. The terrain is no ODE
// geometry: these routines pick the triangles under a tyre or a sphere, keep the
// deepest contact (the per-triangle tests are contact_geometry's) and, for a tyre,
// hand it to ODE as one contact joint in contact_group with the friction, stiffness
// and rolling resistance of the ground tile under it. The bike collision routines
// (collide.h), the shape contacts (contact_shapes.h) and the dab and leveling logic
// call them; the force step and the roost emitter read the wheel_contact afterwards.
// Geometry runs in single precision from the bodies' double-precision state.
#pragma once

struct terrain;
struct ground_tile;
struct wheel_contact;
struct dContact;

// Tick length of the spring/damper to ERP/CFM conversion (1/128 s).
constexpr float contact_tick = 1.0f / 128.0f;
// ERP = h k / (h k + c) and CFM = 1 / (h k + c), k in lbf/ft, c in lbf s/ft.
float contact_erp(float k, float c);
float contact_cfm(float k, float c);
// Zeroes the contact and gives it a soft friction-pyramid surface: friction mu
// (negative or non-finite: 0) and the ERP/CFM of spring k and damper c.
void contact_soft_surface(dContact* contact, float mu, float k, float c);

// Deepest penetration of a sphere into the terrain: 1 with point, unit normal (out of
// the ground) and depth (> 0), else 0. Never hands back a non-finite value.
int sphere_terrain_contact(const terrain* t, const float centre[3], float radius, float point[3],
                           float normal[3], float* depth);
// The same for a tyre (the torus of the wheel's ring and section radii about its axle).
int wheel_terrain_contact(const terrain* t, const wheel_contact* w, float point[3], float normal[3],
                          float* depth);
// This tick's ground contact of a tyre: fills the record's contact part (depth 0 when
// the tyre is in the air), makes the contact joint with friction factor f applied to
// the tile's grip, and applies the tile's rolling resistance. 1 when the tyre touches.
int wheel_ground_contact(const terrain* t, wheel_contact* w, float friction_factor);

// A ground tile's friction coefficient at a speed (ft/s), interpolated in the squared
// speed between the points of its curve.
float ground_tile_friction(const ground_tile* tile, float speed);
// A ground tile's rolling-resistance pair (no penetration, full penetration) at a
// speed (ft/s), interpolated linearly in the speed.
void ground_tile_roll_resist(const ground_tile* tile, float speed, float out[2]);
// The terrain triangle pair of cell (i, j): A then B, vertices ordered so that the
// normal (V1 - V0) x (V2 - V0) points up; heights beyond the edge repeat the edge.
void terrain_cell_triangles(const terrain* t, int i, int j, float tri_a[3][3], float tri_b[3][3]);
