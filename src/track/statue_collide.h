// Rider collisions with the track: the terrain, then every statue of the statue grid
// near the rider. The race tick calls it once per tick for each rider it collides with
// the track.
#pragma once

struct bike;

void track_collide_rider(bike* b);
// The statue part of track_collide_rider alone, for a race tick that has collided the
// rider with the terrain already.
void track_collide_statues(bike* b);
