// Roost dirt: lumps that spinning and sliding wheels throw, which fly, grow, fade and
// fall back to the ground. The pool holds 2000 particles, each bound to one of
// billboards 0..1999 that load_track creates for it; particles are either free or
// flying, in two singly linked lists. The race tick calls bike_roost per rider and
// roost_update once per tick; race restart empties the pool with roost_reset. With
// erode above 0 a lump digs its dirt out where it is thrown and puts it back where it
// lands.
#pragma once

#include "track/terrain.h"

struct bike;
struct wheel_contact;

constexpr int roost_pool_size = 2000;

struct roost_particle {
  float position[3];
  float velocity[3];
  int billboard;
  unsigned char amount;  // 255 stands for 0.25 ft of dirt
  const roost_type* type;
  roost_particle* next;
};
extern roost_particle roost_particles[roost_pool_size];

// Both wheels of a rider, once per tick; reuse_contact: the collision pass already
// filled the bike's wheel contacts (else they are computed here).
void bike_roost(bike* b, int reuse_contact);
// One wheel's contact turned into particles by the ground tile's roost types, at most
// budget per type, spread up to max_spread radians.
void wheel_roost(wheel_contact* w, int reuse_contact, int budget, float max_spread);
// A particle from the pool; 1, or 0 when all 2000 are flying.
int roost_spawn(const float position[3], const float velocity[3], float amount, const roost_type* type);
// Moves every flying particle one tick and lands those that fall below the ground.
void roost_update();
// Empties the pool: no particle flies, the free list holds 0..1999 in index order and
// every roost sprite is hidden.
void roost_reset();
// Flying particles (tests, statistics).
int roost_flying_count();
const roost_particle* roost_flying_head();
