// Lens flares (see flares.h): visibility by reading back one pixel of colour and depth
// where the source appears, edge fading, and additive screen-space quads.
#include "render/flares.h"

#include <GL/gl.h>

#include <cmath>

#include "game/mainloop.h"
#include "game/settings.h"
#include "render/camera.h"
#include "render/render_stats.h"
#include "track/lighting.h"

namespace {

float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

}  // namespace

// The fade band k is 1/32 of the smaller half extent, measured inwards from each edge. With w = h
// = 1, k is 0.03125, so a source at sx = 0.984375 lies half a band from the right edge and gets
// 0.5. The weaker axis alone decides, so a corner is not dimmed twice. An empty view gives 0
// before anything is divided by k.
float lens_flare_edge_fade(float sx, float sy, float w, float h) {
  float k = (w < h ? w : h) / 32.0f;
  if (!(k > 0.0f)) return 0.0f;
  auto fade = [k](float s, float e) {
    if (s < k - e) return clamp01((s + e) / k);
    if (s > e - k) return clamp01((e - s) / k);
    return 1.0f;
  };
  float fx = fade(sx, w), fy = fade(sy, h);
  return fx < fy ? fx : fy;
}

float lens_flare_visibility(lens_flare* f, const float eye[3], const float R[9], int width, int height, float w,
                            float h) {
  // Cleared before any test, so every early return leaves the flare undrawn this frame, even
  // though its screen position may be stale.
  f->visibility = 0.0f;
  float v[3];
  // For kind 1 the position is used as a direction, so the eye's movement does not shift the
  // flare.
  for (int k = 0; k < 3; k++) v[k] = f->kind == 1 ? f->position[k] : f->position[k] - eye[k];
  // p = Rᵀ v: eye coordinates.
  float p[3] = {R[0] * v[0] + R[3] * v[1] + R[6] * v[2], R[1] * v[0] + R[4] * v[1] + R[7] * v[2],
                R[2] * v[0] + R[5] * v[1] + R[8] * v[2]};
  // The third column of R points backwards, so a point in front of the eye has negative p[2].
  float depth = -p[2];
  if (!(depth > 0.0f)) return 0.0f;
  if (fabsf(p[0]) > depth * w || fabsf(p[1]) > depth * h) return 0.0f;
  float sx = p[0] / depth, sy = p[1] / depth;
  f->screen[0] = sx;
  f->screen[1] = sy;
  if (!(w > 0.0f) || !(h > 0.0f) || width <= 0 || height <= 0) return 0.0f;
  // Maps -w..w onto pixel columns: with a width of 800, sx = 0 gives 400. sx = w gives 800, one
  // past the last column, which the range check below rejects.
  int px = (int)floorf(clamp01((sx + w) / (2 * w)) * (float)width);
  int py = (int)floorf(clamp01((sy + h) / (2 * h)) * (float)height);
  if (px < 0 || px >= width || py < 0 || py >= height) return 0.0f;

  // Read what is being drawn: the draw buffer of this frame, before it is swapped.
  GLint draw_buffer = GL_BACK;
  glGetIntegerv(GL_DRAW_BUFFER, &draw_buffer);
  glReadBuffer((GLenum)draw_buffer);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  unsigned char rgb[3] = {0, 0, 0};
  glReadPixels(px, py, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
  if (rgb[0] <= 223 || rgb[1] <= 223 || rgb[2] <= 223) return 0.0f;
  float z = 1.0f;
  glReadPixels(px, py, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &z);
  // Turns the stored depth back into a distance: z = 0 gives 0.25 and z = 1 gives 5000. These
  // constants must match the near and far planes of the projection. The next line rescales that
  // range to 0..1.
  float distance = 1250.0f / (5000.0f - 4999.75f * z);
  float linear = (distance - 0.25f) * 0.00020001f;
  // For kind 1, whatever was drawn at the pixel must be at least about 2000 ft away (0.4 of the
  // range). Otherwise it must be no nearer than the source itself.
  float need = f->kind == 1 ? 0.4f : clamp01((depth - 0.25f) * 0.00020001f);
  if (linear < need) return 0.0f;
  f->visibility = lens_flare_edge_fade(sx, sy, w, h);
  return f->visibility;
}

void draw_lens_flares(const float eye[3], const float rotation[9]) {
  if (setting_lens_flare.index == 0 || lighting.flare_count <= 0 || !lighting.flares) return;
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  const float w = view_extent.half_width, h = view_extent.half_height;
  // All flares are tested before the first is drawn, because the additive quads would brighten
  // pixels that later tests read back.
  for (int i = 0; i < lighting.flare_count; i++)
    lens_flare_visibility(&lighting.flares[i], eye, rotation, viewport[2], viewport[3], w, h);

  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  texture_id bound = -1;
  for (int i = 0; i < lighting.flare_count; i++) {
    const lens_flare& f = lighting.flares[i];
    if (!(f.visibility > 0.0f)) continue;
    const float sx = f.screen[0], sy = f.screen[1];
    const int elements = f.element_count < 0 ? 0 : (f.element_count > 8 ? 8 : f.element_count);
    for (int j = 0; j < elements; j++) {
      const float n = f.placement[j][0], t = f.placement[j][1], s = f.size[j];
      // t moves the element along the line from the screen centre through the source, n at right
      // angles to it. With n = 0, t = 1 lies on the source, t = 0 at the centre and t = -1 at the
      // mirrored point. The quads sit at z = -1, where view plane coordinates can be used
      // directly.
      const float x = t * sx + n * sy, y = t * sy - n * sx;
      if (f.texture[j] != bound) {
        glBindTexture(GL_TEXTURE_2D, (GLuint)f.texture[j]);
        render_stats.texture_changes++;
        bound = f.texture[j];
      }
      glColor3f(f.visibility * f.colour[j][0], f.visibility * f.colour[j][1], f.visibility * f.colour[j][2]);
      glBegin(GL_QUADS);
      glTexCoord2f(0, 1), glVertex3f(x - s, y + s, -1.0f);
      glTexCoord2f(0, 0), glVertex3f(x - s, y - s, -1.0f);
      glTexCoord2f(1, 0), glVertex3f(x + s, y - s, -1.0f);
      glTexCoord2f(1, 1), glVertex3f(x + s, y + s, -1.0f);
      glEnd();
    }
  }
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}
