// A rider against the track: the terrain first, then every statue that the statue grid
// lists in the cells under the rider's 12-foot square. Several cells' ascending lists
// are merged into one without duplicates through two scratch lists, so a statue in four
// cells is hit once. A hit marks the statue with the tick, and on a start gate also
// tells the gate which side of its hinge the rider is on. The race tick calls this once
// per tick per rider, for several riders side by side on the worker threads: the
// collisions of one rider then write nothing that another rider's read or write (each
// thread places the statue shapes in copies of its own and lists the hits), and the
// hits are marked afterwards, rider by rider.
#include "track/statue_collide.h"

#include <cstdlib>
#include <cstring>

#include "bike/bike.h"
#include "bike/collide.h"
#include "bike/shape.h"
#include "game/race.h"
#include "game/util.h"
#include "track/timing_gates.h"
#include "track/track_objects.h"

namespace {

constexpr float search_half_width = 6.0f;  // ft around the frame body

// dst = the ascending union of two ascending lists (equal entries once). An entry
// that can't be stored is skipped.
void merge_lists(const index_list* a, const index_list* b, index_list* dst) {
  dst->count = 0;
  int i = 0, j = 0;
  while (i < a->count || j < b->count) {
    int v;
    if (j >= b->count || (i < a->count && a->items[i] < b->items[j])) {
      v = a->items[i++];
    } else if (i >= a->count || b->items[j] < a->items[i]) {
      v = b->items[j++];
    } else {
      v = a->items[i++];
      j++;
    }
    index_list_append(dst, v);
  }
}

const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// A thread's merge lists and its copy of the statue shape being tested (collisions
// place a shape's spheres in the world, so threads may not share one).
struct statue_scratch {
  index_list merged[2];
  shape copy;
  int capacity;  // spheres the copy has room for
};
thread_local statue_scratch scratch;

shape* own_copy(const shape* s) {
  statue_scratch& t = scratch;
  if (t.capacity < s->count) {
    t.copy.spheres = (shape_sphere*)xrealloc(t.copy.spheres, (size_t)s->count * sizeof(shape_sphere));
    t.capacity = s->count;
  }
  shape_sphere* spheres = t.copy.spheres;
  t.copy = *s;
  t.copy.spheres = spheres;
  if (s->count > 0) memcpy(spheres, s->spheres, (size_t)s->count * sizeof(shape_sphere));
  return &t.copy;
}

}  // namespace

void track_collide_rider(bike* b) {
  bike_collide_world(b);
  track_collide_statues(b);
}

void track_collide_statues(bike* b) {
  static statue_hit_list hits;
  track_collide_statues_apart(b, &hits);
  track_note_statue_hits(&hits);
}

void track_collide_statues_apart(bike* b, statue_hit_list* hits) {
  hits->count = 0;
  dBodyID frame = b->bodies[bike_body_frame];
  if (!frame) return;
  const dReal* p = dBodyGetPosition(frame);
  float px = (float)p[0], pz = (float)p[2];
  int c0 = statue_grid_cell(px - search_half_width), c1 = statue_grid_cell(px + search_half_width);
  int r0 = statue_grid_cell(pz - search_half_width), r1 = statue_grid_cell(pz + search_half_width);
  const index_list* list = &statue_grid[r0 * 8 + c0];
  if (c0 != c1 || r0 != r1) {
    int next = 0;
    bool first = true;
    for (int row = r0; row <= r1; row++) {
      for (int col = c0; col <= c1; col++) {
        const index_list* cell = &statue_grid[row * 8 + col];
        if (first) {
          list = cell;
          first = false;
          continue;
        }
        index_list* dst = &scratch.merged[next];
        merge_lists(list, cell, dst);
        list = dst;
        next ^= 1;
      }
    }
  }
  // A statue beyond the reach of every part of the bike is left out (none of its tests
  // would find a contact), and so is never copied.
  bike_bounds bounds;
  bike_bounds_get(b, &bounds);
  for (int k = 0; k < list->count; k++) {
    int index = list->items[k];
    if (index < 0 || index >= statue_count) continue;
    statue* s = &statues[index];
    if (!s->shape_instance) continue;
    const bike_bounds statue_bounds = {{s->x, s->y, s->z}, s->shape_instance->bounding_radius + 0.25f, 1};
    if (!bike_bounds_meet(&bounds, &statue_bounds)) continue;
    float position[3] = {s->x, s->y, s->z};
    const float* rotation = s->angle >= 3.25f ? identity : s->orientation;
    if (!bike_collide_statue(b, own_copy(s->shape_instance), nullptr, position, rotation)) continue;
    if (hits->count == hits->capacity) {
      int capacity = hits->capacity ? hits->capacity * 2 : 8;
      hits->items = (statue_hit*)xrealloc(hits->items, (size_t)capacity * sizeof(statue_hit));
      hits->capacity = capacity;
    }
    statue_hit* h = &hits->items[hits->count++];
    h->statue = index;
    h->frame[0] = px;
    h->frame[1] = (float)p[1];
    h->frame[2] = pz;
  }
}

void track_note_statue_hits(statue_hit_list* hits) {
  for (int k = 0; k < hits->count; k++) {
    const statue_hit& h = hits->items[k];
    if (h.statue < 0 || h.statue >= statue_count) continue;
    statues[h.statue].last_hit_tick = race_state.tick;
    int gate = start_gate_of_statue(h.statue);
    if (gate >= 0) start_gate_note_hit(gate, h.frame, race_state.tick);
  }
  hits->count = 0;
}
