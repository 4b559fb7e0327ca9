// Bike meshes of the data generator: frame (with tank, seat, shrouds, side panels,
// rear fender, engine and exhaust), upper fork (clamps, outer tubes, handlebar and
// number board), lower fork (stanchions, guards, front fender), swingarm (arms and
// chain), side plates and front plate per graphics prefix, and the two wheels.
//
// Every part is designed in the bike's rest coordinates taken from the model table
// (x right, y up, z toward the rear) and then moved onto its body's origin, so each
// mesh sits where its body is. Texture coordinates point into the 256 x 256 bike skin
// (graphic band, base colour, trim, dark seat strip, accent fork guards) and the
// 128 x 128 wheel skin (wheel centred: tyre, rim, spokes, hub); the number plates map
// the whole plate texture, whose digits are white, onto dark plate backgrounds.
#include <cstring>
#include <string>

#include "bike/bike_model.h"
#include "meshes_build.h"

namespace {

const skin_size bike_skin = {256.0f, 256.0f};
const skin_size wheel_skin = {128.0f, 128.0f};

// Regions of the bike skin (pixels x0, y0, x1, y1).
const float r_band[4] = {0, 92, 256, 164};
const float r_base[4] = {100, 83, 156, 88};
const float r_trim[4] = {0, 161, 256, 165};
const float r_dark[4] = {0, 246, 256, 254};
const float r_accent[4] = {6, 174, 42, 236};

vec3 v3(const float* p) { return {p[0], p[1], p[2]}; }

// Materials: plastics, metal, rubber and seat, and a reflective layer drawn in the
// environment pass (after every lit part, where the lit pass stops).
mesh_part plastic_part() {
  mesh_part p;
  p.shininess = 24.0f;
  p.specular[0] = p.specular[1] = p.specular[2] = 0.35f;
  return p;
}
mesh_part metal_part() {
  mesh_part p;
  p.shininess = 64.0f;
  p.specular[0] = p.specular[1] = p.specular[2] = 0.8f;
  return p;
}
mesh_part rubber_part() {
  mesh_part p;
  p.shininess = 4.0f;
  p.specular[0] = p.specular[1] = p.specular[2] = 0.05f;
  return p;
}
mesh_part env_part(float alpha) {
  mesh_part p;
  p.shininess = -1.0f;
  p.alpha = alpha;
  p.specular[0] = p.specular[1] = p.specular[2] = 1.0f;
  return p;
}

std::vector<float> same(size_t n, float r) { return std::vector<float>(n, r); }

// The geometry every part is built from.
struct bike_geometry {
  vec3 frame, upper, lower, swingarm, pivot, front_axle, rear_axle;
  vec3 axis;      // fork axis, pointing up and back (upper minus lower fork centre)
  vec3 forward;   // perpendicular to the axis and x, pointing forward and up
  float front_outer, rear_outer;  // tyre outer radii (ring plus section radius)
  float leg_x;    // fork legs at +-leg_x
  float arm_x;    // swingarm arms at +-arm_x
  vec3 grip[2], peg[2];
};

bike_geometry geometry(const bike_model& m) {
  bike_geometry g;
  g.frame = v3(m.frame_centre);
  g.upper = v3(m.upper_fork_centre);
  g.lower = v3(m.lower_fork_centre);
  g.swingarm = v3(m.swingarm_centre);
  g.pivot = v3(m.swingarm_pivot);
  g.front_axle = v3(m.front_wheel_centre);
  g.rear_axle = v3(m.rear_wheel_centre);
  g.axis = normalised(g.upper - g.lower);
  g.forward = normalised(cross(g.axis, {1.0f, 0.0f, 0.0f}));
  g.front_outer = m.front_ring_radius + m.front_section_radius;
  g.rear_outer = m.rear_ring_radius + m.rear_section_radius;
  g.leg_x = m.fork_leg_spacing * 0.5f;
  g.arm_x = m.frame_box[0] * 0.5f;
  for (int s = 0; s < 2; s++) {
    g.grip[s] = g.upper + v3(m.rider_points[rider_point_left_grip + s]);
    g.peg[s] = g.frame + v3(m.rider_points[rider_point_left_peg + s]);
  }
  return g;
}

// Tube with a uniform radius.
void tube(mesh_part& p, const std::vector<vec3>& path, float radius, int sides, const float* r, bool caps = false) {
  mesh_add_tube(p, bike_skin, path, same(path.size(), radius), sides, r, caps);
}

// A loft along z whose texture runs along the graphic band.
std::function<texel(float, float)> band_uv(const float* r) {
  return [r](float s, float t) {
    float around = 0.5f - 0.5f * cosf(t * 6.28318531f);  // 0 on top, 1 underneath
    return texel{r[0] + (r[2] - r[0]) * s, r[1] + (r[3] - r[1]) * around};
  };
}

// A thin curved panel (both faces): corners front-top, front-bottom, rear-bottom,
// rear-top, bulging outward by bulge along x.
void panel(mesh_part& p, vec3 ft, vec3 fb, vec3 rb, vec3 rt, float bulge, const float* r, int rows, int cols) {
  for (int face = 0; face < 2; face++) {
    grid_spec g;
    g.rows = rows;
    g.cols = cols;
    g.position = [=](float s, float t) {
      vec3 top = lerp(ft, rt, s), bottom = lerp(fb, rb, s);
      vec3 q = lerp(top, bottom, t);
      float side = q.x < 0.0f ? -1.0f : 1.0f;
      q.x += side * bulge * sinf(3.14159265f * s) * sinf(3.14159265f * t);
      return q;
    };
    g.uv = [=](float s, float t) { return texel{r[0] + (r[2] - r[0]) * s, r[1] + (r[3] - r[1]) * t}; };
    g.auto_orient = false;
    // The derived normal of this parameterisation points inward on the right side.
    g.flip = (ft.x > 0.0f) != (face == 1);
    mesh_add_grid(p, bike_skin, g);
  }
}

// ---------------------------------------------------------------------------------
// Frame

mesh_file frame_mesh(const bike_geometry& g, bool two_stroke, int detail) {
  const int sides = detail == 0 ? 10 : (detail == 1 ? 6 : 4);
  mesh_part plastic = plastic_part(), metal = metal_part(), rubber = rubber_part(), shine = env_part(0.35f);

  // Head tube and the twin spars to the swingarm pivot.
  tube(metal, {g.upper - g.axis * 0.32f, g.upper + g.axis * 0.32f}, 0.1f, sides, r_trim, true);
  for (float s : {-1.0f, 1.0f}) {
    tube(metal,
         {g.upper + g.axis * 0.1f + vec3{s * 0.08f, 0.0f, 0.08f}, {s * 0.3f, 2.95f, 3.0f}, {s * 0.33f, 2.65f, 3.75f},
          {s * 0.35f, 2.0f, 4.1f}, {s * 0.35f, g.pivot.y - 0.1f, g.pivot.z + 0.05f}},
         0.085f, sides, r_trim);
    if (detail < 2) {
      // Down tube halves under the engine, and the subframe under the seat.
      tube(metal, {{0.0f, 2.7f, 2.1f}, {s * 0.06f, 2.2f, 2.35f}, {s * 0.12f, 1.35f, 2.65f}, {s * 0.2f, 1.08f, 3.1f},
                   {s * 0.25f, 1.08f, 3.9f}, {s * 0.32f, g.pivot.y - 0.12f, g.pivot.z}},
           0.06f, sides, r_trim);
      tube(metal, {{s * 0.3f, 2.9f, 3.9f}, {s * 0.22f, 3.2f, 6.1f}}, 0.04f, sides, r_trim);
      tube(metal, {{s * 0.33f, 2.2f, 4.1f}, {s * 0.22f, 3.1f, 5.6f}}, 0.035f, sides, r_trim);
    }
  }

  // Engine: crankcase, cylinder leaning forward, clutch and ignition covers.
  mesh_add_box(rubber, bike_skin, {-0.27f, 1.1f, 2.95f}, {0.27f, 1.9f, 3.95f}, r_dark);
  mesh_add_beam(metal, bike_skin, {0.0f, 1.8f, 3.25f}, {0.0f, 2.55f, 3.0f}, 0.2f, 0.23f, {0.0f, 0.0f, -1.0f}, r_dark);
  if (detail < 2) {
    mesh_add_tube(metal, bike_skin, {{0.25f, 1.5f, 3.45f}, {0.36f, 1.5f, 3.45f}}, {0.3f, 0.28f}, sides + 2, r_dark, true);
    mesh_add_tube(metal, bike_skin, {{-0.25f, 1.55f, 3.3f}, {-0.33f, 1.55f, 3.3f}}, {0.24f, 0.22f}, sides + 2, r_dark,
                  true);
    // Cooling fins on the cylinder.
    for (int k = 0; k < (detail == 0 ? 4 : 2); k++) {
      float f = 0.25f + 0.15f * k;
      vec3 c = lerp(vec3{0.0f, 1.8f, 3.25f}, vec3{0.0f, 2.55f, 3.0f}, f);
      mesh_add_box(metal, bike_skin, c + vec3{-0.24f, -0.02f, -0.2f}, c + vec3{0.24f, 0.02f, 0.2f}, r_dark);
    }
  }

  // Radiators either side of the down tube.
  for (float s : {-1.0f, 1.0f}) {
    float x0 = s < 0 ? -0.34f : 0.2f, x1 = s < 0 ? -0.2f : 0.34f;
    mesh_add_box(rubber, bike_skin, {x0, 2.15f, 2.35f}, {x1, 2.95f, 2.72f}, r_dark);
  }

  // Tank, seat and rear fender as lofts along z.
  mesh_add_loft(plastic, bike_skin,
                {{{0.0f, 3.05f, 2.33f}, 0.02f, 0.02f}, {{0.0f, 3.05f, 2.42f}, 0.3f, 0.22f, 3.0f},
                 {{0.0f, 3.06f, 2.8f}, 0.4f, 0.32f, 3.0f}, {{0.0f, 3.05f, 3.2f}, 0.38f, 0.3f, 3.0f},
                 {{0.0f, 3.05f, 3.5f}, 0.3f, 0.22f, 3.0f}, {{0.0f, 3.05f, 3.6f}, 0.02f, 0.02f}},
                {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, sides + 4, band_uv(r_band));
  mesh_add_loft(rubber, bike_skin,
                {{{0.0f, 3.3f, 3.12f}, 0.02f, 0.02f}, {{0.0f, 3.36f, 3.3f}, 0.2f, 0.08f, 4.0f},
                 {{0.0f, 3.37f, 4.0f}, 0.27f, 0.1f, 4.0f}, {{0.0f, 3.35f, 5.5f}, 0.24f, 0.1f, 4.0f},
                 {{0.0f, 3.38f, 6.0f}, 0.2f, 0.08f, 4.0f}, {{0.0f, 3.38f, 6.1f}, 0.02f, 0.02f}},
                {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, sides + 2, band_uv(r_dark));
  mesh_add_loft(plastic, bike_skin,
                {{{0.0f, 3.2f, 5.3f}, 0.02f, 0.02f}, {{0.0f, 3.22f, 5.4f}, 0.28f, 0.035f, 5.0f},
                 {{0.0f, 3.3f, 6.2f}, 0.3f, 0.035f, 5.0f}, {{0.0f, 3.42f, 7.0f}, 0.24f, 0.03f, 5.0f},
                 {{0.0f, 3.46f, 7.3f}, 0.18f, 0.025f, 5.0f}, {{0.0f, 3.46f, 7.36f}, 0.02f, 0.02f}},
                {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, sides, band_uv(r_base));

  // Radiator shrouds carrying the graphic band, and the side panels under the seat
  // (dark plate backgrounds for the side numbers).
  const int rows = detail == 0 ? 4 : 1, cols = detail == 0 ? 3 : 1;
  for (float s : {-1.0f, 1.0f}) {
    panel(plastic, {s * 0.47f, 3.15f, 2.28f}, {s * 0.45f, 2.15f, 2.22f}, {s * 0.42f, 2.6f, 3.2f},
          {s * 0.43f, 3.28f, 3.05f}, 0.05f, r_band, rows, cols);
    float x0 = s < 0 ? -0.42f : 0.34f, x1 = s < 0 ? -0.34f : 0.42f;
    mesh_add_box(plastic, bike_skin, {x0, 2.55f, 4.2f}, {x1, 3.3f, 5.3f}, r_dark);
  }

  // Foot pegs at the rider's peg points.
  for (int s = 0; s < 2; s++) {
    vec3 p = g.peg[s];
    float inner = s == 0 ? -0.45f : 0.45f;
    vec3 lo = {s == 0 ? p.x - 0.15f : inner, p.y - 0.04f, p.z - 0.1f};
    vec3 hi = {s == 0 ? inner : p.x + 0.15f, p.y + 0.04f, p.z + 0.1f};
    mesh_add_box(metal, bike_skin, lo, hi, r_trim);
  }

  // Exhaust on the right: a header and silencer for four-strokes, an expansion
  // chamber for two-strokes.
  std::vector<vec3> pipe;
  std::vector<float> radii;
  if (two_stroke) {
    pipe = {{0.05f, 2.15f, 2.9f}, {0.15f, 1.95f, 2.45f}, {0.25f, 1.45f, 2.6f}, {0.33f, 1.3f, 3.2f},
            {0.38f, 1.55f, 3.9f}, {0.4f, 2.1f, 4.4f}, {0.42f, 2.55f, 4.75f}};
    radii = {0.06f, 0.08f, 0.14f, 0.18f, 0.17f, 0.1f, 0.06f};
  } else {
    pipe = {{0.1f, 2.35f, 2.85f}, {0.22f, 2.1f, 2.6f}, {0.3f, 1.7f, 2.75f}, {0.35f, 1.55f, 3.3f},
            {0.38f, 2.0f, 4.1f}, {0.42f, 2.55f, 4.7f}};
    radii = same(pipe.size(), 0.055f);
  }
  if (detail == 2) {
    pipe = {pipe.front(), pipe[pipe.size() / 2], pipe.back()};
    radii = {radii.front(), radii[radii.size() / 2], radii.back()};
  }
  mesh_add_tube(metal, bike_skin, pipe, radii, sides, r_dark, false);
  if (detail == 0) {
    std::vector<float> shine_radii = radii;
    for (float& r : shine_radii) r += 0.004f;
    mesh_add_tube(shine, bike_skin, pipe, shine_radii, sides, r_dark, false);
  }
  mesh_add_tube(metal, bike_skin, {pipe.back() + vec3{0.01f, 0.05f, 0.0f}, {0.45f, 3.0f, 6.3f}},
                two_stroke ? std::vector<float>{0.12f, 0.11f} : std::vector<float>{0.17f, 0.19f}, sides + 2, r_trim,
                true);

  // Rear shock in front of the rear wheel.
  if (detail < 2) tube(metal, {{0.0f, 3.0f, 4.2f}, {0.0f, 1.85f, 4.55f}}, 0.11f, sides, r_accent, true);

  mesh_file f;
  f.parts.push_back(plastic);
  f.parts.push_back(metal);
  f.parts.push_back(rubber);
  if (!shine.vertices.empty()) f.parts.push_back(shine);
  mesh_translate(f, g.frame * -1.0f);
  return f;
}

// The digits on both side panels (plate texture, white digits on a clear ground).
mesh_file side_plates_mesh(const bike_geometry& g) {
  mesh_part p = plastic_part();
  const float z0 = 4.3f, z1 = 5.2f, y0 = 2.62f, y1 = 3.23f;
  // Left side, read from the left: the rear (+z) is on the reader's right.
  mesh_add_quad(p, {-0.425f, y0, z0}, {-0.425f, y0, z1}, {-0.425f, y1, z1}, {-0.425f, y1, z0}, 0, 0, 1, 1);
  // Right side: the front (-z) is on the reader's right.
  mesh_add_quad(p, {0.425f, y0, z1}, {0.425f, y0, z0}, {0.425f, y1, z0}, {0.425f, y1, z1}, 0, 0, 1, 1);
  mesh_file f;
  f.parts.push_back(p);
  mesh_translate(f, g.frame * -1.0f);
  return f;
}

// ---------------------------------------------------------------------------------
// Forks

// Centre of the front number board in world rest coordinates.
vec3 board_centre(const bike_geometry& g) { return g.upper + g.axis * 0.08f + g.forward * 0.32f; }

mesh_file fork_upper_mesh(const bike_geometry& g) {
  const int sides = 10;
  mesh_part plastic = plastic_part(), metal = metal_part(), rubber = rubber_part();
  // Triple clamps and the outer fork tubes.
  for (float along : {0.3f, -0.38f}) {
    vec3 c = g.upper + g.axis * along;
    mesh_add_beam(metal, bike_skin, c + vec3{-g.leg_x - 0.1f, 0, 0}, c + vec3{g.leg_x + 0.1f, 0, 0}, 0.12f, 0.06f,
                  g.axis, r_trim);
  }
  for (float s : {-1.0f, 1.0f}) {
    vec3 x = {s * g.leg_x, 0.0f, 0.0f};
    tube(metal, {g.upper + g.axis * 0.45f + x, g.upper - g.axis * 0.95f + x}, 0.1f, sides, r_dark, true);
  }
  // Handlebar through both grips, its mounts, the grips and levers.
  vec3 gl = g.grip[0], gr = g.grip[1];
  vec3 mid = (gl + gr) * 0.5f;
  std::vector<vec3> bar = {gl + vec3{-0.08f, 0.0f, 0.0f}, lerp(gl, mid, 0.45f) + vec3{0, -0.02f, -0.01f},
                           lerp(gl, mid, 0.75f) + vec3{0, -0.13f, -0.12f}, lerp(gr, mid, 0.75f) + vec3{0, -0.13f, -0.12f},
                           lerp(gr, mid, 0.45f) + vec3{0, -0.02f, -0.01f}, gr + vec3{0.08f, 0.0f, 0.0f}};
  tube(metal, bar, 0.04f, 8, r_trim, true);
  vec3 clamp_top = g.upper + g.axis * 0.36f;
  for (float s : {-1.0f, 1.0f}) {
    vec3 mount = lerp(s < 0 ? gl : gr, mid, 0.75f) + vec3{0, -0.14f, -0.12f};
    tube(metal, {clamp_top + vec3{s * 0.15f, 0, 0}, mount}, 0.04f, 6, r_trim);
    vec3 grip = s < 0 ? gl : gr;
    tube(rubber, {grip + vec3{-s * 0.3f, 0, 0}, grip + vec3{s * 0.07f, 0, 0}}, 0.062f, 8, r_dark, true);
    mesh_add_beam(metal, bike_skin, grip + vec3{-s * 0.22f, 0.02f, -0.06f}, grip + vec3{s * 0.1f, -0.02f, -0.3f},
                  0.025f, 0.012f, {0, 1, 0}, r_trim);
  }
  mesh_add_box(plastic, bike_skin, mid + vec3{-0.2f, -0.2f, -0.2f}, mid + vec3{0.2f, -0.09f, -0.06f}, r_accent);
  // Number board in front of the clamps (dark plate background).
  vec3 c = board_centre(g);
  mesh_add_beam(plastic, bike_skin, c - g.forward * 0.02f, c + g.forward * 0.02f, 0.42f, 0.36f, g.axis, r_dark);
  mesh_file f;
  f.parts.push_back(plastic);
  f.parts.push_back(metal);
  f.parts.push_back(rubber);
  mesh_translate(f, g.upper * -1.0f);
  return f;
}

mesh_file front_plate_mesh(const bike_geometry& g) {
  mesh_part p = plastic_part();
  vec3 c = board_centre(g) + g.forward * 0.025f;
  vec3 x = {0.36f, 0.0f, 0.0f}, up = g.axis * 0.3f;
  // Seen from the front the reader's right is -x.
  mesh_add_quad(p, c + x - up, c - x - up, c - x + up, c + x + up, 0, 0, 1, 1);
  mesh_file f;
  f.parts.push_back(p);
  mesh_translate(f, g.upper * -1.0f);
  return f;
}

mesh_file fork_lower_mesh(const bike_geometry& g) {
  const int sides = 10;
  mesh_part plastic = plastic_part(), metal = metal_part(), shine = env_part(0.45f);
  vec3 bottom = g.lower - g.axis * ((g.lower.y - g.front_axle.y) / g.axis.y);  // on the axis at axle height
  for (float s : {-1.0f, 1.0f}) {
    vec3 x = {s * g.leg_x, 0.0f, 0.0f};
    std::vector<vec3> leg = {g.lower + g.axis * 0.35f + x, bottom + g.axis * 0.1f + x};
    tube(metal, leg, 0.07f, sides, r_trim);
    tube(shine, leg, 0.074f, sides, r_trim);
    // Axle lug from the leg's foot to the axle, and the fork guard in front of the leg.
    mesh_add_beam(metal, bike_skin, bottom + g.axis * 0.12f + x, g.front_axle + x + vec3{0, -0.04f, 0}, 0.065f, 0.08f,
                  {0, 1, 0}, r_dark);
    mesh_add_beam(plastic, bike_skin, g.lower - g.axis * 0.05f + x + g.forward * 0.08f,
                  bottom + g.axis * 0.3f + x + g.forward * 0.08f, 0.07f, 0.025f, g.forward, r_accent);
  }
  tube(metal, {g.front_axle + vec3{-g.leg_x - 0.06f, 0, 0}, g.front_axle + vec3{g.leg_x + 0.06f, 0, 0}}, 0.04f, 8, r_trim,
       true);
  mesh_add_box(metal, bike_skin, g.front_axle + vec3{-g.leg_x - 0.03f, 0.1f, 0.05f},
               g.front_axle + vec3{-g.leg_x + 0.06f, 0.35f, 0.3f}, r_dark);  // brake caliper
  // Front fender arching over the tyre, both faces, with a bracket to each leg.
  const float radius = g.front_outer + 0.14f;
  for (int face = 0; face < 2; face++) {
    grid_spec f;
    f.rows = 8;
    f.cols = 4;
    f.position = [&](float s, float t) {
      float th = -0.55f + 1.85f * s;  // from behind the top round to the front
      float across = (2.0f * t - 1.0f) * (0.2f - 0.04f * s);
      float r = radius - 0.05f * (across / 0.2f) * (across / 0.2f);
      return g.front_axle + vec3{across, r * cosf(th), -r * sinf(th)};
    };
    f.uv = [](float s, float t) { return texel{r_base[0] + (r_base[2] - r_base[0]) * s, r_base[1] + (r_base[3] - r_base[1]) * t}; };
    f.flip = face == 1;
    mesh_add_grid(plastic, bike_skin, f);
  }
  for (float s : {-1.0f, 1.0f}) {
    vec3 x = {s * g.leg_x, 0.0f, 0.0f};
    mesh_add_beam(plastic, bike_skin, g.lower - g.axis * 0.2f + x, g.front_axle + vec3{s * 0.19f, radius * 0.95f, -0.1f},
                  0.02f, 0.04f, {0, 1, 0}, r_base);
  }
  mesh_file f;
  f.parts.push_back(plastic);
  f.parts.push_back(metal);
  f.parts.push_back(shine);
  mesh_translate(f, g.lower * -1.0f);
  return f;
}

// ---------------------------------------------------------------------------------
// Swingarm

mesh_file swingarm_mesh(const bike_geometry& g) {
  mesh_part metal = metal_part(), rubber = rubber_part();
  tube(metal, {g.pivot + vec3{-g.arm_x - 0.04f, 0, 0}, g.pivot + vec3{g.arm_x + 0.04f, 0, 0}}, 0.075f, 10, r_trim, true);
  for (float s : {-1.0f, 1.0f}) {
    vec3 a = g.pivot + vec3{s * (g.arm_x - 0.04f), 0, 0.05f}, b = g.rear_axle + vec3{s * g.arm_x, 0, 0};
    mesh_add_beam(metal, bike_skin, a, b, 0.05f, 0.11f, {0, 1, 0}, r_trim);
    mesh_add_box(metal, bike_skin, b + vec3{-0.06f, -0.08f, -0.1f}, b + vec3{0.06f, 0.08f, 0.12f}, r_dark);
  }
  vec3 brace = lerp(g.pivot, g.rear_axle, 0.2f);
  mesh_add_beam(metal, bike_skin, brace + vec3{-g.arm_x, 0, 0}, brace + vec3{g.arm_x, 0, 0}, 0.06f, 0.08f, {0, 1, 0},
                r_trim);
  tube(metal, {g.rear_axle + vec3{-g.arm_x - 0.06f, 0, 0}, g.rear_axle + vec3{g.arm_x + 0.06f, 0, 0}}, 0.04f, 8, r_trim,
       true);
  // Chain on the left from the countershaft sprocket to the rear sprocket, and the
  // rear brake caliper on the right.
  vec3 front = g.pivot + vec3{-0.3f, 0.04f, -0.32f}, rear = g.rear_axle + vec3{-0.3f, 0, 0};
  mesh_add_beam(rubber, bike_skin, front + vec3{0, 0.13f, 0}, rear + vec3{0, 0.35f, 0}, 0.025f, 0.025f, {0, 1, 0}, r_dark);
  mesh_add_beam(rubber, bike_skin, front + vec3{0, -0.13f, 0}, rear + vec3{0, -0.35f, 0}, 0.025f, 0.025f, {0, 1, 0}, r_dark);
  mesh_add_box(metal, bike_skin, g.rear_axle + vec3{g.arm_x - 0.08f, -0.35f, 0.05f}, g.rear_axle + vec3{g.arm_x - 0.02f, -0.1f, 0.3f},
               r_dark);
  mesh_file f;
  f.parts.push_back(metal);
  f.parts.push_back(rubber);
  mesh_translate(f, g.swingarm * -1.0f);
  return f;
}

// ---------------------------------------------------------------------------------
// Wheels (built around their own axle, x the axle direction)

// Wheel-skin pixel of a point at radius px (pixels) in the direction of (y, z).
texel wheel_texel(float y, float z, float px) {
  float l = sqrtf(y * y + z * z);
  float c = l > 0.0f ? z / l : 0.0f, s = l > 0.0f ? y / l : 0.0f;
  return {64.0f + px * c, 64.0f - px * s};
}

struct wheel_spec {
  float outer, rim, half_width;
  float disc_x, disc_radius;  // brake disc (x side and outer radius)
  bool sprocket;              // rear sprocket on the left
};

mesh_file wheel_mesh(const wheel_spec& w, int detail) {
  const int around = detail == 0 ? 40 : (detail == 1 ? 20 : 12);
  mesh_part metal = metal_part(), rubber = rubber_part(), shine = env_part(0.3f);
  const float h = w.outer - w.rim;
  // Tyre: a profile from bead to bead over the crown, swept round the axle; on the
  // finest level the crown and shoulders step up and down for the knobs.
  const float px[6] = {-0.55f * w.half_width, -w.half_width, -0.8f * w.half_width, 0.8f * w.half_width, w.half_width, 0.55f * w.half_width};
  const float pr[6] = {w.rim, w.rim + 0.45f * h, w.outer - 0.05f, w.outer - 0.05f, w.rim + 0.45f * h, w.rim};
  const float pt[6] = {50, 56, 62, 62, 56, 50};  // wheel-skin radius in pixels
  grid_spec tyre;
  tyre.rows = around;
  tyre.cols = detail == 0 ? 10 : 5;
  auto profile = [&](float t, float* x, float* r, float* tex) {
    float f = t * 5.0f;
    int k = (int)floorf(f);
    if (k > 4) k = 4;
    float l = f - k;
    *x = px[k] + (px[k + 1] - px[k]) * l;
    *r = pr[k] + (pr[k + 1] - pr[k]) * l;
    *tex = pt[k] + (pt[k + 1] - pt[k]) * l;
  };
  tyre.position = [&](float s, float t) {
    float x, r, tex;
    profile(t, &x, &r, &tex);
    if (detail == 0 && r > w.rim + 0.5f * h) {
      // Knobs: the crown rises and falls twice per segment pair.
      float knob = 0.5f + 0.5f * cosf(s * 6.28318531f * (around / 2));
      r -= 0.035f * (1.0f - knob) * (r - (w.rim + 0.5f * h)) / (w.outer - 0.05f - (w.rim + 0.5f * h));
      if (fabsf(x) < 0.8f * w.half_width) r += 0.05f * (1.0f - fabsf(x) / (0.8f * w.half_width));
    } else if (r > w.outer - 0.06f && fabsf(x) < 0.8f * w.half_width) {
      r += 0.05f * (1.0f - fabsf(x) / (0.8f * w.half_width));
    }
    float a = s * 6.28318531f;
    return vec3{x, r * cosf(a), -r * sinf(a)};
  };
  tyre.uv = [&](float s, float t) {
    float x, r, tex;
    profile(t, &x, &r, &tex);
    float a = s * 6.28318531f;
    return wheel_texel(cosf(a), -sinf(a), tex);
  };
  mesh_add_grid(rubber, wheel_skin, tyre);

  // Rim: a box section ring.
  grid_spec rim;
  rim.rows = around;
  rim.cols = 4;
  const float rx[5] = {-0.1f, -0.1f, 0.1f, 0.1f, -0.1f};
  const float rr[5] = {w.rim - 0.07f, w.rim + 0.02f, w.rim + 0.02f, w.rim - 0.07f, w.rim - 0.07f};
  rim.position = [&](float s, float t) {
    float f = t * 4.0f;
    int k = (int)floorf(f);
    if (k > 3) k = 3;
    float l = f - k, a = s * 6.28318531f;
    float x = rx[k] + (rx[k + 1] - rx[k]) * l, r = rr[k] + (rr[k + 1] - rr[k]) * l;
    return vec3{x, r * cosf(a), -r * sinf(a)};
  };
  rim.uv = [&](float s, float) {
    float a = s * 6.28318531f;
    return wheel_texel(cosf(a), -sinf(a), 47.0f);
  };
  mesh_add_grid(metal, wheel_skin, rim);
  if (detail == 0) {
    grid_spec gloss = rim;
    std::function<vec3(float, float)> base = rim.position;
    gloss.position = [base](float s, float t) {
      vec3 p = base(s, t);
      float l = sqrtf(p.y * p.y + p.z * p.z);
      float k = (l + 0.004f) / l;
      return vec3{p.x * 1.04f, p.y * k, p.z * k};
    };
    mesh_add_grid(shine, wheel_skin, gloss);
  }

  // Hub with its two flanges.
  const float hub_r[4] = {58, 58, 70, 70};
  mesh_add_tube(metal, wheel_skin, {{-0.26f, 0, 0}, {-0.2f, 0, 0}, {-0.17f, 0, 0}, {-0.14f, 0, 0}, {0.14f, 0, 0},
                                    {0.17f, 0, 0}, {0.2f, 0, 0}, {0.26f, 0, 0}},
                {0.09f, 0.18f, 0.18f, 0.12f, 0.12f, 0.18f, 0.18f, 0.09f}, detail == 0 ? 12 : 6, hub_r, true);

  const float spoke_r[4] = {90, 63, 106, 65};
  if (detail == 0) {
    // Laced spokes: twelve per side from the flange to the rim.
    for (int side = 0; side < 2; side++) {
      float sx = side ? 1.0f : -1.0f;
      for (int k = 0; k < 12; k++) {
        float a0 = (k + 0.5f * side) * 6.28318531f / 12.0f, a1 = a0 + (k % 2 ? 0.4f : -0.4f);
        float r0 = 0.15f, r1 = w.rim - 0.08f;
        vec3 p0 = {sx * 0.17f, r0 * cosf(a0), -r0 * sinf(a0)}, p1 = {sx * 0.05f, r1 * cosf(a1), -r1 * sinf(a1)};
        mesh_add_beam(metal, wheel_skin, p0, p1, 0.012f, 0.012f, {1, 0, 0}, spoke_r);
      }
    }
  } else {
    // Far away the spokes are the skin's painted spoke field on a disc each side.
    for (int face = 0; face < 2; face++) {
      grid_spec disc;
      disc.rows = around;
      disc.cols = 1;
      float x = face ? 0.12f : -0.12f;
      disc.position = [&, x](float s, float t) {
        float r = 0.18f + (w.rim - 0.25f) * t, a = s * 6.28318531f;
        return vec3{x, r * cosf(a), -r * sinf(a)};
      };
      disc.uv = [&](float s, float t) {
        float a = s * 6.28318531f;
        return wheel_texel(cosf(a), -sinf(a), 11.0f + 32.0f * t);
      };
      disc.auto_orient = false;
      disc.normal = [x](float, float) { return vec3{x < 0 ? -1.0f : 1.0f, 0, 0}; };
      mesh_add_grid(metal, wheel_skin, disc);
    }
  }

  if (detail < 2) {
    // Brake disc, and the rear sprocket with its teeth.
    auto ring = [&](mesh_part& p, float x, float r0, float r1, float tex, bool teeth) {
      for (int face = 0; face < 2; face++) {
        grid_spec d;
        d.rows = teeth ? 48 : around;
        d.cols = 1;
        d.position = [=](float s, float t) {
          int i = (int)lroundf(s * 48.0f);
          float outer = teeth && (i % 2) ? r1 - 0.03f : r1;
          float r = r0 + (outer - r0) * t, a = s * 6.28318531f;
          return vec3{x, r * cosf(a), -r * sinf(a)};
        };
        d.uv = [=](float s, float) {
          float a = s * 6.28318531f;
          return wheel_texel(cosf(a), -sinf(a), tex);
        };
        d.auto_orient = false;
        bool out = (x < 0) == (face == 0);
        d.normal = [out](float, float) { return vec3{out ? -1.0f : 1.0f, 0, 0}; };
        mesh_add_grid(p, wheel_skin, d);
      }
    };
    ring(metal, w.disc_x, 0.2f, w.disc_radius, 30.0f, false);
    if (w.sprocket) ring(rubber, -0.28f, 0.2f, 0.37f, 57.0f, true);
  }

  mesh_file f;
  f.parts.push_back(rubber);
  f.parts.push_back(metal);
  if (!shine.vertices.empty()) f.parts.push_back(shine);
  return f;
}

bool write_all(const std::string& path, const mesh_file& m) { return mesh_write(path, m); }

}  // namespace

bool meshes_write_bikes(const std::string& dir) {
  // One set of part meshes per graphics prefix; the rows that share a prefix share
  // the geometry (every row of the table has the same body layout).
  std::vector<std::string> done;
  for (const bike_model& m : bike_models) {
    std::string frame_name = m.files[bike_file_frame_mesh] + 1;  // without "@"
    std::string prefix = frame_name.substr(0, frame_name.size() - strlen("_frame.ym"));
    bool seen = false;
    for (const std::string& d : done) seen = seen || d == prefix;
    if (seen) continue;
    done.push_back(prefix);
    bike_geometry g = geometry(m);
    bool two = m.two_stroke != 0;
    if (!write_all(dir + prefix + "_frame.ym", frame_mesh(g, two, 0))) return false;
    if (!write_all(dir + prefix + "_frame_lod5.ym", frame_mesh(g, two, 1))) return false;
    if (!write_all(dir + prefix + "_frame_lod7.ym", frame_mesh(g, two, 2))) return false;
    if (!write_all(dir + std::string(m.files[bike_file_fork_upper_mesh] + 1), fork_upper_mesh(g))) return false;
    if (!write_all(dir + std::string(m.files[bike_file_fork_lower_mesh] + 1), fork_lower_mesh(g))) return false;
    if (!write_all(dir + std::string(m.files[bike_file_swingarm_mesh] + 1), swingarm_mesh(g))) return false;
    if (!write_all(dir + std::string(m.files[bike_file_side_plates_mesh] + 1), side_plates_mesh(g))) return false;
    if (!write_all(dir + std::string(m.files[bike_file_front_plate_mesh] + 1), front_plate_mesh(g))) return false;
  }
  const bike_model& m = bike_models[0];
  bike_geometry g = geometry(m);
  wheel_spec front = {g.front_outer, g.front_outer - 0.29f, 0.17f, -0.24f, 0.48f, false};
  wheel_spec rear = {g.rear_outer, g.rear_outer - 0.31f, 0.21f, 0.26f, 0.4f, true};
  const char* names[2] = {m.files[bike_file_front_wheel_mesh] + 1, m.files[bike_file_rear_wheel_mesh] + 1};
  const wheel_spec* specs[2] = {&front, &rear};
  for (int k = 0; k < 2; k++) {
    std::string base = names[k];
    std::string stem = base.substr(0, base.size() - 3);
    if (!write_all(dir + base, wheel_mesh(*specs[k], 0))) return false;
    if (!write_all(dir + stem + "_lod5.ym", wheel_mesh(*specs[k], 1))) return false;
    if (!write_all(dir + stem + "_lod7.ym", wheel_mesh(*specs[k], 2))) return false;
  }
  return true;
}
