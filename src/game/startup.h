// Start-up, command line and shutdown of the game: game_main runs the whole program.
#pragma once

#include "render/texture.h"

// Runs the whole program: start-up, the main loop, shutdown. Returns the exit code.
int game_main(int argc, char** argv);

// The orderly shutdown; releases only what start-up created. Returns 0.
int game_shutdown();

// The HUD pictures and the title picture loaded at start-up (0 when missing).
extern texture_id hud_tach_texture;
extern texture_id hud_shifter_texture;
extern texture_id hud_pitboard_texture;
extern texture_id title_texture;

// The demos found at start-up: file names and display names (base name without
// folder and extension).
struct demo_list_t {
  const char** files;
  const char** names;
  int count;
};
extern demo_list_t demo_list;

// The "Video Mode" options: "Default Fullscreen", "Windowed", then one "%dx%d" per
// display mode of the first mode's depth; mode_sizes holds their (width, height).
struct video_mode_table_t {
  const char** options;
  int (*sizes)[2];
  int count;
};
extern video_mode_table_t video_mode_table;
extern int current_video_mode;
