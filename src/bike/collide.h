// The entry points through which the race tick and the bike placement loops make a
// bike touch the world: tyres and part shapes against the terrain, parts against a
// statue, parts against another bike. Besides the contacts they keep the bike's
// down_state, start crashes (the rider is thrown off) and keep the blame_timer that
// marks the rider who rode into another with the front of his machine. The soft
// distance limit of the rider's tethers (force step) lives here too.
#pragma once

#include <ode/ode.h>

struct bike;
struct shape;

// Part bits: which parts of a bike one shape touched.
enum bike_part_bits {
  bike_part_frame = 0x01,
  bike_part_front_wheel = 0x02,
  bike_part_rear_wheel = 0x04,
  bike_part_upper_fork = 0x08,
  bike_part_lower_fork = 0x10,
  bike_part_swingarm = 0x20,
  bike_part_rider = 0x40,
  bike_part_front = 0x12,  // front tyre and lower fork
};

// Tyres and part shapes against the current terrain; nonzero when anything touches.
// Sets down_state when a fork, the swingarm or the rider touches; an upside-down rider
// hitting the ground faster than 5 ft/s crashes.
int bike_collide_world(bike* b);
// For bikes driven from outside: nothing, 0.
int bike_collide_remote(bike* b);
// The bike's parts against a statue's shape (statue body may be null; rotation row by
// row). A rider hitting it faster than 20 ft/s crashes. Returns the part bits hit.
int bike_collide_statue(bike* b, shape* statue_shape, dBodyID statue_body, const float position[3],
                        const float rotation[9]);
// Bike a's parts against bike b's (fronts_only: b's front parts meet only a's front
// parts). Sets the blame timers, last_bike_contact_tick and clears the noted robot
// line ids. Returns b's part bits that were hit.
int bike_collide_bikes(bike* a, bike* b, int fronts_only);
// A sphere around everything of a bike that bike_collide_bikes tests (the bounding
// spheres of its part shapes and its tyres) at the bodies' current poses, with room
// for rounding. bounded is 0 when a pose is not finite; such a bike is tested against
// every other.
struct bike_bounds {
  float centre[3];
  float radius;
  int bounded;
};
void bike_bounds_get(const bike* b, bike_bounds* out);
// 0 when two bikes' bounds are apart: bike_collide_bikes on them would find no contact
// and change nothing, so the pair can be left out.
int bike_bounds_meet(const bike_bounds* a, const bike_bounds* b);
// Every part of the bike against one other shape; the other body is first in every
// joint. Returns the part bits hit.
int bike_parts_collide(bike* b, shape* other, dBodyID other_body, const float position[3],
                       const float rotation[9], int direct_force, int skip_front);
// A soft rope: when the two body points (each in its body's frame) are farther apart
// than limit, one contact joint this tick pulls them back toward the limit.
void bike_limit_distance(dBodyID body1, const float point1[3], dBodyID body2, const float point2[3],
                         float limit);
// Throws the rider off: releases the rider mount, seeds the loose feet from the rider
// pose with the rider body's velocity there, and starts the crash timer (512 ticks).
void bike_throw_rider(bike* b);
