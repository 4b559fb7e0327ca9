// Drawing of the console screen: a dark veil over the running game, the 50 ring lines
// the scroll position selects, and the edit line. The menu dispatcher calls
// draw_console once per frame while screen 15 is shown.
#include <GL/gl.h>

#include "game/console.h"
#include "game/util.h"
#include "render/camera.h"
#include "render/font.h"
#include "ui/menu.h"
#include "ui/widget_draw.h"

namespace {
constexpr float console_width = console_layout_lines * 4.0f / 3.0f - 0.66f;
constexpr float console_label_split = 0.05f;
}  // namespace

void draw_console() {
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  const float W = view_extent.half_width, H = view_extent.half_height;
  glColor4f(0, 0, 0, 0.75f);
  glBegin(GL_QUADS);
  glVertex3f(-W, -H, -1);
  glVertex3f(W, -H, -1);
  glVertex3f(W, H, -1);
  glVertex3f(-W, H, -1);
  glEnd();

  ui_cursor cursor;
  ui_scale scale;
  ui_begin(console_layout_lines, 0.33f, -1, &cursor, &scale);
  for (int i = 0; i < console_shown_lines; i++) {
    if (console_scroll > 0 && i == console_shown_lines - 1)
      text_draw_centered_shadow_rgba(0.75f, 0.75f, 0.75f, 1, 0, console_width, "^    ^    ^    ^    ^");
    else
      text_draw_shadow_rgba(0.75f, 0.75f, 0.75f, 1, console_ring.lines[console_row_ring_index(i)]);
    ui_move(&cursor, &scale, 0, -1);
  }
  draw_text_field(&console_edit_line, menu_row == 0, &cursor, &scale, console_width, 0, console_label_split);
  ui_end();
  glPopAttrib();
}
