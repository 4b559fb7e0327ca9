// The default track's design: the centre-line spline of the lap, the profile of its
// jumps, berms and whoops along that line, and the height field, tile map and
// checkpoints built from them. tracks.cpp writes the files.
#pragma once

#include <string>
#include <vector>

struct track_point {
  float x, z;    // centre line, feet
  float tx, tz;  // unit tangent along travel
  float s;       // arc length from the finish line
  float bank;    // bank slope towards the outside of the turn (0 on straights)
  float side;    // +1 when the turn's outside lies to the right of travel, -1 left
  float feature; // height of the jump profile above the ground line
  float half_width;
};

struct track_feature {
  std::string kind;  // "tabletop", "double", "step-up", "rhythm", "whoops", "berm"
  float s0, s1;      // arc length range
  float height;
};

struct track_design {
  std::vector<track_point> line;  // every 2 ft along the lap, closed
  std::vector<track_feature> features;
  float length;  // ft
  int n;         // size exponent
  float L;       // spacing
  int S;
  std::vector<float> heights;           // S * S
  std::vector<unsigned char> tile_dirt; // per tile corner: 1 when on the track or start pad
  float start_height;                   // the flat start pad
};

// The ground before the track is cut in: rolling hills with a flat start area.
float design_ground(float x, float z);
// Builds the whole design (deterministic).
void design_build(track_design* d);
// Arc length of the centre-line sample nearest to (x, z).
float design_s_at(const track_design* d, float x, float z);
// Index of the centre-line sample at arc length s (wrapping).
int design_index_at(const track_design* d, float s);
