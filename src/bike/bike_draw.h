// Drawing of one bike and its rider into the current GL view: the part meshes on their
// bodies, the skinned rider body, the helmet, the number plates, an environment-mapped
// layer, and at verbose level 2 the robot's current line. The scene renderer calls
// draw_bike once per occupied rider slot and frame, after setting the camera and
// model_alpha (render/scene.h).
#pragma once

#include <ode/ode.h>

#include "render/texture.h"

struct bike;
struct line_point;

// View modes: 0 seen from outside; 1 the camera rides on it with the rider hidden;
// 2 the camera rides on it with the rider shown (first-person body, no helmet).
enum bike_view_mode { bike_view_outside = 0, bike_view_rider_hidden = 1, bike_view_rider_shown = 2 };

void draw_bike(bike* b, int view_mode, const float eye[3]);
// Pushes the GL matrix and multiplies it by the body's pose; returns the position and
// rotation (row by row) for the mesh call. The caller pops.
void push_body_matrix(dBodyID body, float position[3], float rotation[9]);
// The colour texture on unit 0 and, with shaders, the maps on units 1 and 2 and the
// matching program.
void bind_part_textures(texture_id colour, texture_id normal_map, texture_id specular_map);
// With shaders only: the normal map on unit 1 and the env program that goes with it.
void bind_env_normal_map(texture_id normal_map);
// One marker of a robot line inside an open quad batch.
void draw_line_marker(const line_point* p, const float colour[3], float size);
