// Seed robot lines for the default track: "lines_novice", "lines_amateur" and
// "lines_expert" in the duruvuzuri folder, written with the game's own lines writer.
// For every line section of the track's timing gates, lines follow the lap's racing
// line (the centre line of the track design, in three side-by-side lanes 5 ft apart)
// from the section's start checkpoint to its end checkpoint, sampled every 32 ticks,
// with speeds a rider can hold: capped by the grip in turns, set for the jumps, rhythm
// and whoops, braking before and accelerating after. Section 0 holds one line per start
// gate that ramps up from standing. Deterministic: the design and the gate file fully
// decide the output. Runs after datagen_tracks (it reads its timing_gates file).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "datagen.h"
#include "game/util.h"
#include "robots/line_store.h"
#include "tracks_layout.h"
#include "track/timing_gates.h"

namespace {

constexpr float tick_dt = 1.0f / 128.0f;
constexpr float sample_dt = 32 * tick_dt;  // 0.25 s
constexpr float frame_height = 3.0f;       // frame centre above the ground at rest, ft

// Speeds of an expert's hand-made line, at a rider's pace (the other skills scale the
// first three). Over the jumps the speed is the one the robots land from, which is
// not the slowest: they fall where a jump throws them nose first onto the landing.
constexpr float top_speed = 58.0f;       // ft/s on the straights
constexpr float banked_lateral = 26.0f;  // ft/s^2 of turning in a berm
constexpr float flat_lateral = 20.0f;    // ft/s^2 of turning on the flat
// The double is jumped at a speed that lands the bike on the face of the second hill:
// from 24 to 31 ft/s it lands there, from 34 to 40 it comes down nose first on the
// far side, and from about 42 it clears the gap onto the landing.
constexpr float double_speed = 28.0f;
// The rhythm section's 3 ft rollers are jumped crest to crest at 40 ft/s (its points
// are flown); slower, the rollers kick the bike up at every face, faster it lands
// beyond the next crest. The whoops (1.5 ft bumps 12 ft apart) are skimmed.
constexpr float rhythm_speed = 40.0f;
constexpr float whoops_speed = 26.0f;
// Take-off speed of the tabletops and the step-up (the skills add up to 4 ft/s).
constexpr float tabletop_speed = 34.0f;
// The novice and amateur lines ride at these fractions of the expert's speeds.
constexpr float novice_factor = 0.80f;
constexpr float amateur_factor = 0.90f;
// Sideways offset of the outer two lanes from the centre lane. The lanes run side by
// side around the whole lap, each section's lane starting where that lane of the
// section before ends, so robots that leave the start in different lanes stay spread
// over them. Lanes that all started and ended on the centre lane put the whole field
// on one line at every section end, and the riders ran into each other there.
constexpr float lane_offset = 5.0f;

// Half the spread of the section-0 lines across the start straight where they merge
// (the straight is 32 ft wide).
constexpr float start_lane_half_width = 12.0f;

float skill_factor(int skill) { return skill == 0 ? novice_factor : skill == 1 ? amateur_factor : 1.0f; }

struct gates_file {
  std::vector<float> gate_x, gate_z, gate_angle;
  std::vector<float> cp_x, cp_z, cp_r;
  std::vector<int> first, normal;
};

// Reads the generator's own timing_gates file (its layout is fixed by the writer).
bool read_gates(const std::string& path, gates_file* g) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  char word[64];
  std::vector<int>* lap = nullptr;
  int mode = 0;
  while (fscanf(f, " %63s", word) == 1) {
    if (!strcmp(word, "startinggate:")) { mode = 1; continue; }
    if (!strcmp(word, "checkpoints:")) { mode = 2; continue; }
    if (!strcmp(word, "firstlap:")) { mode = 3; lap = &g->first; continue; }
    if (!strcmp(word, "normallap:")) { mode = 3; lap = &g->normal; continue; }
    if (mode == 1 && word[0] == '[') {
      float x, y, z, a;
      if (sscanf(word + 1, "%f", &x) != 1 || fscanf(f, " %f %f] %f", &y, &z, &a) != 3) break;
      g->gate_x.push_back(x), g->gate_z.push_back(z), g->gate_angle.push_back(a);
    } else if (mode == 2) {
      float r = strtof(word, nullptr), x, y, z, dx, dy, dz;
      if (fscanf(f, " [%f %f %f] [%f %f %f]", &x, &y, &z, &dx, &dy, &dz) != 6) break;
      g->cp_x.push_back(x), g->cp_z.push_back(z), g->cp_r.push_back(r);
    } else if (mode == 3 && lap) {
      lap->push_back(atoi(word));
    }
  }
  fclose(f);
  return !g->gate_x.empty() && !g->cp_x.empty() && !g->first.empty() && !g->normal.empty();
}

float design_height(const track_design& d, float x, float z) {
  float fx = x / d.L, fz = z / d.L;
  int i = (int)floorf(fx), j = (int)floorf(fz);
  if (i < 0) i = 0;
  if (j < 0) j = 0;
  if (i > d.S - 2) i = d.S - 2;
  if (j > d.S - 2) j = d.S - 2;
  float u = fx - i, v = fz - j;
  u = u < 0 ? 0 : u > 1 ? 1 : u;
  v = v < 0 ? 0 : v > 1 ? 1 : v;
  const float* h = d.heights.data();
  float a = h[j * d.S + i], b = h[j * d.S + i + 1], c = h[(j + 1) * d.S + i], e = h[(j + 1) * d.S + i + 1];
  return (a * (1 - u) + b * u) * (1 - v) + (c * (1 - u) + e * u) * v;
}

// Where a rider leaves the ground and lands on each jump, as arc-length ranges.
struct flight {
  float s0, s1;
};

std::vector<flight> flights_of(const track_design& d) {
  std::vector<flight> out;
  for (const track_feature& f : d.features) {
    float h = f.height;
    if (f.kind == "tabletop") {
      float lt = 2 * h / 0.58f;
      out.push_back({f.s0 + lt, f.s0 + lt + 30});
    } else if (f.kind == "double") {
      float lt = 2 * h / 0.62f;
      out.push_back({f.s0 + lt, f.s0 + lt + 10 + 28 + 10});
    } else if (f.kind == "rhythm") {
      out.push_back({f.s0 + 10, f.s1 - 5});
    } else if (f.kind == "step-up") {
      float lt = 2 * 4 / 0.53f;
      out.push_back({f.s0 + lt, f.s0 + lt + 10 + 6});
    }
  }
  return out;
}

// Arc length s folded into 0..length.
float fold(const track_design& d, float s) {
  s = fmodf(s, d.length);
  return s < 0 ? s + d.length : s;
}

bool in_range(const track_design& d, float s, float a, float b) {
  s = fold(d, s);
  return a <= b ? s >= a && s <= b : s >= a || s <= b;
}

// Speed a rider of the skill (0..2) can hold at every centre-line sample on the lane
// `lane` ft to the right of the centre line: in a turn the inside lane runs a tighter
// circle than the centre line and must be slower, the outside lane a wider one.
std::vector<float> lap_speeds(const track_design& d, int skill, float lane) {
  const float f = skill_factor(skill);
  const int n = (int)d.line.size();
  const float step = d.length / (float)n;
  std::vector<float> v(n);
  // Curvature smoothed over +-10 ft.
  std::vector<float> kappa(n);
  for (int k = 0; k < n; k++) {
    const track_point& a = d.line[(k + n - 5) % n];
    const track_point& b = d.line[(k + 5) % n];
    float cross = a.tx * b.tz - a.tz * b.tx, dotp = a.tx * b.tx + a.tz * b.tz;
    float kc = fabsf(atan2f(cross, dotp)) / (10 * step);
    // The turn goes toward the right (+lane) side when the tangent swings toward the
    // right of travel, (-tz, tx).
    float toward_right = (b.tx - a.tx) * -a.tz + (b.tz - a.tz) * a.tx;
    float inside = toward_right > 0 ? lane : -lane;  // how far the lane lies inside the turn
    kappa[k] = kc / fmaxf(1.0f - inside * kc, 0.25f);
  }
  for (int k = 0; k < n; k++) {
    float lat = (d.line[k].bank > 0.2f ? banked_lateral : flat_lateral) * f;
    float vt = kappa[k] > 1e-5f ? sqrtf(lat / kappa[k]) : 1000.0f;
    v[k] = fminf(top_speed * f, vt);
  }
  for (const track_feature& ft : d.features) {
    float cap = 1000;
    float lead = 40;
    if (ft.kind == "tabletop" || ft.kind == "step-up") cap = tabletop_speed + 4.0f * f;
    else if (ft.kind == "double") cap = double_speed;
    else if (ft.kind == "rhythm") cap = rhythm_speed;
    else if (ft.kind == "whoops") cap = whoops_speed;
    else continue;
    for (int k = 0; k < n; k++)
      if (in_range(d, d.line[k].s, fold(d, ft.s0 - lead), fold(d, ft.s1))) v[k] = fminf(v[k], cap);
  }
  // Braking before slow parts and accelerating after them, around the closed lap.
  const float brake = 16.0f, accel = 9.0f + 4.0f * f;
  for (int pass = 0; pass < 3; pass++) {
    for (int k = 2 * n - 1; k >= 0; k--) {
      int i = k % n, j = (k + 1) % n;
      v[i] = fminf(v[i], sqrtf(v[j] * v[j] + 2 * brake * step));
    }
    for (int k = 1; k < 2 * n; k++) {
      int i = k % n, j = (k + n - 1) % n;
      v[i] = fminf(v[i], sqrtf(v[j] * v[j] + 2 * accel * step));
    }
  }
  return v;
}

// A dense path of positions with their speed caps and flight flags.
struct path_point {
  float x, z, s;  // s: centre-line arc length it follows (for flight flags)
  float cap;
};

// The centre line from arc length a forward to b (wrapping), offset sideways by lane ft.
void centre_path(const track_design& d, const std::vector<float>& v, float a, float b, float lane,
                 std::vector<path_point>* out) {
  const int n = (int)d.line.size();
  const float step = d.length / (float)n;
  float len = b - a;
  if (len < 0) len += d.length;
  for (float u = 0; u <= len; u += 1.0f) {
    float s = fold(d, a + u);
    int k0 = (int)floorf(s / step) % n, k1 = (k0 + 1) % n;
    float w = s / step - floorf(s / step);
    const track_point& p = d.line[k0];
    const track_point& q = d.line[k1];
    float x = p.x + (q.x - p.x) * w, z = p.z + (q.z - p.z) * w;
    float tx = p.tx + (q.tx - p.tx) * w, tz = p.tz + (q.tz - p.tz) * w;
    float tl = sqrtf(tx * tx + tz * tz);
    // Right of travel is (-tz, tx).
    x += lane * -tz / tl;
    z += lane * tx / tl;
    out->push_back({x, z, s, v[k0] + (v[k1] - v[k0]) * w});
  }
}

// Samples a path every 0.25 s of riding, starting at speed v0 and accelerating at most
// accel; the points carry heights from the design and airborne flags on flights.
std::vector<line_point> sample_path(const track_design& d, const std::vector<flight>& flights,
                                    const std::vector<path_point>& path, float v0, float accel, int* ticks) {
  std::vector<line_point> out;
  if (path.size() < 2) return out;
  // Speed along the path: the caps, limited by acceleration from v0.
  std::vector<float> speed(path.size()), dist(path.size(), 0);
  for (size_t i = 1; i < path.size(); i++) {
    float dx = path[i].x - path[i - 1].x, dz = path[i].z - path[i - 1].z;
    dist[i] = dist[i - 1] + sqrtf(dx * dx + dz * dz);
  }
  speed[0] = fminf(v0, path[0].cap);
  for (size_t i = 1; i < path.size(); i++)
    speed[i] = fminf(path[i].cap, sqrtf(speed[i - 1] * speed[i - 1] + 2 * accel * (dist[i] - dist[i - 1])));
  double t = 0, next = 0;
  for (size_t i = 0; i + 1 < path.size(); i++) {
    float ds = dist[i + 1] - dist[i];
    float vm = 0.5f * (speed[i] + speed[i + 1]);
    double dt = ds / fmaxf(vm, 0.5f);
    while (next <= t + dt) {
      float w = dt > 0 ? (float)((next - t) / dt) : 0;
      line_point p;
      p.x = path[i].x + (path[i + 1].x - path[i].x) * w;
      p.z = path[i].z + (path[i + 1].z - path[i].z) * w;
      p.y = design_height(d, p.x, p.z) + frame_height;
      p.speed = speed[i] + (speed[i + 1] - speed[i]) * w;
      p.lean = 0;
      for (const flight& f : flights)
        if (in_range(d, path[i].s, fold(d, f.s0), fold(d, f.s1)) && p.speed > 0) p.speed = -p.speed;
      out.push_back(p);
      next += sample_dt;
    }
    t += dt;
  }
  *ticks = (int)lround(t / tick_dt);
  return out;
}

line_slot* put(int k, int i, const std::vector<line_point>& pts, int time_a, int time_b) {
  line_slot* s = &line_store_slots(k)[i];
  line_slot_clear(s);
  s->points = (line_point*)xmalloc(sizeof(line_point) * pts.size());
  memcpy(s->points, pts.data(), sizeof(line_point) * pts.size());
  s->point_count = (int)pts.size();
  s->time_a = time_a;
  s->time_b = time_b;
  s->line_id = ++line_id_counter;
  return s;
}

// Replaces the hand-made lines file `to` by the ridden one `from` when there is one.
int copy_seed_lines(const std::string& from, const std::string& to) {
  std::string text;
  if (!read_file(from, text)) return 1;  // no ridden lines for this skill
  if (write_file(to, text)) return 1;
  fprintf(stderr, "kelvane-datagen: lines: can't copy %s to %s\n", from.c_str(), to.c_str());
  return 0;
}

}  // namespace

const char* datagen_seed_lines_dir = nullptr;

int datagen_lines(const char* out_dir) {
  std::string folder = std::string(out_dir) + "duruvuzuri/";
  gates_file g;
  if (FILE* probe = fopen((folder + "timing_gates").c_str(), "rb")) {
    fclose(probe);
  } else {
    return 1;  // no default track generated: no lines for it either
  }
  if (!read_gates(folder + "timing_gates", &g)) {
    fprintf(stderr, "kelvane-datagen: lines: can't read %stiming_gates\n", folder.c_str());
    return 0;
  }
  track_design d;
  design_build(&d);
  std::vector<flight> flights = flights_of(d);

  // Section-start positions of the first lap and one normal lap, and their checkpoints.
  std::vector<int> seq = g.first;
  seq.insert(seq.end(), g.normal.begin(), g.normal.end());
  std::vector<int> starts;
  int F = 0, N = 0;
  for (size_t e = 0; e < seq.size(); e++)
    if (seq[e] < gate_no_section_flag) {
      starts.push_back(seq[e]);
      (e < g.first.size() ? F : N)++;
    }
  int saved_first = first_lap_sections, saved_normal = normal_lap_sections;
  first_lap_sections = F;
  normal_lap_sections = N;
  line_store_create(F + N);
  if (!line_store) {
    fprintf(stderr, "kelvane-datagen: lines: the gates make no line sections\n");
    first_lap_sections = saved_first, normal_lap_sections = saved_normal;
    return 0;
  }
  auto cp_s = [&](int c) { return design_s_at(&d, g.cp_x[c], g.cp_z[c]); };

  static const char* const names[3] = {"lines_novice", "lines_amateur", "lines_expert"};
  static const float lanes[3] = {0.0f, -lane_offset, lane_offset};
  int ok = 1;
  for (int skill = 0; skill < 3 && ok; skill++) {
    lines_clear();
    std::vector<float> v = lap_speeds(d, skill, 0.0f);
    std::vector<float> lane_v[3];
    for (int l = 0; l < 3; l++) lane_v[l] = lap_speeds(d, skill, lanes[l]);
    // Section 0 changes lanes through the first turn: it rides at the slowest lane's speed.
    std::vector<float> slowest = v;
    for (size_t k = 0; k < slowest.size(); k++)
      for (int l = 0; l < 3; l++) slowest[k] = fminf(slowest[k], lane_v[l][k]);
    const float accel = 9.0f + 4.0f * skill_factor(skill);
    // Sections 1 .. F+N-1 run from checkpoint starts[k-1] to starts[k]; their section
    // ticks give time A, and time B adds the next section's.
    std::vector<int> ticks(F + N, 0);
    for (int k = 1; k < F + N; k++) {
      float a = cp_s(starts[k - 1]), b = cp_s(starts[k]);
      for (int l = 0; l < 3; l++) {
        std::vector<path_point> path;
        centre_path(d, lane_v[l], a, b, 0.0f, &path);
        for (size_t i = 0; i < path.size(); i++) {
          const track_point& c = d.line[design_index_at(&d, path[i].s)];
          path[i].x += lanes[l] * -c.tz;
          path[i].z += lanes[l] * c.tx;
        }
        int t = 0;
        std::vector<line_point> pts = sample_path(d, flights, path, path.empty() ? 0 : path[0].cap, accel, &t);
        if (pts.size() < 3) continue;
        put(k, l, pts, t, 0);
        if (l == 0) ticks[k] = t;
      }
    }
    // Section 0: one line per start gate. Each leaves its gate straight ahead and keeps
    // the gates' order across the track: the line of a gate further left stays further
    // left, so no two lines of the field cross (lines that crossed knocked the pack down
    // on the start straight). At the merge point the lines lie side by side across the
    // straight; through the first turn each then drifts to the nearest of the three lanes
    // that the later sections follow.
    float merge_s = design_s_at(&d, 512, 600);
    float end_s = cp_s(starts[0]);
    const track_point& m = d.line[design_index_at(&d, merge_s)];
    float pad_left = 1e9f, pad_right = -1e9f;
    for (size_t gi = 0; gi < g.gate_x.size(); gi++) {
      // Across the pad, to the right of travel (-m.tz, m.tx), from the merge point.
      float across = (g.gate_x[gi] - m.x) * -m.tz + (g.gate_z[gi] - m.z) * m.tx;
      pad_left = fminf(pad_left, across);
      pad_right = fmaxf(pad_right, across);
    }
    float pad_half = fmaxf(fmaxf(-pad_left, pad_right), 1.0f);
    int ticks0 = 0;
    for (size_t gi = 0; gi < g.gate_x.size() && (int)gi < line_slot_count; gi++) {
      float gx = g.gate_x[gi], gz = g.gate_z[gi];
      float across = (gx - m.x) * -m.tz + (gz - m.z) * m.tx;
      float merge_lane = start_lane_half_width * across / pad_half;
      float end_lane = merge_lane < -0.5f * lane_offset ? -lane_offset : merge_lane > 0.5f * lane_offset ? lane_offset : 0.0f;
      float mx = m.x + merge_lane * -m.tz, mz = m.z + merge_lane * m.tx;
      float fx = -sinf(g.gate_angle[gi]), fz = -cosf(g.gate_angle[gi]);  // the gate faces -z at angle 0
      std::vector<path_point> path;
      // A Hermite curve from the gate, leaving along its heading, to the merge point
      // along the centre line.
      float dx = mx - gx, dz = mz - gz, span = sqrtf(dx * dx + dz * dz);
      int steps = (int)span;
      for (int i = 0; i < steps; i++) {
        float u = (float)i / (float)steps, u2 = u * u, u3 = u2 * u;
        float h00 = 2 * u3 - 3 * u2 + 1, h10 = u3 - 2 * u2 + u, h01 = -2 * u3 + 3 * u2, h11 = u3 - u2;
        float x = h00 * gx + h10 * span * fx + h01 * mx + h11 * span * m.tx;
        float z = h00 * gz + h10 * span * fz + h01 * mz + h11 * span * m.tz;
        path.push_back({x, z, merge_s, v[design_index_at(&d, merge_s)]});
      }
      // From the merge point to the section's end the offset eases from the merge lane
      // to the end lane.
      std::vector<path_point> rest;
      centre_path(d, slowest, merge_s, end_s, 0.0f, &rest);
      for (size_t i = 0; i < rest.size(); i++) {
        float u = rest.size() > 1 ? (float)i / (float)(rest.size() - 1) : 1.0f;
        float w = u * u * (3 - 2 * u);
        float lane = merge_lane + (end_lane - merge_lane) * w;
        const track_point& c = d.line[design_index_at(&d, rest[i].s)];
        rest[i].x += lane * -c.tz;
        rest[i].z += lane * c.tx;
        path.push_back(rest[i]);
      }
      int t = 0;
      std::vector<line_point> pts = sample_path(d, flights, path, 0.0f, accel, &t);
      if (pts.size() < 3) continue;
      put(0, (int)gi, pts, t, 0);
      if (gi == 0) ticks0 = t;
    }
    ticks[0] = ticks0;
    // Time B: the section and the next one (the lap closes from the last section to F).
    for (int k = 0; k < F + N; k++) {
      int next = k + 1 < F + N ? k + 1 : F;
      line_slot* slots = line_store_slots(k);
      for (int i = 0; i < line_slot_count; i++)
        if (slots[i].point_count) slots[i].time_b = slots[i].time_a + ticks[next];
    }
    ok = lines_write_file((folder + names[skill]).c_str());
    if (!ok) fprintf(stderr, "kelvane-datagen: lines: can't write %s%s\n", folder.c_str(), names[skill]);
    if (ok && datagen_seed_lines_dir && datagen_seed_lines_dir[0])
      ok = copy_seed_lines(std::string(datagen_seed_lines_dir) + "/" + names[skill], folder + names[skill]);
  }
  line_store_free();
  first_lap_sections = saved_first;
  normal_lap_sections = saved_normal;
  return ok;
}
