// The chase and free cameras: their state, the per-frame placement that ends in
// render_scene, the per-tick steering from the control channel sums (game/camera.h
// holds the four entry points the main loop calls), and average_terrain_height, which
// keeps both cameras above the ground.
#pragma once

#include "game/camera.h"

struct bike;
struct terrain;

// The chase camera of a rider who is not the local player.
struct chase_camera_t {
  float angle;     // radians around the rider, -pi..pi
  float distance;  // ft
  float height;    // ft above the target
};
extern chase_camera_t chase_camera;

struct free_camera_t {
  float position[3];
  float yaw, pitch;            // radians
  float yaw_rate, pitch_rate;  // radians per second
  float speed;                 // ft/s along the view direction
};
extern free_camera_t free_camera;

// Height of the terrain around (x, z) averaged over a disc of the radius with a
// one-sample soft edge. Without a height field: -1e9 (nothing to stay above).
float average_terrain_height(const terrain* t, float x, float z, float radius);

// The chase camera's eye and rotation for a bike (local: the local rider's rules,
// following the bike's heading and travel; else the chase_camera state).
void chase_camera_place(const bike* b, int local, float eye[3], float rotation[9]);
// The free camera's eye and rotation (looking along yaw and pitch).
void free_camera_place(float eye[3], float rotation[9]);
// Puts the free camera 5 ft above the bike's frame (race restart).
void free_camera_reset(const bike* b);
// The rotation (row by row; columns right, up, backward) of a camera at eye looking
// at target with y up. 0, with a level rotation, when target is straight above or
// below the eye.
int camera_look_at(const float eye[3], const float target[3], float rotation[9]);
