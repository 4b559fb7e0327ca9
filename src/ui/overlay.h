// The 2-D overlay frame shared by the race overlay, the main loop's notices, the
// loading screen and the main menu: a frame a given number of text lines high whose
// first line sits at the top-left corner of the view.
#pragma once

#include "render/texture.h"

// The widget toolkit's overlay frame (ui/widget_draw.h declares the same two; a weak
// stand-in in placeholders_widget_frame.cpp serves until the toolkit defines them).
// Pushes the model-view matrix and sets up the frame: one unit = 2 × view half height
// / lines, origin at (-half width, half height - unit) at depth -1.
void overlay_begin(int lines);
// Pops the matrix that overlay_begin pushed.
void ui_end();

// ---- Read from modules that do not declare them in a header yet ----------------------
// The loaded track's HUD map picture (track loading), 0 when the track has none.
extern texture_id track_map_texture;
// Per client slot of an online race, the ping in ticks (multiplayer client).
extern int client_slot_ping[40];
// The name of the points-series event being raced, null outside a series (points series).
const char* series_current_event_name();
