// Bike creation, reset, placing and freeing. bike_create copies a model row into a
// new record, loads the bike's shapes, meshes and textures (with the skin variant
// rules and the fall-backs to the model's default textures), builds the seven bodies
// and six joints in physics_world and applies the default setup. Race restart, time
// trial, the race tick and shutdown call the rest.
#include "bike/bike_create.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bike/bike.h"
#include "bike/bike_setup.h"
#include "bike/physics_math.h"
#include "bike/shape.h"
#include "game/physics.h"
#include "game/util.h"
#include "render/gl_ext.h"
#include "track/terrain.h"
#include "track/track.h"

using namespace bike_math;

// The mesh cache (render).
model* load_model(const char* name);

// With 0, bike_create loads no textures or meshes and makes no plate texture. Those handles then
// stay zero, while shapes, bodies and joints are built as usual.
int bike_create_display = 1;

namespace {

// The pixels take 128 * 128 * 4 = 65536 bytes and the mip levels add about a third. bike_free
// subtracts this from the texture total, so it has to follow the size load_display passes to
// make_plate_texture.
constexpr int plate_texture_bytes = 87381;  // 128 x 128 RGBA with its mip levels
constexpr double quarter_pi = 0.78539816339744831;

// Gives the body's centre in model coordinates. The pointer leads into m, so it is valid only as
// long as that model record is.
const float* rest_position(const bike_model& m, int body) {
  switch (body) {
    case bike_body_frame: return m.frame_centre;
    case bike_body_front_wheel: return m.front_wheel_centre;
    case bike_body_rear_wheel: return m.rear_wheel_centre;
    case bike_body_upper_fork: return m.upper_fork_centre;
    case bike_body_lower_fork: return m.lower_fork_centre;
    case bike_body_swingarm: return m.swingarm_centre;
    default: return m.rider_centre;
  }
}

bool finite(float v) { return std::isfinite(v); }

// A skin name from a setting, a demo or the network: only names that stay inside the
// search roots are used.
const char* usable_skin(const char* skin) {
  // Null and empty names both mean no skin was chosen, which makes load_display fall back to the
  // model's default texture.
  if (!skin || !*skin) return nullptr;
  if (!track_file_name_ok(skin)) {
    log_printf("Ignoring skin name outside the data folders: %.200s\n", skin);
    return nullptr;
  }
  // Returns the caller's own string, not a copy, so it must outlive the loading.
  return skin;
}

// Joins the first na bytes of a, which need no terminator there, with the whole of b. The caller
// frees the result.
char* concat(const char* a, size_t na, const char* b) {
  size_t nb = strlen(b);
  char* p = (char*)xmalloc(na + nb + 1);
  memcpy(p, a, na);
  memcpy(p + na, b, nb + 1);
  return p;
}

// name up to its last "." (the whole name without one), then suffix.
char* stem_with(const char* name, const char* suffix) {
  const char* dot = strrchr(name, '.');
  const char* slash = strrchr(name, '/');
  // A dot counts only after the last slash, so a dot in a folder name does not cut the path:
  // "a.b/skin" keeps its full length.
  size_t n = dot && (!slash || dot > slash) ? (size_t)(dot - name) : strlen(name);
  return concat(name, n, suffix);
}

void warn_missing(const char* name) {
  char text[1024];
  // The precision keeps a long name from pushing the message past the buffer.
  snprintf(text, sizeof text, "Warning: Can't load %.900s", name);
  console_print(text);
}

// The companion map search of load_normal_map and load_specular_map.
texture_id load_map(const char* skin_name, const char* base_name, const char* kind) {
  static const char* const extensions[3] = {".seq", ".png", ".ppm"};
  const char* names[2] = {skin_name, nullptr};
  // The variant carries the skin's middle name part over to the base texture. Its ".png" is only
  // there to be cut off again by stem_with. It is null without a skin, or when the skin name has
  // fewer than two dashes.
  char* variant = base_name && skin_name ? skin_variant_path(base_name, skin_name, ".png") : nullptr;
  names[1] = variant ? variant : base_name;
  texture_id id = 0;
  // Tries the skin's own companion before the base name's, each with three extensions, and stops
  // at the first that loads. For the skin "s/heron-red-01.png", base "bike.png" and kind "_norm",
  // it starts with "s/heron-red-01_norm.seq" and ends with "bike-red_norm.ppm". The result is 0
  // when nothing loads.
  for (int n = 0; n < 2 && !id; n++) {
    if (!names[n]) continue;
    for (int e = 0; e < 3 && !id; e++) {
      char suffix[16];
      snprintf(suffix, sizeof suffix, "%s%s", kind, extensions[e]);
      char* candidate = stem_with(names[n], suffix);
      id = load_texture(candidate);
      free(candidate);
    }
  }
  free(variant);
  return id;
}

// A mesh extension: the mesh name's own, ".ym" when it has none.
const char* mesh_extension(const char* mesh_name) {
  // The result points into mesh_name or at a literal, so it must not be freed.
  const char* dot = strrchr(mesh_name, '.');
  const char* slash = strrchr(mesh_name, '/');
  return dot && (!slash || dot > slash) ? dot : ".ym";
}

// Puts every body at its model position with no rotation and no velocity. World and model
// coordinates then coincide, which bike_create relies on when it places joint anchors straight
// from model values.
void set_rest_pose(bike* b) {
  for (int i = 0; i < bike_body_count; i++) {
    dBodyID body = b->bodies[i];
    const float* p = rest_position(b->model, i);
    dBodySetPosition(body, p[0], p[1], p[2]);
    dMatrix3 r;
    dRFromAxisAndAngle(r, 0, 1, 0, 0);
    dBodySetRotation(body, r);
    dBodySetLinearVel(body, 0, 0, 0);
    dBodySetAngularVel(body, 0, 0, 0);
  }
}

// Composed masses are re-centred on the body origin (ODE refuses any other).
void set_centred_mass(dBodyID body, dMass* m) {
  // Shifting by the negated centre also adjusts the inertia tensor, so the body keeps inertia
  // about its own origin.
  dMassTranslate(m, -m->c[0], -m->c[1], -m->c[2]);
  dBodySetMass(body, m);
}

// Adds a solid hub and a tyre made of 16 small spheres, 22.5 degrees apart, on a ring in the y-z
// plane around the x axle. This puts the tyre's mass out at the ring radius, where it gives the
// wheel its spin inertia; the total is hub_mass + tyre_mass.
void wheel_mass(dMass* out, float hub_mass, float hub_radius, float tyre_mass, float ring, float section) {
  dMassSetSphereTotal(out, hub_mass, hub_radius);
  for (int i = 0; i < 16; i++) {
    double a = i * (2.0 * M_PI / 16.0);
    dMass s;
    dMassSetSphereTotal(&s, tyre_mass / 16.0, section);
    dMassTranslate(&s, 0, ring * cos(a), ring * sin(a));
    dMassAdd(out, &s);
  }
}

void fork_mass(dMass* out, const bike_model& m) {
  float d[3];
  sub3(d, m.lower_fork_centre, m.upper_fork_centre);
  // Tilts the y-aligned leg cylinders onto the line between the two fork centres. With a y
  // difference of 0 the division is avoided and the legs stay upright.
  double angle = d[1] != 0.0f ? atan(d[2] / d[1]) : 0.0;
  dMatrix3 r;
  dRFromAxisAndAngle(r, 1, 0, 0, angle);
  bool first = true;
  for (int side = -1; side <= 1; side += 2) {
    dMass c;
    // Each leg carries half of fork_mass, so the pair adds up to the full value. Direction 2 is
    // ODE's y axis.
    dMassSetCylinderTotal(&c, m.fork_mass / 2.0, 2, m.fork_leg_spacing / 8.0, 2.0 / 3.0 * m.fork_length);
    dMassRotate(&c, r);
    dMassTranslate(&c, side * m.fork_leg_spacing / 2.0, 0, 0);
    // The first leg is assigned rather than added because out still holds the mass of the part
    // computed before it.
    if (first) *out = c;
    else dMassAdd(out, &c);
    first = false;
  }
}

void swingarm_mass(dMass* out, const bike_model& m) {
  float e[3];
  sub3(e, m.rear_wheel_centre, m.swingarm_pivot);
  double length = len3(e);
  // The boxes are long in z. A rotation by t about x moves the z axis to (0, -sin t, cos t), which
  // is why the angle needs the minus sign to point at the rear wheel.
  double angle = e[2] != 0.0f ? -atan(e[1] / e[2]) : 0.0;
  dMatrix3 r;
  dRFromAxisAndAngle(r, 1, 0, 0, angle);
  double w = m.frame_box[0] / 4.0;
  bool first = true;
  for (int side = -1; side <= 1; side += 2) {
    dMass box;
    // Here swingarm_arm_mass is the mass of one arm, so the swingarm weighs twice that. A zero
    // length is replaced by the arm's width to keep the box valid.
    dMassSetBoxTotal(&box, m.swingarm_arm_mass, w, w, length > 0.0 ? length : w);
    dMassRotate(&box, r);
    dMassTranslate(&box, side * m.frame_box[0] / 2.0, 0, 0);
    if (first) *out = box;
    else dMassAdd(out, &box);
    first = false;
  }
}

void init_array(growable_array* a, int element_size) {
  a->element_size = element_size;
  a->count = 0;
  a->capacity = 0;
  a->items = malloc((size_t)bike_array_first_capacity * (size_t)element_size);
  // If the allocation fails, capacity stays 0 and the array is simply empty; bike_set_gate_tick
  // can still grow it from there.
  if (a->items) a->capacity = bike_array_first_capacity;
}


// Loads each skin group first with the requested skin, then again with the model's default texture
// if an essential part is missing. The skin variables are updated on the way, so the map search at
// the end follows the skins really in use. Null skins are allowed.
void load_display(bike* b, const char* rider_body_skin, const char* helmet_skin, const char* bike_skin,
                  const char* wheels_skin) {
  const bike_model& m = b->model;
  bike_display& d = b->display;
  const char* const* f = m.files;

  if (bike_skin) d.bike_texture = load_texture(bike_skin);
  if (wheels_skin) d.wheels_texture = load_texture(wheels_skin);
  if (rider_body_skin) d.rider_body_texture = load_texture(rider_body_skin);
  if (helmet_skin) d.helmet_texture = load_texture(helmet_skin);

  // All meshes of a group take the same skin, so a fall-back reloads the group as a whole and
  // never mixes parts of two skins.
  auto bike_meshes = [&](const char* skin) {
    d.frame_mesh = load_skin_mesh(f[bike_file_frame_mesh], skin, 1);
    d.side_plates_mesh = load_skin_mesh(f[bike_file_side_plates_mesh], skin, 1);
    d.fork_upper_mesh = load_skin_mesh(f[bike_file_fork_upper_mesh], skin, 1);
    d.front_plate_mesh = load_skin_mesh(f[bike_file_front_plate_mesh], skin, 1);
    d.fork_lower_mesh = load_skin_mesh(f[bike_file_fork_lower_mesh], skin, 1);
    d.swingarm_mesh = load_skin_mesh(f[bike_file_swingarm_mesh], skin, 1);
  };
  auto wheel_meshes = [&](const char* skin) {
    d.front_wheel_mesh = load_skin_mesh(f[bike_file_front_wheel_mesh], skin, 1);
    d.rear_wheel_mesh = load_skin_mesh(f[bike_file_rear_wheel_mesh], skin, 1);
  };
  auto rider_meshes = [&](const char* skin) {
    // The rider plate and the fp body are loaded without a warning and are not tested below, so a
    // model may lack them.
    d.rider_plate_mesh = load_skin_mesh(f[bike_file_rider_plate_mesh], skin, 0);
    d.rider_body_mesh = load_skin_mesh(f[bike_file_rider_body_mesh], skin, 1);
    d.rider_body_fp_mesh = load_skin_mesh(f[bike_file_rider_body_fp_mesh], skin, 0);
  };
  bike_meshes(bike_skin);
  wheel_meshes(wheels_skin);
  rider_meshes(rider_body_skin);
  d.rider_head_mesh = load_skin_mesh(f[bike_file_rider_head_mesh], helmet_skin, 1);

  // Also taken when no skin was given, because the texture is then still 0. Of the bike meshes
  // only the frame decides; another missing mesh leaves its own handle null.
  if (!d.bike_texture || !d.frame_mesh) {
    bike_skin = f[bike_file_bike_texture];
    d.bike_texture = load_texture(bike_skin);
    bike_meshes(bike_skin);
  }
  if (!d.wheels_texture || !d.front_wheel_mesh || !d.rear_wheel_mesh) {
    wheels_skin = f[bike_file_wheels_texture];
    d.wheels_texture = load_texture(wheels_skin);
    wheel_meshes(wheels_skin);
  }
  if (!d.rider_body_texture || !d.rider_body_mesh) {
    rider_body_skin = f[bike_file_rider_body_texture];
    d.rider_body_texture = load_texture(rider_body_skin);
    rider_meshes(rider_body_skin);
  }
  if (!d.helmet_texture || !d.rider_head_mesh) {
    helmet_skin = f[bike_file_helmet_texture];
    d.helmet_texture = load_texture(helmet_skin);
    d.rider_head_mesh = load_skin_mesh(f[bike_file_rider_head_mesh], helmet_skin, 1);
  }

  // Needs plate_text, which bike_create therefore stores before it calls this function.
  d.plate_texture = make_plate_texture(b->plate_text, 128, 128);

  bool normal_maps = !(gl_caps.fragment_shader && gl_caps.texture_units < 2);
  bool specular_maps = !(gl_caps.fragment_shader && gl_caps.texture_units < 3);
  struct slot {
    const char* skin;
    const char* base;
    texture_id *normal, *specular;
  } slots[4] = {
      {bike_skin, f[bike_file_bike_texture], &d.bike_normal_map, &d.bike_specular_map},
      {wheels_skin, f[bike_file_wheels_texture], &d.wheels_normal_map, &d.wheels_specular_map},
      {rider_body_skin, f[bike_file_rider_body_texture], &d.rider_body_normal_map, &d.rider_body_specular_map},
      {helmet_skin, f[bike_file_helmet_texture], &d.helmet_normal_map, &d.helmet_specular_map},
  };
  // A map that is not found stores 0.
  for (const slot& s : slots) {
    if (normal_maps) *s.normal = load_normal_map(s.skin, s.base);
    if (specular_maps) *s.specular = load_specular_map(s.skin, s.base);
  }
}

}  // namespace

// Ties the rider to the frame at their current poses, so the rider must already sit in the right
// place relative to the frame. Creation calls it once, and each reset calls it again after moving
// the rider back.
void bike_attach_rider_mount(bike* b) {
  const bike_model& m = b->model;
  dBodyID frame = b->bodies[bike_body_frame];
  dJointID j = b->joints[bike_joint_rider_mount];
  dJointAttach(j, b->bodies[bike_body_rider], frame);
  dVector3 anchor, axis1, axis2;
  // The frame-relative offset puts the anchor at z = -50 in model space. With so long an arm,
  // turning about the x axis there moves the rider along an almost straight up-and-down path.
  dBodyGetRelPointPos(frame, 0, m.rider_centre[1] - m.frame_centre[1], -50.0 - m.frame_centre[2], anchor);
  dBodyVectorToWorld(frame, 0, 1, 1, axis1);
  dBodyVectorToWorld(frame, 1, 0, 0, axis2);
  // Anchor and axes are given in world coordinates and ODE stores them relative to the attached
  // bodies, so they have to be set after dJointAttach.
  dJointSetHinge2Anchor(j, anchor[0], anchor[1], anchor[2]);
  dJointSetHinge2Axes(j, axis1, axis2);
  // Equal stops at 0 lock rotation about the first axis, leaving the turn about the x axis free.
  dJointSetHinge2Param(j, dParamLoStop, 0);
  dJointSetHinge2Param(j, dParamHiStop, 0);
}

// ---- Skins -----------------------------------------------------------------------

char* skin_variant_path(const char* file_name, const char* skin_name, const char* new_extension) {
  // Takes the part of the skin's file name from its first dash up to its second and inserts it
  // before the extension of file_name. "bike.ym" with "s/heron-red-01.png" and ".ym" gives
  // "bike-red.ym". Returns null when the name does not have that form; otherwise the caller frees
  // the string.
  if (!file_name || !skin_name || !new_extension) return nullptr;
  const char* dot = strrchr(file_name, '.');
  // Rejects a dot that belongs to a folder name, since cutting there would break the path.
  if (!dot || strchr(dot, '/')) return nullptr;
  const char* base = strrchr(skin_name, '/');
  base = base ? base + 1 : skin_name;
  const char* first = strchr(base, '-');
  if (!first) return nullptr;
  const char* second = strchr(first + 1, '-');
  if (!second) return nullptr;
  size_t n_file = (size_t)(dot - file_name), n_skin = (size_t)(second - first), n_ext = strlen(new_extension);
  char* p = (char*)xmalloc(n_file + n_skin + n_ext + 1);
  memcpy(p, file_name, n_file);
  memcpy(p + n_file, first, n_skin);
  memcpy(p + n_file + n_skin, new_extension, n_ext + 1);
  return p;
}

model* load_skin_mesh(const char* mesh_name, const char* skin_name, int warn) {
  if (!mesh_name) return nullptr;
  char* variant = skin_name ? skin_variant_path(mesh_name, skin_name, mesh_extension(mesh_name)) : nullptr;
  // Without a variant name the plain mesh is the right one, not a fall-back.
  if (!variant) {
    model* m = load_model(mesh_name);
    if (!m && warn) warn_missing(mesh_name);
    return m;
  }
  model* m = load_model(variant);
  if (!m) {
    // The second place to look is the skin's own folder. For the mesh "m/frame.ym" and the skin
    // "s/heron-red-01.png", "m/frame-red.ym" is tried first and then "s/frame-red.ym". If both
    // fail the result is null, not the plain mesh, and load_display decides what to use instead.
    const char* slash = strrchr(skin_name, '/');
    if (slash) {
      const char* vbase = strrchr(variant, '/');
      // Only the file name is wanted, so a leading '@' is dropped when there is no folder part to
      // cut.
      vbase = vbase ? vbase + 1 : (variant[0] == '@' ? variant + 1 : variant);
      char* in_folder = concat(skin_name, (size_t)(slash + 1 - skin_name), vbase);
      m = load_model(in_folder);
      if (!m && warn) {
        char text[1024];
        snprintf(text, sizeof text, "Warning: Can't load %.450s or %.450s", variant, in_folder);
        console_print(text);
      }
      free(in_folder);
    } else if (warn) {
      warn_missing(variant);
    }
  }
  free(variant);
  return m;
}

texture_id load_normal_map(const char* skin_name, const char* base_name) {
  return load_map(skin_name, base_name, "_norm");
}

texture_id load_specular_map(const char* skin_name, const char* base_name) {
  return load_map(skin_name, base_name, "_spec");
}

// ---- Creation and freeing ------------------------------------------------------------

bike* bike_create(const char* model_name, int slot, const char* plate, const char* rider_body_skin,
                  const char* helmet_skin, const char* bike_skin, const char* wheels_skin) {
  const bike_model* row = bike_model_choose(model_name);
  bike* b = (bike*)xmalloc(sizeof(bike));
  // Zeroed handles and pointers are what later code reads as absent, for example bike_free when no
  // plate texture was made.
  memset(b, 0, sizeof *b);
  // From here on m refers to the bike's own copy, so nothing below depends on the row itself.
  b->model = *row;
  const bike_model& m = b->model;
  const char* const* f = m.files;
  bike_display& d = b->display;

  // The shapes are loaded even when the display is switched off.
  d.frame_shape = shape_instance(f[bike_file_frame_shape]);
  d.fork_upper_shape = shape_instance(f[bike_file_fork_upper_shape]);
  d.fork_lower_shape = shape_instance(f[bike_file_fork_lower_shape]);
  d.swingarm_shape = shape_instance(f[bike_file_swingarm_shape]);
  d.rider_shape = shape_instance(f[bike_file_rider_shape]);
  d.front_wheel_shape = shape_instance(f[bike_file_front_wheel_shape]);
  d.rear_wheel_shape = shape_instance(f[bike_file_rear_wheel_shape]);

  bike_set_plate_text(b, plate);
  if (bike_create_display)
    load_display(b, usable_skin(rider_body_skin), usable_skin(helmet_skin), usable_skin(bike_skin),
                 usable_skin(wheels_skin));

  b->engine_inertia = m.engine_inertia;

  for (int i = 0; i < bike_body_count; i++) b->bodies[i] = dBodyCreate(physics_world);
  // The finite rotation mode costs more per step but stays accurate for bodies that spin fast, as
  // wheels do.
  dBodySetFiniteRotationMode(b->bodies[bike_body_front_wheel], 1);
  dBodySetFiniteRotationMode(b->bodies[bike_body_rear_wheel], 1);
  // The rest pose has to come before the joints, because ODE takes each joint's zero position from
  // the poses at the time it is set up.
  set_rest_pose(b);

  dMass mass;
  // Two thirds of the rider's mass go into the frame and the last third into the separate rider
  // body: a rider mass of 6 gives 4 and 2. The two fractions must keep adding up to one.
  dMassSetBoxTotal(&mass, m.frame_mass + 2.0 / 3.0 * m.rider_mass, m.frame_box[0], m.frame_box[1], m.frame_box[2]);
  set_centred_mass(b->bodies[bike_body_frame], &mass);
  wheel_mass(&mass, m.front_hub_mass, m.front_hub_radius, m.front_tyre_mass, m.front_ring_radius,
             m.front_section_radius);
  set_centred_mass(b->bodies[bike_body_front_wheel], &mass);
  wheel_mass(&mass, m.rear_hub_mass, m.rear_hub_radius, m.rear_tyre_mass, m.rear_ring_radius,
             m.rear_section_radius);
  set_centred_mass(b->bodies[bike_body_rear_wheel], &mass);
  fork_mass(&mass, m);
  // Both fork bodies receive this same mass, so together they weigh twice fork_mass.
  set_centred_mass(b->bodies[bike_body_upper_fork], &mass);
  set_centred_mass(b->bodies[bike_body_lower_fork], &mass);
  swingarm_mass(&mass, m);
  set_centred_mass(b->bodies[bike_body_swingarm], &mass);
  dMassSetSphereTotal(&mass, m.rider_mass / 3.0, 1.0);
  set_centred_mass(b->bodies[bike_body_rider], &mass);

  wheel_contact* wheels[2] = {&b->front_contact, &b->rear_contact};
  for (int w = 0; w < 2; w++) {
    // The geometry is set once here and bike_reset does not touch it.
    wheels[w]->body = b->bodies[w == 0 ? bike_body_front_wheel : bike_body_rear_wheel];
    set3(wheels[w]->axle, 1.0f, 0.0f, 0.0f);
    wheels[w]->ring_radius = w == 0 ? m.front_ring_radius : m.rear_ring_radius;
    wheels[w]->section_radius = w == 0 ? m.front_section_radius : m.rear_section_radius;
  }

  // Joints: every body is in its rest pose, so each attach sees the pose it is built in.
  dBodyID* bd = b->bodies;
  float fork_axis[3];
  // Points from the lower fork to the upper one. The steering hinge and the fork slider share it,
  // so the fork steers about the line it slides along.
  sub3(fork_axis, m.upper_fork_centre, m.lower_fork_centre);

  dJointID j = dJointCreateHinge(physics_world, nullptr);
  dJointAttach(j, bd[bike_body_lower_fork], bd[bike_body_front_wheel]);
  dJointSetHingeAnchor(j, m.front_wheel_centre[0], m.front_wheel_centre[1], m.front_wheel_centre[2]);
  dJointSetHingeAxis(j, 1, 0, 0);
  b->joints[bike_joint_front_axle] = j;

  j = dJointCreateHinge(physics_world, nullptr);
  dJointAttach(j, bd[bike_body_swingarm], bd[bike_body_rear_wheel]);
  dJointSetHingeAnchor(j, m.rear_wheel_centre[0], m.rear_wheel_centre[1], m.rear_wheel_centre[2]);
  dJointSetHingeAxis(j, 1, 0, 0);
  b->joints[bike_joint_rear_axle] = j;

  j = dJointCreateHinge(physics_world, nullptr);
  dJointAttach(j, bd[bike_body_upper_fork], bd[bike_body_frame]);
  dJointSetHingeAnchor(j, m.upper_fork_centre[0], m.upper_fork_centre[1], m.upper_fork_centre[2]);
  dJointSetHingeAxis(j, fork_axis[0], fork_axis[1], fork_axis[2]);
  // Steering is limited to 45 degrees to either side of straight ahead.
  dJointSetHingeParam(j, dParamLoStop, -quarter_pi);
  dJointSetHingeParam(j, dParamHiStop, quarter_pi);
  b->joints[bike_joint_steering] = j;

  j = dJointCreateSlider(physics_world, nullptr);
  dJointAttach(j, bd[bike_body_upper_fork], bd[bike_body_lower_fork]);
  dJointSetSliderAxis(j, fork_axis[0], fork_axis[1], fork_axis[2]);
  dJointSetSliderParam(j, dParamBounce, 0);
  // Position 0 is the rest pose with the fork fully extended. Compression moves the upper fork
  // against the axis, so the travel runs from -fork_travel to 0.
  dJointSetSliderParam(j, dParamLoStop, -m.fork_travel);
  dJointSetSliderParam(j, dParamHiStop, 0);
  b->joints[bike_joint_fork_slider] = j;

  j = dJointCreateHinge(physics_world, nullptr);
  dJointAttach(j, bd[bike_body_swingarm], bd[bike_body_frame]);
  dJointSetHingeAnchor(j, m.swingarm_pivot[0], m.swingarm_pivot[1], m.swingarm_pivot[2]);
  dJointSetHingeAxis(j, 1, 0, 0);
  dJointSetHingeParam(j, dParamBounce, 0);
  // As with the fork, the rest pose is full extension at angle 0, and the suspension travel lies
  // on the negative side.
  dJointSetHingeParam(j, dParamLoStop, -m.swingarm_travel);
  dJointSetHingeParam(j, dParamHiStop, 0);
  b->joints[bike_joint_swingarm_pivot] = j;

  b->joints[bike_joint_rider_mount] = dJointCreateHinge2(physics_world, nullptr);
  bike_attach_rider_mount(b);

  for (int i = 0; i < bike_joint_count; i++) dJointSetFeedback(b->joints[i], &b->joint_feedback[i]);
  // The suspension actuators hold their least force toward extension from the first
  // world step on, as every force step leaves them (see bike_physics.cpp).
  dJointSetSliderParam(b->joints[bike_joint_fork_slider], dParamVel, 1000);
  // The high target speed with a tiny force limit amounts to a very weak push; a limit of 0 would
  // switch the motor off.
  dJointSetSliderParam(b->joints[bike_joint_fork_slider], dParamFMax, 0.001);
  dJointSetHingeParam(b->joints[bike_joint_swingarm_pivot], dParamVel, 1000);
  dJointSetHingeParam(b->joints[bike_joint_swingarm_pivot], dParamFMax, 0.001);

  init_array(&b->gate_ticks, (int)sizeof(int));
  // Elements of these three arrays are five floats each.
  init_array(&b->samples[0], 5 * (int)sizeof(float));
  init_array(&b->samples[1], 5 * (int)sizeof(float));
  init_array(&b->robot_line, 5 * (int)sizeof(float));

  bike_setup_defaults(b);
  dMass got;
  float total = 0.0f;
  for (int i = 0; i < bike_body_count; i++) {
    // The masses are read back from ODE, so total_mass reflects what the bodies really carry.
    dBodyGetMass(b->bodies[i], &got);
    total += (float)got.mass;
  }
  b->total_mass = total;
  // Runs once everything exists, as it needs the bodies and the rider joint. It leaves the setup
  // values alone and also fills cached_positions for the first time.
  bike_reset(b);
  b->slot = slot;
  return b;
}

// Must run while physics_world still exists, because destroying the world destroys its bodies and
// joints too. A plate texture also needs a current GL context. Null is accepted.
void bike_free(bike* b) {
  if (!b) return;
  // Destroying a body only detaches its joints, so each joint has to be destroyed explicitly.
  for (int i = 0; i < bike_joint_count; i++)
    if (b->joints[i]) dJointDestroy(b->joints[i]);
  for (int i = 0; i < bike_body_count; i++)
    if (b->bodies[i]) dBodyDestroy(b->bodies[i]);
  free(b->gate_ticks.items);
  free(b->samples[0].items);
  free(b->samples[1].items);
  free(b->robot_line.items);
  if (b->display.plate_texture) {
    GLuint id = (GLuint)b->display.plate_texture;
    glDeleteTextures(1, &id);
    texture_bytes -= plate_texture_bytes;
  }
  shape* shapes[7] = {b->display.frame_shape,     b->display.fork_upper_shape, b->display.fork_lower_shape,
                      b->display.swingarm_shape,  b->display.rider_shape,      b->display.front_wheel_shape,
                      b->display.rear_wheel_shape};
  // These instances belong to this bike alone; free accepts the null ones.
  for (shape* s : shapes) free(s);
  free(b);
}

// bike_extrapolate starts from these positions, so they must be refreshed after the bodies have
// moved.
void bike_cache_positions(bike* b) {
  for (int i = 0; i < bike_body_count; i++) from_ode(b->cached_positions[i], dBodyGetPosition(b->bodies[i]));
}

// Returns the bike to its rest pose at the model origin and clears race, robot, control and crash
// state. Setup, handling options, plate, slot and display stay. The caller still has to place it
// on the track.
void bike_reset(bike* b) {
  set_rest_pose(b);
  b->next_gate = 0;
  b->gear = 0;
  b->last_shift = 0;
  // Setting the counts to 0 empties the arrays but keeps their memory for the next race.
  b->gate_ticks.count = 0;
  b->samples[0].count = 0;
  b->samples[1].count = 0;
  b->robot_line.count = 0;
  b->robot_section = b->robot_point = b->robot_progress_tick = b->robot_mode = 0;
  memset(&b->controls, 0, sizeof b->controls);
  b->drive_angle = 0.0f;
  b->engine_speed = 0.0f;
  b->robot_start_time = 0.0f;
  b->robot_throttle = 0.0f;
  b->robot_limit_tick = -1000000;
  b->robot_air_ticks = 0;
  b->robot_flight = 0;
  b->robot_lost_ticks = 0;
  memset(b->noted_line_ids, 0, sizeof b->noted_line_ids);
  // The reset makes every bike a human's again, so a robot's personality must be set after it.
  b->personality = 0;
  b->blame_timer = 0.0f;
  b->last_bike_contact_tick = -1;
  b->spoiled_sections = 0;
  b->finished = 0;
  b->down_state = 0;
  b->landing_damping = 1.0f;
  b->crash_timer = 0;
  memset(b->rider_velocity_ring, 0, sizeof b->rider_velocity_ring);

  // The rider back on the frame, whatever the frame's pose.
  dBodyID frame = b->bodies[bike_body_frame];
  dBodyID rider = b->bodies[bike_body_rider];
  const bike_model& m = b->model;
  dVector3 p;
  dBodyGetRelPointPos(frame, m.rider_centre[0] - m.frame_centre[0], m.rider_centre[1] - m.frame_centre[1],
                      m.rider_centre[2] - m.frame_centre[2], p);
  dBodySetPosition(rider, p[0], p[1], p[2]);
  // The rider takes the frame's orientation before the mount is attached, so the locked axis has
  // its zero with the rider aligned.
  dBodySetRotation(rider, dBodyGetRotation(frame));
  bike_attach_rider_mount(b);

  bike_cache_positions(b);
  // Clears the stored forces in place; ODE goes on writing to the same records.
  memset(b->joint_feedback, 0, sizeof b->joint_feedback);
}

// ---- Placing and moving ---------------------------------------------------------------

void bike_translate(bike* b, float dx, float dy, float dz) {
  // One NaN position would spread through the joints to the whole bike, so a bad offset leaves it
  // unmoved.
  if (!finite(dx) || !finite(dy) || !finite(dz)) return;
  for (int i = 0; i < bike_body_count; i++) {
    const dReal* p = dBodyGetPosition(b->bodies[i]);
    dBodySetPosition(b->bodies[i], p[0] + dx, p[1] + dy, p[2] + dz);
  }
}

// Turns the bike about the world origin and gives every body the orientation r, replacing the one
// it had. It therefore expects a bike in its rest pose, and has to come before bike_translate. A
// bike first moved to (10, 0, 0) and then turned 90 degrees about y would end up at (0, 0, -10).
void bike_rotate(bike* b, float ax, float ay, float az, float angle) {
  if (!finite(ax) || !finite(ay) || !finite(az) || !finite(angle)) return;
  // A zero axis gives no direction to turn about.
  if (ax == 0.0f && ay == 0.0f && az == 0.0f) return;
  dMatrix3 r;
  dRFromAxisAndAngle(r, ax, ay, az, angle);
  for (int i = 0; i < bike_body_count; i++) {
    const dReal* p = dBodyGetPosition(b->bodies[i]);
    dVector3 q;
    // ODE matrices have rows of four values, hence the index k * 4.
    for (int k = 0; k < 3; k++) q[k] = r[k * 4 + 0] * p[0] + r[k * 4 + 1] * p[1] + r[k * 4 + 2] * p[2];
    dBodySetRotation(b->bodies[i], r);
    dBodySetPosition(b->bodies[i], q[0], q[1], q[2]);
  }
}

// All seven bodies are disabled together, because in ODE one enabled body wakes the others joined
// to it.
void bike_disable(bike* b) {
  for (int i = 0; i < bike_body_count; i++) dBodyDisable(b->bodies[i]);
}

void bike_enable(bike* b) {
  for (int i = 0; i < bike_body_count; i++) dBodyEnable(b->bodies[i]);
}

void bike_save_velocities(bike* b) {
  for (int i = 0; i < bike_body_count; i++) {
    from_ode(b->saved_linear_velocities[i], dBodyGetLinearVel(b->bodies[i]));
    from_ode(b->saved_angular_velocities[i], dBodyGetAngularVel(b->bodies[i]));
  }
}

// Expects an earlier bike_save_velocities; before that the stored values are the zeros from
// creation. A non-finite vector is skipped, and that body keeps its present velocity.
void bike_restore_velocities(bike* b) {
  for (int i = 0; i < bike_body_count; i++) {
    const float* v = b->saved_linear_velocities[i];
    const float* w = b->saved_angular_velocities[i];
    if (finite3(v)) dBodySetLinearVel(b->bodies[i], v[0], v[1], v[2]);
    if (finite3(w)) dBodySetAngularVel(b->bodies[i], w[0], w[1], w[2]);
  }
}

// Shows the bike n ticks ahead of its cached positions by moving all bodies along the frame's
// velocity; n = 16 means 0.125 s. It starts from the cache, not the current positions, so repeated
// calls do not add up. Orientations are unchanged.
void bike_extrapolate(bike* b, int n) {
  float t = (float)n * (1.0f / 128.0f);
  float d[3];
  body_velocity(b->bodies[bike_body_frame], d);
  scale3(d, d, t);
  if (!finite3(d)) return;
  float down[3];
  // The frame's down direction, scaled to the wheel's ring radius, leads from the rear wheel's
  // centre to about its lowest point.
  body_vector(b->bodies[bike_body_frame], 0.0f, -b->model.rear_ring_radius, 0.0f, down);
  float low[3];
  add3(low, b->cached_positions[bike_body_rear_wheel], d);
  add3(low, low, down);
  float ground = terrain_height(current_terrain, low[0], low[2]);
  // If that point would be below the terrain, the shared offset is raised by the difference. Every
  // body rises equally, so the joints are not pulled apart.
  if (ground > low[1]) d[1] += ground - low[1];
  for (int i = 0; i < bike_body_count; i++) {
    const float* c = b->cached_positions[i];
    float p[3];
    add3(p, c, d);
    if (finite3(p)) dBodySetPosition(b->bodies[i], p[0], p[1], p[2]);
  }
}
