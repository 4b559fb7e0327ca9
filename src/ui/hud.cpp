// The riding HUD of the viewed rider: tachometer with the gear, the pit board (plate,
// lap, position, gap and lap times), the bar of riders about to lap, the lean
// indicator, the track map and the race opening. The main loop calls draw_hud after
// the 3-D view of the first-person and chase cameras. Also the text helpers that the
// HUD, the race overlay and the loading screen share.
#include "ui/hud.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "bike/bike.h"
#include "bike/drivetrain.h"
#include "game/race.h"
#include "game/results.h"
#include "game/settings.h"
#include "game/startup.h"
#include "render/camera.h"
#include "render/font.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track.h"
#include "ui/overlay.h"
#include "ui/widgets.h"

// Draws in immediate-mode OpenGL on the plane z = -1, where the window's edges lie at plus and
// minus view_extent's half-width and half-height. draw_hud turns off the 3-D state, loads an
// identity model-view matrix and calls the pieces in turn. With the depth test off, later pieces
// cover earlier ones. Each piece pushes its own matrix, moves to its anchor and scales to its own
// units. The figures come from race_state, rider_slots and the bike accessors, and race times
// count 128 ticks to the second. HUD text passes through hud_text, which tells the observer the
// position before drawing.
hud_text_observer_fn hud_text_observer = nullptr;
// Handed to the observer unchanged as its first argument.
void* hud_text_observer_user = nullptr;

namespace {

constexpr float pi = 3.14159265358979f;
const float black[4] = {0, 0, 0, 1};
const float white[4] = {1, 1, 1, 1};

// Window pixel of the current model-view origin (for the text observer).
void origin_pixel(float* x, float* y) {
  // OpenGL matrices are stored by columns, so elements 12 to 15 of the model-view matrix are
  // already the transformed origin (0, 0, 0, 1). Only the projection and the viewport mapping
  // remain to be applied.
  float mv[16], pr[16];
  int vp[4];
  glGetFloatv(GL_MODELVIEW_MATRIX, mv);
  glGetFloatv(GL_PROJECTION_MATRIX, pr);
  glGetIntegerv(GL_VIEWPORT, vp);
  float eye[4] = {mv[12], mv[13], mv[14], mv[15]};
  float clip[4];
  for (int r = 0; r < 4; r++)
    clip[r] = pr[r] * eye[0] + pr[4 + r] * eye[1] + pr[8 + r] * eye[2] + pr[12 + r] * eye[3];
  // A zero w would divide by zero, so 1 stands in. After the division -1..1 maps onto the
  // viewport: 0 in a viewport 800 wide starting at 0 gives pixel 400.
  float w = clip[3] != 0 ? clip[3] : 1;
  *x = (float)vp[0] + (clip[0] / w + 1) * 0.5f * (float)vp[2];
  *y = (float)vp[1] + (clip[1] / w + 1) * 0.5f * (float)vp[3];
}

// Ties (x0, y0) to (s0, t0) and (x1, y1) to (s1, t1). The callers pass the top edge as y0, so t
// grows down the screen.
void textured_quad(float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1) {
  glBegin(GL_QUADS);
  glTexCoord2f(s0, t0);
  glVertex2f(x0, y0);
  glTexCoord2f(s0, t1);
  glVertex2f(x0, y1);
  glTexCoord2f(s1, t1);
  glVertex2f(x1, y1);
  glTexCoord2f(s1, t0);
  glVertex2f(x1, y0);
  glEnd();
}

// White under GL_MODULATE leaves the texture's own colours unchanged. Both the colour and the
// blend function stay set after texturing_off, so untextured drawing that follows must choose its
// own colour.
void texturing_on(texture_id id) {
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glBindTexture(GL_TEXTURE_2D, (GLuint)id);
  glColor4f(1, 1, 1, 1);
}

void texturing_off() {
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
}

// "%d:%02d.%d" of a time in seconds (tenths, cut).
void format_tenths(char* out, size_t size, const char* label, float seconds) {
  // Works in whole tenths so that no part can round up to 60 seconds. 83.46 s becomes 834: 834 /
  // 600 = 1 minute, 83 % 60 = 23 seconds and 4 tenths, giving "1:23.4". Minutes run on past 59.
  int tenths = (int)(seconds * 10.0f);
  if (tenths < 0) tenths = 0;
  snprintf(out, size, "%s%d:%02d.%d", label, tenths / 600, tenths / 10 % 60, tenths % 10);
}

// Zero-based place of a slot in the running order, 0 for the leader, or -1 when the slot is not in
// the table. Callers must handle -1 before indexing with it.
int order_index(int slot) {
  for (int i = 0; i < race_state.order_count; i++)
    if (race_state.order_table[i].slot == slot) return i;
  return -1;
}

// 1. and 2.: dial, needle and gear, from the bottom-right corner.
void draw_tachometer(const bike* b, float W, float H) {
  glPushMatrix();
  glTranslatef(W, -H, -1);
  // The scale is the dial's radius. The following move by (-1, 1) sets its centre one radius in
  // from the right and bottom edges, so the dial touches both.
  float s = 0.2334025f * H;
  glScalef(s, s, 1);
  glTranslatef(-1, 1, 0);
  if (hud_tach_texture) {
    texturing_on(hud_tach_texture);
    textured_quad(-1, 1, 1, -1, 0, 0, 1, 1);
  }
  // Called even without a dial picture, because the needle must be drawn untextured in either
  // case.
  texturing_off();
  glPushMatrix();
  // glRotatef turns anticlockwise for positive angles, while the needle angle is clockwise, hence
  // the minus sign. The inner push and pop keep this turn off the gear picture.
  glRotatef(-hud_needle_degrees(bike_get_rpm(b)), 0, 0, 1);
  glColor4f(0.75f, 0, 0, 1);
  glBegin(GL_TRIANGLES);
  glVertex2f(0, 0.75f);
  glVertex2f(-0.1f, 0.25f);
  glVertex2f(0.1f, 0.25f);
  glEnd();
  glPopMatrix();
  if (hud_shifter_texture) {
    int column, row;
    hud_gear_cell(bike_get_gear(b), &column, &row);
    texturing_on(hud_shifter_texture);
    const float third = 1.0f / 3.0f;
    // Shows one cell of the atlas in the middle third of the dial. Gear 4 is column 1, row 1, so
    // both texture coordinates run from 1/3 to 2/3.
    textured_quad(-third, third, third, -third, column * third, row * third, (column + 1) * third,
                  (row + 1) * third);
    texturing_off();
  }
  glPopMatrix();
}

// 3.-5.: the pit board from the bottom-left corner.
void draw_pit_board(bike* b, int slot, float W, float H) {
  glPushMatrix();
  glTranslatef(-W, -H, -1);
  float s = 0.6227179f * H;
  glScalef(s, s, 1);
  if (hud_pitboard_texture) {
    texturing_on(hud_pitboard_texture);
    // Draws only the band of the picture from t = 0.1875 to 0.875. Each y equals 1 - t, so the
    // picture keeps its proportions and one unit is its full size.
    textured_quad(0, 0.8125f, 1, 0.125f, 0, 0.1875f, 1, 0.875f);
    texturing_off();
  }
  int position = order_index(slot);
  // The gap must be taken before a missing position is turned into 0. A rider outside the order
  // table therefore shows P1 with a gap of +0.0, not the leader's gap.
  float gap = position >= 0 ? race_gap_seconds(race_state.order_table, race_state.order_count, position) : 0.0f;
  if (position < 0) position = 0;

  glTranslatef(0.37109375f, 0.6796875f, 0);
  // From here one unit is a text line. The later moves and the 1.25 scale build on each other, so
  // changing one shifts every line below it.
  glScalef(0.0703125f, 0.0703125f, 1);
  hud_text(black, 0, 0, 0, 0, bike_get_plate_number(b));
  glTranslatef(0, -2, 0);
  glScalef(1.25f, 1.25f, 1);
  if (race_state.time_trial) hud_textf(black, 0, 0, 0, 0, "P%d", position + 1);
  else hud_textf(black, 0, 0, 0, 0, "L%d P%d", bike_get_laps_completed(b) + 1, position + 1);
  glTranslatef(0, -1, 0);
  hud_textf(black, 0, 0, 0, 0, "%+.1f ", gap);

  float last, best;
  if (race_state.time_trial) {
    last = race_state.last_lap / 128.0f;
    best = race_state.best_lap / 128.0f;
  } else {
    int laps = bike_get_laps_completed(b);
    // In a race the last lap time appears only from the second completed lap; until then 0
    // suppresses the line.
    last = laps >= 2 ? bike_get_lap_time(b, laps) : 0.0f;
    results_best_lap(b, &best);
  }
  char line[64];
  glTranslatef(-2, -1, 0);
  if (last > 0) {
    format_tenths(line, sizeof line, "Last - ", last);
    strncat(line, " ", sizeof line - strlen(line) - 1);
    hud_text(black, 0, 0, 0, 0, line);
    // The origin moves down only when this line was drawn, so the best time takes its place when
    // there is no last time.
    glTranslatef(0, -1, 0);
  }
  if (best > 0) {
    format_tenths(line, sizeof line, "Best - ", best);
    hud_text(black, 0, 0, 0, 0, line);
    glTranslatef(0, -1, 0);
  }
  glPopMatrix();
}

// 6.: the bar of riders about to lap the viewed one.
void draw_lapping_bar(int slot, float W, float H) {
  char plates[max_riders * 12];
  // Returns before touching any GL state, so no empty bar appears.
  if (hud_lapping_plates(slot, plates, sizeof plates) == 0) return;
  glPushMatrix();
  glTranslatef(-W, -H, -1);
  float s = H / 15.0f;
  glScalef(s, s, 1);
  // The window's full width in scaled units, with the bar one unit high. For W = 1.5 and H = 1, s
  // is 1/15 and the width is 45.
  float width = 2 * W / s;
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(0, 0.5f, 1, 0.5f);
  glBegin(GL_QUADS);
  glVertex2f(0, 0);
  glVertex2f(width, 0);
  glVertex2f(width, 1);
  glVertex2f(0, 1);
  glEnd();
  hud_text(white, 0, 1, 0, width, plates);
  glDisable(GL_BLEND);
  glPopMatrix();
}

// One quad strip from angle a0 to a1 (from straight up, clockwise) between two radii.
void draw_arc_band(float a0, float a1, float r0, float r1, const float* inner, const float* outer) {
  // Gives n + 1 segments, in proportion to the angle. A quarter circle yields 15.5, cut to 15,
  // hence 16 segments. Even a zero angle leaves one segment, so the division by n + 1 below is
  // always valid.
  int n = (int)std::floor(std::fabs(a1 - a0) * 31.0f / pi);
  glBegin(GL_QUAD_STRIP);
  for (int i = 0; i <= n + 1; i++) {
    float a = a0 + (a1 - a0) * (float)i / (float)(n + 1);
    // Sine goes to x and cosine to y because the angle starts at straight up: pi / 2 points right.
    // Separate inner and outer colours let OpenGL blend across the band.
    float sa = std::sin(a), ca = std::cos(a);
    glColor4fv(inner);
    glVertex2f(r0 * sa, r0 * ca);
    glColor4fv(outer);
    glVertex2f(r1 * sa, r1 * ca);
  }
  glEnd();
}

// 7.: how far the bike leans from the ground's normal under it.
void draw_lean_indicator(const bike* b, float H) {
  dBodyID frame = bike_get_frame_body(b);
  const terrain* t = current_terrain;
  if (!frame || !t || !t->heights) return;
  const dReal* p = dBodyGetPosition(frame);
  float world[3];
  terrain_normal(t, (float)p[0], (float)p[2], world);
  dVector3 n;
  // In the bike's own frame, x and y of the ground normal show the sideways lean, and leaving z
  // out ignores pitch. Forward is -z, so +x is the bike's right, and a positive angle means it
  // leans left of the normal.
  dBodyVectorFromWorld(frame, world[0], world[1], world[2], n);
  // Without a finite sideways or upward part there is no lean angle to show.
  if (!std::isfinite(n[0]) || !std::isfinite(n[1]) || (n[0] == 0 && n[1] == 0)) return;
  float lean = (float)std::atan2(n[0], n[1]);
  static const float normal_inner[4] = {0, 0, 0, 0}, normal_outer[4] = {0, 0, 0, 0.25f};
  static const float warn_inner[4] = {1, 0, 0, 0}, warn_outer[4] = {1, 0, 0, 0.25f};
  // The band turns red beyond 36 degrees to either side.
  bool warn = std::fabs(lean) > pi / 5;
  glPushMatrix();
  glTranslatef(0, 0, -1);
  float s = 0.9336100509f * H;
  glScalef(s, s, 1);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // The band starts level on the side the bike leans to and grows upwards. A lean of 30 degrees
  // fills from -90 to -60 degrees, on the left; a negative lean mirrors this on the right.
  if (lean >= 0) draw_arc_band(-pi / 2, lean - pi / 2, 0.5f, 1, warn ? warn_inner : normal_inner, warn ? warn_outer : normal_outer);
  else draw_arc_band(pi / 2, lean + pi / 2, 0.5f, 1, warn ? warn_inner : normal_inner, warn ? warn_outer : normal_outer);
  glDisable(GL_BLEND);
  glPopMatrix();
}

// Takes map units, where the whole track is 1 wide, and lies in the plane y = 0 that draw_map has
// turned to face the viewer. half is half the side.
void map_square(float x, float z, float half) {
  glBegin(GL_QUADS);
  glVertex3f(x - half, 0, z - half);
  glVertex3f(x - half, 0, z + half);
  glVertex3f(x + half, 0, z + half);
  glVertex3f(x + half, 0, z - half);
  glEnd();
}

// A triangle of the map arrow in its own frame (tip towards -z), turned to the heading.
void arrow_triangle(const float (*v)[2], float x, float z, float fx, float fz) {
  // Local -z runs along the heading (fx, fz); local +x along (-fz, fx).
  glBegin(GL_TRIANGLES);
  // With heading (0, -1) the corners stay unturned. With heading (1, 0) a tip at (0, -0.035) lands
  // at x + 0.035, pointing right. The heading must have length 1 or the arrow changes size.
  for (int i = 0; i < 3; i++) {
    float lx = v[i][0], lz = v[i][1];
    glVertex3f(x + lx * -fz - lz * fx, 0, z + lx * fx - lz * fz);
  }
  glEnd();
}

// 8.: the track map at the top-right corner with every rider on it.
void draw_map(int slot, float W, float H) {
  const terrain* t = current_terrain;
  // The comparison is written so that a NaN size is refused along with zero and negative ones;
  // positions are divided by this size below.
  if (!track_map_texture || !t || !(t->world_size > 0)) return;
  float L = t->world_size;
  glPushMatrix();
  glTranslatef(W, H, -1);
  float s = 0.4668050f * H;
  glScalef(s, s, s);
  glTranslatef(-1, 0, 0);
  // Turns the x-z plane upright so that world x runs right and world z runs down the screen. World
  // and map coordinates can then be used without flipping.
  glRotatef(90, 1, 0, 0);
  texturing_on(track_map_texture);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex3f(0, 0, 0);
  glTexCoord2f(0, 1);
  glVertex3f(0, 0, 1);
  glTexCoord2f(1, 1);
  glVertex3f(1, 0, 1);
  glTexCoord2f(1, 0);
  glVertex3f(1, 0, 0);
  glEnd();
  texturing_off();

  // Every rider first gets a black square twice the size of the coloured one, which leaves a dark
  // border. A rider outside the order table keeps only the black square.
  glColor3f(0, 0, 0);
  for (int i = 0; i < max_riders; i++) {
    dBodyID frame = rider_slots[i] ? bike_get_frame_body(rider_slots[i]) : nullptr;
    if (!frame) continue;
    const dReal* p = dBodyGetPosition(frame);
    map_square((float)p[0] / L, (float)p[2] / L, 1.0f / 64);
  }
  // Runs from last to first so that the leader's square ends up on top where riders overlap.
  for (int i = race_state.order_count - 1; i >= 0; i--) {
    bike* b = rider_slots[race_state.order_table[i].slot];
    dBodyID frame = b ? bike_get_frame_body(b) : nullptr;
    if (!frame) continue;
    // Tested before the leader's colour, so a leader who has finished is grey, not green.
    if (bike_check_finished(b)) glColor3f(0.25f, 0.25f, 0.25f);
    else if (i == 0) glColor3f(0, 1, 0);
    else glColor3f(1, 1, 1);
    const dReal* p = dBodyGetPosition(frame);
    map_square((float)p[0] / L, (float)p[2] / L, 1.0f / 128);
  }
  dBodyID frame = rider_slots[slot] ? bike_get_frame_body(rider_slots[slot]) : nullptr;
  if (frame) {
    const dReal* p = dBodyGetPosition(frame);
    dVector3 f;
    dBodyVectorToWorld(frame, 0, 0, -1, f);
    // Only the level part of the heading counts. It is brought to length 1 so that a bike pitched
    // up or down keeps a full-sized arrow.
    float fx = (float)f[0], fz = (float)f[2], len = std::sqrt(fx * fx + fz * fz);
    if (len > 1e-6f && std::isfinite(len)) {
      fx /= len;
      fz /= len;
    } else {
      fx = 0;  // pointing straight up or down: the arrow points up the map
      fz = -1;
    }
    float x = (float)p[0] / L, z = (float)p[2] / L;
    static const float outline[2][3][2] = {
        {{0, -0.03515625f}, {-0.03515625f, 0.03515625f}, {0.03515625f, 0.03515625f}},
        {{0, -0.03515625f}, {-0.0234375f, 0.05859375f}, {0.0234375f, 0.05859375f}}};
    static const float fill[2][3][2] = {
        {{0, -0.0234375f}, {-0.0234375f, 0.0234375f}, {0.0234375f, 0.0234375f}},
        {{0, -0.0234375f}, {-0.01171875f, 0.046875f}, {0.01171875f, 0.046875f}}};
    glColor3f(0, 0, 0);
    // Both black triangles come before both red ones; otherwise the outline of the second would
    // cut across the fill of the first.
    for (auto& tri : outline) arrow_triangle(tri, x, z, fx, fz);
    glColor3f(1, 0, 0);
    for (auto& tri : fill) arrow_triangle(tri, x, z, fx, fz);
  }
  glPopMatrix();
}

// 9.: the track's name and the race length, fading out during the third second.
void draw_race_opening() {
  float t = race_state.tick / 128.0f;
  if (!(t < 3)) return;
  // Opaque for the first two seconds, then fading: tick 320 is 2.5 s, which gives 0.5.
  float alpha = 3 - t;
  if (alpha > 1) alpha = 1;
  if (alpha < 0) alpha = 0;
  const float colour[4] = {0, 0, 0, alpha};
  glPushMatrix();
  glTranslatef(0, 0, -1);
  glScalef(0.1f, 0.1f, 1);
  const char* event = series_current_event_name();
  // An event name replaces both the track's name and the race length.
  if (event) {
    hud_text(colour, 1, 1, -10, 10, event);
  } else {
    hud_text(colour, 1, 1, -10, 10, track.long_name);
    glTranslatef(0, -1, 0);
    // The time limit is in ticks, 7680 to the minute, so 76800 shows as 10 minutes. A limit of
    // zero selects the laps-only wording, even when the laps are zero too.
    int minutes = (int)std::lround(race_state.time_limit / (128.0 * 60.0));
    if (race_state.time_limit == 0) hud_textf(colour, 1, 1, -10, 10, "%d laps", race_state.laps);
    else if (race_state.laps == 0) hud_textf(colour, 1, 1, -10, 10, "%d minutes", minutes);
    else hud_textf(colour, 1, 1, -10, 10, "%d minutes + %d laps", minutes, race_state.laps);
  }
  glPopMatrix();
}

}  // namespace

// 0 rpm gives -135 degrees, 8000 gives 0 (straight up) and 16000 gives 135. Nothing is clamped, so
// higher values turn the needle further.
float hud_needle_degrees(float rpm) { return (rpm * 3.0f / 64000.0f - 0.375f) * 360.0f; }

// Fills the atlas row by row: gear 5 is column 2, row 1. Negative gears use the first cell, and
// gears from 9 up wrap round to it, so the cell stays inside the atlas.
void hud_gear_cell(int gear, int* column, int* row) {
  if (gear < 0) gear = 0;
  *column = gear % 3;
  *row = gear / 3 % 3;
}

float race_gap_seconds(const order_entry* table, int count, int i) {
  if (count < 2 || i < 0 || i >= count) return 0.0f;
  const order_entry* own = &table[i];
  const order_entry* other = &table[i == 0 ? 1 : i - 1];
  int own_tick, other_tick;
  // With equal gate counts both table ticks belong to the same gate and can be compared directly.
  // Own tick 1280 against 1024 for the rider ahead gives -256 / 128 = -2.0 s.
  if (own->gates == other->gates) {
    own_tick = own->tick;
    other_tick = other->tick;
  } else {
    // The last gate both have passed, from each rider's own gate ticks.
    int g = (own->gates < other->gates ? own->gates : other->gates) - 1;
    // With 5 and 7 gates passed, g is 4, the zero-based index of the fifth gate. If either rider
    // has passed no gate, g is -1 and the gap is 0.
    const bike* a = rider_slots[own->slot];
    const bike* b = rider_slots[other->slot];
    if (g < 0 || !a || !b) return 0.0f;
    own_tick = bike_get_gate_tick(a, g);
    other_tick = bike_get_gate_tick(b, g);
  }
  if (own_tick < 1 || other_tick < 1) return 0.0f;
  return (float)(other_tick - own_tick) * (1.0f / 128.0f);
}

int hud_lapping_plates(int slot, char* out, size_t size) {
  // Done before the early returns so that the caller gets an empty string from them.
  if (size > 0) out[0] = 0;
  int me = order_index(slot);
  const bike* own = slot >= 0 && slot < max_riders ? rider_slots[slot] : nullptr;
  int N = normal_lap_all, F = first_lap_all;
  // A track without normal-lap gates has nobody to be lapped by.
  if (me < 0 || !own || N <= 0) return 0;
  const order_entry* mine = &race_state.order_table[me];
  int e = mine->gates;
  // A rider who has not yet passed F gates is not reported as being lapped.
  if (e < F) return 0;
  int listed = 0;
  std::string list;
  for (int i = 0; i < me; i++) {
    const order_entry* other = &race_state.order_table[i];
    int d = other->gates;
    if (d <= e) continue;
    // Finds the gate index that matches the other rider's latest gate k + 1 laps of N gates
    // earlier. With N = 20, e = 30 and d = 48, k is 0 and the index is 47 - 20 = 27. The rounding
    // keeps the index below e, among the gates this rider has already counted.
    int k = (d - e - 1) / N;
    long long gate = (long long)d - 1 - (long long)N * (k + 1);
    if (gate < 0 || gate >= bike_max_gate_positions) continue;
    int t = bike_get_gate_tick(own, (int)gate);
    if (t == -1) continue;
    // Keeps a rider who reached the spot less than 3 s after this one did, provided this rider's
    // latest gate came no more than 15 s after it. With t = 12800, an other tick of 13000 passes
    // the first test and 13184 fails.
    if (other->tick < t || mine->tick > t + 15 * 128 || other->tick >= t + 3 * 128) continue;
    const bike* ob = rider_slots[other->slot];
    list += " ";
    list += ob ? bike_get_plate_number(ob) : "";
    list += " ";
    listed++;
  }
  // A small buffer cuts the text, but the count returned still covers every rider found.
  if (size > 0) snprintf(out, size, "%s", list.c_str());
  return listed;
}

void hud_text(const float rgba[4], int shadow, int align, float x, float x_end, const char* text) {
  if (!text) return;
  float dx = x;
  // Offsets are in the caller's current units: text 6 wide between -10 and 10 starts at -3.
  if (align == 1) dx = x + ((x_end - x) - text_width(text)) / 2;
  else if (align == 2) dx = x_end - text_width(text);
  glTranslatef(dx, 0, 0);
  // Must follow the translation, since origin_pixel reads the matrix to find where the text
  // starts.
  if (hud_text_observer) {
    float px, py;
    origin_pixel(&px, &py);
    hud_text_observer(hud_text_observer_user, text, rgba, px, py);
  }
  if (shadow) text_draw_shadow_rgba(rgba[0], rgba[1], rgba[2], rgba[3], text);
  else text_draw_rgba(rgba[0], rgba[1], rgba[2], rgba[3], text);
  // Puts the origin back, because callers place their next line relative to it.
  glTranslatef(-dx, 0, 0);
}

void hud_textf(const float rgba[4], int shadow, int align, float x, float x_end, const char* format, ...) {
  // Longer text is cut to 511 characters.
  char text[512];
  va_list ap;
  va_start(ap, format);
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  hud_text(rgba, shadow, align, x, x_end, text);
}

void hud_push_flat_state() {
  // The colour-buffer group also saves the blend function, and the texture group the binding and
  // environment mode, so the pieces may change these freely. Matrices are not covered; callers
  // push and pop those themselves.
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_TEXTURE_BIT);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glDisable(GL_ALPHA_TEST);
}

void draw_hud(int slot) {
  if (slot < 0 || slot >= max_riders || !rider_slots[slot]) return;
  bike* b = rider_slots[slot];
  float W = view_extent.half_width, H = view_extent.half_height;
  hud_push_flat_state();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // Drops the camera's transform, so the pieces are placed relative to the eye looking along -z.
  glLoadIdentity();
  draw_tachometer(b, W, H);
  draw_pit_board(b, slot, W, H);
  draw_lapping_bar(slot, W, H);
  const char* lean = choice_current(&setting_lean_indicator);
  if (lean && strcmp(lean, "Yes") == 0) draw_lean_indicator(b, H);
  draw_map(slot, W, H);
  draw_race_opening();
  // The model-view matrix mode must still be current here, so a piece that switches modes has to
  // switch back.
  glPopMatrix();
  glPopAttrib();
}
