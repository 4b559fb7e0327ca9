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

// The demos of the Playback Race list: file names and display names (base name
// without folder and extension). Start-up lists the demos it finds; demos recorded
// later are added by demo_list_add, since the file index is never rebuilt.
struct demo_list_t {
  const char** files;
  const char** names;
  int count;
  // Room of the arrays when demo_list_add made them; 0 for arrays made elsewhere (a
  // test's), which are copied before the list changes.
  int capacity;
};
extern demo_list_t demo_list;

// Adds a demo by its index name ("demos/<name>.qzdemo", no "@") unless the list
// already holds it; other names are ignored.
void demo_list_add(const char* name);
// Takes a demo that is no longer there (renamed away) off the list.
void demo_list_remove(const char* name);
// Empties the list, freeing the arrays demo_list_add made.
void demo_list_clear();

// The "Video Mode" options: "Default Fullscreen", "Windowed", then one "%dx%d" per
// display mode of the first mode's depth; mode_sizes holds their (width, height).
struct video_mode_table_t {
  const char** options;
  int (*sizes)[2];
  int count;
};
extern video_mode_table_t video_mode_table;
extern int current_video_mode;
