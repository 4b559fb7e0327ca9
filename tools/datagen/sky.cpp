// The sky pictures: the five faces of the sky box ("sky-n.ppm" ... "sky-u.ppm") and the
// polar environment map ("sky-env.ppm") that chrome parts reflect. All six are drawn
// from one function of the view direction, so the faces meet without a seam and the
// environment map shows the same sky the box does: a blue that pales towards a hazy
// horizon in the middle of each side face, soft clouds on a plane overhead, a warm
// glow round the sun, and a muted distance colour below the horizon.
#include <cmath>
#include <string>
#include <vector>

#include "tracks_images.h"

namespace {

constexpr int sky_face_size = 256;
constexpr int sky_env_size = 256;
// The box's corners sit at these texture coordinates (the renderer keeps the outer 1/128
// of each face clear of the filter's wrap, whatever the face's size).
constexpr float sky_lo = 1.0f / 128.0f, sky_hi = 127.0f / 128.0f;

float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
float smoothstep(float a, float b, float v) {
  float t = clamp01((v - a) / (b - a));
  return t * t * (3 - 2 * t);
}
float mix(float a, float b, float t) { return a + (b - a) * t; }

// Clouds: a few octaves of smooth value noise over the cloud plane, in 0..1.
float cloud_density(float x, float z) {
  float sum = 0, weight = 0, amp = 1, f = 1;
  for (int o = 0; o < 5; o++) {
    sum += amp * smooth_noise(x * f + 17.0f * o, z * f - 9.0f * o, 61 + o);
    weight += amp;
    amp *= 0.5f;
    f *= 2.03f;
  }
  return sum / weight;
}

}  // namespace

void sky_colour(const float dir[3], unsigned char rgb[3]) {
  float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
  float d[3] = {dir[0] / len, dir[1] / len, dir[2] / len};
  const float zenith[3] = {52, 102, 192}, horizon[3] = {196, 212, 228}, ground[3] = {132, 138, 118};
  float c[3];
  if (d[1] >= 0) {
    float t = std::pow(d[1], 0.45f);
    for (int i = 0; i < 3; i++) c[i] = mix(horizon[i], zenith[i], t);
  } else {
    float t = smoothstep(0.0f, 0.2f, -d[1]);
    for (int i = 0; i < 3; i++) c[i] = mix(horizon[i], ground[i], t);
  }
  // The sun of the default track's lighting, as a soft glow.
  const float sun[3] = {0.4663f, 0.8290f, 0.3938f};
  float s = clamp01(d[0] * sun[0] + d[1] * sun[1] + d[2] * sun[2]);
  float glow = 0.55f * std::pow(s, 96.0f) + 0.18f * std::pow(s, 10.0f);
  // Clouds on a plane one unit overhead, fading out before the horizon, where the
  // plane's pattern would shrink below a texel.
  if (d[1] > 0.02f) {
    float x = d[0] / d[1], z = d[2] / d[1];
    float n = cloud_density(x * 2.2f + 40.0f, z * 2.2f + 40.0f);
    float cover = smoothstep(0.48f, 0.76f, n) * smoothstep(0.06f, 0.35f, d[1]);
    float shade = smoothstep(0.62f, 0.95f, n);  // thick clouds have grey bases
    const float white[3] = {250, 250, 252}, base[3] = {196, 202, 214};
    for (int i = 0; i < 3; i++) c[i] = mix(c[i], mix(white[i], base[i], shade * 0.6f), cover * 0.92f);
  }
  const float warm[3] = {255, 244, 214};
  for (int i = 0; i < 3; i++) {
    float v = mix(c[i], warm[i], clamp01(glow));
    rgb[i] = (unsigned char)std::lround(v < 0 ? 0 : (v > 255 ? 255 : v));
  }
}

void sky_face_direction(int face, float s, float t, float dir[3]) {
  // Per face: top left, top right and bottom left corners as the renderer draws them
  // (north -z, east +x, south +z, west -x, up +y), seen from inside.
  static const float corners[5][3][3] = {
      {{-1, 1, -1}, {1, 1, -1}, {-1, -1, -1}},
      {{1, 1, -1}, {1, 1, 1}, {1, -1, -1}},
      {{1, 1, 1}, {-1, 1, 1}, {1, -1, 1}},
      {{-1, 1, 1}, {-1, 1, -1}, {-1, -1, 1}},
      {{-1, 1, 1}, {1, 1, 1}, {-1, 1, -1}},
  };
  float u = (s - sky_lo) / (sky_hi - sky_lo), v = (t - sky_lo) / (sky_hi - sky_lo);
  const float(*c)[3] = corners[face];
  for (int i = 0; i < 3; i++) dir[i] = c[0][i] + (c[1][i] - c[0][i]) * u + (c[2][i] - c[0][i]) * v;
}

void sky_env_direction(float s, float t, float dir[3]) {
  // The renderer's polar lookup: straight up at the centre, the horizon at radius 0.25,
  // straight down at 0.5; x across the picture, z down it.
  float x = s - 0.5f, z = t - 0.5f;
  float r = std::sqrt(x * x + z * z);
  float a = r * 6.28318531f;
  if (a > 3.14159265f) a = 3.14159265f;
  float h = std::sin(a);
  dir[0] = r > 0 ? h * x / r : 0.0f;
  dir[1] = std::cos(a);
  dir[2] = r > 0 ? h * z / r : 0.0f;
}

// One texel: the mean of k × k directions spread over it, so that cloud edges and the
// compressed sky of the environment map are filtered rather than point-sampled.
template <typename direction_fn>
void sky_texel(int x, int y, int n, int k, direction_fn direction, unsigned char rgb[3]) {
  float sum[3] = {0, 0, 0};
  for (int j = 0; j < k; j++)
    for (int i = 0; i < k; i++) {
      float d[3];
      unsigned char c[3];
      direction((x + (i + 0.5f) / k) / n, (y + (j + 0.5f) / k) / n, d);
      sky_colour(d, c);
      for (int m = 0; m < 3; m++) sum[m] += c[m];
    }
  for (int m = 0; m < 3; m++) rgb[m] = (unsigned char)std::lround(sum[m] / (float)(k * k));
}

bool write_sky_files(const std::string& root) {
  bool ok = true;
  const char* faces[5] = {"sky-n.ppm", "sky-e.ppm", "sky-s.ppm", "sky-w.ppm", "sky-u.ppm"};
  for (int f = 0; f < 5; f++) {
    const int n = sky_face_size;
    std::vector<unsigned char> rgb((size_t)n * n * 3);
    for (int y = 0; y < n; y++)
      for (int x = 0; x < n; x++)
        sky_texel(x, y, n, 2, [f](float s, float t, float d[3]) { sky_face_direction(f, s, t, d); },
                  &rgb[((size_t)y * n + x) * 3]);
    ok = ok && write_ppm_file(root + faces[f], n, n, rgb);
  }
  const int n = sky_env_size;
  std::vector<unsigned char> rgb((size_t)n * n * 3);
  for (int y = 0; y < n; y++)
    for (int x = 0; x < n; x++) sky_texel(x, y, n, 4, sky_env_direction, &rgb[((size_t)y * n + x) * 3]);
  return ok && write_ppm_file(root + "sky-env.ppm", n, n, rgb);
}
