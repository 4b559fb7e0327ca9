// A rider against the track: the terrain first, then every statue that the statue grid
// lists in the cells under the rider's 12-foot square. Several cells' ascending lists
// are merged into one without duplicates through the two scratch lists, so a statue in
// four cells is hit once. A hit on a start gate also tells the gate which side of its
// hinge the rider is on. The race tick calls this once per tick per rider.
#include "track/statue_collide.h"

#include "bike/bike.h"
#include "bike/collide.h"
#include "game/race.h"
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

}  // namespace

void track_collide_rider(bike* b) {
  bike_collide_world(b);
  track_collide_statues(b);
}

void track_collide_statues(bike* b) {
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
        index_list* dst = &collide_scratch[next];
        merge_lists(list, cell, dst);
        list = dst;
        next ^= 1;
      }
    }
  }

  for (int k = 0; k < list->count; k++) {
    int index = list->items[k];
    if (index < 0 || index >= statue_count) continue;
    statue* s = &statues[index];
    if (!s->shape_instance) continue;
    float position[3] = {s->x, s->y, s->z};
    const float* rotation = s->angle >= 3.25f ? identity : s->orientation;
    if (!bike_collide_statue(b, s->shape_instance, nullptr, position, rotation)) continue;
    s->last_hit_tick = race_state.tick;
    int gate = start_gate_of_statue(index);
    if (gate >= 0) {
      float frame_pos[3] = {px, (float)p[1], pz};
      start_gate_note_hit(gate, frame_pos, race_state.tick);
    }
  }
}
