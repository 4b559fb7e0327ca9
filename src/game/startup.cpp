// Start-up and shutdown: everything game_main does before the first pass of the main
// loop and after the loop ends, in the order the rest of the game relies on (data
// check, display modes, settings, config, command line, tracks and demos, window,
// audio, GL, controls, physics, the first race) and the orderly shutdown that
// releases only what was created. Called from main().
#include "game/startup.h"

#include <GL/gl.h>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/datacheck.h"
#include "files/search.h"
#include "files/stream.h"
#include "game/cmdline.h"
#include "game/controls.h"
#include "game/demo.h"
#include "game/mainloop.h"
#include "game/subsystems.h"
#include "game/physics.h"
#include "game/race.h"
#include "game/series.h"
#include "game/util.h"
#include "net/client.h"
#include "platform/sys.h"
#include "robots/lines.h"
#include "ui/menu.h"

// Builds the state the main loop runs on, hands over control, then takes that state down again.
// Global pointers record what exists: a non-null window, audio context, world or axis is something
// shutdown must release, while ODE itself has a flag. Failures up to the opening of the window
// return straight from game_main; later ones go through game_shutdown. The video mode and demo
// tables hold interned strings, so their arrays can be replaced or freed without touching the
// text. SIGINT and SIGTERM only ask the loop to stop, so the usual shutdown still follows.
texture_id hud_tach_texture;
texture_id hud_shifter_texture;
texture_id hud_pitboard_texture;
texture_id title_texture;
demo_list_t demo_list;
video_mode_table_t video_mode_table;
int current_video_mode;

// What start-up has created so far, so that shutdown from any point releases only that.
static int ode_initialised;

// The 0 in the format attribute means the arguments arrive as a va_list, so only the format string
// can be checked. Text beyond 511 characters is cut.
__attribute__((format(printf, 2, 0))) static void ode_message(int num, const char* msg, va_list ap) {
  char text[512];
  vsnprintf(text, sizeof text, msg, ap);
  log_printf("ODE %d: %s\n", num, text);
}

// Logs first, because abort ends the process at once: game_shutdown does not run and the config is
// not saved.
__attribute__((format(printf, 2, 0))) static void ode_fatal(int num, const char* msg, va_list ap) {
  ode_message(num, msg, ap);
  abort();
}

static void on_quit_signal(int) { mainloop_request_quit_from_signal(); }

// The zeroed sa_flags leave SA_RESTART off, so a blocking system call interrupted by one of these
// signals can return early instead of delaying the quit.
static void install_signal_handlers() {
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_quit_signal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // A closed video pipe must stop capture, not the game.
  signal(SIGPIPE, SIG_IGN);
}

// Works in two passes with the same depth test: the first counts matches to size the arrays, the
// second fills them. With modes of 24, 24 and 16 bits, n is 2 and the table has 4 entries. An
// entry of all zeros ends the mode list, and a null list leaves just the two fixed options.
static void build_video_modes() {
  const display_mode* modes = display_modes();
  int n = 0;
  if (modes)
    for (int i = 0; modes[i].width || modes[i].height || modes[i].bits; i++)
      if (modes[i].bits == modes[0].bits) n++;
  video_mode_table.count = n + 2;
  video_mode_table.options = (const char**)xcalloc((size_t)n + 2, sizeof(const char*));
  // Zero-filled on purpose: entries 0 and 1 keep the size 0 x 0, and game_main passes that size on
  // when "Default Fullscreen" is chosen.
  video_mode_table.sizes = (int(*)[2])xcalloc((size_t)n + 2, sizeof(int[2]));
  video_mode_table.options[0] = "Default Fullscreen";
  video_mode_table.options[1] = "Windowed";
  int k = 2;
  if (modes)
    for (int i = 0; modes[i].width || modes[i].height || modes[i].bits; i++) {
      if (modes[i].bits != modes[0].bits) continue;
      char text[32];
      snprintf(text, sizeof text, "%dx%d", modes[i].width, modes[i].height);
      video_mode_table.options[k] = intern_string(text);
      video_mode_table.sizes[k][0] = modes[i].width;
      video_mode_table.sizes[k][1] = modes[i].height;
      k++;
    }
  widget_choice* choice = setting_choice("Video Mode");
  if (choice) {
    choice->options = video_mode_table.options;
    choice->count = video_mode_table.count;
    if (choice->index < 0 || choice->index >= choice->count) choice->index = 0;
  }
}

// The length test comes first because n - m is unsigned and would wrap for a text shorter than the
// tail.
static int ends_with(const char* text, const char* tail) {
  size_t n = strlen(text), m = strlen(tail);
  return n >= m && strcmp(text + n - m, tail) == 0;
}

// Gives demo_list arrays of its own with room for at least `need` entries.
static void own_demo_list(int need) {
  demo_list_t& l = demo_list;
  if (l.capacity > 0 && need <= l.capacity) return;
  // Capacity 0 marks borrowed arrays, which are copied but not freed. An empty list gets room for
  // 16 entries, and the 17th add doubles that to 32.
  int capacity = l.capacity > 0 ? 2 * l.capacity : l.count + 16;
  if (capacity < need) capacity = need;
  const char** files = (const char**)xmalloc((size_t)capacity * sizeof(char*));
  const char** names = (const char**)xmalloc((size_t)capacity * sizeof(char*));
  for (int i = 0; i < l.count; i++) {
    files[i] = l.files[i];
    names[i] = l.names[i];
  }
  if (l.capacity > 0) {
    free(l.files);
    free(l.names);
  }
  l.files = files;
  l.names = names;
  l.capacity = capacity;
}

// The prefix and suffix tests also guarantee that both strrchr calls below find their character.
// For "demos/a.b.qzdemo" the base is "a.b.qzdemo" and the last dot gives the display name "a.b".
void demo_list_add(const char* name) {
  if (!name || strncmp(name, "demos/", 6) != 0 || !ends_with(name, ".qzdemo")) return;
  for (int i = 0; i < demo_list.count; i++)
    if (strcmp(demo_list.files[i], name) == 0) return;
  own_demo_list(demo_list.count + 1);
  const char* base = strrchr(name, '/') + 1;
  const char* dot = strrchr(base, '.');
  char display[256];
  snprintf(display, sizeof display, "%.*s", (int)(dot - base), base);
  demo_list.files[demo_list.count] = intern_string(name);
  demo_list.names[demo_list.count] = intern_string(display);
  if (verbose >= 1) log_printf("%s -> %s\n", demo_list.files[demo_list.count], demo_list.names[demo_list.count]);
  demo_list.count++;
}

void demo_list_remove(const char* name) {
  if (!name) return;
  for (int i = 0; i < demo_list.count; i++) {
    if (strcmp(demo_list.files[i], name) != 0) continue;
    // Asking for the current count adds no room; it makes sure that borrowed arrays are copied
    // before the shift below writes to them.
    own_demo_list(demo_list.count);
    for (int k = i + 1; k < demo_list.count; k++) {
      demo_list.files[k - 1] = demo_list.files[k];
      demo_list.names[k - 1] = demo_list.names[k];
    }
    demo_list.count--;
    return;
  }
}

// Borrowed arrays are just dropped. The names stay in the interning table, so pointers to them
// taken earlier remain valid.
void demo_list_clear() {
  if (demo_list.capacity > 0) {
    free(demo_list.files);
    free(demo_list.names);
  }
  demo_list = demo_list_t{};
}

static void collect_demos() {
  const char* const* names = list_files();
  demo_list_clear();
  for (int i = 0; names && names[i]; i++) demo_list_add(names[i]);
}

// Runs after the tracks are collected and the command line is parsed, since it needs both. A
// folder that is not in the list leaves the configured choice as it was.
static void choose_start_track_option() {
  widget_choice* choice = setting_choice("Track");
  if (!choice) return;
  const char* folder = start_track[0] ? start_track : "duruvuzuri";
  int i = track_list_find(folder);
  if (i >= 0 && i < track_list.count) choice_set_by_name(choice, track_list.long_names[i]);
}

// Index 1 counts as yes and any other index as no. The fallback goes through the same comparison,
// so a fallback of 1 means yes.
static int setting_yes(const char* label, int fallback) { return setting_index_or(label, fallback) == 1; }

// Can run before physics, bikes or audio exist, so those steps test their own pointer or flag and
// reset it afterwards. The order goes from dependents to what they rest on: contacts and bikes
// before the world, the world before ODE, and axes and audio before the window.
int game_shutdown() {
  client_disconnect();
  series_update_standings();
  // The lines have to be saved before lines_clear. Indexes 0 to 2 pick the file for a skill level;
  // a higher index saves nothing, and the lines are still cleared.
  if (lines_file_index >= 0) {
    static const char* const files[3] = {"lines_novice", "lines_amateur", "lines_expert"};
    if (lines_file_index < 3) lines_save(files[lines_file_index]);
  }
  lines_clear();

  if (contact_group) {
    dJointGroupDestroy(contact_group);
    contact_group = nullptr;
  }
  log_printf("Deallocating bikes\n");
  for (int i = 0; i < max_riders; i++) {
    engine_sound* e = slot_engine_sounds[i];
    if (e && e->snd) {
      sound_free(e->snd);
      e->snd = nullptr;
    }
    if (rider_slots[i]) {
      bike_free(rider_slots[i]);
      rider_slots[i] = nullptr;
    }
  }
  race_state.order_count = 0;
  log_printf("Finished deallocating bikes\n");

  demo_playback_close();
  demo_record_stop();

  free_track();
  if (physics_world) {
    dWorldDestroy(physics_world);
    physics_world = nullptr;
  }
  // dCloseODE has to come after the world is destroyed, since it releases the library's own global
  // data.
  if (ode_initialised) {
    dCloseODE();
    ode_initialised = 0;
  }

  for (axis*& a : cursor_axes)
    if (a) {
      axis_close(a);
      a = nullptr;
    }
  controls_release();

  if (main_audio) {
    audio_context* a = main_audio;
    // The global is emptied before the close, so code that looks at it during the close finds no
    // audio rather than a half-closed context. The window below is handled the same way.
    main_audio = nullptr;
    audio_close(a);
  }
  if (audio_capture) {
    stream_close(audio_capture);
    audio_capture = nullptr;
  }
  if (main_window) {
    window* w = main_window;
    main_window = nullptr;
    gl_window_close(w);
  }
  save_config();
  sockets_release();
  return 0;
}

int game_main(int argc, char** argv) {
  install_signal_handlers();
  keep_freed_memory();
  mainloop_use_platform();

  // 1. The control table from its template; the audio block is 88320 / 128 = 690
  // samples per tick; standard output is binary already on this system.
  controls_init();

  // 2. The game data.
  if (!startup_check()) {
    message_box("Problem starting Kelvane", "%s", "Can't find game data\n");
    return 0;
  }

  // 3. Remembered server names and the console.
  memset(server_name_history, 0, sizeof server_name_history);
  console_clear();

  // 4-7. Video modes, handling presets, skins, the config file.
  build_video_modes();
  apply_stability((int)setting_value_or("Stability", 100));
  skin_choices_build();
  load_config();

  // 8-10. The command line over the derived detail values.
  start_track[0] = 0;
  for (engine_sound*& e : slot_engine_sounds) e = nullptr;
  render_tuning_derive();
  // A negative code means carry on; zero or more is the exit code of a run that ends here, before
  // there is a window to close.
  int code = parse_command_line(argc, argv);
  if (code >= 0) return code;

  // 12-15. Tracks, demos, series.
  int tracks = collect_tracks();
  if (tracks <= 0) {
    fputs("No tracks found\n", stderr);
    return 1;
  }
  setting_track.options = track_list.long_names;
  setting_track.count = track_list.count;
  // The config was loaded before the tracks were known, so its index may lie outside the list
  // found now.
  if (setting_track.index < 0 || setting_track.index >= setting_track.count) setting_track.index = 0;
  collect_demos();
  load_series();
  choose_start_track_option();

  // 16. The window.
  int mode = setting_index_or("Video Mode", 0);
  int width = window_width, height = window_height, depth = colour_depth;
  // Mode 1 keeps the configured window size. The others take their size from the table, so mode 2
  // gets the first listed resolution, and an index outside the table falls back to 0 x 0, the same
  // as mode 0.
  if (mode != 1) {
    if (mode >= 0 && mode < video_mode_table.count) {
      width = video_mode_table.sizes[mode][0];
      height = video_mode_table.sizes[mode][1];
    } else {
      width = height = 0;
    }
    depth |= 0x200;
  }
  main_window = gl_window_open("Kelvane", width, height, depth, 0, 16, 0, 0);
  if (!main_window) return 1;
  current_video_mode = mode;

  // 17. Audio.
  if (record_audio_file[0]) {
    audio_capture = stream_open(record_audio_file, "wb");
    if (!audio_capture) log_printf("Can't open %s for audio capture\n", record_audio_file);
    // Capture takes precedence over no_sound, and the readback context is opened even if the
    // capture file could not be.
    main_audio = audio_open_readback(nullptr, 88320, 690);
  } else if (!no_sound) {
    main_audio = audio_open(main_window);
  }

  // 18. Wait for a drawable window.
  int tries = 0;
  while (!gl_frame_begin(main_window)) {
    // The 162nd failed attempt gives up, after 161 sleeps. The window already exists, so this exit
    // needs the full shutdown.
    if (++tries >= 162) return game_shutdown();
    sleep_for(0, 62500);
  }

  // 19. Extensions and shaders, narrowed by the graphics settings.
  gl_init_extensions();
  gl_log_driver_strings();
  gl_apply_start_settings(setting_yes("Enable Ground Mipmaps", 1), setting_yes("Use Framebuffer Objects", 1),
                          setting_yes("Use Shader Programs", 1));

  // 20. GL state.
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(50 / 255.0f, 153 / 255.0f, 204 / 255.0f, 0);
  glEnable(GL_CULL_FACE);
  // GL assumes rows padded to 4 bytes by default. A 5-pixel RGB row has 15 bytes, which GL would
  // read as 16 and so skew the picture; this must be set before the textures load.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (flat_shading) glShadeModel(GL_FLAT);

  // 21. Fonts and pictures.
  fonts_load();
  hud_tach_texture = load_texture("!@tach.png");
  hud_shifter_texture = load_texture("!@shifter.png");
  hud_pitboard_texture = load_texture("!@pitboard.png");
  title_texture = load_texture("!@title.ppm");

  // 22.
  if (!gl_frame_end(main_window)) return game_shutdown();

  // 23-24. Pointer axes, control bindings, menu keys.
  cursor_axes[0] = axis_open(main_window, "cursor-x");
  cursor_axes[1] = axis_open(main_window, "cursor-y");
  controls_resolve(main_window);
  for (int i = 0; i < menu_key_count; i++) {
    int c = 0;
    // A key name that is not recognised is stored as 0.
    menu_keys[i] = key_code(main_window, &c, menu_key_names[i]) ? c : 0;
  }

  // 26. Physics.
  physics_open(ode_fatal, ode_message);
  ode_initialised = 1;

  // 27. A demo named on the command line gives the start track.
  int have_demo = demo_file_arg[0] != 0;
  // The demo is opened just to read its track name and closed again. If it cannot be opened,
  // start_track keeps its command-line value.
  if (have_demo && demo_playback_open()) {
    snprintf(start_track, sizeof start_track, "%s", demo_playback_track());
    demo_playback_close();
  }

  // 28. Empty slots.
  for (int i = 0; i < max_riders; i++) {
    rider_slots[i] = nullptr;
    slot_kind[i] = 1;
    gate_assignments[i] = 0;
  }
  race_state.order_count = 0;
  // "Gate 1" is the first gate: a race started from the command line shows one robot.
  if (!have_demo) gate_assignments[0] = 2;

  // 29. The first race.
  if (start_track[0]) {
    track.folder[0] = 0;
    restart_race(gate_assignments, have_demo, 0, 0, 1000, setting_index_or("Robot Skill", 0));
  }

  // 30.
  demo_file_arg[0] = 0;
  // A server address from the command line starts with menu_screen at -1 instead of screen 0.
  menu_screen = server_address[0] ? -1 : 0;
  menu_row = 0;
  window_size[0] = width;
  window_size[1] = height;
  mainloop_start();

  mainloop_run();
  return game_shutdown();
}
