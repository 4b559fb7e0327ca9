// Gate progress and line learning: once per race tick for every rider the race tick
// updates, gates_and_lines_update detects a checkpoint crossing, records the tick of
// every gate-order position passed, ends laps and the race for the rider and calls
// update_results. Around that it keeps the rider's down state and teaches the robots:
// riders without a personality drop a line point every 32 ticks, and at each
// section-start gate the samples of the section before become a line of the store when
// they are good enough; robots add their run times to the line they followed, or are
// charged a failure.
#include <cmath>
#include <cstdint>
#include <cstring>

#include <ode/ode.h>

#include "bike/bike.h"
#include "bike/body_util.h"
#include "game/cmdline.h"
#include "game/race.h"
#include "game/results.h"
#include "game/util.h"
#include "platform/sys.h"
#include "robots/line_store.h"
#include "robots/robots.h"
#include "track/timing_gates.h"

namespace {

// One tick in seconds; the physics runs 128 ticks a second, so 32 ticks are a quarter second.
constexpr float dt = 1.0f / 128.0f;

line_point* points_of(growable_array* a) { return (line_point*)a->items; }

// Sets the element size only while the array is still untouched. An array that already holds
// another size is left alone, and sample_point then skips its append.
void points_array_ready(growable_array* a) {
  if (a->element_size == 0 && a->count == 0) a->element_size = (int)sizeof(line_point);
}

// The lap-sequence entry of gate-order position e (e >= 0).
int position_entry(int e) {
  // The first lap's entries come once, then the normal lap's repeat. With first_lap_all 5 and
  // normal_lap_all 4, position 10 reads entry 5 + 5 % 4 = 6.
  if (e < first_lap_all) return lap_sequence[e];
  return lap_sequence[first_lap_all + (e - first_lap_all) % normal_lap_all];
}

// Strips the no-section flag and clamps the rest, so the result is a valid index into checkpoints
// as long as there is at least one.
int position_checkpoint(int e) {
  int c = position_entry(e);
  if (c >= gate_no_section_flag) c -= gate_no_section_flag;
  return c < 0 ? 0 : c >= checkpoint_count ? checkpoint_count - 1 : c;
}

bool is_section_start(int e) { return e >= 0 && position_entry(e) < gate_no_section_flag; }

// With 5 first-lap and 4 normal-lap entries, the laps end at positions 4, 8, 12 and so on.
bool is_lap_end(int e) { return e + 1 >= first_lap_all && (e + 1 - first_lap_all) % normal_lap_all == 0; }

// The range test must come before the tick is fetched; -1 marks a position inside the array that
// was not crossed.
bool has_tick(const bike* b, int e) { return e >= 0 && e < b->gate_ticks.count && bike_get_gate_tick(b, e) != -1; }

// The nearest section-start position before p; negative when the search runs below 0.
int previous_section_start(int p) {
  int q = p - 1;
  while (q >= 0 && !is_section_start(q)) q--;
  return q;
}

// Positions before the first gate count as tick 0, so times that begin there run from race tick 0
// and not from start_tick.
int tick_at(const bike* b, int p) { return p < 0 ? 0 : bike_get_gate_tick(b, p); }

// Only the counts are reset; the buffers stay for reuse, and the spoiled_sections bits are not
// touched.
void empty_samples(bike* b) {
  b->samples[0].count = 0;
  b->samples[1].count = 0;
}

void forget_noted_lines(bike* b) {
  for (int& id : b->noted_line_ids) id = 0;
}

// Lines are found by id and not by slot index, because a slot may have been given another line
// since the id was noted. Id 0 is refused since free slots carry it.
line_slot* slot_with_id(int s, int id) {
  line_slot* slots = line_section_slots(s);
  if (!slots || id == 0) return nullptr;
  for (int i = 0; i < line_slot_count; i++)
    if (slots[i].line_id == id) return &slots[i];
  return nullptr;
}

int add_capped(int sum, int v) {
  int64_t r = (int64_t)sum + v;
  return r > INT32_MAX ? INT32_MAX : r < 0 ? 0 : (int)r;
}

// A rider without personality passed section-start position e in order.
void lines_learn_section(bike* b, int e) {
  // A line is judged one section late: at gate e the section before W is the candidate, because
  // its time_b also needs the ticks of W.
  int W = gate_to_line_section(e);
  if (W > 0 && line_store) {
    int p2 = e, p1 = previous_section_start(p2), p0 = p1 < 0 ? p1 - 1 : previous_section_start(p1);
    bool gap = false;
    // Every position from p0 to p2 needs a tick, flagged ones included; one skipped gate makes
    // both times meaningless. The caller has already recorded the tick of e.
    for (int p = p0 < 0 ? 0 : p0; p <= p2 && !gap; p++) gap = !has_tick(b, p);
    if (!gap) {
      int t0 = tick_at(b, p0), t1 = tick_at(b, p1), t2 = tick_at(b, p2);
      // Gate ticks 640, 1280 and 1792 give time_a 640 (5 s) and time_b 1152 (9 s).
      int time_a = t1 - t0, time_b = t2 - t0;
      int k = line_section_wrap(W - 1);
      // Two buffers alternate by section parity: one holds the finished section judged here, the
      // other the section that has just ended.
      growable_array* samples = &b->samples[(W - 1) % 2];
      line_slot* slots = line_store_slots(k);
      if (!slots) {
      } else if (samples->count == 0 || (b->spoiled_sections & (1 << ((W - 1) % 2)))) {
        if (verbose >= 1) log_printf("auto pilot: %d canceled\n", k);
      } else {
        const line_point* pts = points_of(samples);
        // A duplicate has the same point count, and each point lies within 1/16 ft and 1/16 ft/s
        // of its counterpart. Airborne speeds are negative, so a jump never matches the same
        // stretch ridden on the ground. Free slots drop out at the count test, before their null
        // points are read.
        bool duplicate = false;
        for (int i = 0; i < line_slot_count && !duplicate; i++) {
          const line_slot& s = slots[i];
          if (s.point_count != samples->count) continue;
          bool same = true;
          for (int p = 0; p < s.point_count && same; p++) {
            float dx = s.points[p].x - pts[p].x, dy = s.points[p].y - pts[p].y, dz = s.points[p].z - pts[p].z;
            same = std::fabs(s.points[p].speed - pts[p].speed) <= 0.0625f && dx * dx + dy * dy + dz * dz <= 0.00390625f;
          }
          duplicate = same;
        }
        if (duplicate) {
          if (verbose >= 1) log_printf("auto pilot: %d rejected (duplicate)\n", k);
        } else {
          int pick = -1;
          for (int i = 0; i < line_slot_count && pick < 0; i++)
            if (slots[i].point_count == 0) pick = i;
          // A newcomer is held to the score of an untried line, time_b * 5 / 4, against the slot's
          // own score. With time_b 1152 it needs a slot scoring 1440 or more; a free slot scores
          // 1250000.
          if (pick < 0) pick = lines_pick_eviction_slot(k);
          if (pick < 0) {
          } else if ((int64_t)time_b * 5 / 4 > lines_slot_score(&slots[pick])) {
            if (verbose >= 1) log_printf("auto pilot: %d rejected (too slow)\n", k);
          } else {
            line_slot* s = &slots[pick];
            if (verbose >= 1)
              log_printf("auto pilot: evicting %d (times: %.2f %.2f tested (%d %d): %.2f %.2f repl: %f %f)\n", k,
                         s->time_a * (double)dt, s->time_b * (double)dt, s->runs, s->failures,
                         s->runs ? (double)s->sum_a / s->runs * dt : 0.0, s->runs ? (double)s->sum_b / s->runs * dt : 0.0,
                         time_a * (double)dt, time_b * (double)dt);
            // The slot owns its points, while the rider's buffer is about to be reused, so the
            // samples are copied.
            line_point* copy = (line_point*)xmalloc(sizeof(line_point) * (size_t)samples->count);
            memcpy(copy, pts, sizeof(line_point) * (size_t)samples->count);
            int picked = s->picked_tick;
            line_slot_clear(s);
            s->points = copy;
            s->point_count = samples->count;
            s->time_a = time_a;
            s->time_b = time_b;
            // The fresh id makes ids that robots noted for the evicted line stop matching, so
            // their results are not booked on this one.
            s->line_id = ++line_id_counter;
            s->picked_tick = picked;
          }
        }
      }
    }
  }
  // Runs whatever became of the candidate. If W is 5, buffer 0 held section 4; with next 6 it is
  // emptied for that section, while buffer 1 keeps section 5 for the next judgement.
  int next = gate_to_line_section(e + 1);
  b->samples[next % 2].count = 0;
  b->spoiled_sections &= ~(1 << (next % 2));
}

// 1 when the frame lies within 4 ft of the robot's line at its progress and the line
// is not much slower there than the robot.
bool robot_on_line(const bike* b) {
  int count = b->robot_line.count;
  if (count <= 0 || !b->robot_line.items) return false;
  const line_point* pts = (const line_point*)b->robot_line.items;
  int j = (int)robot_line_progress(b);
  auto clamp_index = [count](int i) { return i < 0 ? 0 : i >= count ? count - 1 : i; };
  const line_point& A = pts[clamp_index(j - 1)];
  const line_point& B = pts[clamp_index(j)];
  const dReal* P = dBodyGetPosition(b->bodies[bike_body_frame]);
  double ab[3] = {(double)B.x - A.x, (double)B.y - A.y, (double)B.z - A.z};
  double ap[3] = {P[0] - A.x, P[1] - A.y, P[2] - A.z};
  double ll = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
  double pp = ap[0] * ap[0] + ap[1] * ap[1] + ap[2] * ap[2];
  double d2 = pp;
  // Squared distance to the endless line through A and B, height included. With A at the origin, B
  // at (10, 0, 0) and the frame at (3, 0, 4), it is 25 - 900 / 100 = 16, which still passes. Where
  // A and B coincide, as at point 0, the distance to A is used.
  if (ll > 1e-12) {
    double along = ap[0] * ab[0] + ap[1] * ab[1] + ap[2] * ab[2];
    d2 = pp - along * along / ll;
  }
  if (d2 > 16.0) return false;
  float v = bike_get_speed(b);
  // Fails only when both points are slower than 15/16 of the robot's speed: at 32 ft/s, both below
  // 30.
  return !(std::fabs(A.speed) < 0.9375f * v && std::fabs(B.speed) < 0.9375f * v);
}

// A robot passed section-start position e.
void lines_rate_robot_run(bike* b, int e) {
  int W = gate_to_line_section(e);
  if (W <= 0 || !line_store) {
    empty_samples(b);
    return;
  }
  if (!robot_on_line(b)) {
    lines_charge_failure(b, gate_to_line_section(e));
    forget_noted_lines(b);
    empty_samples(b);
    return;
  }
  int p2 = e, p1 = previous_section_start(p2), p0 = p1 < 0 ? p1 - 1 : previous_section_start(p1);
  // The first gate missed after p0 and up to p1 is charged to its own section, and the run is not
  // counted.
  for (int p = p0 + 1; p <= p1; p++) {
    if (p < 0 || has_tick(b, p)) continue;
    lines_charge_failure(b, gate_to_line_section(p));
    forget_noted_lines(b);
    empty_samples(b);
    return;
  }
  for (int p = p0 < 0 ? 0 : p0; p <= p2; p++)
    if (!has_tick(b, p)) {
      empty_samples(b);
      return;
    }
  int t0 = tick_at(b, p0), t1 = tick_at(b, p1), t2 = tick_at(b, p2);
  int run_a = t1 - t0, run_b = t2 - t0;
  // The run is booked on the section before W, as in lines_learn_section. If the noted id was
  // dropped or its line replaced, no slot matches and nothing is counted.
  int s = W - 1;
  line_slot* slot = slot_with_id(s, b->noted_line_ids[s % 4]);
  if (slot) {
    if (slot->runs < 65535) slot->runs++;
    if (run_a < slot->best_a) slot->best_a = run_a;
    if (run_b < slot->best_b) slot->best_b = run_b;
    slot->sum_a = add_capped(slot->sum_a, run_a);
    slot->sum_b = add_capped(slot->sum_b, run_b);
  }
  empty_samples(b);
}

// The robot finished: it slows down along the rest of its line.
void robot_slow_down(bike* b) {
  int c = b->robot_line.count;
  if (c <= 0 || !b->robot_line.items) return;
  line_point* pts = (line_point*)b->robot_line.items;
  int j0 = (int)robot_line_progress(b);
  if (j0 < 0) j0 = 0;
  // The factor falls evenly from 1 at j0: with c 12 and j0 8 it is 1, 0.8125, 0.625, 0.4375.
  // Scaling keeps the sign, so airborne points stay marked.
  for (int j = j0; j < c; j++) pts[j].speed *= 0.25f + 0.75f * (float)(c - j) / (float)(c - j0);
}

void sample_point(bike* b) {
  dBodyID frame = b->bodies[bike_body_frame];
  const dReal* p = dBodyGetPosition(frame);
  line_point pt;
  pt.x = (float)p[0];
  pt.y = (float)p[1];
  pt.z = (float)p[2];
  pt.speed = bike_get_speed(b);
  pt.lean = body_lean_angle(frame);
  if (!(b->front_contact.depth > 0) && !(b->rear_contact.depth > 0)) pt.speed = std::copysign(pt.speed, -1.0f);
  // Chosen by the section of the gate ahead, the same parity rule by which lines_learn_section
  // finds the samples again.
  growable_array* a = &b->samples[gate_to_line_section(b->next_gate) % 2];
  points_array_ready(a);
  if (a->element_size == (int)sizeof(line_point)) array_append(a, &pt);
}

// The front wheel must be within the radius in the ground plane and on or past the checkpoint's
// plane along (dx, dz); height plays no part.
bool crosses(const bike* b, int e) {
  const checkpoint& c = checkpoints[position_checkpoint(e)];
  const dReal* P = dBodyGetPosition(b->bodies[bike_body_front_wheel]);
  float x = (float)P[0] - c.x, z = (float)P[2] - c.z;
  return x * x + z * z <= c.radius * c.radius && x * c.dx + z * c.dz >= 0;
}

}  // namespace

int gate_position_checkpoint(int e) { return e >= 0 && lap_sequence && checkpoint_count > 0 ? position_checkpoint(e) : -1; }

void lines_charge_failure(bike* b, int s) {
  // The noted id is cleared before the lookup, so charging the same section again finds no line
  // and counts nothing.
  int& noted = b->noted_line_ids[ring_index(s, 4)];
  int id = noted;
  noted = 0;
  line_slot* slot = slot_with_id(s, id);
  if (slot && slot->failures < 65535) slot->failures++;
}

void gates_and_lines_update(bike* b) {
  if (!b || checkpoint_count <= 0 || !checkpoints || !lap_sequence || first_lap_all <= 0 || normal_lap_all <= 0 ||
      b->finished)
    return;
  const int T = race_state.tick, S = race_state.start_tick;

  // Sampled before the gate scan, so a point taken on the crossing tick still belongs to the
  // section being left.
  if (T % 32 == 0 && b->personality == 0) sample_point(b);

  // State 1 lasts until the next update, which charges the failure once and moves to 2; a gate
  // crossing returns it to 0. The first two seconds after start_tick are exempt, as riders are
  // still pulling away.
  if (b->down_state == 0) {
    if (T * dt > S * dt + 2.0f && bike_get_speed(b) < 5.0f) b->down_state = 1;
  } else if (b->down_state == 1) {
    b->down_state = 2;
    if (b->personality != 0) {
      lines_charge_failure(b, gate_to_line_section(b->next_gate));
      // A fall within a second of the last gate is charged to that gate's section too.
      int prev = b->next_gate - 1;
      if (has_tick(b, prev) && T - bike_get_gate_tick(b, prev) < 128)
        lines_charge_failure(b, gate_to_line_section(prev));
      forget_noted_lines(b);
    }
  }

  // Gate scan: the gate ahead and two beyond it, and three back for a skipped gate.
  const int g = b->next_gate;
  static const int offsets[5] = {-3, -2, 0, 1, 2};
  bool gap = false;
  int accepted = -1000;
  for (int i : offsets) {
    int e = g + i;
    if (e < 0) continue;
    if (!has_tick(b, e)) gap = true;
    if (!crosses(b, e)) {
      // An uncrossed, unrecorded lap end stops the scan, so no gate beyond it can be taken first.
      if (is_lap_end(e) && !has_tick(b, e)) return;
      continue;
    }
    // Gates behind count only once a missing tick has been seen at or before them; otherwise
    // riding back over a gate changes nothing.
    if (i < 0 && !gap) continue;
    accepted = i;
    break;
  }
  if (accepted == -1000) return;

  const int i = accepted, e = g + i;
  // Must precede the reset of down_state below. The mark is read one section later, when this
  // buffer is judged.
  if (b->down_state != 0) b->spoiled_sections |= 1 << (gate_to_line_section(g) % 2);
  b->next_gate = e;
  bike_set_gate_tick(b, e, T);
  if (is_section_start(e)) {
    if (b->personality == 0) {
      // After a skip or a step back the samples no longer match one section, so they are dropped.
      if (i == 0)
        lines_learn_section(b, e);
      else
        empty_samples(b);
    } else {
      lines_rate_robot_run(b, e);
    }
  }
  b->next_gate = e + 1;
  if (is_lap_end(e) && !b->finished) {
    int64_t L = race_state.final_lap;
    int64_t finish_gates = L == 0 ? 0 : (int64_t)first_lap_all + (int64_t)normal_lap_all * (L - 1) - 1;
    int leader = race_state.order_count > 0 ? race_state.order_table[0].gates : 0;
    int laps = e + 1 < first_lap_all ? 0 : (e + 1 - first_lap_all) / normal_lap_all + 1;
    // With 5 and 4 entries and L 3, position 12 gives (13 - 5) / 4 + 1 = 3 laps and finishes. A
    // rider with fewer laps also finishes here once the leader's gate count exceeds 12.
    if (leader > finish_gates || laps >= L) {
      b->finished = 1;
      if (b->personality != 0) robot_slow_down(b);
    }
  }
  update_results();
  b->down_state = 0;
}
