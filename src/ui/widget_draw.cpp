// The layout frame and the drawing of the widget records: a 4:3 frame of text-line
// units centred in the view, framed text boxes in the theme's colour pairs, and the
// buttons, list entries, choices, sliders and text fields built from them. Every
// widget stores its window rectangle before it draws, so the hit tests of the same
// frame's events find it. Drawn by the menu screens and the editor sidebar.
#include "ui/widget_draw.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/mainloop.h"
#include "render/camera.h"
#include "render/font.h"

// Lays out and draws widgets in units of one text line. ui_begin pushes a matrix and returns a
// cursor and scale that describe the same spot in window pixels; ui_move shifts matrix and cursor
// together, and ui_end pops the matrix. A widget is drawn at the matrix origin, while its hit
// rectangle comes from the cursor, so the two must stay in step. Shifts made inside a drawing
// function bypass the cursor and are undone before it returns.
const widget_colors_t widget_colors = {
    {{0.2f, 0.2f, 0.2f, 0.25f}, {0.9f, 0.9f, 0.9f, 0.8f}},  // list entry
    {{0.3f, 0.3f, 0.3f, 0.25f}, {0.9f, 0.9f, 0.9f, 0.8f}},  // list entry, marked
    {{0.5f, 0.5f, 0.5f, 0.25f}, {0.9f, 0.9f, 0.9f, 0.8f}},  // normal
    {{0.9f, 0.9f, 0.9f, 0.8f}, {0.0f, 0.0f, 0.0f, 1.0f}},   // selected
    {{0.0f, 0.0f, 0.0f, 0.25f}, {0.9f, 0.9f, 0.9f, 1.0f}},  // label
    {{0.0f, 1.0f, 0.0f, 0.3f}, {0.9f, 0.9f, 0.9f, 0.8f}},   // green title
    {{0.0f, 1.0f, 0.0f, 0.8f}, {0.9f, 0.9f, 0.9f, 1.0f}},   // green title, selected
};

namespace {

const widget_color_pair& button_pair(int selected) {
  return selected ? widget_colors.selected : widget_colors.normal;
}

// The five quads of a frame around (x0, 0)-(x1, 1): four strips, then the whole box,
// so under blending the frame shows the colour twice and the inside once.
void draw_frame(const float* color, float x0, float x1) {
  const float b = border;
  // The strips lie outside the box, so a widget covers one border more on each side than its width
  // says; neighbours need two borders between their boxes if the frames are not to overlap.
  draw_rect(color, x0 - b, 1, x1 + b, 1 + b);
  draw_rect(color, x0 - b, -b, x1 + b, 0);
  draw_rect(color, x0 - b, 0, x0, 1);
  draw_rect(color, x1, 0, x1 + b, 1);
  draw_rect(color, x0 - b, -b, x1 + b, 1 + b);
}

const char* or_empty(const char* text) { return text ? text : ""; }

}  // namespace

// Fits a 4:3 frame into the view. The matrix works from the frame's top-left corner, but the
// cursor counts from the window's, so the empty margin has to be added to it. Either output
// pointer may be null. Each call needs a matching ui_end.
void ui_begin(int rows, float x, float y, ui_cursor* cursor, ui_scale* scale) {
  if (rows < 1) rows = 1;
  const float ex = view_extent.half_width, ey = view_extent.half_height;
  const float fr = (float)rows;
  float unit, cx = x, cy = y, sx;
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  if (ey > 0 && ex / ey > 4.0f / 3.0f) {
    glTranslatef(-ey * 4.0f / 3.0f, ey, -1);
    unit = 2 * ey / fr;
    // A wide view uses the full height and leaves margins at the sides. In a 1920 by 1080 window
    // with 30 rows a unit is 36 pixels and the added margin is 6.67 units, or 240 pixels, half of
    // 1920 - 1440.
    cx = x + (ex - ey * 4.0f / 3.0f) * fr / (2 * ey);
    sx = (float)window_size[1] / fr;
  } else {
    glTranslatef(-ex, 0.75f * ex, -1);
    unit = 0.75f * 2 * ex / fr;
    // A narrow view uses the full width and leaves margins above and below. In a 1280 by 1024
    // window with 30 rows a unit is 32 pixels and the cursor moves down by 1 unit, half of 1024 -
    // 960.
    if (ex > 0) cy = y - (ey - 0.75f * ex) * (4.0f / 3.0f * fr) / (2 * ex);
    sx = (float)window_size[0] / (4.0f / 3.0f * fr);
  }
  // The scale comes before the shift, so x and y are taken in line units.
  glScalef(unit, unit, unit);
  glTranslatef(x, y, 0);
  if (cursor) *cursor = ui_cursor{cx, cy};
  // The vertical scale is negative because y falls going down the frame, while window pixels count
  // up.
  if (scale) *scale = ui_scale{sx, -sx};
}

// Unlike ui_begin this uses the whole view, not a 4:3 part, and gives no cursor, so nothing drawn
// here gets a hit rectangle from it.
void overlay_begin(int lines) {
  if (lines < 1) lines = 1;
  const float W = view_extent.half_width, H = view_extent.half_height;
  const float unit = 2 * H / (float)lines;
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glTranslatef(-W, H - unit, -1);
  glScalef(unit, unit, unit);
}

void ui_end() {
  // Selects the model-view stack first, so the right matrix is popped even if drawing left another
  // mode active.
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

// Moves matrix and cursor by the same amount; a bare glTranslatef would leave later hit rectangles
// behind.
void ui_move(ui_cursor* cursor, const ui_scale*, float dx, float dy) {
  glTranslatef(dx, dy, 0);
  if (cursor) {
    cursor->x += dx;
    cursor->y += dy;
  }
}

// A widget stands one unit high on the cursor, so its top edge is at y + 1. With cursor (2, -3),
// scale (36, -36) and width 10, the rectangle runs from (72, 72) to (432, 108). The casts drop
// fractions of a pixel.
widget_rect ui_widget_rect(const ui_cursor* cursor, const ui_scale* scale, float width) {
  widget_rect r;
  r.x0 = (int32_t)(cursor->x * scale->sx);
  r.y0 = (int32_t)((cursor->y + 1) * scale->sy);
  r.x1 = (int32_t)((cursor->x + width) * scale->sx);
  r.y1 = (int32_t)(cursor->y * scale->sy);
  return r;
}

// Leaves texturing and blending off, so code that draws afterwards must switch on what it needs.
void draw_rect(const float* color, float x0, float y0, float x1, float y1) {
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4fv(color);
  glBegin(GL_QUADS);
  glVertex2f(x0, y0);
  glVertex2f(x1, y0);
  glVertex2f(x1, y1);
  glVertex2f(x0, y1);
  glEnd();
  glDisable(GL_BLEND);
}

void draw_text_box(const char* text, const float* text_color, const float* bg_color, float width, float align) {
  text = or_empty(text);
  float tw = text_width(text);
  // The box grows to hold a long text, but the hit rectangle stored by the caller keeps the
  // requested width.
  float w = tw > width ? tw : width;
  draw_frame(bg_color, 0, w);
  // align shares out the spare room: 0 is left, 0.5 centred, 1 right. A text 4 wide in a box of 10
  // at 0.5 starts at 3.
  float dx = (w - tw) * align;
  glTranslatef(dx, 0, 0);
  text_draw_rgba(text_color[0], text_color[1], text_color[2], text_color[3], text);
  glTranslatef(-dx, 0, 0);
}

void draw_label(widget_button* button, int, const ui_cursor* cursor, const ui_scale* scale, float width,
                float align, const float* text_color, const float* bg_color) {
  button->rect = ui_widget_rect(cursor, scale, width);
  draw_text_box(button->text, text_color, bg_color, width, align);
}

void draw_button(widget_button* button, int selected, const ui_cursor* cursor, const ui_scale* scale, float width,
                 float align) {
  const widget_color_pair& p = button_pair(selected);
  draw_label(button, selected, cursor, scale, width, align, p.text, p.bg);
}

void draw_list_item(widget_button* button, int current, const ui_cursor* cursor, const ui_scale* scale, float width,
                    float align, int flags) {
  const widget_color_pair* p = &widget_colors.list_normal;
  // The current entry takes the selected colours even if it is marked; bit 0 of flags matters only
  // for the others.
  if (current) p = &widget_colors.selected;
  else if (flags & 1) p = &widget_colors.list_marked;
  draw_label(button, current, cursor, scale, width, align, p->text, p->bg);
}

void draw_choice(widget_choice* choice, int selected, const ui_cursor* cursor, const ui_scale* scale, float width,
                 float align, float split) {
  choice->rect = ui_widget_rect(cursor, scale, width);
  const widget_color_pair& l = widget_colors.label;
  draw_text_box(choice->label, l.text, l.bg, width * split - border, align);
  // The label stops one border short of the split and the value starts one border past it, so the
  // two frames touch without overlapping.
  float dx = width * split + border;
  glTranslatef(dx, 0, 0);
  const widget_color_pair& p = button_pair(selected);
  draw_text_box(or_empty(choice_current(choice)), p.text, p.bg, width * (1 - split) - border, align);
  glTranslatef(-dx, 0, 0);
}

void draw_slider(widget_slider* slider, int selected, const ui_cursor* cursor, const ui_scale* scale, float width,
                 float align, float split) {
  slider->rect = ui_widget_rect(cursor, scale, width);
  const float b = border;
  const float L = width * split;
  char text[64];
  // The value box fits at least four integer digits.
  snprintf(text, sizeof text, "%.2f", slider->max > 1000 ? slider->max : 1000.0);
  // Measured from the largest number and not the current one, so the layout does not shift as the
  // value changes.
  const float vw = text_width(text);
  double range = slider->max - slider->min;
  double f = range > 0 ? (slider->value - slider->min) / range : 0;
  // Written as a negated test so that a NaN also becomes 0. A value of 90 between 50 and 130 gives
  // 0.5; an empty or reversed range gives 0.
  if (!(f >= 0)) f = 0;
  if (f > 1) f = 1;

  const widget_color_pair& l = widget_colors.label;
  // Three borders are taken off: one for this box's own frame, one for the value box's left frame
  // and one for its right frame, which ends at the split.
  draw_text_box(slider->label, l.text, l.bg, L - vw - 3 * b, align);
  snprintf(text, sizeof text, "%.2f", slider->value);
  float vx = L - vw - b;
  glTranslatef(vx, 0, 0);
  draw_text_box(text, l.text, l.bg, vw, 1);
  glTranslatef(-vx, 0, 0);

  const float X = L + b;
  // Pixel ends of the bar alone, without label, value or frame, while rect covers the whole row.
  slider->bar_x0 = (int32_t)((cursor->x + X) * scale->sx);
  slider->bar_x1 = (int32_t)((cursor->x + width) * scale->sx);
  const widget_color_pair& p = button_pair(selected);
  draw_frame(p.bg, X, width);
  draw_rect(p.text, X, 0, X + (width - X) * (float)f, 1);
}

void draw_text_field(widget_text_field* field, int selected, const ui_cursor* cursor, const ui_scale* scale,
                     float width, float align, float split) {
  field->rect = ui_widget_rect(cursor, scale, width);
  const widget_color_pair& l = widget_colors.label;
  draw_text_box(field->label, l.text, l.bg, width * split - border, align);
  float dx = width * split + border;
  glTranslatef(dx, 0, 0);
  const widget_color_pair& p = button_pair(selected);
  draw_frame(p.bg, 0, width * (1 - split) - border);
  // Drawn before the text, so the letter under the cursor stays readable on top of the block.
  if (selected) draw_text_cursor(field, 0.5f, 0.5f, 0.5f, field->cursor);
  text_draw_rgba(p.text[0], p.text[1], p.text[2], p.text[3], or_empty(field->text));
  glTranslatef(-dx, 0, 0);
}

void draw_text_cursor(const widget_text_field* field, float r, float g, float b, int position) {
  const char* text = or_empty(field->text);
  int len = (int)strlen(text);
  // A position equal to the length is allowed and puts the block just after the last character.
  if (position < 0 || position > len) return;
  char buffer[1024];
  // Only the width of the text before the cursor is needed; the copy is cut at 1023 bytes to leave
  // room for the final zero.
  int n = position < (int)sizeof buffer - 1 ? position : (int)sizeof buffer - 1;
  memcpy(buffer, text, (size_t)n);
  buffer[n] = 0;
  float x = text_width(buffer);
  // The block is as wide as the character it covers, or as a space at the end of the text.
  char one[2] = {position < len ? text[position] : ' ', 0};
  float c = text_width(one);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glColor4f(r, g, b, 1);
  glBegin(GL_QUADS);
  glVertex2f(x, 0);
  glVertex2f(x + c, 0);
  glVertex2f(x + c, 1);
  glVertex2f(x, 1);
  glEnd();
}
