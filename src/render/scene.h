// The scene renderer: the projection, and the 3-D world drawn for one camera (sky,
// terrain, riders, statues, billboards with the roost dirt, the robots' lines in the
// debug view and lens flares) after animating the start-line objects from the race
// state. The main loop calls set_projection and one of render_first_person or (through
// the chase and free cameras) render_scene once per frame; the editor view calls
// draw_statues.
#pragma once

#include <ode/ode.h>

struct model;

// Viewport and perspective projection for a window of width × height pixels; sets
// view_extent (render/camera.h) and leaves the model-view matrix at identity.
void set_projection(float width, float height);
// The world seen from eye with rotation (row by row; columns right, up, backward);
// first_person_slot is the rider slot the camera rides in (0..39), -1 for none.
void render_scene(const float eye[3], const float rotation[9], int first_person_slot);
// The view from the rider body's helmet; sets the listener velocity to the body's.
void render_first_person(dBodyID rider_body, int slot);

// The view volume that scene_sphere_in_view tests against: the eye, its rotation and
// the view_extent of the last set_projection (render_scene sets it for the frame it
// draws and ends it afterwards).
void scene_set_view(const float eye[3], const float rotation[9]);
void scene_end_view();
// Whether a sphere (world coordinates) can touch the view volume of the frame
// render_scene is drawing, so that bikes, riders and statues wholly outside it are
// not drawn. Outside render_scene (the editor's view, direct draws in tests), or
// with scene_culling off, everything counts as in view. NaN bounds count as in view.
int scene_sphere_in_view(const float centre[3], float radius);
// The same for a model's rigid sphere drawn at position with a rotation (row by row,
// world = rotation × model); in view when the model has no such sphere.
int scene_model_in_view(const model* m, const float position[3], const float rotation[9]);
// 1 (the default) skips what lies outside the view; 0 draws everything, the way to
// show that skipping leaves the picture unchanged.
extern int scene_culling;

// The alpha of the statue and bike materials: 1, lowered while a fading rider is drawn.
extern float model_alpha;
// GL state of the lit model passes (statues, bikes): lighting on, a white ambient and
// diffuse material of model_alpha, alpha blending and modulated 2-D texturing.
void scene_lit_model_state();

struct statue;
// Every statue, lit pass then environment pass (the scene and the editor's view).
void draw_statues(const float eye[3]);
// One statue; env_pass selects the environment-mapped parts.
void draw_statue(statue* s, const float eye[3], int env_pass);

// The pieces of the scene that need no GL, for tests and the editor.
// Alpha of a rider driven from outside at distance d from the local rider, for a
// Ghost Fade Distance g: 0 at g/2 and nearer, 1 at g and farther (a distance of 0
// fades nothing: always 1).
float scene_ghost_alpha(float d, float g);
// Start-line objects for the race time: starter texture index (0..4) and walked
// fraction of its path; the lap board's lap from the leader's gates.
int scene_starter_stage(float t, float start_mark_seconds, float walk_time, float* walked);
int scene_lap_board_lap(int gates, int first_lap, int normal_lap);
// Orientation (row by row) turning a statue at position toward the eye: model x =
// normalize(up × e), y = up, z = normalize(horizontal e). 0 when the eye stands
// straight above or below (the orientation is left as it was).
int scene_facing_orientation(const float position[3], const float eye[3], float orientation[9]);
// Animates the starter, the lap board and the flaggers from the race state (a step of
// render_scene; exposed for tests).
void scene_animate_start_line();
