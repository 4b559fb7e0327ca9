// Rider meshes of the data generator: the skinned body (helmet-less: torso, arms with
// gloves, legs with boots), its first-person variant (arms and legs only), the back
// number plate, and the helmet.
//
// The body is modelled in the rest pose of the rider drawing's pose table: arms
// stretched out along x from the shoulders through the elbows, legs hanging straight
// down from the hips through the knees, torso upright from the hip centre; the nine
// bones (left/right forearm, upper arm, shin, thigh, then the torso) turn each piece
// into the riding pose. Limb lengths are the model table's. Texture coordinates point
// into the 256 x 256 rider body skin (jersey, back, pants with knee panels, sleeves
// with cuffs) and the 128 x 128 helmet skin (shell with its centre stripe, goggle
// strap band, peak).
#include <string>

#include "bike/bike_model.h"
#include "meshes_build.h"

namespace {

const skin_size body_skin = {256.0f, 256.0f};
const skin_size head_skin = {128.0f, 128.0f};

enum bone {
  bone_left_forearm,
  bone_right_forearm,
  bone_left_upper_arm,
  bone_right_upper_arm,
  bone_left_shin,
  bone_right_shin,
  bone_left_thigh,
  bone_right_thigh,
  bone_torso,
  bone_count
};

struct rider_geometry {
  vec3 pivot[bone_count];
  float upper_arm, forearm, thigh, shin;
};

rider_geometry rider(const bike_model& m) {
  rider_geometry r;
  for (int b = 0; b < bone_count; b++) r.pivot[b] = {m.pose_table[b][0], m.pose_table[b][1], m.pose_table[b][2]};
  r.upper_arm = m.limb_lengths[limb_upper_arm];
  r.forearm = m.limb_lengths[limb_forearm];
  r.thigh = m.limb_lengths[limb_thigh];
  r.shin = m.limb_lengths[limb_shin];
  return r;
}

// A weight function that blends two bones along a segment: bone a at fraction 0, b
// at 1, switching over between f0 and f1 of the way.
weight_fn blend(int a, int b, vec3 p0, vec3 p1, float f0, float f1) {
  return [=](int, int, vec3 p, float* w) {
    vec3 d = p1 - p0;
    float f = dot(p - p0, d) / dot(d, d);
    float k = f <= f0 ? 0.0f : (f >= f1 ? 1.0f : (f - f0) / (f1 - f0));
    w[a] += 1.0f - k;
    w[b] += k;
  };
}

weight_fn only(int b) {
  return [=](int, int, vec3, float* w) { w[b] = 1.0f; };
}

mesh_part cloth_part() {
  mesh_part p;
  p.shininess = 8.0f;
  p.specular[0] = p.specular[1] = p.specular[2] = 0.15f;
  return p;
}

const float r_sleeve[4] = {0, 210, 256, 234};
const float r_glove[4] = {4, 240, 28, 254};
const float r_pants[4] = {0, 130, 256, 206};
const float r_boot[4] = {108, 194, 148, 206};

// Arm of one side: upper arm, forearm and glove, weighted to its bones.
void add_arm(mesh_part& p, const rider_geometry& r, int side, int sides) {
  float s = side ? 1.0f : -1.0f;
  vec3 shoulder = r.pivot[bone_left_upper_arm + side], elbow = r.pivot[bone_left_forearm + side];
  vec3 wrist = elbow + vec3{s * (r.forearm - 0.16f), 0, 0}, hand = elbow + vec3{s * r.forearm, 0, 0};
  int upper = bone_left_upper_arm + side, fore = bone_left_forearm + side;
  vec3 start = shoulder + vec3{-s * 0.1f, 0, 0};
  weight_fn shoulder_blend = [=](int, int, vec3 q, float* w) {
    // Near the shoulder the sleeve follows the torso half way.
    float f = (q.x - start.x) / (elbow.x - start.x);
    float k = f < 0.0f ? 0.0f : (f > 0.2f ? 1.0f : f / 0.2f);
    float e = f < 0.85f ? 0.0f : (f > 1.0f ? 1.0f : (f - 0.85f) / 0.15f);
    w[bone_torso] += 0.5f * (1.0f - k);
    w[upper] += (0.5f + 0.5f * k) * (1.0f - 0.5f * e);
    w[fore] += (0.5f + 0.5f * k) * 0.5f * e;
  };
  mesh_add_tube(p, body_skin, {start, shoulder + vec3{s * 0.1f, 0.02f, 0}, lerp(shoulder, elbow, 0.6f), elbow},
                {0.2f, 0.18f, 0.155f, 0.135f}, sides, r_sleeve, false, shoulder_blend);
  mesh_add_tube(p, body_skin, {elbow, lerp(elbow, wrist, 0.5f), wrist}, {0.135f, 0.13f, 0.105f}, sides, r_sleeve, true,
                blend(upper, fore, elbow, wrist, 0.0f, 0.12f));
  // Glove round the grip point, fingers closed.
  mesh_add_loft(p, body_skin,
                {{wrist + vec3{-s * 0.02f, 0, 0}, 0.02f, 0.02f}, {wrist + vec3{s * 0.02f, 0, 0}, 0.12f, 0.1f, 2.5f},
                 {hand, 0.12f, 0.13f, 2.5f}, {hand + vec3{s * 0.09f, -0.01f, 0}, 0.1f, 0.1f, 2.5f},
                 {hand + vec3{s * 0.12f, -0.01f, 0}, 0.02f, 0.02f}},
                {0, 0, 1}, {0, 1, 0}, sides,
                [](float u, float t) { return texel{r_glove[0] + (r_glove[2] - r_glove[0]) * u, r_glove[1] + (r_glove[3] - r_glove[1]) * t}; },
                only(fore));
}

// Leg of one side: thigh, shin, boot and foot.
void add_leg(mesh_part& p, const rider_geometry& r, int side, int sides) {
  vec3 hip = r.pivot[bone_left_thigh + side], knee = r.pivot[bone_left_shin + side];
  vec3 foot = knee + vec3{0, -r.shin, 0};
  int thigh = bone_left_thigh + side, shin = bone_left_shin + side;
  vec3 start = hip + vec3{0, 0.2f, 0};
  weight_fn hip_blend = [=](int, int, vec3 q, float* w) {
    float f = (start.y - q.y) / (start.y - knee.y);
    float k = f < 0.0f ? 0.0f : (f > 0.2f ? 1.0f : f / 0.2f);
    float e = f < 0.88f ? 0.0f : (f > 1.0f ? 1.0f : (f - 0.88f) / 0.12f);
    w[bone_torso] += 0.5f * (1.0f - k);
    w[thigh] += (0.5f + 0.5f * k) * (1.0f - 0.5f * e);
    w[shin] += (0.5f + 0.5f * k) * 0.5f * e;
  };
  // Thigh with a knee panel on the front of the pants.
  auto pants_uv = [](float s, float t) {
    return texel{r_pants[0] + (r_pants[2] - r_pants[0]) * t, r_pants[1] + (r_pants[3] - r_pants[1]) * s};
  };
  mesh_add_loft(p, body_skin,
                {{start, 0.22f, 0.24f}, {lerp(hip, knee, 0.3f), 0.23f, 0.25f}, {lerp(hip, knee, 0.8f), 0.18f, 0.19f},
                 {knee, 0.16f, 0.17f}},
                {1, 0, 0}, {0, 0, -1}, sides, pants_uv, hip_blend);
  // Shin into the boot, and the foot under it.
  mesh_add_tube(p, body_skin, {knee, knee + vec3{0, -0.3f, 0}}, {0.16f, 0.16f}, sides, r_pants, false,
                blend(thigh, shin, knee, knee + vec3{0, -0.3f, 0}, 0.0f, 0.3f));
  mesh_add_tube(p, body_skin, {knee + vec3{0, -0.32f, 0}, knee + vec3{0, -0.45f, 0}, foot + vec3{0, 0.1f, 0}},
                {0.2f, 0.19f, 0.16f}, sides, r_boot, true, only(shin));
  mesh_add_box(p, body_skin, foot + vec3{-0.12f, -0.06f, -0.42f}, foot + vec3{0.12f, 0.16f, 0.18f}, r_boot, only(shin));
}

// Torso, upright from the hip centre to the neck, squarish in section.
void add_torso(mesh_part& p, const rider_geometry& r, int sides) {
  vec3 hip = r.pivot[bone_torso];
  float top = r.pivot[bone_left_upper_arm].y;
  auto at = [&](float y, float a, float b, float sq) { return loft_section{{0.0f, y, hip.z}, a, b, sq}; };
  std::vector<loft_section> sections = {
      at(hip.y - 0.28f, 0.05f, 0.05f, 2.0f), at(hip.y - 0.2f, 0.34f, 0.24f, 3.0f), at(hip.y + 0.1f, 0.4f, 0.27f, 3.0f),
      at(hip.y + 0.5f, 0.38f, 0.25f, 3.0f),  at(top - 0.75f, 0.46f, 0.3f, 3.0f),    at(top - 0.25f, 0.5f, 0.3f, 3.0f),
      at(top, 0.42f, 0.25f, 2.5f),           at(top + 0.12f, 0.15f, 0.14f, 2.0f),   at(top + 0.2f, 0.02f, 0.02f, 2.0f)};
  // Front half on the jersey's chest graphic, back half on its plain back, both
  // running from the shoulders down to the waist band.
  auto uv = [&](float s, float t) {
    const loft_section& first = sections.front();
    const loft_section& last = sections.back();
    float y = first.centre.y + (last.centre.y - first.centre.y) * s;
    float Y = y > top ? 6.0f : (y > hip.y ? 20.0f + 90.0f * (top - y) / (top - hip.y) : 120.0f);
    float a = t * 6.28318531f;
    float front = -cosf(a);  // the chest faces -z: t = 0.5 is the front
    float x = sinf(a);
    float X = front > 0.0f ? 64.0f + 60.0f * x : 136.0f + 5.0f * x;
    return texel{X, Y};
  };
  // ey = -z puts t = 0 at the chest... keep t = 0 at the back so the seam is hidden there.
  mesh_add_loft(p, body_skin, sections, {1, 0, 0}, {0, 0, 1}, sides * 2, uv, [&](int, int, vec3 q, float* w) {
    if (q.y < hip.y - 0.1f) {
      // The seat of the pants follows the thighs a little.
      w[bone_torso] = 0.7f;
      w[q.x < 0 ? bone_left_thigh : bone_right_thigh] = 0.3f;
    } else {
      w[bone_torso] = 1.0f;
    }
  });
}

mesh_file body_mesh(const rider_geometry& r, int detail, bool first_person) {
  const int sides = detail == 0 ? 10 : (detail == 1 ? 6 : 4);
  mesh_part cloth = cloth_part();
  if (!first_person) add_torso(cloth, r, sides);
  for (int side = 0; side < 2; side++) {
    add_arm(cloth, r, side, sides);
    add_leg(cloth, r, side, sides);
  }
  mesh_file f;
  f.bones = bone_count;
  f.parts.push_back(cloth);
  return f;
}

// The number on the rider's back, following the torso's back (plate texture: the
// reader behind the rider has +x on the right).
mesh_file rider_plate_mesh(const rider_geometry& r) {
  vec3 hip = r.pivot[bone_torso];
  float top = r.pivot[bone_left_upper_arm].y;
  mesh_part p = cloth_part();
  grid_spec g;
  g.rows = 1;
  g.cols = 6;
  const float y0 = hip.y + 0.75f, y1 = top - 0.3f, half = 0.3f;
  g.position = [=](float s, float t) {
    float x = (2.0f * t - 1.0f) * half, y = y1 + (y0 - y1) * s;
    float k = fabsf(x) / 0.46f;
    float z = 0.3f * cbrtf(1.0f - k * k * k) + 0.018f;
    return vec3{x, y, hip.z + z};
  };
  g.uv = [=](float s, float t) { return texel{t, s}; };  // whole plate: u = t, v from the top
  g.auto_orient = false;
  g.normal = [](float, float) { return vec3{0, 0, 1}; };
  g.weights = only(bone_torso);
  mesh_add_grid(p, {1.0f, 1.0f}, g);
  mesh_file f;
  f.bones = bone_count;
  f.parts.push_back(p);
  return f;
}

// ---------------------------------------------------------------------------------
// Helmet, around the head point, tilted back so that the rider looks ahead when the
// drawing aims its rear axis up behind him.

vec3 tilt(vec3 p) {
  const float a = 0.4712389f;  // 27 degrees
  float c = cosf(a), s = sinf(a);
  return {p.x, p.y * c - p.z * s, p.y * s + p.z * c};
}

mesh_file head_mesh(int detail) {
  const int sides = detail == 0 ? 16 : 8;
  mesh_part shell, dark, shine;
  shell.shininess = 48.0f;
  shell.specular[0] = shell.specular[1] = shell.specular[2] = 0.7f;
  dark.shininess = 8.0f;
  dark.specular[0] = dark.specular[1] = dark.specular[2] = 0.1f;
  shine.shininess = -1.0f;
  shine.alpha = 0.5f;
  shine.specular[0] = shine.specular[1] = shine.specular[2] = 1.0f;

  // Shell: an egg, longer front to back, the centre stripe running over the top.
  auto shell_uv = [](vec3 q) {
    float Y = q.y >= 0.0f ? 4.0f + 76.0f * (0.47f - q.y) / 0.47f : 80.0f - 40.0f * (-q.y / 0.45f);
    return texel{64.0f + 62.0f * q.x / 0.45f, Y};
  };
  grid_spec g;
  g.rows = sides / 2 + 2;
  g.cols = sides;
  auto egg = [](float s, float t) {
    float lat = 3.14159265f * (s * 0.94f - 0.5f), lon = t * 6.28318531f;  // open at the neck
    float cl = cosf(lat);
    return vec3{0.43f * cl * sinf(lon), 0.47f * sinf(-lat) + 0.02f, 0.5f * cl * cosf(lon) + 0.02f};
  };
  g.position = [&](float s, float t) { return tilt(egg(s, t)); };
  g.uv = [&](float s, float t) { return shell_uv(egg(s, t)); };
  mesh_add_grid(shell, head_skin, g);
  // Chin bar jutting forward and down, and the peak above the eye port.
  mesh_add_loft(shell, head_skin,
                {{tilt({0, -0.3f, -0.15f}), 0.02f, 0.02f}, {tilt({0, -0.28f, -0.3f}), 0.3f, 0.17f, 2.5f},
                 {tilt({0, -0.26f, -0.5f}), 0.22f, 0.14f, 2.5f}, {tilt({0, -0.25f, -0.56f}), 0.02f, 0.02f}},
                {1, 0, 0}, tilt({0, 1, 0}), sides,
                [](float s, float t) { return texel{20.0f + 88.0f * t, 30.0f + 10.0f * s}; });
  mesh_add_loft(shell, head_skin,
                {{tilt({0, 0.2f, -0.38f}), 0.02f, 0.01f}, {tilt({0, 0.2f, -0.45f}), 0.34f, 0.025f, 4.0f},
                 {tilt({0, 0.15f, -0.72f}), 0.3f, 0.02f, 4.0f}, {tilt({0, 0.14f, -0.78f}), 0.02f, 0.01f}},
                {1, 0, 0}, tilt({0, 1, 0}), sides,
                [](float s, float t) { return texel{6.0f + 116.0f * t, 104.0f + 20.0f * s}; });
  // Goggles: the strap band round the shell at eye level and the lens in front.
  grid_spec strap;
  strap.rows = 1;
  strap.cols = sides;
  strap.position = [](float s, float t) {
    float lon = t * 6.28318531f, y = 0.02f + 0.12f * s;
    return tilt({0.445f * sinf(lon), y, 0.515f * cosf(lon) + 0.02f});
  };
  strap.uv = [](float s, float t) { return texel{2.0f + 124.0f * t, 86.0f + 12.0f * s}; };
  mesh_add_grid(dark, head_skin, strap);
  const float lens[4] = {10, 88, 118, 96};
  mesh_part* parts[2] = {&dark, &shine};
  for (int k = 0; k < (detail == 0 ? 2 : 1); k++) {
    float grow = k ? 0.006f : 0.0f;
    grid_spec l;
    l.rows = 1;
    l.cols = 6;
    l.position = [grow](float s, float t) {
      float x = (2.0f * t - 1.0f) * (0.3f + grow), y = -0.01f - grow + (0.18f + 2 * grow) * s;
      return tilt({x, y, -0.5f - grow + 0.35f * x * x});
    };
    l.uv = [&](float s, float t) { return texel{lens[0] + (lens[2] - lens[0]) * t, lens[3] - (lens[3] - lens[1]) * s}; };
    l.auto_orient = false;
    l.normal = [](float, float) { return tilt({0, 0, -1}); };
    mesh_add_grid(*parts[k], head_skin, l);
  }
  mesh_file f;
  f.parts.push_back(shell);
  f.parts.push_back(dark);
  if (!shine.vertices.empty()) f.parts.push_back(shine);
  return f;
}

}  // namespace

bool meshes_write_rider(const std::string& dir) {
  const bike_model& m = bike_models[0];
  rider_geometry r = rider(m);
  auto name = [&](int file) { return std::string(m.files[file] + 1); };  // without "@"
  auto stem = [&](int file) {
    std::string n = name(file);
    return n.substr(0, n.size() - 3);
  };
  return mesh_write(dir + name(bike_file_rider_body_mesh), body_mesh(r, 0, false), "rider") &&
         mesh_write(dir + stem(bike_file_rider_body_mesh) + "_lod5.ym", body_mesh(r, 1, false), "rider") &&
         mesh_write(dir + stem(bike_file_rider_body_mesh) + "_lod7.ym", body_mesh(r, 2, false), "rider") &&
         mesh_write(dir + name(bike_file_rider_body_fp_mesh), body_mesh(r, 0, true), "rider") &&
         mesh_write(dir + name(bike_file_rider_plate_mesh), rider_plate_mesh(r), "rider") &&
         mesh_write(dir + name(bike_file_rider_head_mesh), head_mesh(0)) &&
         mesh_write(dir + stem(bike_file_rider_head_mesh) + "_lod5.ym", head_mesh(1));
}
