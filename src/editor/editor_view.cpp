// Editor view: one frame of the straight-down orthographic map (terrain, statues as
// wire silhouettes and lit models, the current mode's markers and handles, the brush)
// with the translucent sidebar of widgets and readouts on the left; and the mouse to
// map conversion every tool uses. The main loop calls editor_draw once per frame.
#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "editor/editor.h"
#include "editor/editor_state.h"
#include "game/mainloop.h"
#include "game/settings.h"
#include "render/camera.h"
#include "render/font.h"
#include "render/gl_ext.h"
#include "render/mesh.h"
#include "render/scene.h"
#include "render/shaders.h"
#include "track/ground_textures.h"
#include "track/lighting.h"
#include "track/terrain.h"
#include "track/terrain_mesh.h"
#include "track/timing_gates.h"
#include "track/track_objects.h"
#include "ui/widget_draw.h"

static constexpr float pi_f = 3.14159265358979f;

// At zoom 0 the world fills the window's height, and each zoom step halves the span. Both axes
// divide by H, so pixels stay square. With world size 2048, zoom 1 and H = 512, a point 128 pixels
// right of the centre is 256 units from it.
void editor_screen_to_map(int px, int py, float* x, float* z) {
  const editor_state_t& e = editor_state;
  int W = window_size[0], H = window_size[1] > 0 ? window_size[1] : 1;
  // Without a terrain the span is 0 and every pixel maps to the view centre.
  float world = e.terrain ? e.terrain->world_size : 0.0f;
  float span = world / (float)exp2(editor_zoom.value);
  *x = (float)(px - W / 2) / (float)H * span + e.view_center_x;
  *z = (float)(py - H / 2) / (float)H * span + e.view_center_z;
}

float editor_height_at(float x, float z) { return terrain_height(editor_state.terrain, x, z); }

// A version string reading "NULL" counts as not ready, just like a null pointer.
static bool gl_ready() { return gl_caps.version && strcmp(gl_caps.version, "NULL") != 0; }

void editor_draw_ring(float x, float z, float radius, float width) {
  float r0 = radius - width * 0.5f, r1 = radius + width * 0.5f;
  // A ring wider than twice its radius becomes a filled disc instead of turning inside out.
  if (r0 < 0) r0 = 0;
  glBegin(GL_QUAD_STRIP);
  // Step 64 repeats step 0 to close the strip; 65 pairs make 64 quads.
  for (int k = 0; k <= 64; k++) {
    float a = (float)k * 2.0f * pi_f / 64.0f;
    float s = sinf(a), c = cosf(a);
    glVertex3f(x + r0 * s, 0, z + r0 * c);
    glVertex3f(x + r1 * s, 0, z + r1 * c);
  }
  glEnd();
}

static void circle(float x, float z, float radius) {
  glBegin(GL_LINE_LOOP);
  // The line loop joins the last point to the first, so no point is repeated here.
  for (int k = 0; k < 64; k++) {
    float a = (float)k * 2.0f * pi_f / 64.0f;
    glVertex3f(x + radius * sinf(a), 0, z + radius * cosf(a));
  }
  glEnd();
}

// A two-tone handle ring: wide in the outline colour, narrow in the fill colour.
static void handle(float x, float z, float e, const float* outline, const float* fill, float alpha) {
  glColor4f(outline[0], outline[1], outline[2], alpha);
  // Both rings share one centre line, so the wider outline shows by 0.0625 e on either side of the
  // fill. The outline must be drawn first, because later drawing covers it.
  editor_draw_ring(x, z, 0.5f * e, 0.375f * e);
  glColor4f(fill[0], fill[1], fill[2], alpha);
  editor_draw_ring(x, z, 0.5f * e, 0.25f * e);
}

static const float black[3] = {0, 0, 0}, white[3] = {1, 1, 1}, grey[3] = {0.5f, 0.5f, 0.5f};

// Draws from the origin along -z, which is up the screen, in the caller's own units: a ring at
// either end and a shaft between them.
void editor_draw_arrow(float radius, float length, float width) {
  editor_draw_ring(0, 0, radius, width);
  editor_draw_ring(0, -length, radius, width);
  float hw = width * 0.5f;
  glBegin(GL_QUADS);
  glVertex3f(-hw, 0, -radius);
  glVertex3f(hw, 0, -radius);
  glVertex3f(hw, 0, -length + radius);
  glVertex3f(-hw, 0, -length + radius);
  glEnd();
  glBegin(GL_TRIANGLES);
  // The head sits in the middle of the shaft and is one unit long whatever the width. With length
  // 4 its base is at z = -1.5 and its tip at -2.5.
  glVertex3f(-3 * hw, 0, -length * 0.5f + 0.5f);
  glVertex3f(3 * hw, 0, -length * 0.5f + 0.5f);
  glVertex3f(0, 0, -length * 0.5f - 0.5f);
  glEnd();
}

void editor_draw_gradient(int index) {
  const editor_state_t& e = editor_state;
  const gradient* g = &e.gradients[index];
  float m = editor_marker_size();
  // Only the selected gradient is opaque, and only in placement mode; in other modes all gradients
  // stay faint behind the work at hand.
  float a = (e.editor_mode == mode_gradient_placement && index == e.selected_gradient) ? 1.0f : 0.25f;
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(1, 1, 1, a);
  glBegin(GL_LINES);
  glVertex3f(g->start_x, 0, g->start_z);
  glVertex3f(g->end_x, 0, g->end_z);
  // A cross reaching two marker sizes each way tells the start from the end, whose handle looks
  // the same.
  float arm = 4 * 0.5f * m;
  glVertex3f(g->start_x - arm, 0, g->start_z);
  glVertex3f(g->start_x + arm, 0, g->start_z);
  glVertex3f(g->start_x, 0, g->start_z - arm);
  glVertex3f(g->start_x, 0, g->start_z + arm);
  glEnd();
  handle(g->start_x, g->start_z, m, black, white, a);
  handle(g->end_x, g->end_z, m, black, white, a);
  if (index == e.selected_gradient) {
    float radius = sqrtf((g->end_x - g->start_x) * (g->end_x - g->start_x) + (g->end_z - g->start_z) * (g->end_z - g->start_z));
    // While a point is being edited the circle passes through that point's distance instead of the
    // gradient's end. The index is checked because it may be -1.
    if (e.editor_mode == mode_gradient_edit && e.selected_point >= 0 && e.selected_point < g->point_count)
      radius = g->points[e.selected_point].distance;
    glColor4f(1, 1, 1, 0.25f);
    circle(g->start_x, g->start_z, radius);
  }
}

// Draws the height profile on the map itself, with distance running along +x from the gradient's
// start and height along -z. The graph is not turned to the gradient's direction.
static void draw_profile_graph() {
  const editor_state_t& e = editor_state;
  const gradient* g = gradient_selected();
  if (!g || g->point_count == 0) return;
  float m = editor_marker_size();
  // The first and last points give the graph's width, which relies on the points being ordered by
  // distance.
  float d0 = g->points[0].distance, d1 = g->points[g->point_count - 1].distance;
  glPushMatrix();
  glTranslatef(g->start_x, 0, g->start_z);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glColor4f(1, 1, 1, 0.25f);
  glBegin(GL_QUADS);
  glVertex3f(d0, 0, 0);
  glVertex3f(d1, 0, 0);
  glVertex3f(d1, 0, -100);
  glVertex3f(d0, 0, -100);
  glEnd();
  // A strong grid every 10 units, then a faint one every 2.5; where they coincide the lines
  // darken.
  for (int pass = 0; pass < 2; pass++) {
    float step = pass == 0 ? 10.0f : 2.5f;
    glColor4f(0, 0, 0, pass == 0 ? 0.25f : 0.0625f);
    glBegin(GL_LINES);
    for (float h = 0; h <= 100; h += step) {
      glVertex3f(d0, 0, -h);
      glVertex3f(d1, 0, -h);
    }
    for (float d = d0; d <= d1 && step > 0; d += step) {
      glVertex3f(d, 0, 0);
      glVertex3f(d, 0, -100);
    }
    glEnd();
  }
  glColor4f(0, 0, 0, 1);
  glBegin(GL_LINE_LOOP);
  // The loop starts and ends on the zero line, so the profile is drawn as a closed outline with
  // vertical sides.
  glVertex3f(d0, 0, 0);
  for (int i = 0; i < g->point_count; i++) {
    glVertex3f(g->points[i].distance, 0, -g->points[i].height);
    // Type 1 segments are traced every 0.25 units of distance, so a length of 1 gets points at
    // 0.25, 0.5 and 0.75. Other types stay straight lines. The last point has no segment after it.
    if (i + 1 < g->point_count && g->segment_types[i] == 1) {
      float D = g->points[i + 1].distance - g->points[i].distance;
      // Starting at 0.25 and stopping short of D leaves both ends to the outer loop. The second
      // argument is the fraction of the segment covered.
      for (float s = 0.25f; s < D; s += 0.25f)
        glVertex3f(g->points[i].distance + s, 0, -gradient_height_at(i, s / D));
    }
  }
  glVertex3f(d1, 0, 0);
  glEnd();
  for (int i = 0; i < g->point_count; i++) {
    bool sel = i == e.selected_point;
    handle(g->points[i].distance, -g->points[i].height, m, sel ? black : grey, sel ? white : black, 1);
  }
  glPopMatrix();
}

static void draw_checkpoints() {
  const editor_state_t& e = editor_state;
  float m = editor_marker_size();
  for (int k = 0; k < checkpoint_count; k++) {
    const checkpoint& c = checkpoints[k];
    bool sel = k == e.selected_checkpoint;
    // Measured from +z toward +x, matching the use below of the sine for x and the cosine for z.
    float a = atan2f(c.dx, c.dz);
    glColor4f(sel ? 1.f : 0.f, sel ? 1.f : 0.f, sel ? 1.f : 0.f, 1);
    glBegin(GL_LINE_LOOP);
    glVertex3f(c.x, 0, c.z);
    // A half circle from 90 degrees before the direction to 90 degrees after it. Together with the
    // centre vertex, the loop closes along the flat side.
    for (int s = 0; s <= 32; s++) {
      float b = a - pi_f / 2 + (float)s * pi_f / 32;
      glVertex3f(c.x + c.radius * sinf(b), 0, c.z + c.radius * cosf(b));
    }
    glEnd();
    float L = sqrtf(c.dx * c.dx + c.dz * c.dz);
    handle(c.x, c.z, m, sel ? black : grey, sel ? white : black, 1);
    // The direction need not have unit length. A zero one has no heading, so only the centre
    // handle is drawn.
    if (L > 0) handle(c.x + c.dx / L * c.radius, c.z + c.dz / L * c.radius, m, sel ? black : grey, sel ? white : black, 1);
  }
  // A second pass, so that the numbers lie over the outlines and handles of all checkpoints.
  for (int k = 0; k < checkpoint_count; k++) {
    char text[16];
    snprintf(text, sizeof text, "%d", k);
    glPushMatrix();
    glTranslatef(checkpoints[k].x, 0, checkpoints[k].z);
    // Lays the text's plane onto the map. This sends the text's up axis to +z, which is down the
    // screen, so the negative y scale below turns it upright.
    glRotatef(90, 1, 0, 0);
    glScalef(25, -25, 25);
    text_draw_rgba(1, 1, 1, 1, text);
    glPopMatrix();
  }
}

static void draw_billboard_markers() {
  const editor_state_t& e = editor_state;
  float m = editor_marker_size();
  // Drawing starts at the first saved billboard; a negative index means starting from 0.
  int first = first_saved_billboard < 0 ? 0 : first_saved_billboard;
  for (int k = first; k < billboard_count; k++) {
    const billboard& b = billboards[k];
    glColor4f(0.5f, 0.5f, 0.5f, 1);
    // The radius is half the billboard's width, the reach of its edges whichever way it faces. A
    // height of 10 and an aspect of 2 give radius 10.
    circle(b.x, b.z, b.height * b.aspect * 0.5f);
    handle(b.x, b.z, m, grey, black, 1);
  }
  // Drawn again after the loop so that the selected handle is not covered by a neighbour's.
  if (e.selected_billboard >= 0 && e.selected_billboard < billboard_count) {
    const billboard& b = billboards[e.selected_billboard];
    handle(b.x, b.z, m, black, white, 1);
  }
}

static void arrow_at(float x, float z, float angle, bool selected) {
  float m = editor_marker_size();
  glPushMatrix();
  glTranslatef(x, 0, z);
  // Angles are kept in radians and OpenGL takes degrees.
  glRotatef(angle * 180.0f / pi_f, 0, 1, 0);
  glScalef(m, m, m);
  glColor4f(selected ? 0.f : 0.5f, selected ? 0.f : 0.5f, selected ? 0.f : 0.5f, 1);
  // The wider arrow goes down first and the narrower one over it, which leaves an outline as in
  // handle.
  editor_draw_arrow(0.5f, 4, 0.375f);
  glColor4f(selected ? 1.f : 0.f, selected ? 1.f : 0.f, selected ? 1.f : 0.f, 1);
  editor_draw_arrow(0.5f, 4, 0.25f);
  glPopMatrix();
}

void editor_draw_statues() {
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glColor4f(0, 0, 0, 1);
  for (int k = 0; k < statue_count; k++) {
    const statue& s = statues[k];
    if (!s.mesh) continue;
    const float* o = s.orientation;
    // OpenGL reads matrices column by column, so the row-ordered orientation is transposed here:
    // o[0], o[3], o[6] form the first column. The last four values place the statue.
    const float mat[16] = {o[0], o[3], o[6], 0, o[1], o[4], o[7], 0, o[2], o[5], o[8], 0, s.x, s.y, s.z, 1};
    glPushMatrix();
    glMultMatrixf(mat);
    draw_mesh_wireframe(s.mesh);
    glPopMatrix();
  }
}

// Shows decals within 100 units of the mouse only. The grid query covers a square, and the
// distance test in the loop trims its corners.
void editor_draw_markers(float mx, float mz) {
  const editor_state_t& e = editor_state;
  terrain* t = e.terrain;
  if (!t->decals) return;
  const index_list* list = decal_grid_query(t, mx - 100, mz - 100, mx + 100, mz + 100);
  if (!list) return;
  int hide = editor_hide_different.index == 1;
  // With no valid selection this is 0, so hiding different decals then leaves only those whose
  // texture is 0.
  texture_id tex = e.selected_decal >= 0 && e.selected_decal < t->decal_count ? t->decals[e.selected_decal].texture : 0;
  for (int n = 0; n < list->count; n++) {
    int k = list->items[n];
    // Indexes from the grid are checked before they are used on the decal array.
    if (k < 0 || k >= t->decal_count) continue;
    const decal& d = t->decals[k];
    if ((d.x - mx) * (d.x - mx) + (d.z - mz) * (d.z - mz) > 100 * 100) continue;
    if (hide && d.texture != tex) continue;
    arrow_at(d.x, d.z, d.angle, k == e.selected_decal);
  }
}

// Outlines the cell that snap_tool would reshape. The doubling and its limit of 20 must match that
// function, or the square would show the wrong cell: spacing 2 and strength 50 give 64 units in
// both.
void editor_draw_snap_cell(float mx, float mz) {
  const terrain* t = editor_state.terrain;
  float c = t->spacing;
  for (int k = 0; k < 20 && c < (float)editor_strength.value; k++) c *= 2;
  float x0 = c * floorf(mx / c), z0 = c * floorf(mz / c);
  glColor4f(1, 1, 1, 1);
  glBegin(GL_LINE_LOOP);
  glVertex3f(x0, 0, z0);
  glVertex3f(x0 + c, 0, z0);
  glVertex3f(x0 + c, 0, z0 + c);
  glVertex3f(x0, 0, z0 + c);
  glEnd();
}

// Fills the unit square from (0, 0) to (1, 1); the caller sets its size through the matrix.
// Blending and texturing are off on return.
void editor_draw_textured_quad(texture_id texture) {
  glEnable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glDisable(GL_BLEND);
  glBindTexture(GL_TEXTURE_2D, (GLuint)texture);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
  glColor4f(1, 1, 1, 1);
  glBegin(GL_QUADS);
  // The vertical texture coordinate runs against y, so coordinate 0 lies along the top edge.
  glTexCoord2f(0, 1);
  glVertex2f(0, 0);
  glTexCoord2f(1, 1);
  glVertex2f(1, 0);
  glTexCoord2f(1, 0);
  glVertex2f(1, 1);
  glTexCoord2f(0, 0);
  glVertex2f(0, 1);
  glEnd();
  // The environment mode stays in force until changed, so it goes back to modulate, where textures
  // are tinted by the current colour.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glDisable(GL_TEXTURE_2D);
}

static void draw_brush(float mx, float mz) {
  float k = editor_feet_per_pixel();
  glDisable(GL_TEXTURE_2D);
  glColor4f(1, 1, 1, 1);
  // The inner circle bounds the full-strength area and the outer one the brush's reach, using the
  // same products as height_brush. With focus 0 there is no inner area to show.
  if (editor_focus.value > 0) circle(mx, mz, (float)(editor_radius.value * editor_focus.value) * k);
  circle(mx, mz, (float)editor_radius.value * k);
}

static void sidebar_text(ui_cursor* c, const ui_scale* s, const char* text) {
  ui_move(c, s, 0, -1.5f);
  draw_text_box(text, widget_colors.label.text, widget_colors.label.bg, 20, 0);
}

static void draw_sidebar(float mx, float mz) {
  editor_state_t& e = editor_state;
  int H = window_size[1] > 0 ? window_size[1] : 1;
  const float hw = view_extent.half_width, hh = view_extent.half_height;
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // Sets the origin at the window's top left with 64 units to its height and y pointing up, so
  // rows go down by negative steps. The width of a unit follows the height too, which keeps
  // widgets in proportion.
  glTranslatef(-hw, hh, -1);
  glScalef(hh * 2 / 64, hh * 2 / 64, 1);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  ui_cursor c = {0, 0};
  // Pixels per unit, with y flipped because window rows count downward. At H = 768 a unit is 12
  // pixels and a 1.5 row is 18.
  ui_scale s = {(float)H / 64, -(float)H / 64};
  // Covers the sidebar column over the full window height, 240 pixels wide at H = 768.
  editor_dummy_button.rect = {0, 0, (int32_t)(20.0f * (float)H / 64), H};

  const float panel[4] = {0, 0, 0, 0.5f};
  const float panel_width = editor_sidebar_width * 64;
  draw_rect(panel, 0, 0, panel_width, -64);
  glEnable(GL_BLEND);
  // A strip a quarter unit wide fades the panel's edge from half black to clear.
  glBegin(GL_QUADS);
  glColor4f(0, 0, 0, 0.5f);
  glVertex2f(panel_width, 0);
  glVertex2f(panel_width, -64);
  glColor4f(0, 0, 0, 0);
  glVertex2f(panel_width + 0.25f, -64);
  glVertex2f(panel_width + 0.25f, 0);
  glEnd();

  ui_move(&c, &s, 0.5f, 0);
  int mode = e.editor_mode;
  for (int k = 0; k < editor_mode_count; k++) {
    ui_move(&c, &s, 0, -1.5f);
    // Mode numbers double as widget indexes, so the buttons must keep the order of the modes. The
    // current mode's button stays lit without the mouse over it.
    draw_button(&editor_mode_buttons[k], e.hot_widget == k || mode == k, &c, &s, 20, 0);
  }
  auto row = [&](int w) {
    // The cursor moves before drawing, so the order of the row calls alone decides the layout.
    ui_move(&c, &s, 0, -1.5f);
    bool hot = e.hot_widget == w;
    switch (w) {
      case w_submode: draw_choice(&editor_submode, hot, &c, &s, 20, 0, 0.5f); break;
      case w_save: draw_button(&editor_save_button, hot, &c, &s, 20, 0); break;
      case w_zoom: draw_slider(&editor_zoom, hot, &c, &s, 20, 0, 0.5f); break;
      case w_strength: draw_slider(&editor_strength, hot, &c, &s, 20, 0, 0.5f); break;
      case w_focus: draw_slider(&editor_focus, hot, &c, &s, 20, 0, 0.5f); break;
      case w_radius: draw_slider(&editor_radius, hot, &c, &s, 20, 0, 0.5f); break;
      case w_billboard_spacing: draw_slider(&editor_billboard_spacing, hot, &c, &s, 20, 0, 0.5f); break;
      case w_height: draw_slider(&editor_height, hot, &c, &s, 20, 0, 0.5f); break;
      case w_new_gradient: draw_button(&editor_new_gradient_button, hot, &c, &s, 20, 0); break;
      case w_copy_gradient: draw_button(&editor_copy_gradient_button, hot, &c, &s, 20, 0); break;
      case w_segment_type: draw_choice(&editor_segment_type, hot, &c, &s, 20, 0, 0.5f); break;
      case w_granularity: draw_slider(&editor_granularity, hot, &c, &s, 20, 0, 0.5f); break;
      case w_set_from_terrain: draw_button(&editor_set_from_terrain_button, hot, &c, &s, 20, 0); break;
      case w_flatten: draw_button(&editor_flatten_button, hot, &c, &s, 20, 0); break;
      case w_tile: draw_slider(&editor_tile, hot, &c, &s, 20, 0, 0.5f); break;
      case w_decal_spacing: draw_slider(&editor_decal_spacing, hot, &c, &s, 20, 0, 0.5f); break;
      case w_orientation: draw_choice(&editor_orientation, hot, &c, &s, 20, 0, 0.5f); break;
      case w_hide_different: draw_choice(&editor_hide_different, hot, &c, &s, 20, 0, 0.5f); break;
    }
  };
  // Has to come before the rows, which then draw just the widgets the current mode uses. It relies
  // on these enumerators being consecutive.
  for (int w = w_billboard_spacing; w <= w_hide_different; w++) widget_hide(sidebar_widgets[w]);
  row(w_submode);
  row(w_save);
  row(w_zoom);
  row(w_strength);
  row(w_focus);
  row(w_radius);
  char text[300];
  float k = editor_feet_per_pixel();
  // Both figures are in map units, the second being the full-strength part, while the sliders
  // count pixels.
  snprintf(text, sizeof text, "Actual Radius: %.2f (%.2f)", editor_radius.value * k,
           editor_radius.value * editor_focus.value * k);
  sidebar_text(&c, &s, text);
  if (mode == mode_billboards) {
    row(w_billboard_spacing);
    row(w_height);
    const char* name = nullptr;
    if (e.selected_billboard >= 0 && e.selected_billboard < billboard_count) {
      const billboard& b = billboards[e.selected_billboard];
      name = b.texture ? texture_name(b.texture) : nullptr;
      // Falls back to the stored file name when the texture is missing or its name is empty, and
      // then to the [none] text.
      if (!name || !*name) name = b.texture_file;
    }
    snprintf(text, sizeof text, "%s", name && *name ? name : "[none]");
    sidebar_text(&c, &s, text);
  } else if (mode == mode_gradient_placement) {
    row(w_new_gradient);
    row(w_copy_gradient);
    if (const gradient* g = gradient_selected()) {
      float dx = g->end_x - g->start_x, dz = g->end_z - g->start_z;
      snprintf(text, sizeof text, "Length: %.2f", sqrtf(dx * dx + dz * dz));
      sidebar_text(&c, &s, text);
    }
  } else if (mode == mode_gradient_edit) {
    row(w_segment_type);
    row(w_granularity);
    // An extra step that leaves an empty row above the next two buttons.
    ui_move(&c, &s, 0, -1.5f);
    row(w_set_from_terrain);
    row(w_flatten);
    const gradient* g = gradient_selected();
    if (g && e.selected_point >= 0 && e.selected_point < g->point_count) {
      int p = e.selected_point;
      float slope = g->segment_types[p] == 1 ? gradient_slope_at(p) : gradient_slope_at(p + 1);
      snprintf(text, sizeof text, "Slope: %.3f", slope);
      sidebar_text(&c, &s, text);
      snprintf(text, sizeof text, "Height: %.2f", g->points[p].height);
      sidebar_text(&c, &s, text);
    }
  } else if (mode == mode_tilemap_edit) {
    row(w_tile);
    // The preview is drawn upward from its lower left corner, so the cursor first drops 4.5 units
    // to make room for a square of 4.
    ui_move(&c, &s, 0.5f, -4.5f);
    int tile = (int)editor_tile.value;
    // The slider's value indexes tile_textures, so it is held to 0..255.
    tile = tile < 0 ? 0 : (tile > 255 ? 255 : tile);
    glPushMatrix();
    glScalef(4, 4, 1);
    editor_draw_textured_quad(e.terrain->tile_textures[tile]);
    glPopMatrix();
    // Undoes the sideways shift only; the text below continues from under the preview.
    ui_move(&c, &s, -0.5f, 0);
  } else if (mode == mode_decals) {
    row(w_decal_spacing);
    row(w_orientation);
    row(w_hide_different);
  }
  snprintf(text, sizeof text, "%.2f %.2f %.2f", mx, editor_height_at(mx, mz), mz);
  sidebar_text(&c, &s, text);
  sidebar_text(&c, &s, e.editor_status ? e.editor_status : "");
}

void editor_draw() {
  editor_state_t& e = editor_state;
  terrain* t = e.terrain;
  // Checked before any other work, since the code below reads the terrain and calls OpenGL freely.
  if (!t || !gl_ready()) return;
  float mx, mz;
  editor_mouse_map(&mx, &mz);
  // Puts the terrain's camera at the mouse before the ground textures are updated, as the map view
  // has no camera position of its own.
  t->camera[0] = mx;
  t->camera[1] = 0;
  t->camera[2] = mz;
  t->camera[3] = t->camera[4] = t->camera[5] = 0;
  // Decal mode runs four texture updates a frame and the other modes one.
  int updates = e.editor_mode == mode_decals ? 4 : 1;
  for (int k = 0; k < updates; k++) ground_textures_update(t);

  int W = window_size[0] > 0 ? window_size[0] : 1, H = window_size[1] > 0 ? window_size[1] : 1;
  set_projection((float)W, (float)H);
  const float hw = view_extent.half_width, hh = view_extent.half_height;
  glViewport(0, 0, W, H);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-hw, hw, -hh, hh, -1000, 1000);
  glMatrixMode(GL_MODELVIEW);
  if (gl_caps.fragment_shader) {
    static const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    shader_set_envmat(identity);
  }
  glDisable(GL_CULL_FACE);  // the sidebar's quads are wound either way
  glDisable(GL_FOG);
  glEnable(GL_DEPTH_TEST);
  // The map is layered by drawing order. The depth test stays enabled because OpenGL writes no
  // depth while it is off, and the statues are later tested against these depths.
  glDepthFunc(GL_ALWAYS);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glLoadIdentity();
  // Looks straight down: +z goes to the bottom of the screen, and higher ground comes nearer to
  // the viewer.
  glRotatef(90, 1, 0, 0);
  glTranslatef(0, -1, 0);
  // The inverse of editor_screen_to_map: at zoom 0 the world's size becomes 2 * hh, the full view
  // height. The two must change together, or tools would act away from the cursor.
  float scale = (float)exp2(editor_zoom.value) * 2.0f / t->world_size * hh;
  glScalef(scale, scale, scale);
  glTranslatef(-e.view_center_x, 0, -e.view_center_z);

  // The setting is overridden for this one draw and put back right after it, so the user's own
  // value is kept. Decal mode draws with that value.
  double detail = setting_ground_texture_detail.value;
  if (e.editor_mode != mode_decals) setting_ground_texture_detail.value = 6;
  terrain_draw(t);
  setting_ground_texture_detail.value = detail;
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);  // the terrain leaves decal mode

  const float sun[4] = {lighting.sun_vector[0], lighting.sun_vector[1], lighting.sun_vector[2], 0};
  const float one[4] = {1, 1, 1, 1}, none[4] = {0, 0, 0, 1};
  // OpenGL transforms a light's position by the current matrix, so this must follow the view
  // setup. The zero fourth component makes it a direction.
  glLightfv(GL_LIGHT0, GL_POSITION, sun);
  // Full ambient light with no diffuse or specular from this light, so its effect does not vary
  // with the way a surface faces.
  glLightfv(GL_LIGHT0, GL_AMBIENT, one);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, none);
  glLightfv(GL_LIGHT0, GL_SPECULAR, none);
  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
  // Statues need real depth comparison to hide their own far sides. The alpha test drops fragments
  // below 0.75.
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GEQUAL, 0.75f);
  editor_draw_statues();
  const float viewer[3] = {0, 1000, 0};
  draw_statues(viewer);
  glDisable(GL_ALPHA_TEST);
  // Back to drawing order alone, so that markers on the zero plane are not hidden by terrain above
  // them.
  glDepthFunc(GL_ALWAYS);

  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  int mode = e.editor_mode;
  switch (mode) {
    case mode_snap:
      editor_draw_snap_cell(mx, mz);
      break;
    case mode_gradient_placement:
      for (int k = 0; k < e.gradient_count; k++) editor_draw_gradient(k);
      break;
    case mode_gradient_edit:
      if (gradient_selected()) {
        for (int k = 0; k < e.gradient_count; k++) editor_draw_gradient(k);
        draw_profile_graph();
      }
      break;
    case mode_timing_gate:
      draw_checkpoints();
      break;
    case mode_billboards:
      draw_billboard_markers();
      break;
    case mode_statues:
      for (int k = 0; k < statue_count; k++) arrow_at(statues[k].x, statues[k].z, statues[k].angle, k == e.selected_statue);
      break;
    case mode_decals:
      editor_draw_markers(mx, mz);
      break;
    default:
      // The gradient modes paint with the brush, so they show the gradients as well. The range
      // test relies on the enumerator order.
      if (mode >= mode_gradient_linear_paint && mode <= mode_gradient_radial_add)
        for (int k = 0; k < e.gradient_count; k++) editor_draw_gradient(k);
      draw_brush(mx, mz);
      break;
  }
  // Comes last because it replaces the map's matrix and has to lie over everything on the map. It
  // also turns the depth test off, which the next line restores.
  draw_sidebar(mx, mz);
  glEnable(GL_DEPTH_TEST);
}
