// Contacts of collision shapes (lists of spheres on a body): a shape's spheres placed
// in the world and tested against the terrain, against another shape and against a
// tyre. Every overlap becomes a contact joint in contact_group or, in the direct-force
// mode, a pair of equal and opposite penalty forces. The bike collision routines
// (collide.h) use all three; the force step uses shape_collide for the parts of one
// bike.
#pragma once

#include <ode/ode.h>

struct shape;
struct shape_sphere;
struct terrain;
struct wheel_contact;

// Spring and damping of a tyre's proxy sphere and of shape-against-terrain contacts.
constexpr float tyre_proxy_friction = 1.0f;
constexpr float tyre_proxy_spring = 25000.0f;
constexpr float tyre_proxy_damping = 2500.0f;
constexpr float shape_terrain_spring = 2500.0f;
constexpr float shape_terrain_damping = 250.0f;
// Direct-force penalty forces are clamped to this many lbf.
constexpr float shape_direct_force_limit = 1000.0f;

// A body's pose in single precision: position and rotation (row by row, body to world).
void body_pose(dBodyID body, float position[3], float rotation[9]);
// Writes the world centre of every sphere of the instance from its template's centres.
void shape_place(shape* s, const float position[3], const float rotation[9]);

// Two spheres (bodies may be null). 1 when they overlap. Joint mode (direct_force 0):
// a contact joint with body 2 first and body 1 second, pushing body 2 away from
// sphere 1. Direct-force mode: penalty forces on the enabled bodies. When record is
// given its contact part is filled (feedback zeroed).
int sphere_sphere_contact(const shape_sphere* s1, dBodyID body1, const shape_sphere* s2, dBodyID body2,
                          int direct_force, wheel_contact* record);
// A shape at a pose against the terrain; contact joints on body (none without one).
int shape_terrain_collide(shape* s, dBodyID body, const float position[3], const float rotation[9],
                          const terrain* t);
// Two shapes at their poses; 1 when any sphere pair overlaps.
int shape_collide(shape* s1, dBodyID body1, const float position1[3], const float rotation1[9],
                  shape* s2, dBodyID body2, const float position2[3], const float rotation2[9],
                  int direct_force);
// A shape against a tyre; an airborne tyre (depth 0) takes the deepest such contact
// into its record. 1 when any sphere touches.
int shape_wheel_collide(shape* s, dBodyID body, const float position[3], const float rotation[9],
                        wheel_contact* w, int direct_force);
