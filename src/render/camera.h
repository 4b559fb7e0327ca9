// The current camera: where the scene is seen from and heard from. The scene renderer
// sets position and rotation for every frame it draws; whoever chooses the view sets
// the listener velocity. The engine sound reads all three for Doppler, distance and pan.
// view_extent is the size of the view plane that set_projection chose; every 2-D
// drawing step (HUD, menus, widgets, editor) lays itself out in it.
#pragma once

struct camera_record {
  float position[3];           // world, feet
  float rotation[9];           // 3 × 3, row by row; columns: right, up, backward axes
  float listener_velocity[3];  // ft/s
};

// Eye coordinates = transpose(rotation) × (world − position). All zero until the first
// view has been set up.
extern camera_record camera;

// Half width and half height of the view plane at distance 1 in front of the eye.
struct view_extent_t {
  float half_width;
  float half_height;
};
extern view_extent_t view_extent;
