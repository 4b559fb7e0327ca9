// Rider collisions with the track: the terrain, then every statue of the statue grid
// near the rider. The race tick calls it once per tick for each rider it collides with
// the track.
#pragma once

struct bike;

void track_collide_rider(bike* b);
// The statue part of track_collide_rider alone, for a race tick that has collided the
// rider with the terrain already.
void track_collide_statues(bike* b);

// A statue a rider touched, and where the rider's frame body was.
struct statue_hit {
  int statue;
  float frame[3];
};
struct statue_hit_list {
  statue_hit* items;
  int count, capacity;
};
// track_collide_statues in two halves, so that riders can be collided side by side:
// the first finds the rider's statue contacts (its contact joints and its own state, as
// track_collide_statues does) and lists the statues it hit, writing nothing shared; the
// second marks the listed statues and start gates as hit in this tick and empties the
// list. The list keeps its memory.
void track_collide_statues_apart(bike* b, statue_hit_list* hits);
void track_note_statue_hits(statue_hit_list* hits);
