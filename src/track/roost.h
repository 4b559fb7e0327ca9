// The pool of roost dirt particles. Each particle is bound to one of billboards
// 0..1999, which load_track creates for it; the roost module moves them.
#pragma once

#include "track/terrain.h"

constexpr int roost_pool_size = 2000;

struct roost_particle {
  float position[3];
  float velocity[3];
  int billboard;
  unsigned char amount;
  const roost_type* type;
  roost_particle* next;
};
extern roost_particle roost_particles[roost_pool_size];
