// The loading screen: the title picture on black with a status line and the version
// text. The main loop shows it as the title view (empty message); race restart and
// track loading draw it, each in a frame of its own, between their steps.
#include <GL/gl.h>

#include "game/mainloop.h"
#include "platform/sys.h"
#include "platform/window.h"
#include "render/camera.h"
#include "render/scene.h"
#include "game/startup.h"
#include "ui/hud.h"
#include "ui/overlay.h"

void draw_loading_screen(const char* message) {
  // Drawn before any frame set the projection (a race started from the command line):
  // take the projection from the viewport the context starts with.
  if (!(view_extent.half_height > 0)) {
    int vp[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, vp);
    if (vp[2] > 0 && vp[3] > 0) set_projection((float)vp[2], (float)vp[3]);
  }
  float W = view_extent.half_width, H = view_extent.half_height;
  hud_push_flat_state();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  glColor4f(0, 0, 0, 1);
  glBegin(GL_QUADS);
  glVertex3f(-W, -H, -1);
  glVertex3f(W, -H, -1);
  glVertex3f(W, H, -1);
  glVertex3f(-W, H, -1);
  glEnd();
  if (title_texture) {
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBindTexture(GL_TEXTURE_2D, (GLuint)title_texture);
    glColor4f(1, 1, 1, 1);
    float h = H / 2;
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3f(-h, h, -1);
    glTexCoord2f(0, 1);
    glVertex3f(-h, -h, -1);
    glTexCoord2f(1, 1);
    glVertex3f(h, -h, -1);
    glTexCoord2f(1, 0);
    glVertex3f(h, h, -1);
    glEnd();
    glDisable(GL_TEXTURE_2D);
  }
  static const float white[4] = {1, 1, 1, 1};
  static const float grey[4] = {0.75f, 0.75f, 0.75f, 1};
  if (message && *message) {
    log_printf("%s\n", message);
    overlay_begin(25);
    hud_text(white, 0, 0, 0, 0, message);
    ui_end();
  }
  glPushMatrix();
  glTranslatef(W, -H, -1);
  glScalef(H / 16, H / 16, 1);
  hud_text(grey, 1, 2, 0, 0, "2011-02-20 snapshot");
  glPopMatrix();
  glPopAttrib();
}

void loading_frame(const char* message) {
  if (!main_window) return;
  window_frame* frame = gl_frame_begin(main_window);
  if (!frame) return;
  if (frame->width > 0 && frame->height > 0) set_projection((float)frame->width, (float)frame->height);
  draw_loading_screen(message);
  gl_frame_end(main_window);
}
