// Small single-precision vector helpers shared by the bike physics modules (creation,
// drivetrain, steering, force step, rider pose), and the conversions between ODE's
// double-precision body state and those floats. Header only.
#pragma once

#include <ode/ode.h>

#include <cmath>

namespace bike_math {

inline float clampf(float v, float lo, float hi) {
  if (!(v >= lo)) return lo;  // NaN reads as the lower bound
  return v > hi ? hi : v;
}
inline float signf(float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }

inline void set3(float out[3], float x, float y, float z) {
  out[0] = x;
  out[1] = y;
  out[2] = z;
}
inline void copy3(float out[3], const float a[3]) { set3(out, a[0], a[1], a[2]); }
inline void from_ode(float out[3], const dReal* v) { set3(out, (float)v[0], (float)v[1], (float)v[2]); }
inline void add3(float out[3], const float a[3], const float b[3]) { set3(out, a[0] + b[0], a[1] + b[1], a[2] + b[2]); }
inline void sub3(float out[3], const float a[3], const float b[3]) { set3(out, a[0] - b[0], a[1] - b[1], a[2] - b[2]); }
inline void scale3(float out[3], const float a[3], float s) { set3(out, a[0] * s, a[1] * s, a[2] * s); }
// out = a + b * s
inline void madd3(float out[3], const float a[3], const float b[3], float s) {
  set3(out, a[0] + b[0] * s, a[1] + b[1] * s, a[2] + b[2] * s);
}
inline float dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline void cross3(float out[3], const float a[3], const float b[3]) {
  float x = a[1] * b[2] - a[2] * b[1];
  float y = a[2] * b[0] - a[0] * b[2];
  float z = a[0] * b[1] - a[1] * b[0];
  set3(out, x, y, z);
}
inline float len3(const float a[3]) { return sqrtf(dot3(a, a)); }
// Normalises in place; a vector without length (or not finite) becomes fallback.
inline void normalise3(float a[3], const float fallback[3]) {
  float l2 = dot3(a, a);
  if (!(l2 > 1e-20f) || !(l2 < 1e30f)) {
    copy3(a, fallback);
    return;
  }
  scale3(a, a, 1.0f / sqrtf(l2));
}
inline bool finite3(const float a[3]) { return std::isfinite(a[0]) && std::isfinite(a[1]) && std::isfinite(a[2]); }

// Body point and direction helpers in floats.
inline void body_point(dBodyID b, float x, float y, float z, float out[3]) {
  dVector3 r;
  dBodyGetRelPointPos(b, x, y, z, r);
  from_ode(out, r);
}
inline void body_point(dBodyID b, const float p[3], float out[3]) { body_point(b, p[0], p[1], p[2], out); }
inline void body_vector(dBodyID b, float x, float y, float z, float out[3]) {
  dVector3 r;
  dBodyVectorToWorld(b, x, y, z, r);
  from_ode(out, r);
}
inline void body_point_velocity(dBodyID b, const float p[3], float out[3]) {
  dVector3 r;
  dBodyGetPointVel(b, p[0], p[1], p[2], r);
  from_ode(out, r);
}
inline void body_position(dBodyID b, float out[3]) { from_ode(out, dBodyGetPosition(b)); }
inline void body_velocity(dBodyID b, float out[3]) { from_ode(out, dBodyGetLinearVel(b)); }
inline void body_angular_velocity(dBodyID b, float out[3]) { from_ode(out, dBodyGetAngularVel(b)); }

}  // namespace bike_math
