// The scene renderer (see scene.h): projection, the first-person camera, and the
// world drawn in a fixed order with fixed GL state between the steps: sky, terrain,
// riders, statues, billboards, fading riders, the robots' lines at verbose level 2 and
// lens flares. Bikes, riders and statues wholly outside the frame's view volume are
// not drawn. The main loop and the chase and free cameras call render_scene once
// per frame; the editor's view calls draw_statues.
#include "render/scene.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "bike/bike.h"
#include "bike/bike_draw.h"
#include "game/cmdline.h"
#include "game/mainloop.h"
#include "game/race.h"
#include "game/race_online.h"
#include "game/settings.h"
#include "net/client.h"
#include "render/billboards.h"
#include "render/camera.h"
#include "render/flares.h"
#include "render/gl_ext.h"
#include "render/mesh.h"
#include "render/render_stats.h"
#include "render/shaders.h"
#include "render/texture.h"
#include "robots/line_store.h"
#include "track/ground_textures.h"
#include "track/lighting.h"
#include "track/terrain_mesh.h"
#include "track/timing_gates.h"
#include "track/track_objects.h"

// Builds a whole frame from an eye position and a rotation. render_first_person derives both from
// a physics body and hands them to render_scene, which updates the start-line objects, sets the
// projection and view, and then draws from the sky forward to the blended and overlaid things. The
// steps share the camera record, view_extent, model_alpha and the culling volume. set_projection
// has to run before scene_set_view, which copies its extents, and scene_end_view closes the volume
// so that later view tests accept everything.
camera_record camera;
view_extent_t view_extent;
// Goes into the material through scene_lit_model_state. render_scene lowers it around each faded
// rider and puts it back to 1 afterwards.
float model_alpha = 1.0f;
// Read by scene_set_view, so a change takes effect from the next view that is set; 0 makes every
// view test pass.
int scene_culling = 1;

namespace {

// The view volume of the frame being drawn: the eye, its rotation and the projection's
// half extents at distance 1, near 0.25 and far 5000 (set_projection).
struct view_volume {
  int active;
  double eye[3], rotation[9], w, h;
};
view_volume scene_view;

const float pi = 3.14159265358979323846f;

bool gl_live() { return gl_caps.version && strcmp(gl_caps.version, "NULL") != 0; }

float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// A row-by-row 3 × 3 as the GL matrix of world = m × model.
void gl_matrix_of(const float o[9], float m[16]) {
  for (int c = 0; c < 3; c++) {
    // GL stores matrices column by column, so the row-by-row element o[1] (row 0, column 1) goes
    // to m[4].
    for (int r = 0; r < 3; r++) m[c * 4 + r] = o[r * 3 + c];
    m[c * 4 + 3] = 0.0f;
  }
  m[12] = m[13] = m[14] = 0.0f;
  m[15] = 1.0f;
}

void bind_counted(texture_id id) {
  glBindTexture(GL_TEXTURE_2D, (GLuint)id);
  render_stats.texture_changes++;
}

// The sky box around the eye (the model-view holds only the rotation).
void draw_sky() {
  // The box corners lie 2886 × √3, about 4999, from the eye, just inside the far plane at 5000; a
  // larger box would lose its corners. The texture coordinates stay 1/128 inside the edges, which
  // keeps sampling at the seams away from the opposite edge.
  const float s = 2886.0f, lo = 1.0f / 128.0f, hi = 127.0f / 128.0f;
  // Per face: top left, bottom left, bottom right, top right, seen from inside.
  static const float faces[5][4][3] = {
      {{-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}},  // -z north
      {{1, 1, -1}, {1, -1, -1}, {1, -1, 1}, {1, 1, 1}},      // +x east
      {{1, 1, 1}, {1, -1, 1}, {-1, -1, 1}, {-1, 1, 1}},      // +z south
      {{-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}, {-1, 1, -1}},  // -x west
      {{-1, 1, 1}, {-1, 1, -1}, {1, 1, -1}, {1, 1, 1}},      // +y up
  };
  static const float st[4][2] = {{lo, lo}, {lo, hi}, {hi, hi}, {hi, lo}};
  glClear(GL_DEPTH_BUFFER_BIT);
  glDisable(GL_BLEND);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glColor4f(1, 1, 1, 1);
  for (int f = 0; f < 5; f++) {
    bind_counted(lighting.sky[f]);
    glBegin(GL_QUADS);
    for (int v = 0; v < 4; v++) {
      glTexCoord2fv(st[v]);
      glVertex3f(faces[f][v][0] * s, faces[f][v][1] * s, faces[f][v][2] * s);
    }
    glEnd();
  }
}

void set_light() {
  // A w of 0 makes this a direction, not a point. GL transforms it by the model-view matrix
  // current at the call, so the view must already be loaded when set_light runs.
  const float sun[4] = {lighting.sun_vector[0], lighting.sun_vector[1], lighting.sun_vector[2], 0.0f};
  const float ambient[4] = {lighting.ambient[0], lighting.ambient[1], lighting.ambient[2], 1.0f};
  const float colour[4] = {lighting.sun_colour[0], lighting.sun_colour[1], lighting.sun_colour[2], 1.0f};
  const float global[4] = {lighting.global_ambient[0], lighting.global_ambient[1], lighting.global_ambient[2], 1.0f};
  glEnable(GL_LIGHT0);
  glLightfv(GL_LIGHT0, GL_POSITION, sun);
  glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, colour);
  glLightfv(GL_LIGHT0, GL_SPECULAR, colour);
  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, global);
}

// The alpha of every slot's rider for this frame (1 normal, below 1 late and faded).
void rider_alphas(float alpha[max_riders]) {
  int local = -1;
  for (int i = 0; i < max_riders; i++)
    if (rider_slots[i] && slot_kind[i] == slot_local) {
      local = i;
      break;
    }
  const float g = (float)setting_ghost_fade_distance.value;
  for (int i = 0; i < max_riders; i++) {
    alpha[i] = 1.0f;
    if (!rider_slots[i] || slot_kind[i] != slot_outside) continue;
    if (client_socket_open) {
      // Online, a rider with no news for 128 ticks, one second, disappears: with a last tick of
      // 1000 the alpha is 1 at tick 1127 and 0 at tick 1128. There is no gradual fade here, and
      // the client's own slot is exempt.
      if (i != client_slot && race_state.tick - client_slot_last_tick[i] >= 128) alpha[i] = 0.0f;
    } else if (local >= 0 && local != i) {
      // Offline, the fade follows the distance between the two bike frames, measured from the
      // first local rider found. Without a local rider nobody fades.
      const dReal* a = dBodyGetPosition(bike_get_frame_body(rider_slots[local]));
      const dReal* b = dBodyGetPosition(bike_get_frame_body(rider_slots[i]));
      float d[3] = {(float)(b[0] - a[0]), (float)(b[1] - a[1]), (float)(b[2] - a[2])};
      alpha[i] = scene_ghost_alpha(sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), g);
    }
  }
}

// The robots' recorded lines at verbose level 2.
void draw_robot_lines(const float eye[3]) {
  if (!line_store || line_store_section_count <= 0) return;
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // The lines are tested against depth but leave none behind. The mask must be restored below,
  // since glClear would otherwise leave the depth buffer untouched in the next frame.
  glDepthMask(GL_FALSE);
  for (int k = 0; k < line_store_section_count * line_slots_per_section; k++) {
    const line_slot& slot = line_store[k];
    if (slot.point_count <= 0 || !slot.points) continue;
    glBegin(GL_LINE_STRIP);
    for (int i = 0; i < slot.point_count; i++) {
      const line_point& p = slot.points[i];
      float dx = p.x - eye[0], dy = p.y - eye[1], dz = p.z - eye[2];
      // Fades with the squared distance: alpha is 0.9 at 10 units, 0.6 at 20, and stays at 0.0625
      // from about 30.6 on.
      glColor4f(1, 1, 1, clampf(1.0f - 0.001f * (dx * dx + dy * dy + dz * dz), 0.0625f, 1.0f));
      glVertex3f(p.x, p.y, p.z);
    }
    glEnd();
  }
  glDepthMask(GL_TRUE);
}

void set_billboard_texture(int index, texture_id texture, int tick, int animate) {
  if (index < 0 || index >= billboard_count) return;
  billboard& b = billboards[index];
  // This runs every frame, so an unchanged texture must return here, or its animation would
  // restart each time and stay at its beginning.
  if (b.texture == texture) return;
  if (animate) {
    if (b.texture) stop_texture_anim(b.texture);
    if (texture) start_texture_anim(texture, tick);
  }
  b.texture = texture;
}

}  // namespace

// Takes a copy of the eye, the rotation and the current extents, so a later set_projection does
// not change the volume until this is called again.
void scene_set_view(const float eye[3], const float R[9]) {
  scene_view.active = scene_culling;
  for (int k = 0; k < 3; k++) scene_view.eye[k] = eye[k];
  for (int k = 0; k < 9; k++) scene_view.rotation[k] = R[k];
  scene_view.w = view_extent.half_width;
  scene_view.h = view_extent.half_height;
}

void scene_end_view() { scene_view.active = 0; }

int scene_sphere_in_view(const float centre[3], float radius) {
  const view_volume& v = scene_view;
  if (!v.active) return 1;
  const double d[3] = {centre[0] - v.eye[0], centre[1] - v.eye[1], centre[2] - v.eye[2]};
  const double* R = v.rotation;
  // Multiplying by the transposed rotation brings the offset from world axes into the eye's axes:
  // x right, y up, and z negative in front.
  const double x = R[0] * d[0] + R[3] * d[1] + R[6] * d[2];
  const double y = R[1] * d[0] + R[4] * d[1] + R[7] * d[2];
  const double z = R[2] * d[0] + R[5] * d[1] + R[8] * d[2];  // the eye looks along -z
  // A margin well above the rounding of float vertices and matrices at track distances.
  const double r = radius * 1.001 + 0.01 + 1e-4 * sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // The side planes pass through the eye, and their unscaled normals have these lengths. Scaling
  // the radius by them saves dividing the distance: with w = 1, a centre at x = 5, z = -3 gives 5
  // - 3 = 2, so it is outside when the padded radius is below 2 / 1.414 = 1.414.
  const double sw = sqrt(1.0 + v.w * v.w), sh = sqrt(1.0 + v.h * v.h);
  // Outside when wholly beyond one plane; NaN compares false and stays in view.
  if (z - -0.25 > r || -z - 5000.0 > r) return 0;
  if ((x + v.w * z) > r * sw || (-x + v.w * z) > r * sw) return 0;
  if ((y + v.h * z) > r * sh || (-y + v.h * z) > r * sh) return 0;
  return 1;
}

int scene_model_in_view(const model* m, const float position[3], const float rotation[9]) {
  float c[3], r;
  // Without an active volume or a bounding sphere there is nothing to test, so the model counts as
  // visible.
  if (!scene_view.active || !model_sphere(m, c, &r)) return 1;
  float w[3];
  for (int k = 0; k < 3; k++)
    w[k] = position[k] + rotation[k * 3 + 0] * c[0] + rotation[k * 3 + 1] * c[1] + rotation[k * 3 + 2] * c[2];
  // The matrix may stretch the model as well as turn it, so the radius grows by the stretch bound
  // to keep the sphere around all the vertices.
  return scene_sphere_in_view(w, r * matrix_stretch_bound(rotation));
}

float scene_ghost_alpha(float d, float g) {
  // A fade distance of 0 (or less) fades nothing.
  if (!(g > 0.0f)) return 1.0f;
  // Rises linearly from 0 at half the fade distance to 1 at the full distance. With g = 10 a rider
  // at 5 is invisible, at 7.5 half faded and at 10 solid.
  return clampf((d - g * 0.5f) / (g - g * 0.5f), 0.0f, 1.0f);
}

// Returns an index into the starter's textures, timed from the whole second of the start mark.
// With a mark of 5.7, s is 5: stage 1 begins at 5.1, stage 2 at 5.4, the walk (3) at 6.0, and
// stage 4 once the walk time is over. With no walk time stage 3 is skipped. A null walked is
// allowed.
int scene_starter_stage(float t, float start_mark_seconds, float walk_time, float* walked) {
  const float s = floorf(start_mark_seconds);
  if (walked) {
    // No walk time: the starter steps across at once.
    if (walk_time > 0.0f) *walked = clampf((t - (s + 1.0f)) / walk_time, 0.0f, 1.0f);
    else *walked = t >= s + 1.0f ? 1.0f : 0.0f;
  }
  if (t < s + 0.1f) return 0;
  if (t < s + 0.4f) return 1;
  if (t < s + 1.0f) return 2;
  if (t < s + 1.0f + walk_time) return 3;
  return 4;
}

// Converts passed gates to a lap number, one gate ahead of the lap's completion. With a first lap
// of 5 gates and normal laps of 4, gates 0 to 3 give 0, 4 to 7 give 1, and 8 gives 2.
int scene_lap_board_lap(int gates, int first_lap, int normal_lap) {
  if (gates + 1 < first_lap) return 0;
  // Without normal-lap gates every lap is the first one.
  if (normal_lap <= 0) return 1;
  return (gates + 1 - first_lap) / normal_lap + 1;
}

int scene_facing_orientation(const float position[3], const float eye[3], float o[9]) {
  float ex = eye[0] - position[0], ez = eye[2] - position[2];
  float l = sqrtf(ex * ex + ez * ez);
  if (!(l > 0.0f)) return 0;  // straight above or below: keep the orientation
  ex /= l, ez /= l;
  // z = horizontal e, y = up, x = up × z = (z.z, 0, -z.x).
  const float x[3] = {ez, 0.0f, -ex}, y[3] = {0.0f, 1.0f, 0.0f}, z[3] = {ex, 0.0f, ez};
  // The axes are written as columns, so the model's +z points at the eye while it stays upright.
  // An eye due +x gives z = (1, 0, 0) and x = (0, 0, -1).
  for (int r = 0; r < 3; r++) {
    o[r * 3 + 0] = x[r];
    o[r * 3 + 1] = y[r];
    o[r * 3 + 2] = z[r];
  }
  return 1;
}

void scene_animate_start_line() {
  const int tick = race_state.tick;
  const float t = (float)tick / 128.0f;
  if (starter.billboard >= 0 && starter.billboard < billboard_count) {
    float walked = 0.0f;
    int stage = scene_starter_stage(t, (float)race_state.start_mark / 128.0f, starter.walk_time, &walked);
    billboard& b = billboards[starter.billboard];
    b.x = starter.a[0] + (starter.b[0] - starter.a[0]) * walked;
    float offset = starter.a[1] + (starter.b[1] - starter.a[1]) * walked;
    b.z = starter.a[2] + (starter.b[2] - starter.a[2]) * walked;
    // The interpolated y is a height above the ground, so the terrain is sampled at the new x and
    // z, which must be set first. Without terrain the ground counts as 0.
    b.y = offset + (current_terrain && current_terrain->heights ? terrain_height(current_terrain, b.x, b.z) : 0.0f);
    set_billboard_texture(starter.billboard, starter.textures[stage], tick, 1);
  }
  if (lap_board.billboard >= 0) {
    int gates = race_state.order_count > 0 ? race_state.order_table[0].gates : 0;
    int lap = scene_lap_board_lap(gates, first_lap_all, normal_lap_all);
    int which = 0;
    // The order of the tests decides when laps coincide: with a final lap of 2 and a halfway lap
    // of 1, lap 1 shows texture 2, not the halfway texture.
    if (lap >= race_state.final_lap) which = 3;
    else if (lap == race_state.final_lap - 1) which = 2;
    else if (lap == race_state.halfway_lap) which = 1;
    set_billboard_texture(lap_board.billboard, lap_board.textures[which], tick, 1);
  }
  // The flags are rebuilt from nothing every frame, so a warning ends as soon as the rider is up
  // again or has moved on to another checkpoint.
  for (int i = 0; i < checkpoint_count; i++) checkpoints[i].rider_down = 0;
  const int F = first_lap_all, N = normal_lap_all;
  for (int k = 0; k < race_state.order_count; k++) {
    int slot = race_state.order_table[k].slot;
    if (slot < 0 || slot >= max_riders || !rider_slots[slot] || !bike_is_down(rider_slots[slot])) continue;
    int g = race_state.order_table[k].gates;
    // Folds the gate count into the stored sequence, which holds one first lap followed by one
    // normal lap. With F = 5 and N = 4, gate 8 stays 8, 9 becomes 5 and 10 becomes 6. Without
    // normal laps it stays on the last first-lap gate.
    if (g >= F) g = N > 0 ? F + (g - F) % N : F - 1;
    if (g < 0 || g >= F + N || !lap_sequence) continue;
    int c = lap_sequence[g];
    // A sequence entry may carry a flag added to its checkpoint index; it is taken off before the
    // index is used.
    if (c >= gate_no_section_flag) c -= gate_no_section_flag;
    if (c >= 0 && c < checkpoint_count) checkpoints[c].rider_down = 1;
  }
  for (int i = 0; i < flagger_count; i++) {
    const flagger& f = flaggers[i];
    int warn = 0;
    for (int c : f.checkpoints)
      if (c >= 0 && c < checkpoint_count && checkpoints[c].rider_down) warn = 1;
    // Passes 0 for animate, so swapping a flagger's texture neither starts nor stops a texture
    // animation.
    set_billboard_texture(f.billboard, warn ? f.warning_texture : f.normal_texture, tick, 0);
  }
}

void set_projection(float width, float height) {
  // Written as a negated comparison so that NaN also becomes 1; zero would otherwise lead to a
  // division by zero below.
  if (!(width >= 1.0f)) width = 1.0f;
  if (!(height >= 1.0f)) height = 1.0f;
  const float a = (float)setting_fov.value * pi / 360.0f;
  float w, h;
  // The setting is the full horizontal angle at 4:3. Wider windows keep the height and gain width,
  // others keep the width and gain height. At 90 degrees 1920 × 1080 gives w = 1.333, h = 0.75,
  // and a square window gives w = 1, h = 1.
  if (width / height > 4.0f / 3.0f) {
    h = tanf(a) * 0.75f;
    w = h * width / height;
  } else {
    w = tanf(a);
    h = w * height / width;
  }
  view_extent.half_width = w;
  view_extent.half_height = h;
  if (!gl_live()) return;
  glViewport(0, 0, (GLsizei)width, (GLsizei)height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The extents are for distance 1, while glFrustum wants them at the near plane, 0.25 away, hence
  // the division by 4. Changing the near or far distance also means changing scene_sphere_in_view.
  glFrustum(-w / 4, w / 4, -h / 4, h / 4, 0.25, 5000.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

namespace {

// A statue's distance skip and turn toward the camera: 0 when it is too far away to
// be drawn at this detail; otherwise a statue that faces the camera is turned to it.
int statue_place(statue* s, const float eye[3]) {
  const float detail = (float)setting_model_detail.value;
  const float dx = s->x - eye[0], dy = s->y - eye[1], dz = s->z - eye[2];
  const float d2 = dx * dx + dy * dy + dz * dz;
  // The limit grows with the square of the setting: 20 units at detail 1, 500 at 5 and 2000 at 10.
  // Above 10 no statue is dropped for distance.
  if (detail <= 10.0f) {
    float far = 20.0f * detail * detail;
    if (d2 > far * far) return 0;
  }
  if (s->facing_distance != 0.0f) {
    const float position[3] = {s->x, s->y, s->z};
    float need = s->facing_distance - lod_bias;
    // The statue turns while it is beyond its facing distance. Closer in, the orientation stored
    // in the statue stays as last written, so it does not swivel around a nearby camera.
    if (lod_scale * lod_scale * d2 > need * need) scene_facing_orientation(position, eye, s->orientation);
  }
  return 1;
}

// Whether the statue is drawn in this frame. It is placed first, so that a statue
// out of view still turns to the camera as it would when drawn.
int statue_drawn(statue* s, const float eye[3]) {
  const float position[3] = {s->x, s->y, s->z};
  return statue_place(s, eye) && scene_model_in_view(s->mesh, position, s->orientation);
}

// A statue already placed for this frame (statue_place).
void draw_placed_statue(statue* s, const float eye[3], int env_pass) {
  const float position[3] = {s->x, s->y, s->z};
  glPushMatrix();
  glTranslatef(s->x, s->y, s->z);
  float m[16];
  gl_matrix_of(s->orientation, m);
  glMultMatrixf(m);
  // The environment pass leaves its own tint as the current colour, so each statue starts again
  // from white.
  glColor4f(1, 1, 1, 1);
  if (env_pass) draw_model_env(s->mesh, eye, position, s->orientation);
  else draw_model(s->mesh, eye, position, s->orientation);
  glPopMatrix();
}

}  // namespace

// Unlike draw_statues, this applies the distance limit and the turn but does not test the view
// volume, and it leaves textures and state to the caller.
void draw_statue(statue* s, const float eye[3], int env_pass) {
  if (statue_place(s, eye)) draw_placed_statue(s, eye, env_pass);
}

void scene_lit_model_state() {
  glEnable(GL_LIGHTING);
  // With lighting on, the fragment's alpha comes from the diffuse material, so this has to be
  // called again after model_alpha changes for the new value to show.
  const float material[4] = {1.0f, 1.0f, 1.0f, model_alpha};
  glMaterialfv(GL_FRONT, GL_AMBIENT, material);
  glMaterialfv(GL_FRONT, GL_DIFFUSE, material);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

void draw_statues(const float eye[3]) {
  const int shaders = gl_caps.fragment_shader && gl_ep.glActiveTextureARB;
  if (shaders) shader_use(shader_lit);
  scene_lit_model_state();
  glEnable(GL_LIGHT0);
  // The -1 forces a bind for the first statue, since the texture bound on entry is unknown. After
  // that, binds and shader switches are made when a statue differs from the one before it.
  texture_id bound = -1, unit1 = 0, unit2 = 0;
  int units_used = 0;
  for (int i = 0; i < statue_count; i++) {
    statue* s = &statues[i];
    if (!s->mesh || !s->texture || !statue_drawn(s, eye)) continue;
    if (s->texture != bound) {
      bind_counted(s->texture);
      bound = s->texture;
    }
    if (shaders && (s->normal_map != unit1 || s->specular_map != unit2)) {
      auto set_unit = [](GLenum unit, texture_id id) {
        // A unit the driver does not have must not be selected, as that is a GL error and would
        // leave the previous unit active.
        if ((int)(unit - GL_TEXTURE0_ARB) >= gl_caps.texture_units) return;
        gl_ep.glActiveTextureARB(unit);
        if (id) {
          glEnable(GL_TEXTURE_2D);
          bind_counted(id);
        } else {
          glDisable(GL_TEXTURE_2D);
        }
      };
      if (s->normal_map != unit1) set_unit(GL_TEXTURE1_ARB, s->normal_map);
      if (s->specular_map != unit2) set_unit(GL_TEXTURE2_ARB, s->specular_map);
      // Unit 0 must be active again because the next statue's main texture is bound to whichever
      // unit is current.
      gl_ep.glActiveTextureARB(GL_TEXTURE0_ARB);
      unit1 = s->normal_map;
      unit2 = s->specular_map;
      units_used = 1;
      // A specular map selects the normal-and-specular shader even when there is no normal map;
      // with neither map the plain lit shader is used.
      shader_use(unit2 ? shader_norm_spec_lit : (unit1 ? shader_norm_lit : shader_lit));
    }
    draw_placed_statue(s, eye, 0);
  }
  if (units_used) {
    for (GLenum unit : {GL_TEXTURE1_ARB, GL_TEXTURE2_ARB}) {
      if ((int)(unit - GL_TEXTURE0_ARB) >= gl_caps.texture_units) continue;
      gl_ep.glActiveTextureARB(unit);
      glBindTexture(GL_TEXTURE_2D, 0);
      glDisable(GL_TEXTURE_2D);
    }
    gl_ep.glActiveTextureARB(GL_TEXTURE0_ARB);
  }

  // Environment pass, additive, with the track's sky environment texture.
  if (shaders) shader_use(shader_env);
  glDisable(GL_LIGHTING);
  // Adds the reflection to the lit picture already drawn. The environment texture stays on unit 0
  // for the whole pass, so the statues' own textures are not bound here.
  glBlendFunc(GL_ONE, GL_ONE);
  bind_counted(lighting.environment);
  unit1 = 0;
  units_used = 0;
  for (int i = 0; i < statue_count; i++) {
    statue* s = &statues[i];
    if (!s->mesh || !s->texture || !model_has_env_parts(s->mesh) || !statue_drawn(s, eye)) continue;
    if (shaders && s->normal_map != unit1) {
      gl_ep.glActiveTextureARB(GL_TEXTURE1_ARB);
      if (s->normal_map) {
        glEnable(GL_TEXTURE_2D);
        bind_counted(s->normal_map);
      } else {
        glDisable(GL_TEXTURE_2D);
      }
      gl_ep.glActiveTextureARB(GL_TEXTURE0_ARB);
      shader_use(s->normal_map ? shader_norm_env : shader_env);
      unit1 = s->normal_map;
      units_used = 1;
    }
    draw_placed_statue(s, eye, 1);
  }
  if (units_used) {
    gl_ep.glActiveTextureARB(GL_TEXTURE1_ARB);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    gl_ep.glActiveTextureARB(GL_TEXTURE0_ARB);
  }
  glDisable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  if (shaders) shader_use(shader_fixed);
}

void render_scene(const float eye[3], const float R[9], int first_person_slot) {
  memset(&render_stats, 0, sizeof render_stats);
  if (first_lap_all || normal_lap_all) scene_animate_start_line();
  animate_textures(race_state.tick);

  memcpy(camera.position, eye, sizeof camera.position);
  memcpy(camera.rotation, R, sizeof camera.rotation);
  terrain* t = current_terrain;
  const int have_terrain = t && t->heights;
  if (have_terrain) {
    t->camera[0] = eye[0], t->camera[1] = eye[1], t->camera[2] = eye[2];
    // The eye looks along its -z axis, so the view direction is the negated third column of the
    // rotation.
    t->camera[3] = -R[2], t->camera[4] = -R[5], t->camera[5] = -R[8];
    ground_textures_update(t);
  }

  float width = (float)window_size[0], height = (float)window_size[1];
  // Before the window size is known, the current GL viewport supplies the dimensions.
  if (width <= 0 || height <= 0) {
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    width = (float)viewport[2];
    height = (float)viewport[3];
  }
  set_projection(width, height);
  scene_set_view(eye, R);
  // Rows of R written where GL expects columns give the transpose, which for a rotation is the
  // inverse, as a view matrix needs. The eye's translation is left out until the sky is drawn, so
  // the sky stays centred on the eye.
  const float view[16] = {R[0], R[1], R[2], 0, R[3], R[4], R[5], 0, R[6], R[7], R[8], 0, 0, 0, 0, 1};
  glLoadIdentity();
  glMultMatrixf(view);
  if (gl_caps.fragment_shader) shader_set_envmat(R);

  glEnable(GL_DEPTH_TEST);
  // GL_ALWAYS rejects nothing but still writes depth; disabling the test would stop the writes as
  // well.
  glDepthFunc(GL_ALWAYS);
  glDisable(GL_LIGHTING);
  glDisable(GL_ALPHA_TEST);
  if (!flat_shading) {
    draw_sky();
  } else {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  const int fog = lighting.fog_density > 0.0f;
  // Switched on after the sky, which therefore keeps its full colour.
  if (fog) glEnable(GL_FOG);

  glTranslatef(-eye[0], -eye[1], -eye[2]);
  glDisable(GL_BLEND);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  if (have_terrain) terrain_draw(t);
  // Hand the sky and the ground to the driver now: a driver that defers its work to
  // the end of the frame (the software rasterizer bins the whole frame before drawing
  // a pixel) starts filling them in while the riders are still being sent. The
  // picture is the same; only when the work is done changes.
  glFlush();

  set_light();
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_ALPHA_TEST);
  // Discards fragments with an alpha below 0.75 while solid riders and statues are drawn. It is
  // turned off before the billboards and the faded riders, whose low alpha would fail the test.
  glAlphaFunc(GL_GEQUAL, 0.75f);

  float alpha[max_riders];
  rider_alphas(alpha);
  const int hide_rider = setting_hide_rider.index == 1;
  auto view_mode = [&](int slot) {
    if (slot != first_person_slot) return (int)bike_view_outside;
    return hide_rider ? (int)bike_view_rider_hidden : (int)bike_view_rider_shown;
  };
  model_alpha = 1.0f;
  for (int i = 0; i < max_riders; i++)
    if (rider_slots[i] && alpha[i] >= 1.0f) draw_bike(rider_slots[i], view_mode(i), eye);

  draw_statues(eye);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_LIGHTING);
  draw_billboards(eye, R);

  // Faded riders come after the solid things and the billboards, so that they blend with what is
  // already behind them.
  for (int i = 0; i < max_riders; i++)
    if (rider_slots[i] && alpha[i] < 1.0f) {
      model_alpha = alpha[i];
      draw_bike(rider_slots[i], view_mode(i), eye);
      model_alpha = 1.0f;
    }
  if (gl_caps.fragment_shader) shader_use(shader_fixed);
  glDisable(GL_LIGHTING);
  if (verbose >= 2) draw_robot_lines(eye);

  if (fog) glDisable(GL_FOG);
  // The flares are drawn without the world's view matrix and without being hidden by depth; fog is
  // off by now too.
  glLoadIdentity();
  glDepthFunc(GL_ALWAYS);
  draw_lens_flares(eye, R);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  scene_end_view();
}

void render_first_person(dBodyID body, int slot) {
  if (!body) return;
  const float h = (float)setting_first_person_height.value;
  const float P[3] = {0.0f, 0.5f, -0.4f}, Q[3] = {0.0f, 1.0583830f, -1.1933695f};
  dVector3 e;
  // The height setting slides the eye along the line from P to Q in the body's own axes: 0 gives
  // P, 1 gives Q, and 0.5 about (0, 0.779, -0.797).
  dBodyGetRelPointPos(body, P[0] + (Q[0] - P[0]) * h, P[1] + (Q[1] - P[1]) * h, P[2] + (Q[2] - P[2]) * h, e);
  const float eye[3] = {(float)e[0], (float)e[1], (float)e[2]};
  const dReal* R = dBodyGetRotation(body);
  const float th = (float)setting_first_person_angle.value * pi / 180.0f;
  const float c = cosf(th), s = sinf(th);
  float rotation[9];
  for (int r = 0; r < 3; r++) {
    // ODE keeps rotations as rows of four values, the fourth being padding, hence the stride of 4
    // here against 3 in the result.
    float r0 = (float)R[r * 4 + 0], r1 = (float)R[r * 4 + 1], r2 = (float)R[r * 4 + 2];
    rotation[r * 3 + 0] = r0;
    rotation[r * 3 + 1] = r1 * c - r2 * s;
    // Tips the view about the body's x axis, and a positive angle looks down: at 90 degrees the
    // view direction, the negated third column, is the body's -y.
    rotation[r * 3 + 2] = r1 * s + r2 * c;
  }
  const dReal* v = dBodyGetLinearVel(body);
  for (int k = 0; k < 3; k++) camera.listener_velocity[k] = (float)v[k];
  render_scene(eye, rotation, slot);
}
