// Test helpers of the HUD (see hud_frame.h).
#include "support/hud_frame.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdlib>

#include "files/search.h"
#include "game/startup.h"
#include "render/camera.h"
#include "render/font.h"
#include "render/gl_ext.h"
#include "render/texture.h"
#include "support/render_fixtures.h"
#include "ui/hud.h"

bool hud_gl_ready() {
  // -1 means not tried yet, 0 failed and 1 ready. It becomes 0 before the first attempt, so a
  // failure is remembered and later calls return at once instead of loading again.
  static int state = -1;
  if (state >= 0) return state == 1;
  state = 0;
  if (!render_gl_available()) return false;
  setenv("QZ_HOME", KV_BUILD_DIR "/game", 1);
  file_layer_reset();
  fonts_load();
  hud_tach_texture = load_texture("!@tach.png");
  hud_shifter_texture = load_texture("!@shifter.png");
  hud_pitboard_texture = load_texture("!@pitboard.png");
  title_texture = load_texture("!@title.ppm");
  state = main_font.texture && hud_tach_texture && hud_shifter_texture && hud_pitboard_texture && title_texture;
  return state == 1;
}

hud_frame::hud_frame(int w, int h, float r, float g, float b) : width(w), height(h) {
  // The framebuffer gets a colour buffer but no depth buffer, so depth tests reject nothing there.
  if (gl_caps.framebuffer_object && gl_ep.glGenFramebuffersEXT) {
    gl_ep.glGenFramebuffersEXT(1, &fbo);
    gl_ep.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fbo);
    gl_ep.glGenRenderbuffersEXT(1, &colour);
    gl_ep.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, colour);
    gl_ep.glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_RGBA8, w, h);
    gl_ep.glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, colour);
  } else {
    glDrawBuffer(GL_BACK);
    glReadBuffer(GL_BACK);
  }
  // The game's projection: Field Of View 110 is the horizontal angle of a 4:3 screen.
  float a = 110.0f * 3.14159265f / 360.0f, hw, hh;
  // Screens wider than 4:3 keep the 4:3 height and grow sideways; others keep the width and change
  // the height. The half angle's tangent is about 1.428, so 1920x1080 gives hh = 1.071 and hw =
  // 1.904, while 640x480 gives 1.428 and 1.071.
  if ((float)w / (float)h > 4.0f / 3.0f) {
    hh = std::tan(a) * 0.75f;
    hw = hh * (float)w / (float)h;
  } else {
    hw = std::tan(a);
    hh = hw * (float)h / (float)w;
  }
  glViewport(0, 0, w, h);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The near plane is at 0.25, so dividing by 4 makes hw and hh the half sizes at z = -1, the
  // plane that at_eye uses.
  glFrustum(-hw / 4, hw / 4, -hh / 4, hh / 4, 0.25, 5000);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  view_extent.half_width = hw;
  view_extent.half_height = hh;
  glClearColor(r, g, b, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

hud_frame::~hud_frame() {
  // With no framebuffer object the back buffer was used and there is nothing to release.
  if (!fbo) return;
  gl_ep.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  gl_ep.glDeleteRenderbuffersEXT(1, &colour);
  gl_ep.glDeleteFramebuffersEXT(1, &fbo);
}

void hud_frame::read() {
  std::vector<unsigned char> up((size_t)width * height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, up.data());
  rgba.resize(up.size());
  // GL returns the bottom row first: at height 3, row 0 of rgba comes from row 2 of the read.
  for (int y = 0; y < height; y++)
    std::copy(up.begin() + (size_t)(height - 1 - y) * width * 4, up.begin() + (size_t)(height - y) * width * 4,
              rgba.begin() + (size_t)y * width * 4);
}

const unsigned char* hud_frame::at(int x, int y) const {
  static const unsigned char none[4] = {0, 0, 0, 0};
  if (x < 0 || y < 0 || x >= width || y >= height || rgba.empty()) return none;
  return &rgba[((size_t)y * width + x) * 4];
}

// view_extent is global, so probe a frame before building one of another shape. Eye (0, 0) in a
// 640 wide frame gives column 320; x equal to half_width gives 640, just outside, and so the zero
// pixel. floor keeps slightly negative positions outside too, where a cast would pull them to 0.
const unsigned char* hud_frame::at_eye(float x, float y) const {
  float px = (x / view_extent.half_width + 1) * 0.5f * (float)width;
  float py = (1 - y / view_extent.half_height) * 0.5f * (float)height;
  return at((int)std::floor(px), (int)std::floor(py));
}

bool hud_frame::write_png(const std::string& path) const {
  return render_write_png_rgba(path, width, height, rgba);
}

static void record_text(void* user, const char* text, const float rgba[4], float x, float y) {
  hud_text_log* log = (hud_text_log*)user;
  hud_drawn_text t;
  t.text = text;
  for (int i = 0; i < 4; i++) t.rgba[i] = rgba[i];
  t.x = x;
  // The observer's y counts from the bottom: 100 in a frame 480 high is stored as 380.
  t.y = (float)log->frame_height - y;
  log->texts.push_back(t);
}

// There is one global observer slot, so only one log can record at a time, and it must stay at
// this address while it does.
hud_text_log::hud_text_log(int h) : frame_height(h) {
  hud_text_observer = record_text;
  hud_text_observer_user = this;
}

hud_text_log::~hud_text_log() {
  hud_text_observer = nullptr;
  hud_text_observer_user = nullptr;
}

bool hud_text_log::has(const std::string& text) const { return find(text) != nullptr; }

// Returns the first exact match. The pointer is into texts, so it holds only until another text is
// recorded.
const hud_drawn_text* hud_text_log::find(const std::string& text) const {
  for (auto& t : texts)
    if (t.text == text) return &t;
  return nullptr;
}

std::string hud_text_log::all() const {
  std::string out;
  for (auto& t : texts) out += "[" + t.text + "]\n";
  return out;
}
