// Bike and rider drawing (see bike_draw.h): a lit pass over the part meshes, the
// skinned rider and the helmet posed by bike/rider_pose, the plates, then an additive
// environment-mapped pass over the parts that have one; meshes wholly outside the
// scene's view volume are skipped. Called by the scene renderer.
#include "bike/bike_draw.h"

#include <GL/gl.h>

#include <cstring>

#include "bike/bike.h"
#include "bike/rider_pose.h"
#include "game/cmdline.h"
#include "render/gl_ext.h"
#include "render/mesh.h"
#include "render/render_stats.h"
#include "render/scene.h"
#include "render/shaders.h"
#include "robots/line_store.h"
#include "track/lighting.h"

namespace {

// Body-to-world pose as a GL matrix (column-major) from position and row-by-row rotation.
void pose_matrix(const float p[3], const float r[9], float m[16]) {
  for (int c = 0; c < 3; c++) {
    for (int row = 0; row < 3; row++) m[c * 4 + row] = r[row * 3 + c];
    m[c * 4 + 3] = 0.0f;
  }
  m[12] = p[0], m[13] = p[1], m[14] = p[2], m[15] = 1.0f;
}

int shaders_on() { return gl_caps.fragment_shader; }

void unit_texture(GLenum unit, texture_id id) {
  if ((int)(unit - GL_TEXTURE0_ARB) >= gl_caps.texture_units) return;
  gl_ep.glActiveTextureARB(unit);
  if (id) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, (GLuint)id);
    render_stats.texture_changes++;
  } else {
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
  }
}

// The rider body in its display pose while the bike is drawn. The pose functions read
// the rider body, so a tipped-back rider is posed from a copy of the bike whose rider
// body is a private body with the display pose: the simulated bodies are never
// written, so drawing cannot change a race.
dWorldID scratch_world;
dBodyID scratch_body;
bike* scratch_bike;

const bike* posed_bike(const bike* b, float position[3], float rotation[9]) {
  dBodyID rider = b->bodies[bike_body_rider];
  if (!rider) return b;
  if (!rider_display_pose(b, position, rotation)) return b;
  if (!scratch_world) {
    scratch_world = dWorldCreate();
    scratch_body = dBodyCreate(scratch_world);
    dBodyDisable(scratch_body);
    scratch_bike = new bike;
  }
  memcpy((void*)scratch_bike, (const void*)b, sizeof(bike));
  dMatrix3 R;
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 3; c++) R[r * 4 + c] = rotation[r * 3 + c];
    R[r * 4 + 3] = 0;
  }
  dBodySetPosition(scratch_body, position[0], position[1], position[2]);
  dBodySetRotation(scratch_body, R);
  const dReal* v = dBodyGetLinearVel(rider);
  dBodySetLinearVel(scratch_body, v[0], v[1], v[2]);
  scratch_bike->bodies[bike_body_rider] = scratch_body;
  return scratch_bike;
}

struct rider_skin {
  float pivots[rider_bone_count * 3];
  float translations[rider_bone_count * 3];
  float rotations[rider_bone_count * 9];
};

void rider_bones_for(const bike* pb, const bike* b, rider_skin* skin) {
  rider_bone bones[rider_bone_count];
  memset(bones, 0, sizeof bones);
  arm_pose(pb, bones);
  leg_pose(pb, bones);
  torso_pose(pb, &bones[rider_bone_torso]);
  for (int i = 0; i < rider_bone_count; i++) {
    for (int k = 0; k < 3; k++) {
      skin->pivots[i * 3 + k] = b->model.pose_table ? b->model.pose_table[i][k] : 0.0f;
      skin->translations[i * 3 + k] = bones[i].pivot[k];
    }
    memcpy(&skin->rotations[i * 9], bones[i].axes, sizeof bones[i].axes);
  }
}

// The body's pose as floats: position and rotation row by row.
void body_pose_of(dBodyID body, float position[3], float rotation[9]) {
  const dReal* p = dBodyGetPosition(body);
  const dReal* R = dBodyGetRotation(body);
  for (int k = 0; k < 3; k++) position[k] = (float)p[k];
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) rotation[r * 3 + c] = (float)R[r * 4 + c];
}

void draw_on_body(model* m, dBodyID body, const float eye[3], int env) {
  if (!m || !body) return;
  float p[3], r[9];
  push_body_matrix(body, p, r);
  if (env) draw_model_env(m, eye, p, r);
  else draw_model(m, eye, p, r);
  glPopMatrix();
}

int in_view_on_body(const model* m, dBodyID body) {
  if (!m || !body) return 0;
  float p[3], r[9];
  body_pose_of(body, p, r);
  return scene_model_in_view(m, p, r);
}

int skinned_in_view(const model* m, const rider_skin& skin) {
  if (!m) return 0;
  float c[3], r;
  if (!model_skinned_sphere(m, skin.pivots, skin.translations, skin.rotations, rider_bone_count, c, &r)) return 1;
  return scene_sphere_in_view(c, r);
}

// Which of a bike's meshes are drawn in this frame: present, not hidden by the view
// mode, and inside the view volume.
struct bike_parts_shown {
  int frame, fork_upper, fork_lower, swingarm, front_wheel, rear_wheel, front_plate, side_plates;
  int rider_body, helmet, rider_plate;
  int any() const {
    return frame | fork_upper | fork_lower | swingarm | front_wheel | rear_wheel | front_plate | side_plates |
           rider_body | helmet | rider_plate;
  }
};

}  // namespace

void push_body_matrix(dBodyID body, float position[3], float rotation[9]) {
  body_pose_of(body, position, rotation);
  float m[16];
  pose_matrix(position, rotation, m);
  glPushMatrix();
  glMultMatrixf(m);
}

void bind_part_textures(texture_id colour, texture_id normal_map, texture_id specular_map) {
  if (shaders_on() && gl_ep.glActiveTextureARB) {
    unit_texture(GL_TEXTURE2_ARB, normal_map && specular_map ? specular_map : 0);
    unit_texture(GL_TEXTURE1_ARB, normal_map);
    gl_ep.glActiveTextureARB(GL_TEXTURE0_ARB);
    shader_use(normal_map && specular_map ? shader_norm_spec_lit : (normal_map ? shader_norm_lit : shader_lit));
  }
  if (colour) {
    glBindTexture(GL_TEXTURE_2D, (GLuint)colour);
    render_stats.texture_changes++;
  }
}

void bind_env_normal_map(texture_id normal_map) {
  if (!shaders_on() || !gl_ep.glActiveTextureARB) return;
  unit_texture(GL_TEXTURE1_ARB, normal_map);
  gl_ep.glActiveTextureARB(GL_TEXTURE0_ARB);
  shader_use(normal_map ? shader_norm_env : shader_env);
}

void draw_line_marker(const line_point* p, const float colour[3], float size) {
  const float x = p->x, y = p->y, z = p->z;
  glColor3f(0.0f, 0.0f, 0.0f);
  glVertex3f(x - 1.5f, y, z - 1.5f), glVertex3f(x + 1.5f, y, z - 1.5f);
  glVertex3f(x + 1.5f, y, z + 1.5f), glVertex3f(x - 1.5f, y, z + 1.5f);
  glVertex3f(x - 1.5f, y, z - 1.5f), glVertex3f(x - 1.5f, y, z + 1.5f);
  glVertex3f(x + 1.5f, y, z + 1.5f), glVertex3f(x + 1.5f, y, z - 1.5f);
  glColor3fv(colour);
  glVertex3f(x - 1, y + size, z - 1), glVertex3f(x - 1, y + size, z + 1);
  glVertex3f(x + 1, y + size, z + 1), glVertex3f(x + 1, y + size, z - 1);
  glVertex3f(x - 1, y - size, z - 1), glVertex3f(x + 1, y - size, z - 1);
  glVertex3f(x + 1, y - size, z + 1), glVertex3f(x - 1, y - size, z + 1);
}

void draw_bike(bike* b, int view_mode, const float eye[3]) {
  if (!b) return;
  const bike_display& d = b->display;
  dBodyID const* bodies = b->bodies;

  // 1. Display pose; first-person hiding of the swingarm and rear wheel.
  float rider_position[3] = {0, 0, 0}, rider_rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const bike* pb = posed_bike(b, rider_position, rider_rotation);
  const int hide = view_mode != bike_view_outside && b->crash_timer == 0;

  // The rider's bones (skinning the body and the rider plate) and the helmet's pose.
  // The rider plate is skinned with the rider's bones; a bike without a rider body
  // still gets them, so its plate rides on the rider.
  model* body_mesh = view_mode == bike_view_rider_shown && d.rider_body_fp_mesh ? d.rider_body_fp_mesh : d.rider_body_mesh;
  const int rider_drawn = view_mode != bike_view_rider_hidden && d.rider_body_mesh && bodies[bike_body_rider];
  const int rider_plate = view_mode == bike_view_outside && d.rider_plate_mesh && bodies[bike_body_rider];
  const int helmet = view_mode == bike_view_outside && d.rider_head_mesh && bodies[bike_body_rider];
  rider_skin skin;
  if (rider_drawn || rider_plate) rider_bones_for(pb, b, &skin);
  float helmet_position[3] = {0, 0, 0}, helmet_rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  float helmet_matrix[16];
  if (helmet) {
    head_pose(pb, helmet_position, helmet_rotation);
    pose_matrix(helmet_position, helmet_rotation, helmet_matrix);
  }

  // Only what can be seen is drawn; a bike wholly out of view draws nothing (except
  // at verbose level 2, where its robot line on the ground is still drawn below).
  bike_parts_shown in;
  in.frame = in_view_on_body(d.frame_mesh, bodies[bike_body_frame]);
  in.fork_upper = in_view_on_body(d.fork_upper_mesh, bodies[bike_body_upper_fork]);
  in.fork_lower = in_view_on_body(d.fork_lower_mesh, bodies[bike_body_lower_fork]);
  in.swingarm = !hide && in_view_on_body(d.swingarm_mesh, bodies[bike_body_swingarm]);
  in.front_wheel = in_view_on_body(d.front_wheel_mesh, bodies[bike_body_front_wheel]);
  in.rear_wheel = !hide && in_view_on_body(d.rear_wheel_mesh, bodies[bike_body_rear_wheel]);
  in.front_plate = in_view_on_body(d.front_plate_mesh, bodies[bike_body_upper_fork]);
  in.side_plates = in_view_on_body(d.side_plates_mesh, bodies[bike_body_frame]);
  in.rider_body = rider_drawn && skinned_in_view(body_mesh, skin);
  in.helmet = helmet && scene_model_in_view(d.rider_head_mesh, helmet_position, helmet_rotation);
  in.rider_plate = rider_plate && skinned_in_view(d.rider_plate_mesh, skin);
  const int line_markers = verbose >= 2 && b->robot_line.items && b->robot_line.count > 0 &&
                           b->robot_line.element_size == (int)sizeof(line_point);
  if (!in.any() && !line_markers) return;

  // 2. GL state.
  scene_lit_model_state();

  // 3. Lit pass of the bike.
  if (in.frame || in.fork_upper || in.fork_lower || in.swingarm)
    bind_part_textures(d.bike_texture, d.bike_normal_map, d.bike_specular_map);
  if (in.frame) draw_on_body(d.frame_mesh, bodies[bike_body_frame], eye, 0);
  if (in.fork_upper) draw_on_body(d.fork_upper_mesh, bodies[bike_body_upper_fork], eye, 0);
  if (in.fork_lower) draw_on_body(d.fork_lower_mesh, bodies[bike_body_lower_fork], eye, 0);
  if (in.swingarm) draw_on_body(d.swingarm_mesh, bodies[bike_body_swingarm], eye, 0);
  if (in.front_wheel || in.rear_wheel)
    bind_part_textures(d.wheels_texture, d.wheels_normal_map, d.wheels_specular_map);
  if (in.front_wheel) draw_on_body(d.front_wheel_mesh, bodies[bike_body_front_wheel], eye, 0);
  if (in.rear_wheel) draw_on_body(d.rear_wheel_mesh, bodies[bike_body_rear_wheel], eye, 0);

  // 4. Rider body, skinned in world coordinates.
  if (in.rider_body) {
    bind_part_textures(d.rider_body_texture, d.rider_body_normal_map, d.rider_body_specular_map);
    draw_model_posed(body_mesh, eye, rider_position, rider_rotation, skin.pivots, skin.translations, skin.rotations,
                     rider_bone_count);
  }

  // 5. Helmet.
  if (in.helmet) {
    bind_part_textures(d.helmet_texture, d.helmet_normal_map, d.helmet_specular_map);
    glPushMatrix();
    glMultMatrixf(helmet_matrix);
    draw_model(d.rider_head_mesh, eye, helmet_position, helmet_rotation);
    glPopMatrix();
  }

  // 6. Plates.
  if (in.front_plate || in.side_plates || in.rider_plate) bind_part_textures(d.plate_texture, 0, 0);
  if (in.front_plate) draw_on_body(d.front_plate_mesh, bodies[bike_body_upper_fork], eye, 0);
  if (in.side_plates) draw_on_body(d.side_plates_mesh, bodies[bike_body_frame], eye, 0);
  if (in.rider_plate)
    draw_model_posed(d.rider_plate_mesh, eye, rider_position, rider_rotation, skin.pivots, skin.translations,
                     skin.rotations, rider_bone_count);

  // 7. Environment pass, additive.
  glDisable(GL_LIGHTING);
  glBlendFunc(GL_ONE, GL_ONE);
  if (shaders_on() && gl_ep.glActiveTextureARB) {
    unit_texture(GL_TEXTURE2_ARB, 0);
    gl_ep.glActiveTextureARB(GL_TEXTURE0_ARB);
  }
  if (lighting.environment) {
    glBindTexture(GL_TEXTURE_2D, (GLuint)lighting.environment);
    render_stats.texture_changes++;
  }
  auto env_group = [&](texture_id normal_map, int& started) {
    if (!started) bind_env_normal_map(normal_map);
    started = 1;
  };
  auto env_on_body = [&](int shown, model* m, dBodyID body, texture_id normal_map, int& started) {
    if (!shown || !model_has_env_parts(m)) return;
    env_group(normal_map, started);
    draw_on_body(m, body, eye, 1);
  };
  int started = 0;
  env_on_body(in.frame, d.frame_mesh, bodies[bike_body_frame], d.bike_normal_map, started);
  env_on_body(in.fork_upper, d.fork_upper_mesh, bodies[bike_body_upper_fork], d.bike_normal_map, started);
  if (!hide) {
    env_on_body(in.fork_lower, d.fork_lower_mesh, bodies[bike_body_lower_fork], d.bike_normal_map, started);
    env_on_body(in.swingarm, d.swingarm_mesh, bodies[bike_body_swingarm], d.bike_normal_map, started);
  }
  started = 0;
  if (!hide) {
    env_on_body(in.front_wheel, d.front_wheel_mesh, bodies[bike_body_front_wheel], d.wheels_normal_map, started);
    env_on_body(in.rear_wheel, d.rear_wheel_mesh, bodies[bike_body_rear_wheel], d.wheels_normal_map, started);
  }
  if (in.rider_body && model_has_env_parts(body_mesh)) {
    bind_env_normal_map(d.rider_body_normal_map);
    draw_model_env_posed(body_mesh, eye, rider_position, rider_rotation, skin.pivots, skin.translations,
                         skin.rotations, rider_bone_count);
  }
  if (in.helmet && model_has_env_parts(d.rider_head_mesh)) {
    bind_env_normal_map(d.helmet_normal_map);
    glPushMatrix();
    glMultMatrixf(helmet_matrix);
    draw_model_env(d.rider_head_mesh, eye, helmet_position, helmet_rotation);
    glPopMatrix();
  }
  started = 0;
  env_on_body(in.front_plate, d.front_plate_mesh, bodies[bike_body_upper_fork], 0, started);
  env_on_body(in.side_plates, d.side_plates_mesh, bodies[bike_body_frame], 0, started);
  if (in.rider_plate && model_has_env_parts(d.rider_plate_mesh)) {
    env_group(0, started);
    draw_model_env_posed(d.rider_plate_mesh, eye, rider_position, rider_rotation, skin.pivots, skin.translations,
                         skin.rotations, rider_bone_count);
  }

  // 8. Units 1 and 2 back to nothing, fixed function.
  if (shaders_on() && gl_ep.glActiveTextureARB) {
    unit_texture(GL_TEXTURE1_ARB, 0);
    gl_ep.glActiveTextureARB(GL_TEXTURE0_ARB);
    shader_use(shader_fixed);
  }

  // 10. The robot's current line at the highest verbose level.
  if (line_markers) {
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glBegin(GL_QUADS);
    const line_point* points = (const line_point*)b->robot_line.items;
    for (int i = 0; i < b->robot_line.count; i++) {
      static const float white[3] = {1, 1, 1}, gray[3] = {0.5f, 0.5f, 0.5f}, blue[3] = {0.5f, 0.5f, 1};
      if (i == b->robot_point) draw_line_marker(&points[i], white, 0.25f);
      else draw_line_marker(&points[i], points[i].speed >= 0.0f ? gray : blue, 0.125f);
    }
    glEnd();
  }
}
