// frame_bench: a development tool that times the game's frames in a real window. It
// starts a race of robots on a track with drawable bikes, runs it to a chosen moment,
// and then draws the frame the game would draw there (clear, the 3-D view, the HUD,
// glFinish, swap) for one viewed rider in first person and with the chase camera,
// alternating frames with the whole field and frames with only the viewed rider on
// the slot table, so both figures come from the same run under the same load. It
// prints the median frame times and their ratio per view, and the processor time of
// the game thread alone (the thread that makes the GL calls; a software GL does its
// vertex work and triangle setup there before its own threads draw the pixels);
// --dump writes every measured picture once as a binary PPM for byte-for-byte
// comparison of builds.
//
//   frame_bench [--data DIR] [--track FOLDER] [--robots N] [--width W] [--height H]
//               [--frames N] [--at start|race] [--seconds S] [--shaders 0|1]
//               [--dump DIR] [--detail D]
//
// --at start views the rider on gate 1 while the gates are still up (one bike
// before the camera, the rest beside it); --at race runs S seconds (default 8) past
// the start and views the last rider of the order, with the field ahead of it.
// Without --at both moments are measured. --detail sets the "Model Geometric Detail"
// setting (default 50), which decides how near the bikes' coarser levels take over.
// DIR is the installation root (QZ_HOME);
// by default QZ_HOME, else the game folder next to this program.
#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "common/tool_setup.h"
#include "bike/bike.h"
#include "bike/bike_create.h"
#include "files/search.h"
#include "game/cameras.h"
#include "game/cmdline.h"
#include "game/demo.h"
#include "game/mainloop.h"
#include "game/physics.h"
#include "game/race.h"
#include "game/settings.h"
#include "game/startup.h"
#include "game/util.h"
#include "platform/sys.h"
#include "platform/window.h"
#include "render/camera.h"
#include "render/font.h"
#include "render/gl_ext.h"
#include "render/render_stats.h"
#include "render/scene.h"
#include "render/texture.h"
#include "track/track.h"
#include "ui/hud.h"
#include "ui/skins.h"

namespace {

int usage() {
  fprintf(stderr,
          "usage: frame_bench [--data DIR] [--track FOLDER] [--robots N] [--width W] [--height H]\n"
          "       [--frames N] [--at start|race] [--seconds S] [--shaders 0|1] [--dump DIR]\n"
          "       [--detail D]\n");
  return 2;
}

window* bench_window;
int frame_w = 800, frame_h = 600;

enum view_kind { view_first_person, view_chase };

// One frame as the main loop draws it for a viewed rider.
void draw_game_frame(int viewer, view_kind view) {
  window_frame* f = gl_frame_begin(bench_window);
  if (!f) return;
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  window_size[0] = f->width;
  window_size[1] = f->height;
  set_projection((float)f->width, (float)f->height);
  bike* b = rider_slots[viewer];
  if (view == view_first_person) {
    render_first_person(bike_get_rider_body(b), viewer);
  } else {
    float eye[3], rotation[9];
    chase_camera_place(b, slot_kind[viewer] == slot_local, eye, rotation);
    render_scene(eye, rotation, -1);
  }
  draw_hud(viewer);
  glFinish();
}

void end_frame() { gl_frame_end(bench_window); }

// The frame with only the viewer's bike on the slot table.
void draw_alone(int viewer, view_kind view) {
  bike* saved[max_riders];
  memcpy(saved, rider_slots, sizeof saved);
  for (int i = 0; i < max_riders; i++)
    if (i != viewer) rider_slots[i] = nullptr;
  draw_game_frame(viewer, view);
  memcpy(rider_slots, saved, sizeof saved);
}

double now_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Processor time of the whole process (the game thread and the GL driver's threads).
double cpu_ms() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec * 1e-6;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// How many riders' frame bodies lie inside the view that was drawn last (the camera
// record and the view extent), for the label of a measurement.
int frames_in_view() {
  int n = 0;
  for (int i = 0; i < max_riders; i++) {
    if (!rider_slots[i]) continue;
    const dReal* p = dBodyGetPosition(bike_get_frame_body(rider_slots[i]));
    float d[3] = {(float)p[0] - camera.position[0], (float)p[1] - camera.position[1], (float)p[2] - camera.position[2]};
    const float* R = camera.rotation;
    float x = R[0] * d[0] + R[3] * d[1] + R[6] * d[2];
    float y = R[1] * d[0] + R[4] * d[1] + R[7] * d[2];
    float z = -(R[2] * d[0] + R[5] * d[1] + R[8] * d[2]);
    if (z > 0.25f && fabsf(x) <= view_extent.half_width * z && fabsf(y) <= view_extent.half_height * z) n++;
  }
  return n;
}

bool dump_frame(const std::string& dir, const std::string& name) {
  std::vector<unsigned char> rgb((size_t)frame_w * frame_h * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, frame_w, frame_h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  std::string path = dir + "/" + name + ".ppm";
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) {
    fprintf(stderr, "can't write %s\n", path.c_str());
    return false;
  }
  fprintf(f, "P6\n%d %d\n255\n", frame_w, frame_h);
  for (int y = frame_h - 1; y >= 0; y--) fwrite(&rgb[(size_t)y * frame_w * 3], 1, (size_t)frame_w * 3, f);
  fclose(f);
  return true;
}

// Processor time of the calling thread (the game thread) alone.
double thread_cpu_ms() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec * 1e-6;
}

struct figures {
  double alone_ms, field_ms, alone_cpu, field_cpu, alone_game, field_game;
  int in_view;
  render_stats_t alone_stats, field_stats;
};

// Alternating frames of the viewer alone and with the whole field; the order within
// each pair flips every pair so that neither side always follows the other.
figures measure(int viewer, view_kind view, int frames, const std::string& dump, const std::string& name) {
  figures r{};
  // Warm-up: display lists, ring textures, the ground textures' slots.
  for (int k = 0; k < 40; k++) {
    draw_alone(viewer, view);
    end_frame();
    draw_game_frame(viewer, view);
    end_frame();
  }
  draw_alone(viewer, view);
  r.alone_stats = render_stats;
  if (!dump.empty()) dump_frame(dump, name + "-alone");
  end_frame();
  draw_game_frame(viewer, view);
  r.field_stats = render_stats;
  r.in_view = frames_in_view();
  if (!dump.empty()) dump_frame(dump, name + "-field");
  end_frame();

  std::vector<double> alone, field, alone_cpu, field_cpu, alone_game, field_game;
  for (int k = 0; k < frames; k++) {
    for (int side = 0; side < 2; side++) {
      int with_field = (side + k) % 2;
      double t0 = now_ms(), c0 = cpu_ms(), g0 = thread_cpu_ms();
      if (with_field) draw_game_frame(viewer, view);
      else draw_alone(viewer, view);
      end_frame();
      (with_field ? field : alone).push_back(now_ms() - t0);
      (with_field ? field_cpu : alone_cpu).push_back(cpu_ms() - c0);
      (with_field ? field_game : alone_game).push_back(thread_cpu_ms() - g0);
    }
  }
  r.alone_ms = median(alone);
  r.field_ms = median(field);
  r.alone_cpu = median(alone_cpu);
  r.field_cpu = median(field_cpu);
  r.alone_game = median(alone_game);
  r.field_game = median(field_game);
  return r;
}

int last_in_order() {
  for (int i = race_state.order_count - 1; i >= 0; i--) {
    int s = race_state.order_table[i].slot;
    if (s >= 0 && s < max_riders && rider_slots[s]) return s;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string data, folder = "duruvuzuri", at, dump;
  int robots = 40, frames = 60, shaders = 1;
  double seconds = 8, detail = -1;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (a == "--data" && (v = value())) data = v;
    else if (a == "--track" && (v = value())) folder = v;
    else if (a == "--robots" && (v = value())) robots = atoi(v);
    else if (a == "--width" && (v = value())) frame_w = atoi(v);
    else if (a == "--height" && (v = value())) frame_h = atoi(v);
    else if (a == "--frames" && (v = value())) frames = atoi(v);
    else if (a == "--at" && (v = value())) at = v;
    else if (a == "--seconds" && (v = value())) seconds = atof(v);
    else if (a == "--shaders" && (v = value())) shaders = atoi(v);
    else if (a == "--dump" && (v = value())) dump = v;
    else if (a == "--detail" && (v = value())) detail = atof(v);
    else return usage();
  }
  if (robots < 1 || robots > max_riders || frames < 1 || frame_w < 64 || frame_h < 64 || seconds < 0 ||
      (!at.empty() && at != "start" && at != "race") || (detail != -1 && !(detail >= 0 && detail <= 100)))
    return usage();
  keep_freed_memory();  // as the game's start-up does
  tool_use_data(data);
  file_layer_reset();
  learn_flag = 0;

  if (!tool_select_track(folder.c_str())) return 1;
  if (detail >= 0) {
    setting_model_detail.value = detail;
    render_tuning_derive();
  }

  // The window and GL state as the game's start-up makes them, windowed.
  bench_window = gl_window_open("Kelvane", frame_w, frame_h, colour_depth | window_flag_fixed, 0, 16, 0, 0);
  if (!bench_window) {
    fputs("frame_bench: no window (is DISPLAY set?)\n", stderr);
    return 1;
  }
  for (int tries = 0; !gl_frame_begin(bench_window); tries++) {
    if (tries >= 160) {
      fputs("frame_bench: the window never became drawable\n", stderr);
      return 1;
    }
    sleep_for(0, 62500);
  }
  gl_init_extensions();
  gl_apply_start_settings(1, 1, shaders);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(50 / 255.0f, 153 / 255.0f, 204 / 255.0f, 0);
  glEnable(GL_CULL_FACE);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  fonts_load();
  hud_tach_texture = load_texture("!@tach.png");
  hud_shifter_texture = load_texture("!@shifter.png");
  hud_pitboard_texture = load_texture("!@pitboard.png");
  gl_frame_end(bench_window);
  window_size[0] = frame_w;
  window_size[1] = frame_h;

  tool_open_race(tool_ode_to_log, 1, robots, gate_assignments);
  restart_race(gate_assignments, 0, 0, 0, 3, 0);
  if (!track.folder[0]) {
    fprintf(stderr, "the track did not load\n");
    return 1;
  }
  printf("frame_bench: %dx%d, %s, shaders %s, track %s, %d robots, model detail %g (lod scale %g, bias %g), %d frame "
         "pairs per figure (medians)\n",
         frame_w, frame_h, gl_caps.renderer ? gl_caps.renderer : "?", gl_caps.fragment_shader ? "on" : "off",
         track.folder, robots, setting_model_detail.value, (double)lod_scale, (double)lod_bias, frames);
  printf("%-6s %-13s %8s %10s %10s %7s %11s %11s %7s %8s %10s %10s %10s\n", "moment", "view", "in view", "1 rider",
         "field", "ratio", "cpu 1", "cpu field", "ratio", "tris 1", "tris field", "game 1", "game field");

  struct moment {
    const char* name;
    int tick;
  };
  std::vector<moment> moments;
  if (at.empty() || at == "start") moments.push_back({"start", race_state.start_tick - 64});
  if (at.empty() || at == "race") moments.push_back({"race", race_state.start_tick + (int)(seconds * 128)});
  for (const moment& m : moments) {
    while (race_state.tick < m.tick) race_tick();
    int viewer = strcmp(m.name, "start") == 0 ? 0 : last_in_order();
    if (!rider_slots[viewer]) continue;
    for (view_kind view : {view_first_person, view_chase}) {
      const char* view_name = view == view_first_person ? "first person" : "chase";
      std::string name = std::string(m.name) + (view == view_first_person ? "-first-person" : "-chase");
      figures r = measure(viewer, view, frames, dump, name);
      printf("%-6s %-13s %5d/%-2d %7.2f ms %7.2f ms %6.2fx %8.2f ms %8.2f ms %6.2fx %8d %10d %7.2f ms %7.2f ms\n",
             m.name, view_name, r.in_view, robots, r.alone_ms, r.field_ms, r.alone_ms > 0 ? r.field_ms / r.alone_ms : 0.0,
             r.alone_cpu, r.field_cpu, r.alone_cpu > 0 ? r.field_cpu / r.alone_cpu : 0.0, r.alone_stats.model_triangles,
             r.field_stats.model_triangles, r.alone_game, r.field_game);
      fflush(stdout);
    }
  }

  demo_record_stop();
  for (int i = 0; i < max_riders; i++) race_free_slot(i);
  free_track();
  gl_window_close(bench_window);
  return 0;
}
