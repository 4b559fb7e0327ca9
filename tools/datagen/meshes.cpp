// The mesh area of the data generator: the ".ym" writer, the parametric builders the
// bike, rider and start-gate meshes are made of, and datagen_meshes, which writes
// them all at the top of the data folder (the start gate's mesh is the track area's). Files are written gzip-compressed (the
// stream layer reads "name.gz" for "name", and the distance-level search accepts
// ".gz" names), with fixed formatting, so every run writes the same bytes.
#include <cstdio>
#include <cstring>
#include <utility>

#include "datagen.h"
#include "meshes_build.h"

namespace {

// All weights are zeroed before the callback runs, so a weight_fn need write just its nonzero
// entries. It receives v.p, so the position has to be set first. With no callback the vertex hangs
// wholly on bone 0.
void set_weights(mesh_vertex& v, const weight_fn& w, int i, int j) {
  for (float& x : v.w) x = 0.0f;
  if (w) w(i, j, v.p, v.w);
  else v.w[0] = 1.0f;
}

}  // namespace

// Appends (rows + 1) * (cols + 1) vertices; a shape closed in t therefore has its seam twice, at t
// = 0 and t = 1, with separate texture coordinates. rows and cols must be at least 1, as both are
// divisors. Normals have to be final before the triangles are added, because mesh_add_triangle
// takes its winding from them.
void mesh_add_grid(mesh_part& part, skin_size size, const grid_spec& g) {
  const int base = (int)part.vertices.size();
  const float eps = 1e-3f;
  for (int i = 0; i <= g.rows; i++) {
    for (int j = 0; j <= g.cols; j++) {
      float s = (float)i / g.rows, t = (float)j / g.cols;
      mesh_vertex v;
      v.p = g.position(s, t);
      vec3 n;
      if (g.normal) {
        n = g.normal(s, t);
      } else {
        // Central differences inside the parameter square, one-sided at its edges.
        float s0 = s - eps < 0.0f ? 0.0f : s - eps, s1 = s + eps > 1.0f ? 1.0f : s + eps;
        float t0 = t - eps < 0.0f ? 0.0f : t - eps, t1 = t + eps > 1.0f ? 1.0f : t + eps;
        vec3 ds = g.position(s1, t) - g.position(s0, t);
        vec3 dt = g.position(s, t1) - g.position(s, t0);
        n = cross(ds, dt);
        if (length(n) < 1e-9f) {
          // A pole: step inward along s and use that ring's normal.
          float si = s < 0.5f ? s + 4 * eps : s - 4 * eps;
          // The step of 4 * eps keeps both samples clear of the pole and inside the square: at s =
          // 0, si is 0.004 and the samples lie at 0.003 and 0.005.
          ds = g.position(si + eps, t) - g.position(si - eps, t);
          dt = g.position(si, t1) - g.position(si, t0);
          n = cross(ds, dt);
        }
      }
      v.n = normalised(n);
      texel tx = g.uv(s, t);
      v.u = tx.x / size.width;
      // Texel y counts down from v = 1: on a skin 256 high, y = 64 gives v = 0.75.
      v.v = 1.0f - tx.y / size.height;
      set_weights(v, g.weights, i, j);
      part.vertices.push_back(v);
    }
  }
  const int end = (int)part.vertices.size();
  if (!g.normal && g.auto_orient) {
    // Derived normals point away from the surface's centroid (closed and arched
    // shapes); flat sheets say which way with flip instead.
    vec3 centre = {0.0f, 0.0f, 0.0f};
    for (int k = base; k < end; k++) centre = centre + part.vertices[k].p;
    centre = centre * (1.0f / (float)(end - base));
    // One sum decides for the whole grid, so the normals turn together and a few that point inward
    // on a concave stretch can't split the surface.
    float sum = 0.0f;
    for (int k = base; k < end; k++) sum += dot(part.vertices[k].n, part.vertices[k].p - centre);
    if (sum < 0.0f)
      for (int k = base; k < end; k++) part.vertices[k].n = part.vertices[k].n * -1.0f;
  }
  // Applied after the automatic turn, and to normals from g.normal as well.
  if (g.flip)
    for (int k = base; k < end; k++) part.vertices[k].n = part.vertices[k].n * -1.0f;
  const int stride = g.cols + 1;
  for (int i = 0; i < g.rows; i++) {
    for (int j = 0; j < g.cols; j++) {
      // a and c are neighbours in row i, b and d the same columns one row on. With cols = 8 and
      // base = 0, the cell i = 1, j = 2 has a = 11, b = 20, c = 12, d = 21.
      int a = base + i * stride + j, b = a + stride, c = a + 1, d = b + 1;
      mesh_add_triangle(part, a, b, c);
      mesh_add_triangle(part, b, d, c);
    }
  }
}

// Winds the triangle counter-clockwise as seen from the side its vertex normals point to, so
// callers may pass the corners in either order. A degenerate triangle is dropped while its
// vertices stay, so counts must be read from part.triangles, not computed from the grid size.
void mesh_add_triangle(mesh_part& part, int a, int b, int c) {
  const mesh_vertex &va = part.vertices[a], &vb = part.vertices[b], &vc = part.vertices[c];
  vec3 face = cross(vb.p - va.p, vc.p - va.p);
  if (length(face) < 1e-12f) return;  // degenerate (a pole): nothing to draw
  if (dot(face, va.n + vb.n + vc.n) < 0.0f) std::swap(b, c);
  part.triangles.insert(part.triangles.end(), {a, b, c});
}

// The corners go round the outline, since the normal comes from the edges a-b and a-d and the
// split runs along a-c. The four vertices are the quad's own, which keeps its edges sharply
// shaded. The weight callback gets the corner number 0 to 3 as i, and 0 as j.
void mesh_add_quad(mesh_part& part, vec3 a, vec3 b, vec3 c, vec3 d, float u0, float v0, float u1, float v1,
                   const weight_fn& w) {
  const int base = (int)part.vertices.size();
  vec3 n = normalised(cross(b - a, d - a));
  const vec3 corners[4] = {a, b, c, d};
  const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
  for (int k = 0; k < 4; k++) {
    mesh_vertex v;
    v.p = corners[k];
    v.n = n;
    v.u = us[k];
    v.v = vs[k];
    set_weights(v, w, k, 0);
    part.vertices.push_back(v);
  }
  mesh_add_triangle(part, base, base + 1, base + 2);
  mesh_add_triangle(part, base, base + 2, base + 3);
}

void mesh_add_beam(mesh_part& part, skin_size size, vec3 a, vec3 b, float hx, float hy, vec3 up, const float r[4],
                   const weight_fn& w) {
  vec3 along = normalised(b - a);
  vec3 side = normalised(cross(along, up));
  // A unit side has length 1, so a shorter one means up ran along the beam and gave no direction;
  // the x axis takes over.
  if (length(side) < 0.5f) side = {1.0f, 0.0f, 0.0f};
  vec3 top = normalised(cross(side, along));
  vec3 sx = side * hx, sy = top * hy;
  float u0 = r[0] / size.width, u1 = r[2] / size.width;
  // The rectangle's lower edge r[3] gives the smaller v because v runs upward. For r = {0, 0, 64,
  // 32} on a 256 by 128 skin, u spans 0 to 0.25 and v spans 0.75 to 1.
  float v0 = 1.0f - r[3] / size.height, v1 = 1.0f - r[1] / size.height;
  // Four long faces, then the two ends, each turned to face away from the centre.
  vec3 c[8] = {a - sx - sy, a + sx - sy, a + sx + sy, a - sx + sy,
               b - sx - sy, b + sx - sy, b + sx + sy, b - sx + sy};
  vec3 centre = (a + b) * 0.5f;
  auto face = [&](int i0, int i1, int i2, int i3) {
    vec3 n = cross(c[i1] - c[i0], c[i3] - c[i0]);
    vec3 mid = (c[i0] + c[i1] + c[i2] + c[i3]) * 0.25f;
    // Swapping the second and fourth corners walks the outline the other way, which reverses the
    // normal mesh_add_quad derives.
    if (dot(n, mid - centre) < 0.0f) std::swap(i1, i3);
    mesh_add_quad(part, c[i0], c[i1], c[i2], c[i3], u0, v0, u1, v1, w);
  };
  face(0, 1, 5, 4);
  face(1, 2, 6, 5);
  face(2, 3, 7, 6);
  face(3, 0, 4, 7);
  face(3, 2, 1, 0);
  face(4, 5, 6, 7);
}

// The box is a beam along z, so hi.z must differ from lo.z to give it a direction. For lo = (0, 0,
// 0) and hi = (2, 4, 6) the axis runs from (1, 2, 6) to (1, 2, 0) with hx = 1 and hy = 2.
void mesh_add_box(mesh_part& part, skin_size size, vec3 lo, vec3 hi, const float r[4], const weight_fn& w) {
  float cy = 0.5f * (lo.y + hi.y), hy = 0.5f * (hi.y - lo.y), hx = 0.5f * (hi.x - lo.x);
  float cx = 0.5f * (lo.x + hi.x);
  mesh_add_beam(part, size, {cx, cy, hi.z}, {cx, cy, lo.z}, hx, hy, {0.0f, 1.0f, 0.0f}, r, w);
}

// radii needs one entry per path point. The rectangle's x runs along the path by arc length and
// its y around the tube. Weight callbacks get the path index as i, for the caps too, so a cap can
// follow the same bones as its ring.
void mesh_add_tube(mesh_part& part, skin_size size, const std::vector<vec3>& path, const std::vector<float>& radii,
                   int sides, const float r[4], bool caps, const weight_fn& w) {
  const int n = (int)path.size();
  if (n < 2) return;
  // A frame per path point: the tangent, and a side vector carried along the path.
  std::vector<vec3> tangent(n), side(n), up(n);
  for (int k = 0; k < n; k++) {
    vec3 d = k == 0 ? path[1] - path[0] : (k == n - 1 ? path[n - 1] - path[n - 2] : path[k + 1] - path[k - 1]);
    tangent[k] = normalised(d);
  }
  // The hint must not be nearly parallel to the tangent, or the cross product would vanish; a
  // steep start uses x instead of y.
  vec3 hint = fabsf(tangent[0].y) < 0.9f ? vec3{0.0f, 1.0f, 0.0f} : vec3{1.0f, 0.0f, 0.0f};
  side[0] = normalised(cross(tangent[0], hint));
  for (int k = 0; k < n; k++) {
    if (k > 0) {
      // Removing the part along the new tangent changes the previous side as little as possible.
      // Column j thus stays lined up from ring to ring and the tube doesn't twist at bends.
      vec3 s = side[k - 1] - tangent[k] * dot(side[k - 1], tangent[k]);
      side[k] = length(s) > 1e-6f ? normalised(s) : side[k - 1];
    }
    up[k] = cross(side[k], tangent[k]);
  }
  // Arc length for the texture's long direction.
  std::vector<float> along(n, 0.0f);
  for (int k = 1; k < n; k++) along[k] = along[k - 1] + length(path[k] - path[k - 1]);
  float total = along[n - 1] > 0.0f ? along[n - 1] : 1.0f;
  auto ring_point = [&](int k, float t) {
    float a = t * 6.28318531f;
    return path[k] + (up[k] * cosf(a) + side[k] * sinf(a)) * radii[k];
  };
  auto index = [&](float s) {
    // The grid asks for s = i / (n - 1); rounding recovers i even when the float product lands
    // just below it, where truncation would pick the previous ring.
    int k = (int)lroundf(s * (n - 1));
    return k < 0 ? 0 : (k > n - 1 ? n - 1 : k);
  };
  grid_spec g;
  g.rows = n - 1;
  g.cols = sides;
  g.position = [&](float s, float t) {
    // Between the path points the surface is straight; derivatives along s use the
    // neighbouring points.
    float f = s * (n - 1);
    int k = (int)floorf(f);
    // At s = 1, k would be n - 1 and ring k + 1 would lie past the end. Using n - 2 with local = 1
    // gives the last ring.
    if (k >= n - 1) k = n - 2;
    if (k < 0) k = 0;
    float local = f - k;
    return lerp(ring_point(k, t), ring_point(k + 1, t), local);
  };
  // Purely radial: a change of radius along the path doesn't tilt the normal.
  g.normal = [&](float s, float t) {
    int k = index(s);
    float a = t * 6.28318531f;
    return up[k] * cosf(a) + side[k] * sinf(a);
  };
  g.uv = [&](float s, float t) {
    int k = index(s);
    return texel{r[0] + (r[2] - r[0]) * (along[k] / total), r[1] + (r[3] - r[1]) * t};
  };
  g.weights = w;
  mesh_add_grid(part, size, g);
  if (!caps) return;
  // Caps get their own vertices so that the rim stays a hard edge. The rim vertices copy the
  // centre's texture coordinates, which paints the whole cap with the middle of the rectangle.
  for (int end = 0; end < 2; end++) {
    int k = end ? n - 1 : 0;
    vec3 normal = end ? tangent[k] : tangent[k] * -1.0f;
    const int base = (int)part.vertices.size();
    mesh_vertex c;
    c.p = path[k];
    c.n = normal;
    c.u = (r[0] + r[2]) * 0.5f / size.width;
    c.v = 1.0f - (r[1] + r[3]) * 0.5f / size.height;
    set_weights(c, w, k, 0);
    part.vertices.push_back(c);
    for (int j = 0; j < sides; j++) {
      mesh_vertex v = c;
      v.p = ring_point(k, (float)j / sides);
      set_weights(v, w, k, j);
      part.vertices.push_back(v);
    }
    // The modulo closes the fan: with 8 sides, j = 7 joins base + 8 to base + 1.
    for (int j = 0; j < sides; j++) mesh_add_triangle(part, base, base + 1 + j, base + 1 + (j + 1) % sides);
  }
}

// Joins the sections in order with straight spans and leaves both ends open unless the end
// sections shrink to a point. No g.normal is set, so mesh_add_grid derives the normals from the
// positions.
void mesh_add_loft(mesh_part& part, skin_size size, const std::vector<loft_section>& sections, vec3 ex, vec3 ey,
                   int sides, const std::function<texel(float s, float t)>& uv, const weight_fn& w) {
  const int n = (int)sections.size();
  if (n < 2) return;
  auto section_point = [&](const loft_section& q, float t) {
    float a = t * 6.28318531f;
    // square = 2 gives a plain ellipse and larger values a boxier outline: at 45 degrees the
    // factor 0.707 becomes 0.841 for square = 4. The sign is put back separately because powf
    // can't raise a negative base to a fractional power.
    float c = cosf(a), s = sinf(a), e = 2.0f / q.square;
    float py = (c < 0 ? -1.0f : 1.0f) * powf(fabsf(c), e);
    float px = (s < 0 ? -1.0f : 1.0f) * powf(fabsf(s), e);
    return q.centre + ex * (q.a * px) + ey * (q.b * py);
  };
  grid_spec g;
  g.rows = n - 1;
  g.cols = sides;
  g.position = [&](float s, float t) {
    float f = s * (n - 1);
    int k = (int)floorf(f);
    if (k >= n - 1) k = n - 2;
    if (k < 0) k = 0;
    return lerp(section_point(sections[k], t), section_point(sections[k + 1], t), f - k);
  };
  g.uv = uv;
  g.weights = w;
  mesh_add_grid(part, size, g);
}

void mesh_translate(mesh_file& m, vec3 d) {
  for (mesh_part& p : m.parts)
    for (mesh_vertex& v : p.vertices) v.p = v.p + d;
}

namespace {

// A number in few characters: the given significant digits, tiny values as 0.
void put_number(std::string& out, float x, int digits) {
  char buf[32];
  if (fabsf(x) < 5e-5f) x = 0.0f;
  snprintf(buf, sizeof buf, "%.*g", digits, (double)x);
  if (strcmp(buf, "-0") == 0) strcpy(buf, "0");
  out += buf;
}

bool gzip_write(const std::string& path, const std::string& data) {
  std::string out;
  if (!gzip_bytes(data, out)) return false;
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(out.data(), 1, out.size(), f) == out.size();
  // The file is closed even after a short write, and a failed close counts as failure because
  // buffered bytes may reach the disk only then.
  ok = fclose(f) == 0 && ok;
  return ok;
}

}  // namespace

// A mesh with bones gets the YM2 header and m.bones weights per vertex, so m.bones must not exceed
// the size of mesh_vertex::w; otherwise it is YM1 without weights. Triangle indices count from 0
// within their own part.
std::string mesh_text(const mesh_file& m, const char* bone_word) {
  std::string out;
  if (m.bones > 0) out += "YM2\n" + std::to_string(m.bones) + " " + bone_word + "\n";
  else out += "YM1\n";
  for (const mesh_part& p : m.parts) {
    char line[160];
    snprintf(line, sizeof line, "%g %g %g %g %g %d %d\n", (double)p.shininess, (double)p.alpha,
             (double)p.specular[0], (double)p.specular[1], (double)p.specular[2], (int)p.vertices.size(),
             (int)p.triangles.size() / 3);
    out += line;
    for (const mesh_vertex& v : p.vertices) {
      const float values[8] = {v.p.x, v.p.y, v.p.z, v.n.x, v.n.y, v.n.z, v.u, v.v};
      for (int k = 0; k < 8; k++) {
        if (k) out += ' ';
        // Normals (k = 3 to 5) get three significant digits, positions and texture coordinates
        // four.
        put_number(out, values[k], k >= 3 && k < 6 ? 3 : 4);
      }
      for (int b = 0; b < m.bones; b++) {
        out += ' ';
        put_number(out, v.w[b], 3);
      }
      out += '\n';
    }
    for (size_t t = 0; t + 2 < p.triangles.size(); t += 3)
      out += std::to_string(p.triangles[t]) + " " + std::to_string(p.triangles[t + 1]) + " " +
             std::to_string(p.triangles[t + 2]) + "\n";
  }
  return out;
}

// path is given without ".gz", which is added here.
bool mesh_write(const std::string& path, const mesh_file& m, const char* bone_word) {
  if (!gzip_write(path + ".gz", mesh_text(m, bone_word))) {
    fprintf(stderr, "datagen: can't write %s.gz\n", path.c_str());
    return false;
  }
  return true;
}

// Returns 1 on success and 0 on failure, as main expects of its areas. out_dir must end in "/",
// which main ensures.
int datagen_meshes(const char* out_dir) {
  std::string dir = out_dir;
  if (!meshes_write_bikes(dir)) return 0;
  if (!meshes_write_rider(dir)) return 0;
  return 1;
}
