// Gradients: height ramps drawn on the map with a profile along them, pressed into the
// terrain by the gradient paint modes; the gradient buttons, Gradient Edit picking and
// dragging, and the track folder's "edinfo" file that keeps them between runs.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "editor/editor_state.h"
#include "files/stream.h"
#include "game/util.h"
#include "track/safe_write.h"
#include "track/terrain.h"
#include "track/track.h"

// Works on the gradient list in editor_state, where most functions take their gradient from
// selected_gradient and do nothing or return 0 when there is none. Each gradient holds two
// parallel arrays, its points and one segment type per point, where entry i describes the segment
// from point i to point i + 1. The paint heights turn a map position into a distance along the
// gradient, then look that distance up in the profile. Mouse editing, terrain sampling and the
// file reader change the same arrays through the insert and remove functions, which keep both
// counts equal.
gradient* gradient_selected() {
  editor_state_t& e = editor_state;
  if (e.selected_gradient < 0 || e.selected_gradient >= e.gradient_count) return nullptr;
  return &e.gradients[e.selected_gradient];
}

// Doubles an array's room when it is full; 0 (contents kept) when it cannot grow.
static int grow(void** data, int* capacity, int count, size_t size) {
  if (count < *capacity) return 1;
  // Room goes 16, 32, 64 and so on. The realloc result is kept apart from *data so that a failure
  // leaves the old block still owned and usable.
  int cap = *capacity > 0 ? *capacity * 2 : 16;
  void* p = realloc(*data, (size_t)cap * size);
  if (!p) return 0;
  *data = p;
  *capacity = cap;
  return 1;
}

// Both arrays get their room before either is changed, so a failure leaves the counts and contents
// as they were. An index outside the array is clamped to its ends. The type given belongs to the
// segment that starts at the new point.
static int insert_point(gradient* g, int index, float distance, float height, int type) {
  if (!grow((void**)&g->points, &g->point_capacity, g->point_count, sizeof(gradient_point))) return 0;
  if (!grow((void**)&g->segment_types, &g->type_capacity, g->type_count, 1)) return 0;
  if (index < 0) index = 0;
  if (index > g->point_count) index = g->point_count;
  memmove(g->points + index + 1, g->points + index, sizeof(gradient_point) * (size_t)(g->point_count - index));
  memmove(g->segment_types + index + 1, g->segment_types + index, (size_t)(g->type_count - index));
  g->points[index] = {distance, height};
  g->segment_types[index] = (unsigned char)type;
  g->point_count++;
  g->type_count++;
  return 1;
}

int gradient_add_point(gradient* g, float distance, float height, int type) {
  return insert_point(g, g->point_count, distance, height, type);
}

// Takes out the type at the same index, so the joined segment keeps the type of the point before
// it: with types 1, 0, 1, removing point 1 leaves a segment of type 1 from the old point 0 to the
// old point 2. The room stays allocated.
void gradient_remove_point(gradient* g, int index) {
  if (index < 0 || index >= g->point_count) return;
  memmove(g->points + index, g->points + index + 1, sizeof(gradient_point) * (size_t)(g->point_count - index - 1));
  memmove(g->segment_types + index, g->segment_types + index + 1, (size_t)(g->type_count - index - 1));
  g->point_count--;
  g->type_count--;
}

// The point and type arrays belong to their gradient and must go before the list that holds their
// addresses. Clearing the pointer, counts and selection makes a second call harmless and lets
// gradient_new start again.
void gradients_free() {
  editor_state_t& e = editor_state;
  for (int i = 0; i < e.gradient_count; i++) {
    free(e.gradients[i].points);
    free(e.gradients[i].segment_types);
  }
  free(e.gradients);
  e.gradients = nullptr;
  e.gradient_count = e.gradient_capacity = 0;
  e.selected_gradient = -1;
  e.selected_point = -1;
}

static float length2(float dx, float dz) { return sqrtf(dx * dx + dz * dz); }

// Leaves a flat profile of two points at height 0, one at distance 0 and one at the present
// length. Moving an end point afterwards does not stretch the distances stored here.
void gradient_reset_profile() {
  gradient* g = gradient_selected();
  if (!g) return;
  float L = length2(g->end_x - g->start_x, g->end_z - g->start_z);
  g->point_count = g->type_count = 0;
  gradient_add_point(g, 0, 0, 0);
  gradient_add_point(g, L, 0, 0);
  editor_state.selected_point = -1;
}

// Returns the index of the new, now selected gradient, or -1. Growing the list may move it, so a
// gradient pointer taken before this call must be fetched again by index.
int gradient_new() {
  editor_state_t& e = editor_state;
  if (!grow((void**)&e.gradients, &e.gradient_capacity, e.gradient_count, sizeof(gradient))) return -1;
  float W = e.terrain ? e.terrain->world_size : 0.0f;
  gradient* g = &e.gradients[e.gradient_count];
  memset(g, 0, sizeof *g);
  // The line starts at the middle of the map and runs a sixteenth of its width along x: a world
  // size of 1600 gives (800, 800) to (900, 800).
  g->start_x = 0.5f * W;
  g->start_z = 0.5f * W;
  g->end_x = 0.5625f * W;
  g->end_z = 0.5f * W;
  g->points = (gradient_point*)xmalloc(sizeof(gradient_point) * 16);
  g->point_capacity = 16;
  g->segment_types = (unsigned char*)xmalloc(16);
  g->type_capacity = 16;
  e.selected_gradient = e.gradient_count++;
  gradient_reset_profile();
  return e.selected_gradient;
}

void gradient_copy() {
  editor_state_t& e = editor_state;
  if (!gradient_selected()) {
    editor_set_status("No gradient selected");
    return;
  }
  // The source is remembered by index because gradient_new changes the selection and may move the
  // whole list.
  int source = e.selected_gradient;
  int index = gradient_new();
  if (index < 0) return;
  const gradient* s = &e.gradients[source];
  gradient* g = &e.gradients[index];
  float dx = s->end_x - s->start_x, dz = s->end_z - s->start_z;
  float L = length2(dx, dz);
  float ox = 0, oz = 0;
  // The copy is shifted 10 units at right angles to the line so that it does not cover its source:
  // a line from (0, 0) to (100, 0) gives ox = 0 and oz = -10. A gradient of no length has no
  // direction, so its copy stays in place.
  if (L > 0) {
    ox = dz * 10.0f / L;
    oz = -dx * 10.0f / L;
  }
  g->start_x = s->start_x + ox;
  g->start_z = s->start_z + oz;
  g->end_x = s->end_x + ox;
  g->end_z = s->end_z + oz;
  g->point_count = g->type_count = 0;
  // Points are copied one by one into the new gradient's own arrays; sharing the pointers would
  // make gradients_free release them twice.
  for (int i = 0; i < s->point_count; i++)
    gradient_add_point(g, s->points[i].distance, s->points[i].height, s->segment_types[i]);
}

// Slope between points a and b of the selected gradient.
static float slope_between(const gradient* g, int a, int b) {
  float dd = g->points[b].distance - g->points[a].distance;
  // Two points at the same distance would divide by zero, so they count as level.
  if (dd == 0.0f) return 0.0f;
  return (g->points[b].height - g->points[a].height) / dd;
}

// The tangent at point i for the curved segments. End points take the slope of their only segment.
// Next to a straight segment, the tangent is that segment's slope, so the curve joins it without a
// kink; the earlier segment wins if both are straight. Between two curved segments it is the mean:
// slopes 1 and 3 give 2.
float gradient_slope_at(int i) {
  const gradient* g = gradient_selected();
  if (!g || g->point_count < 2) return 0.0f;
  int n = g->point_count;
  if (i < 1) return slope_between(g, 0, 1);
  if (i >= n - 1) return slope_between(g, n - 2, n - 1);
  if (g->segment_types[i - 1] == 0) return slope_between(g, i - 1, i);
  if (g->segment_types[i] == 0) return slope_between(g, i, i + 1);
  return 0.5f * (slope_between(g, i - 1, i) + slope_between(g, i, i + 1));
}

float gradient_height_at(int i, float t) {
  const gradient* g = gradient_selected();
  if (!g || g->point_count == 0) return 0.0f;
  int n = g->point_count;
  if (i < 0) i = 0;
  if (i >= n - 1) return g->points[n - 1].height;
  float h0 = g->points[i].height, h1 = g->points[i + 1].height;
  float D = g->points[i + 1].distance - g->points[i].distance;
  // The cubic runs over t from 0 to 1, not over distance, so each slope is multiplied by the
  // segment's length D. The polynomial gives h0 at t = 0 and h1 at t = 1; with h0 = 0, h1 = 10 and
  // level tangents, t = 0.5 gives 7.5 - 2.5 = 5.
  float m0 = gradient_slope_at(i) * D, m1 = gradient_slope_at(i + 1) * D;
  return h0 + m0 * t + (3 * (h1 - h0) - 2 * m0 - m1) * t * t + (m0 + m1 + 2 * (h0 - h1)) * t * t * t;
}

float gradient_profile_height(float d) {
  const gradient* g = gradient_selected();
  if (!g || g->point_count == 0) return 0.0f;
  int n = g->point_count;
  if (d < g->points[0].distance) return g->points[0].height;
  for (int i = 0; i + 1 < n; i++) {
    float d0 = g->points[i].distance, d1 = g->points[i + 1].distance;
    // The half-open test gives a shared point to the segment that starts there and skips segments
    // of zero length, so the division below has a divisor above zero. A straight segment from (0,
    // 0) to (100, 20) gives 5 at d = 25. Distances at or past the last point fall through to its
    // height.
    if (d0 <= d && d < d1) {
      float t = (d - d0) / (d1 - d0);
      if (g->segment_types[i] == 1) return gradient_height_at(i, t);
      return g->points[i].height + (g->points[i + 1].height - g->points[i].height) * t;
    }
  }
  return g->points[n - 1].height;
}

// Unit vector from end point 0 to end point 1 (zero for a gradient of no length).
static void gradient_axis(const gradient* g, float* ux, float* uz) {
  float dx = g->end_x - g->start_x, dz = g->end_z - g->start_z;
  float L = length2(dx, dz);
  *ux = L > 0 ? dx / L : 0.0f;
  *uz = L > 0 ? dz / L : 0.0f;
}

float linear_gradient_height(float x, float z) {
  const gradient* g = gradient_selected();
  if (!g || g->point_count == 0) return 0.0f;
  float ux, uz;
  gradient_axis(g, &ux, &uz);
  // Projecting onto the axis gives the same distance to all positions on a line across the
  // gradient. It is negative behind the start, where the profile holds its first height. With no
  // length the axis is zero, so d is 0 everywhere.
  float d = (x - g->start_x) * ux + (z - g->start_z) * uz;
  return gradient_profile_height(d);
}

float radial_gradient_height(float x, float z) {
  const gradient* g = gradient_selected();
  if (!g || g->point_count == 0) return 0.0f;
  float ux, uz;
  gradient_axis(g, &ux, &uz);
  float vx = x - g->start_x, vz = z - g->start_z;
  float d;
  // Ahead of the start the distance is measured from the start point, giving half circles; behind
  // it, from the axis line, so the shape runs straight back. The two agree where they meet. For a
  // line from (0, 0) to (100, 0), position (30, 40) gives 50 and (-30, 40) gives 40.
  if (vx * (g->end_x - g->start_x) + vz * (g->end_z - g->start_z) >= 0) {
    d = length2(vx, vz);
  } else {
    float along = vx * ux + vz * uz;
    d = length2(vx - along * ux, vz - along * uz);
  }
  return gradient_profile_height(d);
}

float gradient_max_length() {
  const terrain* t = editor_state.terrain;
  return t ? 16.0f * t->world_size : 0.0f;
}

// Pulls the end point in along the same direction when the line is longer than
// gradient_max_length; start and profile stay. Doubles keep the squares of very large float
// coordinates from overflowing.
void gradient_bound_length(gradient* g) {
  if (!editor_state.terrain) return;
  double dx = (double)g->end_x - g->start_x, dz = (double)g->end_z - g->start_z;
  double L = sqrt(dx * dx + dz * dz), max = gradient_max_length();
  if (!(L > max)) return;
  g->end_x = (float)(g->start_x + dx * (max / L));
  g->end_z = (float)(g->start_z + dz * (max / L));
}

void gradient_set_from_terrain() {
  editor_state_t& e = editor_state;
  gradient* g = gradient_selected();
  if (!g || !e.terrain) return;
  const terrain* t = e.terrain;
  // Bounding the length first also bounds the number of samples taken below.
  gradient_bound_length(g);
  float dx = g->end_x - g->start_x, dz = g->end_z - g->start_z;
  float L = length2(dx, dz);
  g->point_count = g->type_count = 0;
  if (L > 0) {
    for (int k = 0;; k++) {
      // Samples lie at multiples of the spacing strictly short of L, and the exact end is added
      // after the loop: a length of 250 with spacing 100 gives 0, 100, 200 and 250. The spacing
      // must be above zero for the loop to end.
      float s = (float)k * t->spacing;
      if (!(s < L)) break;
      gradient_add_point(g, s, reference_height_at(t, t->n, g->start_x + dx * s / L, g->start_z + dz * s / L), 1);
    }
  }
  gradient_add_point(g, L, reference_height_at(t, t->n, g->end_x, g->end_z), 1);
  for (int i = 0; i < g->type_count; i++) g->segment_types[i] = 1;
  // Height difference between point i and the straight line joining its two neighbours; i must
  // have a neighbour on each side.
  auto off_line = [g](int i) {
    const gradient_point &a = g->points[i - 1], &p = g->points[i], &b = g->points[i + 1];
    float dd = b.distance - a.distance;
    float lin = dd != 0 ? a.height + (b.height - a.height) * (p.distance - a.distance) / dd : a.height;
    return fabsf(p.height - lin);
  };
  // First thinning: a point practically on the line between its neighbours goes, and the joined
  // segment becomes straight. Heights 0, 5, 10 at equal steps become one segment from 0 to 10.
  // Going backwards, a removal only shifts points already visited.
  for (int i = g->point_count - 2; i >= 1; i--) {
    if (off_line(i) < 0.0009765625f) {
      gradient_remove_point(g, i);
      g->segment_types[i - 1] = 0;
    }
  }
  // Second thinning, with a wider tolerance, only between two curved segments. The joined segment
  // stays curved, and the ends of the straight runs found above are kept.
  for (int i = g->point_count - 2; i >= 1; i--) {
    if (g->segment_types[i - 1] == 1 && g->segment_types[i] == 1 && off_line(i) < 0.0625f)
      gradient_remove_point(g, i);
  }
  e.selected_point = -1;
}

// Sets the type of the segment that starts at the selected point. On the last point the value is
// stored but shapes nothing until a point is added after it.
void gradient_segment_type_changed() {
  gradient* g = gradient_selected();
  int p = editor_state.selected_point;
  if (!g || p < 0 || p >= g->type_count) return;
  g->segment_types[p] = (unsigned char)editor_segment_type.index;
}

void gradient_edit_press() {
  editor_state_t& e = editor_state;
  gradient* g = gradient_selected();
  if (!g) return;
  float mx, mz;
  editor_mouse_map(&mx, &mz);
  float r = editor_pick_radius();
  for (int i = 0; i < g->point_count; i++) {
    float gx = g->start_x + g->points[i].distance, gz = g->start_z - g->points[i].height;
    if ((gx - mx) * (gx - mx) + (gz - mz) * (gz - mz) <= r * r) {
      e.selected_point = i;
      e.pick_handle = 1;
      editor_segment_type.index = g->segment_types[i];
      return;
    }
  }
  e.pick_handle = 0;
  for (int i = 1; i < g->point_count; i++) {
    float x0 = g->start_x + g->points[i - 1].distance, x1 = g->start_x + g->points[i].distance;
    // Only x is compared, so a press above or below a segment also splits it, and the new point
    // takes the mouse height. It inherits the split segment's type, so both halves keep their
    // shape kind.
    if (x0 < mx && mx < x1) {
      if (!insert_point(g, i, mx - g->start_x, g->start_z - mz, g->segment_types[i - 1])) return;
      e.selected_point = i;
      e.pick_handle = 1;
      editor_segment_type.index = g->segment_types[i];
      return;
    }
  }
}

void gradient_edit_drag() {
  editor_state_t& e = editor_state;
  gradient* g = gradient_selected();
  int i = e.selected_point;
  if (!g || i < 0 || i >= g->point_count) return;
  float mx, mz;
  editor_mouse_map(&mx, &mz);
  float u = mx - g->start_x, v = g->start_z - mz;
  float step = (float)editor_granularity.value;
  if (step != 0) {
    // Rounds to the nearest multiple of the granularity: step 10 turns 27 into floor(3.2) * 10 =
    // 30. A step of 0 leaves the mouse position as it is.
    u = floorf(u / step + 0.5f) * step;
    v = floorf(v / step + 0.5f) * step;
  }
  // The first and last points move in height only, so dragging does not change the distances where
  // the profile starts and ends.
  if (i == 0 || i == g->point_count - 1) {
    g->points[i].height = v;
    return;
  }
  // An inner point must stay strictly between its neighbours to keep distances ascending. Dragging
  // it onto or past one deletes it, and rounding counts: with a neighbour at 30 and step 10, u =
  // 27 already does so. Clearing the selection stops later drag calls from moving another point.
  if (g->points[i - 1].distance < u && u < g->points[i + 1].distance) {
    g->points[i] = {u, v};
  } else {
    gradient_remove_point(g, i);
    e.pick_handle = 0;
    e.selected_point = -1;
  }
}

int edinfo_write() {
  editor_state_t& e = editor_state;
  char name[track_name_size + 32];
  snprintf(name, sizeof name, "@%s/edinfo", track.folder);
  safe_write f;
  if (!safe_write_open(&f, name)) {
    console_print("Can't open 'edinfo'\n");
    return 0;
  }
  // Each gradient line is followed by its own points, and the reader relies on that order because
  // a point line names no gradient. %f keeps six decimals.
  for (int i = 0; i < e.gradient_count; i++) {
    const gradient* g = &e.gradients[i];
    safe_write_check(&f, stream_printf(f.s, "add_gradient %f %f %f %f\n", g->start_x, g->start_z, g->end_x, g->end_z));
    for (int p = 0; p < g->point_count; p++)
      safe_write_check(&f, stream_printf(f.s, "add_point %d %f %f\n", g->segment_types[p], g->points[p].distance,
                                         g->points[p].height));
  }
  return safe_write_close(&f);
}

// The keyword at the start of the line followed by white space or the line's end;
// returns the text after it or null.
static const char* keyword(const char* line, const char* word) {
  size_t n = strlen(word);
  if (strncmp(line, word, n) != 0) return nullptr;
  // Rejects longer words that merely begin with the keyword, such as "add_points" for "add_point".
  char c = line[n];
  if (c != 0 && !isspace((unsigned char)c)) return nullptr;
  return line + n;
}

// Adds to the gradients already in the list, so a caller that wants only the file's must free them
// first. Without a file nothing changes; a line that does not parse is skipped.
void edinfo_read() {
  editor_state_t& e = editor_state;
  char name[track_name_size + 32];
  snprintf(name, sizeof name, "@%s/edinfo", track.folder);
  stream* s = stream_open(name, "rb");
  if (!s) return;
  char line[1001];
  while (stream_gets(s, line, sizeof line)) {
    const char* p = line;
    while (*p && isspace((unsigned char)*p)) p++;
    const char* rest;
    if ((rest = keyword(p, "add_gradient"))) {
      float v[4];
      if (sscanf(rest, "%f %f %f %f", &v[0], &v[1], &v[2], &v[3]) != 4) continue;
      // sscanf accepts "nan" and "inf" as floats, and such values would spread through every
      // length and height worked out from them.
      if (!(std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]) && std::isfinite(v[3]))) continue;
      int index = gradient_new();
      if (index < 0) continue;
      gradient* g = &e.gradients[index];
      // gradient_new has selected this gradient, so the add_point lines that follow go to it; its
      // two default points are dropped first.
      g->point_count = g->type_count = 0;
      g->start_x = v[0];
      g->start_z = v[1];
      g->end_x = v[2];
      g->end_z = v[3];
      gradient_bound_length(g);
    } else if ((rest = keyword(p, "add_point"))) {
      int type;
      float d, h;
      if (sscanf(rest, "%d %f %f", &type, &d, &h) != 3) continue;
      if (!std::isfinite(d) || !std::isfinite(h)) continue;
      gradient* g = gradient_selected();
      // A type other than 1 is read as straight, so the arrays hold only 0 or 1 from here.
      if (g) gradient_add_point(g, d, h, type == 1 ? 1 : 0);
    }
  }
  stream_close(s);
  e.selected_point = -1;
  editor_set_status("OK");
}
