// Billboard sorting, texture grouping and drawing (see billboards.h). render_scene
// calls draw_billboards once per frame after the statues.
#include "render/billboards.h"

#include <GL/gl.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "render/render_stats.h"
#include "track/track_objects.h"

// Draws the upright sprites in front of the eye as blended quads, farthest first. Each frame the
// visible sprites are listed by index and radix-sorted on a depth key, then reordered slightly so
// that sprites sharing a texture follow one another, and sent as one quad batch per texture run.
// The steps share billboard_order, so grouping must follow sorting and drawing must come last.
int billboard_optimize_lookahead = 8;

namespace {

const int roost_sprites = 2000;

int* order_list() {
  // Two halves of billboard_count entries; the result ends in the first half with a
  // -1 after it (in the second half's first entry when every sprite is listed).
  int need = 2 * billboard_count + 1;
  // The buffer only grows; when realloc fails the old block stays valid and the sort returns 0, so
  // nothing is drawn.
  if (billboard_order_capacity < need) {
    int* grown = (int*)realloc(billboard_order, sizeof(int) * (size_t)need);
    if (!grown) return nullptr;
    billboard_order = grown;
    billboard_order_capacity = need;
  }
  return billboard_order;
}

int empty_list = -1;

float sprite_width(const billboard& b) { return b.aspect * b.height; }

}  // namespace

// Fixed-point depth along b, in 1/1024 units with zero at 16777216: a dot product of -2 gives
// 16775168. Smaller keys are farther away, and clamping to 0..INT_MAX keeps the byte-wise sort
// valid.
int billboard_depth_key(const float b[3], double px, double py, double pz) {
  double k = floor(((double)b[0] * px + (double)b[1] * py + (double)b[2] * pz) * 1024.0 + 16777216.0);
  if (!(k > 0.0)) return 0;  // also NaN
  if (k >= (double)INT_MAX) return INT_MAX;
  return (int)k;
}

int billboards_sort(const float eye[3], const float rotation[9]) {
  int* list = order_list();
  if (!list) return 0;
  const float b[3] = {rotation[2], rotation[5], rotation[8]};
  const int eye_key = billboard_depth_key(b, eye[0], eye[1], eye[2]);
  int n = 0;
  for (int i = 0; i < billboard_count; i++) {
    billboard& s = billboards[i];
    if (!s.texture || !s.colour[3]) continue;
    // The first roost_sprites entries are keyed nearer by their own width: a width of 2 adds 2048.
    // They are drawn later and drop out before their centre reaches the eye plane.
    double lift = i < roost_sprites ? (double)sprite_width(s) : 0.0;
    double dot = (double)b[0] * s.x + (double)b[1] * s.y + (double)b[2] * s.z + lift;
    double k = floor(dot * 1024.0 + 16777216.0);
    s.depth_key = !(k > 0.0) ? 0 : (k >= (double)INT_MAX ? INT_MAX : (int)k);
    if (s.depth_key < eye_key) list[n++] = i;
  }
  // Least significant byte first: four stable counting passes between the halves.
  int* half[2] = {list, list + billboard_count};
  for (int pass = 0; pass < 4; pass++) {
    const int* from = half[pass & 1];
    int* to = half[(pass & 1) ^ 1];
    const int shift = 8 * pass;
    // Counts are stored one place up, so after the running sum count[d] is the first output slot
    // for byte d.
    int count[257];
    memset(count, 0, sizeof count);
    for (int k = 0; k < n; k++) count[(((unsigned)billboards[from[k]].depth_key >> shift) & 255) + 1]++;
    for (int d = 0; d < 256; d++) count[d + 1] += count[d];
    for (int k = 0; k < n; k++) to[count[((unsigned)billboards[from[k]].depth_key >> shift) & 255]++] = from[k];
  }
  // An even number of passes leaves the result in the first half.
  list[n] = -1;
  return n;
}

// Pulls the next sprite of the same texture up behind sprite l, unless that changes the picture:
// textures A B C A become A A B C.
void billboards_group(const float eye[3], const float r[3], int n, int lookahead) {
  if (lookahead <= 1 || !billboard_order) return;
  int* list = billboard_order;
  // Horizontal segment ends of a sprite relative to the eye: a left, c right.
  auto ends = [&](int index, float a[2], float c[2]) {
    const billboard& s = billboards[index];
    float h = sprite_width(s) * 0.5f;
    float cx = s.x - eye[0], cz = s.z - eye[2];
    a[0] = cx - r[0] * h, a[1] = cz - r[2] * h;
    c[0] = cx + r[0] * h, c[1] = cz + r[2] * h;
  };
  auto cross = [](const float u[2], const float v[2]) { return u[0] * v[1] - u[1] * v[0]; };
  for (int l = 0; l < n; l++) {
    const texture_id tex = billboards[list[l]].texture;
    int m = 1;
    while (m < lookahead && l + m < n && billboards[list[l + m]].texture != tex) m++;
    if (m >= lookahead || l + m >= n || m == 1) continue;
    float ca[2], cc[2];
    ends(list[l + m], ca, cc);
    int blocked = 0;
    for (int w = 1; w < m && !blocked; w++) {
      float ia[2], ic[2];
      ends(list[l + w], ia, ic);
      // Both crosses negative means the two sprites overlap sideways as seen from the eye, so
      // their order must stay. Height is ignored, which can only refuse a harmless move.
      if (cross(ic, ca) < 0.0f && cross(cc, ia) < 0.0f) blocked = 1;
    }
    if (blocked) continue;
    int moved = list[l + m];
    memmove(list + l + 2, list + l + 1, sizeof(int) * (size_t)(m - 1));
    list[l + 1] = moved;
  }
}

const int* billboard_sorted() { return billboard_order && billboard_count ? billboard_order : &empty_list; }

void draw_billboards(const float eye[3], const float rotation[9]) {
  render_stats.billboards = 0;
  const float b[3] = {rotation[2], rotation[5], rotation[8]};
  float r[3] = {b[2], 0.0f, -b[0]};
  float rl = sqrtf(r[0] * r[0] + r[2] * r[2]);
  if (!(rl > 0.0f)) return;  // looking straight up or down: no upright sprite faces us
  r[0] /= rl, r[2] /= rl;
  int n = billboards_sort(eye, rotation);
  if (n <= 0) return;
  billboards_group(eye, r, n, billboard_optimize_lookahead);

  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  // Sprites are still depth-tested but write no depth, so transparent parts hide nothing drawn
  // later.
  glDepthMask(GL_FALSE);
  texture_id bound = -1;
  int open = 0;
  for (int k = 0; k < n; k++) {
    const billboard& s = billboards[billboard_order[k]];
    float h = sprite_width(s) * 0.5f;
    if (s.texture != bound) {
      // A texture can't be bound between glBegin and glEnd, so each change closes the batch.
      if (open) glEnd();
      glBindTexture(GL_TEXTURE_2D, (GLuint)s.texture);
      render_stats.texture_changes++;
      bound = s.texture;
      glBegin(GL_QUADS);
      open = 1;
    }
    glColor4ubv(s.colour);
    float x0 = s.x - h * r[0], z0 = s.z - h * r[2], x1 = s.x + h * r[0], z1 = s.z + h * r[2];
    float y0 = s.y, y1 = s.y + s.height;
    glTexCoord2f(0, 1), glVertex3f(x0, y0, z0);
    glTexCoord2f(1, 1), glVertex3f(x1, y0, z1);
    glTexCoord2f(1, 0), glVertex3f(x1, y1, z1);
    glTexCoord2f(0, 0), glVertex3f(x0, y1, z0);
  }
  if (open) glEnd();
  render_stats.billboards = n;
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
}
