// Timing gates of the loaded track: the start gates (each with its start-gate statue),
// the checkpoints and the lap sequence, read from "timing_gates" by load_track and
// written back by the editor's save. The race, the robots, the scene, the HUD and the
// editor read the tables.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "files/stream.h"
#include "game/util.h"
#include "platform/sys.h"
#include "track/safe_write.h"
#include "track/timing_gates.h"
#include "track/track.h"
#include "track/track_deps.h"
#include "track/track_objects.h"

// Parses the gate file into these tables and prints them back in the same layout.
// load_timing_gates clears the old tables, adds one statue per start gate as it reads, and gathers
// checkpoints and lap entries in local vectors, which reach the globals only if the set is usable.
// Both laps share lap_sequence, so normal-lap entry k is found at first_lap_all + k. The hit and
// spot functions work from a gate's angle, whose (sin, cos) direction points to the riders.
start_gate start_gates[max_start_gates];
int start_gate_count = 0;
checkpoint* checkpoints = nullptr;
int checkpoint_count = 0;
int* lap_sequence = nullptr;
int first_lap_all = 0, normal_lap_all = 0;
int first_lap_sections = 0, normal_lap_sections = 0;

// Start gates live in a fixed array, so clearing their count is enough. Their statues are not
// touched here; track_objects_free releases those.
void free_timing_gates() {
  free(checkpoints);
  checkpoints = nullptr;
  free(lap_sequence);
  lap_sequence = nullptr;
  checkpoint_count = 0;
  first_lap_all = normal_lap_all = first_lap_sections = normal_lap_sections = 0;
  start_gate_count = 0;
}

int start_gate_of_statue(int statue_index) {
  // The start-gate statues come first, in gate order.
  if (statue_index >= 0 && statue_index < start_gate_count && start_gates[statue_index].statue == statue_index)
    return statue_index;
  // Covers a gate whose statue index differs from its own index.
  for (int g = 0; g < start_gate_count; g++)
    if (start_gates[g].statue == statue_index) return g;
  return -1;
}

// Projects the horizontal offset from the hinge onto the gate's heading; height is ignored. At
// angle 0 the result is simply frame z minus hinge z, so a frame 2 units lower in z gives -2 and
// is noted, while one exactly on the hinge gives 0 and is not.
void start_gate_note_hit(int g, const float frame_pos[3], int tick) {
  if (g < 0 || g >= start_gate_count) return;
  start_gate* gate = &start_gates[g];
  const statue* s = gate->statue >= 0 && gate->statue < statue_count ? &statues[gate->statue] : nullptr;
  if (!s) return;
  // Along the gate's heading, positive towards the riders' spots.
  float along = (frame_pos[0] - s->x) * sinf(gate->angle) + (frame_pos[2] - s->z) * cosf(gate->angle);
  if (along < 0.0f) gate->far_hit_tick = tick;
}

// The 0.0625 is a fraction of a row, so row 0 lies 0.625 from the gate point and row 2 lies
// 20.625.
void start_gate_spot(const start_gate* g, float row, float* x, float* z, float* heading) {
  *heading = g->angle;
  *x = g->x + sinf(g->angle) * (row + 0.0625f) * 10.0f;
  *z = g->z + cosf(g->angle) * (row + 0.0625f) * 10.0f;
}

static int finite4(float a, float b, float c, float d) {
  return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

// Reads "%d" entries while they scan, at most max_lap_entries for this lap list (the
// first lap and the normal lap each have their own limit).
static void read_lap(stream* s, std::vector<int>* laps, int* all, int* sections) {
  int v;
  // The loop relies on the failed "%d" leaving the next section's word unread, so that the caller
  // can scan it as a token.
  while (*all < max_lap_entries && stream_scanf(s, "%d", &v) == 1) {
    laps->push_back(v);
    (*all)++;
    // A negative entry counts as a section too. load_timing_gates later turns it into 0, which has
    // no flag either, so the count still matches the stored entries.
    if (v < gate_no_section_flag) (*sections)++;
  }
}

void load_timing_gates(const char* path) {
  free_timing_gates();
  stream* s = stream_open(path, "rb");
  if (!s) return;
  std::vector<checkpoint> cps;
  std::vector<int> laps;
  char token[81] = "";
  // A failed scan empties the token, so that a stale word can't match a section name further down.
  if (stream_scanf(s, " %80s ", token) != 1) token[0] = 0;
  if (strcmp(token, "startinggate:") == 0) {
    float x, y, z, angle;
    while (start_gate_count < max_start_gates &&
           stream_scanf(s, " [ %f %f %f ] %f ", &x, &y, &z, &angle) == 4) {
      // The scan has already consumed the entry, so continue moves on to the next one and a bad
      // gate takes up no slot.
      if (!finite4(x, y, z, angle)) continue;
      const float pi = 3.14159265358979f;
      // Wraps into -pi..pi by dropping whole turns: 4 gives t = 1.137, whose fraction 0.137
      // becomes -2.283, which is 4 - 2 pi. This also keeps the angle under 3.25, from where
      // add_statue would read it as a facing distance.
      if (angle < -pi || angle > pi) {
        float t = (angle + pi) * (1.0f / (2.0f * pi));
        angle = (t - floorf(t)) * 2.0f * pi - pi;
      }
      start_gate* g = &start_gates[start_gate_count];
      g->x = x;
      g->y = y;
      g->z = z;
      g->angle = angle;
      g->fall_angle = 1.0f;
      g->far_hit_tick = -1;
      // The hinge on the gate point: the plate stands about 4 inches in front of the
      // front tyre of the bike on the gate's first spot.
      g->statue = add_statue(x, y, z, angle, "@startgate.ym", "@startgate.ppm", "@startgate.shp");
      start_gate_count++;
    }
    if (stream_scanf(s, " %80s ", token) != 1) token[0] = 0;
  }
  // Start gates read so far stay loaded; the lap tables stay empty.
  if (strcmp(token, "checkpoints:") != 0) {
    stream_close(s);
    return;
  }
  checkpoint c;
  memset(&c, 0, sizeof c);
  // The radius comes first in the file although it is stored after the vectors; write_timing_gates
  // uses the same order.
  while ((int)cps.size() < max_checkpoints &&
         stream_scanf(s, "%f [ %f %f %f ] [ %f %f %f ] ", &c.radius, &c.x, &c.y, &c.z, &c.dx, &c.dy, &c.dz) == 7) {
    if (!finite4(c.radius, c.x, c.y, c.z) || !finite4(c.dx, c.dy, c.dz, 0.0f)) continue;
    c.rider_down = 0;
    cps.push_back(c);
  }
  if (stream_scanf(s, " %80s ", token) != 1) token[0] = 0;
  if (strcmp(token, "firstlap:") == 0) {
    read_lap(s, &laps, &first_lap_all, &first_lap_sections);
    if (stream_scanf(s, " %80s ", token) != 1) token[0] = 0;
  }
  if (strcmp(token, "normallap:") == 0) read_lap(s, &laps, &normal_lap_all, &normal_lap_sections);
  stream_close(s);

  int count = (int)cps.size();
  // Entries are clamped only now, when the number of accepted checkpoints is known. With 10
  // checkpoints, 100012 splits into the flag and 12, which is cut to 9 and stored as 100009.
  for (int& e : laps) {
    if (e < 0) {
      e = 0;
    } else {
      int flag = e >= gate_no_section_flag ? gate_no_section_flag : 0;
      int part = e % gate_no_section_flag;
      if (part > count - 1) part = count - 1 < 0 ? 0 : count - 1;
      e = flag + part;
    }
  }
  // Both laps need at least one entry without the flag; otherwise no table is allocated.
  if (count > 0 && first_lap_all > 0 && normal_lap_all > 0 && first_lap_sections > 0 && normal_lap_sections > 0) {
    checkpoints = (checkpoint*)xmalloc(sizeof(checkpoint) * (size_t)count);
    memcpy(checkpoints, cps.data(), sizeof(checkpoint) * (size_t)count);
    checkpoint_count = count;
    lap_sequence = (int*)xmalloc(sizeof(int) * laps.size());
    memcpy(lap_sequence, laps.data(), sizeof(int) * laps.size());
    line_store_create(first_lap_sections + normal_lap_sections);
    if (verbose >= 1)
      log_printf("Found %d timing gates, first lap has %d gates, normal lap has %d\n", checkpoint_count,
                 first_lap_all, normal_lap_all);
    return;
  }
  // read_lap has already raised these counts. Left as they are, they would send readers into a
  // null lap_sequence.
  first_lap_all = normal_lap_all = first_lap_sections = normal_lap_sections = 0;
}

int write_timing_gates(const char* path) {
  safe_write f;
  if (!safe_write_open(&f, path)) {
    console_print("Can't open 'timing_gates'\n");
    return 0;
  }
  stream* s = f.s;
  // Empty sections are left out together with their heading, and the loader accepts a file that
  // starts at "checkpoints:".
  if (start_gate_count > 0) {
    safe_write_check(&f, stream_printf(s, "startinggate:\n"));
    for (int k = 0; k < start_gate_count; k++) {
      const start_gate* g = &start_gates[k];
      safe_write_check(&f, stream_printf(s, "[%f %f %f]", (double)g->x, (double)g->y, (double)g->z));
      safe_write_check(&f, stream_printf(s, " %f\n", (double)g->angle));
    }
  }
  if (checkpoint_count > 0) {
    safe_write_check(&f, stream_printf(s, "checkpoints:\n"));
    for (int k = 0; k < checkpoint_count; k++) {
      const checkpoint* c = &checkpoints[k];
      safe_write_check(&f, stream_printf(s, "%f [%f %f %f] [%f %f %f]\n", (double)c->radius, (double)c->x,
                                         (double)c->y, (double)c->z, (double)c->dx, (double)c->dy, (double)c->dz));
    }
  }
  if (first_lap_all > 0) {
    safe_write_check(&f, stream_printf(s, "firstlap:\n"));
    for (int k = 0; k < first_lap_all; k++) safe_write_check(&f, stream_printf(s, "%d ", lap_sequence[k]));
    safe_write_check(&f, stream_printf(s, "\n"));
  }
  if (normal_lap_all > 0) {
    safe_write_check(&f, stream_printf(s, "normallap:\n"));
    for (int k = 0; k < normal_lap_all; k++)
      safe_write_check(&f, stream_printf(s, "%d ", lap_sequence[first_lap_all + k]));
    safe_write_check(&f, stream_printf(s, "\n"));
  }
  return safe_write_close(&f);
}

int save_timing_gates() {
  // The longest folder has 255 characters; with "@", "/timing_gates" and the terminator that makes
  // 270 of the 288 bytes.
  char name[track_name_size + 32];
  snprintf(name, sizeof name, "@%s/timing_gates", track.folder);
  return write_timing_gates(name);
}
