// Test helpers of the scene renderer: a game window of a chosen size with its GL
// context on the test's own display (tests skip without one, fail under CI=true), a
// race on the shipped default track with drawable bikes, and read-back of the frame
// as top-down RGB with a PNG writer.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/races_world.h"

// Opens the window once per process (later calls must ask the same size) and fills
// gl_caps; false without a display (a test failure under CI=true).
bool scene_gl_window(int width, int height);
// Starts a race on the default track in the world's roots: `riders` gates of the gate
// value, bikes with meshes and textures, shaders as asked. False when the shipped data
// has no default track.
bool scene_default_race(races_world& world, int riders, int gate_value, bool shaders);
// Runs race ticks (the race tick as the main loop runs it).
void scene_ticks(int count);
// The back buffer as RGB rows from the top.
std::vector<unsigned char> scene_read_rgb(int width, int height);
bool scene_write_png(const std::string& path, int width, int height, const std::vector<unsigned char>& rgb);
