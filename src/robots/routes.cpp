// Line analysis and route choice. After the race restart has loaded a lines file,
// lines_prune makes room in crowded first-lap sections by removing the lines that
// tangle with most others, and lines_analyze plans for skill types 0..2 the cheapest
// chain of lines around the lap into line_routes. The cost rule, the continuation test
// and the chain programme are shared with the robot driver's line picking.
#include "robots/routes.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "game/cmdline.h"
#include "game/util.h"
#include "platform/sys.h"
#include "robots/line_store.h"
#include "track/timing_gates.h"

int lines_slot_cost(const line_slot* s, int type) {
  const float P = (float)line_failure_penalty;
  if (type >= 0 && type <= 2) {
    // A line the robots have not tried often enough costs 1000000 less a sixteenth of
    // how much the time its recording rider took (with the untested handicap of the
    // slot score) lies below that: tested lines still come first, but among untested
    // lines a faster ridden one wins. (Rated all alike, a line a rider taught never won
    // over the seed lines, which lie in the lower slots.)
    if (s->runs < (type == 2 ? 1 : 5)) {
      long long recorded = (long long)s->time_a * 5 / 4;
      if (recorded < 0) recorded = 0;
      if (recorded > 1000000) recorded = 1000000;
      return (int)(1000000 - (1000000 - recorded) / 16);
    }
    float share = (float)s->failures / (float)(s->runs + s->failures);
    float average_a = (float)s->sum_a / (float)s->runs;
    float scale = type == 0 ? 1.0f : type == 1 ? 1.1428572f : 4.0f;
    float f = share * scale;
    f = f < 0 ? 0 : f > 1 ? 1 : f;
    return (int)(average_a + f * P);
  }
  // Exploration: untested lines first, then lines tried only a little.
  long long runs = s->runs, failures = s->failures;
  if (runs + failures > 5 && failures > 4 * runs) return 100000;
  long long v = runs + 4 * failures;
  if (v <= 0) return 0;
  int bits = 0;
  while (v) {
    bits++;
    v >>= 1;
  }
  return (bits + 4) * 1000;
}

void circumcentre_xz(const float* a, const float* b, const float* c, float* out) {
  double mx = (a[0] + (double)b[0]) * 0.5, mz = (a[2] + (double)b[2]) * 0.5;
  double ux = (double)b[2] - a[2], uz = (double)a[0] - b[0];
  double hx = ((double)c[0] - b[0]) * 0.5, hz = ((double)c[2] - b[2]) * 0.5;
  double l = ux * hx + uz * hz;
  double t = 1000000.0;
  if (std::fabs(l) > 1e-6) {
    double bcx = (b[0] + (double)c[0]) * 0.5, bcz = (b[2] + (double)c[2]) * 0.5;
    t = (hx * (bcx - mx) + hz * (bcz - mz)) / l;
  }
  out[0] = (float)(mx + ux * t);
  out[1] = a[1];
  out[2] = (float)(mz + uz * t);
}

static double distance_xz(const float* q, const line_point& p) {
  double dx = (double)p.x - q[0], dz = (double)p.z - q[2];
  return std::sqrt(dx * dx + dz * dz);
}

int line_link(const line_slot* i, const line_slot* j) {
  if (i->point_count < 3 || j->point_count < 2) return 0;
  const line_point* e = i->points + i->point_count - 3;
  float q[3];
  circumcentre_xz(&e[0].x, &e[1].x, &e[2].x, q);
  double rho = distance_xz(q, e[2]);
  double d0 = distance_xz(q, j->points[0]);
  double lo = rho - 2.5 < 0 ? 0 : rho - 2.5, hi = rho + 2.5;
  if (d0 * d0 < lo * lo || d0 * d0 > hi * hi) return 0;
  double d1 = distance_xz(q, j->points[1]);
  if (std::fabs(d1 - d0) > 2.0) return 0;
  return std::fabs(e[2].speed) <= std::fabs(j->points[0].speed) + 15.0f;
}

int lines_back_size(int n) { return (n > 1 ? n - 1 : 1) * line_slot_count * line_slot_count; }

void lines_route_costs(unsigned char* back, int D[45][45], int a, int n, int type) {
  static unsigned char link[45][45];
  int cost[45];
  int next[45][45];
  for (int N = a; N < a + n; N++) {
    const line_slot* here = line_section_slots(N);
    const line_slot* ahead = line_section_slots(N + 1);
    if (!here || !ahead) return;
    for (int i = 0; i < 45; i++)
      for (int j = 0; j < 45; j++) link[i][j] = (unsigned char)line_link(&here[i], &ahead[j]);
    for (int k = 0; k < 45; k++) cost[k] = lines_slot_cost(&here[k], type);
    if (N == a) {
      for (int j = 0; j < 45; j++)
        for (int k = 0; k < 45; k++) D[j][k] = link[j][k] ? cost[j] : route_no_chain;
      continue;
    }
    unsigned char* table = back + (size_t)(N - a - 1) * 45 * 45;
    for (int j = 0; j < 45; j++)
      for (int i = 0; i < 45; i++) {
        int best = route_no_chain, choice = route_no_slot;
        for (int k = 0; k < 45; k++)
          if (link[k][i] && cost[k] + D[j][k] < best) {
            best = cost[k] + D[j][k];
            choice = k;
          }
        next[j][i] = best;
        table[j * 45 + i] = (unsigned char)choice;
      }
    memcpy(D, next, sizeof(next));
  }
}

// The route entry of slot i of section k: 0 for no slot or a slot of fewer than 5 runs.
static int route_id(int k, int i) {
  const line_slot* slots = line_store_slots(k);
  if (!slots || i < 0 || i >= line_slot_count || slots[i].runs < 5) return 0;
  return slots[i].line_id;
}

void lines_plan_routes(int* routes, int type) {
  int F = first_lap_sections, N = normal_lap_sections;
  if (!line_store || F < 1 || N < 1) return;
  int steps = F > N ? F : N;
  unsigned char* back = (unsigned char*)xmalloc((size_t)lines_back_size(steps));
  memset(back, route_no_slot, (size_t)lines_back_size(steps));
  static int D[45][45];

  lines_route_costs(back, D, F, N, type);
  int b = 0;
  for (int i = 1; i < 45; i++)
    if (D[i][i] < D[b][b]) b = i;
  int normal_cost = D[b][b];
  int current = b;
  for (int c = N - 1; c >= 1; c--) {
    int d = current < 45 ? back[(size_t)(c - 1) * 2025 + b * 45 + current] : route_no_slot;
    routes[F + c] = route_id(F + c, d);
    current = d;
  }
  routes[F] = route_id(F, b);

  lines_route_costs(back, D, 0, F, type);
  int m = 0;
  for (int j = 1; j < 45; j++)
    if (D[j][b] < D[m][b]) m = j;
  int first_cost = D[m][b];
  current = b;
  for (int i = F - 1; i >= 1; i--) {
    int u = current < 45 ? back[(size_t)(i - 1) * 2025 + m * 45 + current] : route_no_slot;
    routes[i] = route_id(i, u);
    current = u;
  }
  routes[0] = route_id(0, m);

  if (verbose >= 1) {
    log_printf("First lap: %f\n", first_cost * (1.0 / 128));
    log_printf("Normal lap: %f\n", normal_cost * (1.0 / 128));
  }
  free(back);
}

void lines_analyze() {
  if (!line_store || line_store_section_count == 0) return;
  for (int t = 0; t < 3; t++) lines_plan_routes(line_routes[t], t);
}

// 1 when some segment of b's polyline crosses some segment of a's in the ground plane.
static bool lines_cross(const line_slot* a, const line_slot* b) {
  for (int p = 0; p + 1 < b->point_count; p++) {
    const line_point* c = &b->points[p];
    const line_point* d = &b->points[p + 1];
    for (int q = 0; q + 1 < a->point_count; q++) {
      const line_point* e = &a->points[q];
      const line_point* f = &a->points[q + 1];
      if (straddles_points_xz(e, f, c, d) && straddles_points_xz(c, d, e, f)) return true;
    }
  }
  return false;
}

void lines_prune() {
  if (!line_store) return;
  for (int k = 0; k < first_lap_sections && k < line_store_section_count; k++) {
    line_slot* slots = line_store_slots(k);
    int used = 0;
    for (int i = 0; i < 45; i++) used += slots[i].point_count > 0;
    if (used <= 43) continue;
    do {
      int crossings[45];
      for (int i = 0; i < 45; i++) {
        crossings[i] = 0;
        if (slots[i].point_count < 2) continue;
        for (int j = 0; j < 45; j++)
          if (j != i && slots[j].point_count >= 2 && lines_cross(&slots[i], &slots[j])) crossings[i]++;
      }
      int pick = -1;
      for (int i = 0; i < 45; i++) {
        if (crossings[i] == 0) continue;
        if (pick < 0 || crossings[i] > crossings[pick]) {
          pick = i;
          continue;
        }
        if (crossings[i] < crossings[pick]) continue;
        const line_slot& n = slots[i];
        const line_slot& p = slots[pick];
        if (n.runs > 0 && (p.runs == 0 || n.sum_b / n.runs < p.sum_b / p.runs))
          pick = i;
        else if (n.runs == 0 && p.runs == 0 && n.time_b < p.time_b)
          pick = i;
      }
      if (pick >= 0) line_slot_clear(&slots[pick]);
      int evict = lines_pick_eviction_slot(k);
      if (evict >= 0) line_slot_clear(&slots[evict]);
      used -= 2;
    } while (used >= 44);
  }
}
