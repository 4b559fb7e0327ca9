// The chase and free cameras: drawn once per frame, steered once per tick from the
// control channel sums.
#pragma once

void chase_camera_render();
void free_camera_render();
void chase_camera_control(const float* channel_sums);
void free_camera_control(const float* channel_sums);
