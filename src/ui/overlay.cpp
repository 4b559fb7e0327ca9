// The race overlay: text lines at the top left of the view over every race view (the
// results table once the leader has finished, the frame rate, race time, ping, render
// statistics and the visible console lines), the overlay frame it and the main loop's
// notices are laid out in, and those notices ("Paused", the warm-up line). The main
// loop calls draw_race_overlay and draw_overlay_text once per frame.
#include "ui/overlay.h"

#include <GL/gl.h>

#include <cstdint>
#include <cstdio>

#include "bike/bike.h"
#include "editor/editor.h"
#include "game/mainloop.h"
#include "game/cmdline.h"
#include "game/race.h"
#include "game/race_online.h"
#include "game/results.h"
#include "game/util.h"
#include "net/client.h"
#include "platform/sys.h"
#include "render/camera.h"
#include "render/render_stats.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "ui/hud.h"

namespace {

// Lays out the race overlay and the notices as text in a frame measured in lines.
// draw_race_overlay counts the frame, collects the render statistics and raises their maxima, then
// draws the results table and, to its right, the lines that are switched on. Position is carried
// by the model-view matrix: after each line it moves down by one, so whatever is left out leaves
// no gap. The frame counters and maxima persist between calls, and race_overlay_render_stats_on
// clears the maxima.
const float white[4] = {1, 1, 1, 1};
const float grey[4] = {0.75f, 0.75f, 0.75f, 1};
const float red[4] = {1, 0, 0, 1};

// Maxima of the render statistics: ground polygons, model vertices, model
// triangles, billboards, decals, texture changes, shader changes.
enum { stat_ground, stat_vertices, stat_triangles, stat_billboards, stat_decals, stat_textures, stat_shaders, stat_count };
// Indexed by the enum above. The now array in draw_race_overlay is filled by position, so its
// order must match too.
int stat_max[stat_count];

// Frames drawn in the last whole second of the wall clock.
int64_t fps_second_start = -1;
int fps_frames = 0;
// Holds the last finished measurement, so the number stays steady while the next one is being
// counted; it is 0 until the first second is over.
int fps_shown = 0;

void count_frame() {
  int64_t now = clock_ms();
  // Starts the first measurement, and starts over if the clock has jumped back, since the elapsed
  // time would otherwise be negative.
  if (fps_second_start < 0 || now < fps_second_start) {
    fps_second_start = now;
    fps_frames = 0;
  }
  fps_frames++;
  if (now - fps_second_start >= 1000) {
    // Divides by the time that really passed, not by a flat second: 61 frames in 1016 ms give
    // 61000 / 1016 = 60.
    fps_shown = (int)((int64_t)fps_frames * 1000 / (now - fps_second_start));
    fps_second_start = now;
    fps_frames = 0;
  }
}

// Leaves texturing off, blending on and the current colour changed.
void fill(float x0, float y0, float x1, float y1, float r, float g, float b, float a) {
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(r, g, b, a);
  glBegin(GL_QUADS);
  glVertex2f(x0, y0);
  glVertex2f(x1, y0);
  glVertex2f(x1, y1);
  glVertex2f(x0, y1);
  glEnd();
}

// Negative times print as zero. 83456 ms becomes "1:23.456"; minutes do not roll over into hours,
// so an hour prints as "60:00.000".
void format_ms(char* out, size_t size, int ms) {
  if (ms < 0) ms = 0;
  snprintf(out, size, "%d:%02d.%03d", ms / 60000, ms / 1000 % 60, ms % 1000);
}

// 1. and 2.: the results table with its total time and penalty lines. 1 when drawn.
int draw_results(int viewed) {
  // Without a running order there is no entry 0 to read, so this test must come before the leader
  // is looked up.
  if (race_state.order_count <= 0) return 0;
  bike* leader = rider_slots[race_state.order_table[0].slot];
  if (!leader || !bike_check_finished(leader)) return 0;
  const int finished = race_state.finished;
  // Both tables have the same entry type, so the rows below serve both cases. Table and count must
  // be switched together.
  const order_entry* table = finished ? race_state.final_order : race_state.order_table;
  const int count = finished ? race_state.final_count : race_state.order_count;

  glPushMatrix();
  glTranslatef(0.25f, -0.25f, 0);
  fill(0, 1, 17, -0.5f, 0, 0, 0, 0.25f);
  hud_text(white, 1, 1, 0, 17, finished ? "Final Results" : "Unofficial Results");
  glPushMatrix();
  glTranslatef(0, -0.5f, 0);
  // Headings are drawn at half size, so their x values are in half units: the last one ends at 34,
  // which is the table's width of 17.
  glScalef(0.5f, 0.5f, 1);
  static const struct {
    const char* text;
    float x0, x1;
  } headings[] = {{"No.", 0, 4}, {"Lap", 4, 8.5f}, {"Gap", 8.5f, 19}, {"Best Time", 19, 29}, {"BLap", 29, 34}};
  for (auto& h : headings) hud_text(white, 1, 1, h.x0, h.x1, h.text);
  glPopMatrix();

  glTranslatef(0, -1.5f, 0);
  // Counts the rows drawn, not the table entries, so the striping still alternates when unfinished
  // riders are skipped.
  int rows = 0;
  char text[64];
  for (int i = 0; i < count; i++) {
    bike* b = rider_slots[table[i].slot];
    if (!b || !bike_check_finished(b)) continue;
    if (rows % 2 == 1) fill(0, 0, 17, 1, 1, 1, 1, 0.25f);
    const float* colour = table[i].slot == viewed ? white : grey;
    // The gap behind the rider before; the leader shows 0.
    float gap = i == 0 ? 0.0f : -race_gap_seconds(table, count, i);
    // The zero prints as "0:00.000" if no best lap time gets filled in.
    float best_time = 0;
    int best = results_best_lap(b, &best_time);
    hud_textf(colour, 1, 2, 0, 2, "%3s", bike_get_plate_number(b));
    hud_textf(colour, 1, 2, 0, 4.25f, "L%d", bike_laps_from_gates(table[i].gates, first_lap_all, normal_lap_all));
    hud_textf(colour, 1, 2, 0, 9, "%7.3f", gap);
    format_ms(text, sizeof text, (int)(best_time * 1000.0f));
    hud_text(colour, 1, 2, 0, 14.5f, text);
    hud_textf(colour, 1, 2, 0, 17, "(%d)", best);
    glTranslatef(0, -1, 0);
    rows++;
  }

  if (finished && count > 0) {
    // Race time runs at 128 ticks per second: a winner 11520 ticks after the start took 90
    // seconds, printed as "1:30.000".
    format_ms(text, sizeof text, (int)((double)(table[0].tick - race_state.start_tick) / 128.0 * 1000.0));
    char line[96];
    snprintf(line, sizeof line, "Total Race Time: %s", text);
    hud_text(grey, 1, 0, 0, 0, line);
    glTranslatef(0, -2, 0);
    glScalef(0.5f, 0.5f, 1);
    for (int i = 0; i < count; i++) {
      const bike* b = rider_slots[table[i].slot];
      if (!b) continue;
      // The tick at which the rider passed the last gate before the next one due, or 0 if none was
      // passed. A table tick later than this means that time was added, and only then is a penalty
      // line drawn.
      int own = bike_get_next_gate(b) > 0 ? bike_get_gate_tick(b, bike_get_next_gate(b) - 1) : 0;
      if (own < 0) own = 0;
      if (table[i].tick <= own) continue;
      char penalty[160];
      int n = snprintf(penalty, sizeof penalty, "%3s penalized ", bike_get_plate_number(b));
      // Laps taken away are the gates passed beyond those credited in the table, in whole laps:
      // next gate 50, credited 38 and 12 gates per lap give 1. The test avoids a division by zero.
      int laps = normal_lap_all > 0 ? (bike_get_next_gate(b) - table[i].gates) / normal_lap_all : 0;
      // snprintf returns the length it wanted, which can exceed the buffer, so n is checked each
      // time before it is used as an offset.
      if (laps > 0 && n > 0 && n < (int)sizeof penalty)
        n += snprintf(penalty + n, sizeof penalty - (size_t)n, "%d %s ", laps, laps == 1 ? "lap" : "laps");
      if (n > 0 && n < (int)sizeof penalty)
        snprintf(penalty + n, sizeof penalty - (size_t)n, "%.2f seconds for cutting track",
                 (table[i].tick - own) / 128.0);
      hud_text(red, 0, 0, 0, 0, penalty);
      glTranslatef(0, -1, 0);
    }
  }
  // Drops every downward step and scale made since the first push, so the caller continues from
  // its own position.
  glPopMatrix();
  return 1;
}

void raise_maxima(int* now) {
  for (int i = 0; i < stat_count; i++)
    if (now[i] > stat_max[i]) stat_max[i] = now[i];
}

}  // namespace

// Clearing matters because draw_race_overlay raises the maxima even while the statistics are
// hidden; the shown maxima then count from the moment of switching on.
void race_overlay_render_stats_on() {
  draw_render_stats = 1;
  for (int& m : stat_max) m = 0;
}

// lines sets the text size, as the number of lines that fill the view's height; line counts down
// from 0 at the top.
void draw_overlay_text(int lines, int line, const char* text) {
  if (lines < 1) lines = 1;
  hud_push_flat_state();
  overlay_begin(lines);
  glTranslatef(0, -(float)line, 0);
  float H = view_extent.half_height;
  // The full view width in line units: 20 lines in a 4:3 view give about 26.7. A zero height gives
  // 0 instead of a division by zero.
  float width = H > 0 ? (float)lines * view_extent.half_width / H : 0;
  hud_text(white, 0, 1, 0, width, text);
  ui_end();
  glPopAttrib();
}

void draw_race_overlay(int slot) {
  count_frame();
  int now[stat_count] = {current_terrain ? current_terrain->fan_vertices : 0,
                         render_stats.model_vertices,
                         render_stats.model_triangles,
                         render_stats.billboards,
                         current_terrain ? current_terrain->composed : 0,
                         render_stats.texture_changes,
                         render_stats.shader_changes};
  raise_maxima(now);

  hud_push_flat_state();
  overlay_begin(50);
  int table = draw_results(slot);

  glPushMatrix();
  // Right of the results table, and in the editor right of its sidebar.
  float left = table ? 17.5f : 0.0f;
  // The frame is 50 units high, so the sidebar width, a fraction of the view height, is multiplied
  // by 50; half a unit is added as a gap. The larger of the two offsets wins.
  if (render_mode == mode_editor && left < editor_sidebar_width * 50 + 0.5f) left = editor_sidebar_width * 50 + 0.5f;
  glTranslatef(left, 0, 0);
  auto line = [](const char* text) {
    hud_text(white, 1, 0, 0, 0, text);
    glTranslatef(0, -1, 0);
  };
  char text[160];
  if (draw_fps) {
    snprintf(text, sizeof text, "FPS - %d", fps_shown);
    line(text);
  }
  if (draw_time) {
    int ticks = race_state.tick - race_state.start_tick;
    if (ticks < 0) ticks = 0;
    // Ticks to tenths of a second, in 64 bits so that the product cannot overflow: 10000 ticks
    // give 781 tenths, shown as "1:18.1".
    int tenths = (int)((int64_t)ticks * 10 / 128);
    snprintf(text, sizeof text, "Time - %d:%02d.%d ", tenths / 600, tenths / 10 % 60, tenths % 10);
    line(text);
  }
  // The slot is checked against the 40 entries of client_slot_ping before it is used as an index.
  if (draw_ping && client_socket_open && client_slot >= 0 && client_slot < 40) {
    int ping_ms = (int)((int64_t)client_slot_ping[client_slot] * 1000 / 128);
    // Positive when the last server tick is ahead of the local race: 64 ticks ahead show as 500
    // ms.
    int offset_ms = (int)(((int64_t)client_last_server_tick - race_state.tick) * 1000 / 128);
    snprintf(text, sizeof text, "Ping - %dms (%dms offset)", ping_ms, offset_ms);
    line(text);
  }
  if (draw_render_stats) {
    snprintf(text, sizeof text, "Ground polygons - %d max=%d", now[stat_ground], stat_max[stat_ground]);
    line(text);
    snprintf(text, sizeof text, "Model polygons - %d max=%d", now[stat_triangles], stat_max[stat_triangles]);
    line(text);
    snprintf(text, sizeof text, "Billboards - %d max=%d", now[stat_billboards], stat_max[stat_billboards]);
    line(text);
    snprintf(text, sizeof text, "Decals - %d max=%d", now[stat_decals], stat_max[stat_decals]);
    line(text);
    snprintf(text, sizeof text, "Texture Changes - %d max=%d", now[stat_textures], stat_max[stat_textures]);
    line(text);
    snprintf(text, sizeof text, "Shader Changes - %d max=%d", now[stat_shaders], stat_max[stat_shaders]);
    line(text);
  }
  int visible = console_ring.visible;
  if (visible > 5) visible = 5;
  // Counts the age down to 0, so the line of age 0 comes last, at the bottom. With nothing visible
  // the loop does not run.
  for (int age = visible - 1; age >= 0; age--) line(console_line(age));
  glPopMatrix();

  ui_end();
  glPopAttrib();
}
