// Test helpers of the contact and collision modules: an ODE world installed as
// physics_world with its contact_group, free bodies, shapes written as ".shp" files in
// a temporary folder and loaded as instances, and a small seven-body "bike" whose parts
// are held together by fixed joints, for tests that need collisions without the full
// bike creation.
#pragma once

#include <ode/ode.h>

#include <memory>
#include <string>
#include <vector>

#include "bike/shape.h"
#include "files_roots.h"

struct bike;
struct terrain;

// Opens an ODE world with gravity 32 ft/s^2 down (or none) and installs it as
// physics_world / contact_group; the destructor destroys both and clears them.
struct contacts_world {
  explicit contacts_world(bool gravity = true);
  ~contacts_world();
  contacts_world(const contacts_world&) = delete;
  contacts_world& operator=(const contacts_world&) = delete;
  // One world step of 1/128 s, then the contact group is emptied.
  void step();
  // A free body with the mass of a sphere of that radius and total mass, at p.
  dBodyID body(float mass, float radius, float x, float y, float z);
  // A shape instance holding these spheres (freed by the destructor).
  shape* make_shape(const std::vector<shape_sphere>& spheres);

  dWorldID world = nullptr;
  dJointGroupID group = nullptr;
  std::unique_ptr<files_temp_roots> roots;
  std::vector<shape*> shapes;
  int shape_serial = 0;
};

// A bike record (bike_fixture_make of the model) with seven bodies placed for a bike
// facing -z with its frame origin at (x, y, z): tyres of ring radius 0.85 ft and
// section 0.15 ft under the frame, one-sphere shapes on every part, the parts welded to
// the frame by fixed joints and the rider attached by the rider_mount joint (fixed).
// Part origins from the frame's: front wheel (0, -0.5, -2.5), rear wheel (0, -0.5, 2.5),
// upper fork (0, 1, -2), lower fork (0, 0.3, -2.3), swingarm (0, -0.3, 1.4), rider
// (0, 1.6, 0.3); sphere radii frame 0.5, wheels 1.0, upper fork 0.3, lower fork and
// swingarm 0.25, rider 0.7. reversed turns the bike to face +z.
bike* contacts_mini_bike(contacts_world* w, float x, float y, float z, bool reversed = false,
                         const char* model = "crf250(2009)");
void contacts_mini_bike_free(bike* b);
// Sets the same linear velocity on all seven bodies.
void contacts_bike_velocity(bike* b, float vx, float vy, float vz);
// Writes a ".shp" file of these spheres into the installation root; returns its "@" name.
std::string contacts_shape_file(contacts_world* w, const std::string& name, const std::vector<shape_sphere>& spheres);
