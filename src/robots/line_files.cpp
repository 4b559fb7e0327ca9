// The per-track lines files "lines_novice", "lines_amateur" and "lines_expert" in the
// "ct03" text format: the section count, then per section its number of lines and per
// line nine statistics and its points. The race restart loads one after clearing the
// store and saves the previous one before; shutdown saves once more. A lines file is
// outside input: counts are capped, statistics clamped, non-finite points drop the line.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/stream.h"
#include "game/cmdline.h"
#include "game/util.h"
#include "platform/sys.h"
#include "robots/line_store.h"
#include "track/safe_write.h"
#include "track/track.h"

int lines_file_index = -1;

static int clamp_int(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Brings the nine numbers of a line from a file into their ranges: times 0..1000000,
// sums 0..100000000, runs and failures 0..65535, halving runs and failures (keeping
// the averages) while they are too large, as a line learnt over very many races is.
static void clamp_statistics(line_slot* s) {
  s->time_a = clamp_int(s->time_a, 0, line_empty_time);
  s->time_b = clamp_int(s->time_b, 0, line_empty_time);
  s->best_a = clamp_int(s->best_a, 0, line_empty_time);
  s->best_b = clamp_int(s->best_b, 0, line_empty_time);
  if (s->runs < 0) s->runs = 0;
  if (s->failures < 0) s->failures = 0;
  if (s->sum_a < 0) s->sum_a = 0;
  if (s->sum_b < 0) s->sum_b = 0;
  for (int pass = 0; pass < 17; pass++) {
    if (!(s->sum_b > 100000000 || s->runs > 65535 || s->failures > 65535)) break;
    int h = s->runs / 2;
    if (h != 0) {
      s->sum_a = (s->sum_a / s->runs) * h;
      s->sum_b = (s->sum_b / s->runs) * h;
      s->runs = h;
    }
    s->failures /= 2;
  }
  if (s->sum_a > 100000000) s->sum_a = 100000000;
  if (s->sum_b > 100000000) s->sum_b = 100000000;
  if (s->runs > 65535) s->runs = 65535;
  if (s->failures > 65535) s->failures = 65535;
}

static int read_point(stream* s, line_point* p) {
  return stream_scanf(s, " [ %f %f %f ] %f %f ", &p->x, &p->y, &p->z, &p->speed, &p->lean) == 5;
}

static bool point_finite(const line_point& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(p.speed) &&
         std::isfinite(p.lean);
}

int lines_read_slot(stream* s, line_slot* slot) {
  line_slot v;
  if (stream_scanf(s, " %d %d %d %d %d %d %d %d %d ", &v.point_count, &v.time_a, &v.time_b, &v.runs, &v.best_a,
                   &v.best_b, &v.sum_a, &v.sum_b, &v.failures) != 9)
    return 0;
  // A line of no points, of a negative count or of more points than any section holds
  // is read past (as far as it scans) and dropped.
  bool keep = slot && v.point_count > 0 && v.point_count <= line_max_points;
  if (!keep) {
    line_point p;
    for (int i = 0; i < v.point_count && i < line_max_points; i++)
      if (!read_point(s, &p)) break;
    return 0;
  }
  line_point* points = (line_point*)xmalloc(sizeof(line_point) * (size_t)v.point_count);
  bool ok = true;
  for (int i = 0; i < v.point_count; i++) {
    if (!read_point(s, &points[i])) {
      ok = false;
      break;
    }
    if (!point_finite(points[i])) ok = false;  // keep reading: the next line still loads
  }
  if (!ok) {
    free(points);
    return 0;
  }
  line_slot_clear(slot);
  slot->points = points;
  slot->point_count = v.point_count;
  slot->time_a = v.time_a;
  slot->time_b = v.time_b;
  slot->runs = v.runs;
  slot->best_a = v.best_a;
  slot->best_b = v.best_b;
  slot->sum_a = v.sum_a;
  slot->sum_b = v.sum_b;
  slot->failures = v.failures;
  slot->line_id = ++line_id_counter;
  clamp_statistics(slot);
  return 1;
}

int lines_read_stream(stream* s) {
  if (!line_store) return 0;
  int sections = 0;
  if (stream_scanf(s, "ct03 %d ", &sections) != 1 || sections != line_store_section_count) return 0;
  for (int k = 0; k < sections; k++) {
    int n = 0;
    if (stream_scanf(s, " %d ", &n) != 1 || n < 0 || n > line_max_file_lines) break;
    if (verbose >= 1) log_printf("%d: %d\n", k, n);
    line_slot* slots = line_store_slots(k);
    for (int j = 0; j < n; j++) lines_read_slot(s, j < line_slot_count ? &slots[j] : nullptr);
  }
  return 1;
}

void lines_load(int skill) {
  lines_file_index = skill;
  const char* name = lines_file_name(skill);
  if (!line_store || !name || !track.folder[0]) return;
  std::string path = std::string("@") + track.folder + "/" + name;
  stream* s = stream_open(path.c_str(), "rb");
  if (!s) return;
  lines_read_stream(s);
  stream_close(s);
}

int lines_write_stream(stream* s) {
  if (!line_store) return 0;
  bool ok = stream_printf(s, "ct03 %d\n", line_store_section_count) >= 0;
  for (int k = 0; k < line_store_section_count && ok; k++) {
    const line_slot* slots = line_store_slots(k);
    int used = 0;
    for (int i = 0; i < line_slot_count; i++)
      if (slots[i].point_count > 0) used++;
    ok = stream_printf(s, "%d\n", used) >= 0;
    for (int i = 0; i < line_slot_count && ok; i++) {
      const line_slot* l = &slots[i];
      if (l->point_count <= 0) continue;
      ok = stream_printf(s, "%d %d %d %d %d %d %d %d %d\n", l->point_count, l->time_a, l->time_b, l->runs, l->best_a,
                         l->best_b, l->sum_a, l->sum_b, l->failures) >= 0;
      for (int p = 0; p < l->point_count && ok; p++) {
        const line_point& q = l->points[p];
        ok = stream_printf(s, "[%f %f %f] %f %f\n", (double)q.x, (double)q.y, (double)q.z, (double)q.speed,
                           (double)q.lean) >= 0;
      }
    }
  }
  return ok;
}

int lines_write_file(const char* name) {
  if (!line_store) return 0;
  safe_write f;
  if (!safe_write_open(&f, name)) {
    log_printf("Can't write the lines file '%s'\n", name);
    return 0;
  }
  safe_write_check(&f, lines_write_stream(f.s) ? 0 : -1);
  return safe_write_close(&f);
}

void lines_save(const char* file_name) {
  if (!learn_flag || !line_store || !file_name || !track.folder[0]) return;
  std::string path = std::string("@") + track.folder + "/" + file_name;
  lines_write_file(path.c_str());
}
