// Body and gate-section utilities used by bike creation, the force step, steering,
// collisions, the rider pose and the robots.
#include "bike/body_util.h"

#include <cmath>
#include <cstring>

#include "game/util.h"
#include "track/timing_gates.h"

// The angle is acos(u·r) - π/2, where u is the body's up axis and r a level unit vector to the
// right of its heading. Leaning 30 degrees to the left gives u·r = -0.5, acos 2.094 and a result
// of 0.524. A body exactly upside down also has u·r = 0 and reads as 0.
float body_lean_angle(dBodyID body) {
  const dReal* p = dBodyGetPosition(body);
  dVector3 up_point, forward_point, right_point;
  dBodyGetRelPointPos(body, 0, 1, 0, up_point);
  dBodyGetRelPointPos(body, 0, 0, -1, forward_point);
  float u[3], f[3];
  for (int k = 0; k < 3; k++) {
    u[k] = (float)(up_point[k] - p[k]);
    f[k] = (float)(forward_point[k] - p[k]);
  }
  float r[3];
  float h = f[0] * f[0] + f[2] * f[2];
  if (h > 1e-12f) {
    float l = sqrtf(h);
    r[0] = -f[2] / l;
    r[1] = 0.0f;
    r[2] = f[0] / l;
  } else {
    // Facing straight up or down: no heading. Take the body's own right axis on the
    // ground instead; a body with neither is reported upright.
    dBodyGetRelPointPos(body, 1, 0, 0, right_point);
    float rx = (float)(right_point[0] - p[0]), rz = (float)(right_point[2] - p[2]);
    float l2 = rx * rx + rz * rz;
    if (!(l2 > 1e-12f)) return 0.0f;
    float l = sqrtf(l2);
    r[0] = rx / l;
    r[1] = 0.0f;
    r[2] = rz / l;
  }
  float c = u[0] * r[0] + u[1] * r[1] + u[2] * r[2];
  // Rounding can push the dot product just past 1, where acosf returns NaN. A NaN product becomes
  // 0, so it reads as no lean.
  if (!(c >= -1.0f)) c = c != c ? 0.0f : -1.0f;
  if (c > 1.0f) c = 1.0f;
  return acosf(c) - 1.5707963267948966f;
}

void body_match_velocity_xz(dBodyID body, float force_limit, const float target[3]) {
  const dReal* v = dBodyGetLinearVel(body);
  float d[3] = {(float)v[0] - target[0], (float)v[1] - target[1], (float)v[2] - target[2]};
  float d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  // The vertical difference counts towards this distance although the force has no vertical part.
  if (!(d2 >= 0.0625f)) return;  // within 0.25 ft/s, or not a number
  float len = sqrtf(d2);
  // The force ramps from nothing at 0.25 ft/s to the full limit at 1.5 ft/s; a difference of 0.75
  // ft/s gets 0.4 of it.
  float s = (len - 0.25f) * 0.8f;
  if (s < 0.0f) s = 0.0f;
  if (s > 1.0f) s = 1.0f;
  float k = -s * force_limit / len;
  if (k != k) return;
  dBodyAddForce(body, k * d[0], 0.0, k * d[2]);
}

namespace {

int section_starts(const int* sequence, int from, int to) {
  int n = 0;
  for (int j = from; j < to; j++)
    if (sequence[j] < gate_no_section_flag) n++;
  return n;
}

}  // namespace

int gate_to_line_section_in(const int* sequence, int first_lap, int normal_lap, int p) {
  if (!sequence || p <= 0 || first_lap < 0) return 0;
  if (p < first_lap) return section_starts(sequence, 0, p);
  int s1 = section_starts(sequence, 0, first_lap);
  if (normal_lap <= 0) return s1;  // no later laps to count into
  int sn = section_starts(sequence + first_lap, 0, normal_lap);
  // With 10 first-lap entries, 8 per later lap and p = 30, this gives 2 whole laps and 4 entries
  // into the next.
  int laps = (p - first_lap) / normal_lap;
  int into = (p - first_lap) % normal_lap;
  // The sum is 64-bit because laps times sections can overflow an int; the result is capped at the
  // largest int.
  long long n = (long long)s1 + (long long)laps * sn + section_starts(sequence + first_lap, 0, into);
  return n > 0x7fffffff ? 0x7fffffff : (int)n;
}

int gate_to_line_section(int p) {
  return gate_to_line_section_in(lap_sequence, first_lap_all, normal_lap_all, p);
}

char* replace_suffix(const char* text, const char* suffix, const char* replacement) {
  size_t tl = strlen(text), sl = strlen(suffix), rl = strlen(replacement);
  // The length test must come first, or the compare would start before the beginning of text.
  if (sl > tl || memcmp(text + tl - sl, suffix, sl) != 0) return nullptr;
  size_t n = tl - sl;
  char* out = (char*)xmalloc(n + rl + 1);
  memcpy(out, text, n);
  // The extra byte copies the terminating zero.
  memcpy(out + n, replacement, rl + 1);
  return out;
}
