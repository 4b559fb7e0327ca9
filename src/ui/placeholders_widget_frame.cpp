// Weak stand-ins (see game/placeholder.h) of the widget toolkit's overlay frame, so the
// race overlay and the loading screen draw in the right place until the toolkit's
// own definitions replace them.
#include <GL/gl.h>

#include "game/placeholder.h"
#include "render/camera.h"
#include "ui/overlay.h"

KV_PLACEHOLDER void overlay_begin(int lines) {
  if (lines < 1) lines = 1;
  float W = view_extent.half_width, H = view_extent.half_height;
  float unit = 2 * H / (float)lines;
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glTranslatef(-W, H - unit, -1);
  glScalef(unit, unit, unit);
}

KV_PLACEHOLDER void ui_end() { glPopMatrix(); }
