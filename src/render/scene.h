// The scene renderer: projection, the 3-D view from a camera or a rider's eyes.
#pragma once

#include <ode/ode.h>

void set_projection(float width, float height);
void render_scene(const float eye[3], const float rotation[9], int first_person_slot);
void render_first_person(dBodyID rider_body, int slot);
