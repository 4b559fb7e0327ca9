/*
 * Sets up a bare ODE world for contact tests and fills it with sphere bodies, shapes loaded from
 * temporary files, and a small bike of rigidly joined parts. The constructor publishes its world
 * and joint group through the globals physics_world and contact_group, and the destructor nulls
 * them, so only one such world can be in use at a time. The world frees the shapes it made, while
 * a bike's bodies and record go through contacts_mini_bike_free, which must run before the world
 * is destroyed.
 */
#include "contacts_world.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bike/bike.h"
#include "bike_fixture.h"
#include "game/physics.h"

namespace {
// ODE is initialised once per process, however many worlds the tests create.
bool ode_ready = false;
}

contacts_world::contacts_world(bool gravity) {
  if (!ode_ready) {
    dInitODE2(0);
    ode_ready = true;
  }
  world = dWorldCreate();
  dWorldSetGravity(world, 0, gravity ? -32 : 0, 0);
  group = dJointGroupCreate(0);
  physics_world = world;
  contact_group = group;
  roots = std::make_unique<files_temp_roots>();
}

contacts_world::~contacts_world() {
  for (shape* s : shapes) free(s);
  dJointGroupDestroy(group);
  dWorldDestroy(world);
  physics_world = nullptr;
  contact_group = nullptr;
}

void contacts_world::step() {
  dWorldStep(world, 1.0 / 128.0);
  // Joints in the group act for one step only; emptying it keeps old contacts out of the next.
  dJointGroupEmpty(group);
}

dBodyID contacts_world::body(float mass, float radius, float x, float y, float z) {
  dBodyID b = dBodyCreate(world);
  dMass m;
  dMassSetSphereTotal(&m, mass, radius);
  dBodySetMass(b, &m);
  dBodySetPosition(b, x, y, z);
  return b;
}

static bool write_shp(const std::string& path, const std::vector<shape_sphere>& spheres) {
  FILE* f = fopen(path.c_str(), "w");
  if (!f) return false;
  fprintf(f, "%d\n", (int)spheres.size());
  // Nine significant digits bring a float back exactly when it is read.
  for (const shape_sphere& s : spheres)
    fprintf(f, "%.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", s.x, s.y, s.z, s.radius, s.friction, s.spring, s.damping);
  return fclose(f) == 0;
}

std::string contacts_shape_file(contacts_world* w, const std::string& name, const std::vector<shape_sphere>& spheres) {
  write_shp(w->roots->install + name, spheres);
  return "@" + name;
}

// Returns null if the file cannot be written or loaded; only loaded shapes are kept for the
// destructor to free.
shape* contacts_world::make_shape(const std::vector<shape_sphere>& spheres) {
  std::string path = roots->base + "/shape" + std::to_string(shape_serial++) + ".shp";
  if (!write_shp(path, spheres)) return nullptr;
  shape* s = shape_instance(path.c_str());
  if (s) shapes.push_back(s);
  return s;
}

bike* contacts_mini_bike(contacts_world* w, float x, float y, float z, bool reversed, const char* model) {
  bike* b = bike_fixture_make(model);
  struct part {
    int body;
    float mass, radius;
    float offset[3];
    shape** slot;
    float shape_radius;
  };
  bike_display& d = b->display;
  const part parts[bike_body_count] = {
      {bike_body_frame, 5.0f, 0.6f, {0, 0, 0}, &d.frame_shape, 0.5f},
      {bike_body_front_wheel, 0.5f, 1.0f, {0, -0.5f, -2.5f}, &d.front_wheel_shape, 1.0f},
      {bike_body_rear_wheel, 0.6f, 1.0f, {0, -0.5f, 2.5f}, &d.rear_wheel_shape, 1.0f},
      {bike_body_upper_fork, 0.5f, 0.3f, {0, 1.0f, -2.0f}, &d.fork_upper_shape, 0.3f},
      {bike_body_lower_fork, 0.3f, 0.3f, {0, 0.3f, -2.3f}, &d.fork_lower_shape, 0.25f},
      {bike_body_swingarm, 0.4f, 0.3f, {0, -0.3f, 1.4f}, &d.swingarm_shape, 0.25f},
      {bike_body_rider, 5.0f, 0.8f, {0, 1.6f, 0.3f}, &d.rider_shape, 0.7f},
  };
  float zs = reversed ? -1.0f : 1.0f;
  // Half a turn about y, matching the mirrored z offsets: reversed, the front wheel sits at z +
  // 2.5 instead of z - 2.5.
  dMatrix3 turn = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0};
  for (const part& p : parts) {
    b->bodies[p.body] = w->body(p.mass, p.radius, x + p.offset[0], y + p.offset[1], z + zs * p.offset[2]);
    if (reversed) dBodySetRotation(b->bodies[p.body], turn);
    *p.slot = w->make_shape({{0, 0, 0, p.shape_radius, 0.8f, 20000.0f, 1000.0f}});
  }
  for (int k = 1; k < bike_body_count; k++) {
    // Made outside the contact group, so step() does not delete it.
    dJointID j = dJointCreateFixed(w->world, nullptr);
    dJointAttach(j, b->bodies[bike_body_frame], b->bodies[k]);
    // Stores the current relative pose, so both bodies must already be placed and attached.
    dJointSetFixed(j);
    int slot = k == bike_body_rider ? bike_joint_rider_mount : k - 1;
    b->joints[slot] = j;
  }
  wheel_contact* wheels[2] = {&b->front_contact, &b->rear_contact};
  for (int k = 0; k < 2; k++) {
    wheels[k]->body = b->bodies[k == 0 ? bike_body_front_wheel : bike_body_rear_wheel];
    wheels[k]->axle[0] = 1.0f;
    wheels[k]->ring_radius = 0.85f;
    wheels[k]->section_radius = 0.15f;
  }
  b->flags = bike_flag_always;
  return b;
}

void contacts_mini_bike_free(bike* b) {
  for (int k = 0; k < bike_body_count; k++)
    if (b->bodies[k]) dBodyDestroy(b->bodies[k]);
  bike_fixture_free(b);
}

void contacts_bike_velocity(bike* b, float vx, float vy, float vz) {
  // Equal velocities on every part leave the fixed joints nothing to correct.
  for (int k = 0; k < bike_body_count; k++) dBodySetLinearVel(b->bodies[k], vx, vy, vz);
}
