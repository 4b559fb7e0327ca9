// The collision shapes of the data set: the seven bike-part shapes every bike model
// names (frame, upper and lower fork, swingarm, both wheels, rider) and the start gate.
// Spheres are placed in each body's own frame around the model table's rest pose
// (every row shares that geometry) so that no two parts of one bike touch at rest;
// the generator checks this and fails rather than write overlapping shapes.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bike/bike_model.h"
#include "datagen.h"

namespace {

struct sphere {
  float x, y, z, radius, friction, spring, damping;
};

struct part_shape {
  const char* file;     // written as out_dir + file (the "@" name without "@")
  int body;             // 0 frame, 1 front wheel, 2 rear wheel, 3 upper fork, 4 lower fork, 5 swingarm, 6 rider; -1 none
  std::vector<sphere> spheres;
};

// Tyre spheres on the ring, for bike-against-bike contacts (the ground sees the torus).
std::vector<sphere> wheel_spheres(float ring_radius) {
  std::vector<sphere> s;
  for (int k = 0; k < 8; k++) {
    float a = (float)k * 0.78539816f;
    s.push_back({0.0f, ring_radius * cosf(a), ring_radius * sinf(a), 0.28f, 1.0f, 20000.0f, 2000.0f});
  }
  return s;
}

// Two legs at x = +-0.45 along the fork axis (unit vector u), at the given offsets.
void fork_legs(std::vector<sphere>* s, const float u[3], std::initializer_list<float> offsets, float radius) {
  for (float t : offsets)
    for (float x : {-0.45f, 0.45f}) s->push_back({x, u[1] * t, u[2] * t, radius, 0.6f, 10000.0f, 1000.0f});
}

std::vector<part_shape> build_shapes(const bike_model& m) {
  std::vector<part_shape> shapes;
  // Fork axis, lower to upper fork centre.
  float d[3] = {m.upper_fork_centre[0] - m.lower_fork_centre[0], m.upper_fork_centre[1] - m.lower_fork_centre[1],
                m.upper_fork_centre[2] - m.lower_fork_centre[2]};
  float dl = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  float u[3] = {d[0] / dl, d[1] / dl, d[2] / dl};

  // Frame: engine, radiator, tank, seat and rear fender along the centre line.
  shapes.push_back({"generic_frame.shp", 0,
                    {{0.0f, -0.35f, -0.10f, 0.42f, 0.5f, 10000.0f, 1000.0f},
                     {0.0f, 0.20f, -0.85f, 0.30f, 0.5f, 10000.0f, 1000.0f},
                     {0.0f, 0.45f, -0.55f, 0.38f, 0.5f, 10000.0f, 1000.0f},
                     {0.0f, 0.55f, 0.45f, 0.30f, 0.5f, 10000.0f, 1000.0f},
                     {0.0f, 0.50f, 1.30f, 0.25f, 0.5f, 10000.0f, 1000.0f}}});

  // Upper fork: the fork tubes, the top clamp and the handlebar.
  part_shape upper = {"generic_fork_upper.shp", 3, {}};
  fork_legs(&upper.spheres, u, {-0.3f, 0.2f}, 0.12f);
  upper.spheres.push_back({0.0f, 0.45f, 0.25f, 0.15f, 0.6f, 10000.0f, 1000.0f});
  upper.spheres.push_back({0.0f, 1.05f, 0.72f, 0.12f, 0.6f, 10000.0f, 1000.0f});
  upper.spheres.push_back({-0.55f, 1.10f, 0.75f, 0.15f, 0.6f, 10000.0f, 1000.0f});
  upper.spheres.push_back({0.55f, 1.10f, 0.75f, 0.15f, 0.6f, 10000.0f, 1000.0f});
  shapes.push_back(upper);

  // Lower fork: the two sliders down to the axle, beside the tyre.
  part_shape lower = {"generic_fork_lower.shp", 4, {}};
  fork_legs(&lower.spheres, u, {-0.5f, 0.0f, 0.4f}, 0.10f);
  shapes.push_back(lower);

  // Swingarm: both arms from the pivot to the rear axle, outside the tyre.
  part_shape arm = {"generic_swingarm.shp", 5, {}};
  float half = m.frame_box[0] * 0.5f;
  for (float f : {0.0f, 0.25f, 0.5f, 0.75f}) {
    float p[3];
    for (int k = 0; k < 3; k++)
      p[k] = m.swingarm_pivot[k] + f * (m.rear_wheel_centre[k] - m.swingarm_pivot[k]) - m.swingarm_centre[k];
    for (float x : {-half, half}) arm.spheres.push_back({x, p[1], p[2], 0.12f, 0.6f, 10000.0f, 1000.0f});
  }
  shapes.push_back(arm);

  shapes.push_back({"front_wheel.shp", 1, wheel_spheres(m.front_ring_radius)});
  shapes.push_back({"rear_wheel.shp", 2, wheel_spheres(m.rear_ring_radius)});

  // Rider: head, chest, torso, hips, knees and hands. The hips are the model's hip
  // points; the hands sit on the grips (upper-fork points) and the knees between hips
  // and pegs, bent forward, all turned into the rider body's frame.
  part_shape rider = {"generic_rider.shp", 6, {}};
  const float(*rp)[3] = m.rider_points;
  auto to_rider = [&](const float body_centre[3], const float p[3], float out[3]) {
    for (int k = 0; k < 3; k++) out[k] = body_centre[k] + p[k] - m.rider_centre[k];
  };
  rider.spheres.push_back({rp[rider_point_head][0], rp[rider_point_head][1], rp[rider_point_head][2], 0.45f, 0.8f, 5000.0f, 500.0f});
  rider.spheres.push_back({0.0f, rp[rider_point_left_shoulder][1], rp[rider_point_left_shoulder][2], 0.45f, 0.8f, 5000.0f, 500.0f});
  rider.spheres.push_back({0.0f, 0.0f, 0.0f, 0.45f, 0.8f, 5000.0f, 500.0f});
  for (int h : {rider_point_left_hip, rider_point_right_hip})
    rider.spheres.push_back({rp[h][0], rp[h][1], rp[h][2], 0.33f, 0.8f, 5000.0f, 500.0f});
  for (int side = 0; side < 2; side++) {
    float hip[3] = {rp[rider_point_left_hip + side][0], rp[rider_point_left_hip + side][1], rp[rider_point_left_hip + side][2]};
    float peg[3];
    to_rider(m.frame_centre, rp[rider_point_left_peg + side], peg);
    float x = side ? 0.6f : -0.6f;
    float knee_y = 0.5f * (hip[1] + peg[1]) + 0.5f, knee_z = 0.5f * (hip[2] + peg[2]) - 0.45f;
    rider.spheres.push_back({x, knee_y, knee_z, 0.25f, 0.8f, 5000.0f, 500.0f});
    float grip[3];
    to_rider(m.upper_fork_centre, rp[rider_point_left_grip + side], grip);
    rider.spheres.push_back({grip[0], grip[1], grip[2], 0.20f, 0.8f, 5000.0f, 500.0f});
  }
  shapes.push_back(rider);

  // Start gate, in the gate statue's frame: x across the lane, y up, +z towards the
  // riders, the hinge on the x axis. Written lying flat, the plate in front of the hinge
  // (-z): the race stands it upright before the start and lets it fall forwards, away
  // from the riders, at the start. Rows of small spheres along the plate, close enough
  // that no tyre slips between them: upright they make a wall from 0.3 to 1.9 ft high,
  // its face 0.2 ft from the hinge towards the rider, above and below the front axle,
  // so a wheel pushed against it cannot climb it; down they stand 0.2 ft high and the
  // riders roll over it.
  // The lane is about 4 ft wide (gates stand 4 ft apart).
  part_shape gate = {"startgate.shp", -1, {}};
  for (float z : {-0.4f, -0.75f, -1.1f, -1.45f, -1.8f})
    for (int k = -4; k <= 4; k++) gate.spheres.push_back({0.4f * (float)k, 0.1f, z, 0.1f, 0.5f, 20000.0f, 2000.0f});
  shapes.push_back(gate);
  return shapes;
}

const float* rest_position(const bike_model& m, int body) {
  switch (body) {
    case 0: return m.frame_centre;
    case 1: return m.front_wheel_centre;
    case 2: return m.rear_wheel_centre;
    case 3: return m.upper_fork_centre;
    case 4: return m.lower_fork_centre;
    case 5: return m.swingarm_centre;
    default: return m.rider_centre;
  }
}

// Fails when spheres of two different parts overlap in the rest pose.
bool check_rest_pose(const bike_model& m, const std::vector<part_shape>& shapes) {
  for (size_t a = 0; a < shapes.size(); a++) {
    for (size_t b = a + 1; b < shapes.size(); b++) {
      if (shapes[a].body < 0 || shapes[b].body < 0) continue;
      const float* pa = rest_position(m, shapes[a].body);
      const float* pb = rest_position(m, shapes[b].body);
      for (const sphere& s : shapes[a].spheres) {
        for (const sphere& t : shapes[b].spheres) {
          float dx = pa[0] + s.x - pb[0] - t.x, dy = pa[1] + s.y - pb[1] - t.y, dz = pa[2] + s.z - pb[2] - t.z;
          float reach = s.radius + t.radius;
          if (dx * dx + dy * dy + dz * dz < reach * reach) {
            fprintf(stderr, "datagen: %s and %s overlap at rest\n", shapes[a].file, shapes[b].file);
            return false;
          }
        }
      }
    }
  }
  return true;
}

bool write_shape(const std::string& path, const part_shape& p) {
  std::string tmp = path + ".tmp";
  FILE* f = fopen(tmp.c_str(), "wb");
  if (!f) return false;
  bool ok = fprintf(f, "%d\n", (int)p.spheres.size()) > 0;
  for (const sphere& s : p.spheres)
    ok = ok && fprintf(f, "%.4f %.4f %.4f %.4f %.2f %.1f %.1f\n", s.x, s.y, s.z, s.radius, s.friction, s.spring,
                       s.damping) > 0;
  ok = fclose(f) == 0 && ok;
  if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
    remove(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace

int datagen_shapes(const char* out_dir) {
  // Every row shares the rest geometry; the first row stands for all of them.
  const bike_model& m = bike_models[0];
  std::vector<part_shape> shapes = build_shapes(m);
  for (const bike_model& row : bike_models)
    if (!check_rest_pose(row, shapes)) return 0;
  for (const part_shape& p : shapes) {
    if (!write_shape(std::string(out_dir) + p.file, p)) {
      fprintf(stderr, "datagen: can't write %s%s\n", out_dir, p.file);
      return 0;
    }
  }
  return 1;
}
