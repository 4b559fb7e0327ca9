// Widget drawing under Xvfb: the rectangle each widget stores is the area it paints in
// 4:3, wide and tall windows, a slider's bar ends and fill follow its value, a text box
// grows to a wider text, and on every built menu screen the pointer at the middle of a
// row's stored rectangle hovers exactly that row (no two rows overlap).
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "game/mainloop.h"
#include "game/settings.h"
#include "game/startup.h"
#include "game/util.h"
#include "render/font.h"
#include "support/hud_frame.h"
#include "support/menus_keys.h"
#include "support/settings_reset.h"
#include "ui/menu.h"
#include "ui/widget_draw.h"

namespace {

// The fixture gives each test a GL context, default settings and the test key codes. The tests
// share the globals menu_screen, window_size, game_clock and the setting lists, so a test that
// alters a list or the clock puts it back itself.
class WidgetDraw : public ::testing::Test {
 protected:
  // A skip here keeps the test body from running, but TearDown still runs, so TearDown may only
  // touch state that needs no GL.
  void SetUp() override {
    if (!hud_gl_ready()) GTEST_SKIP() << "no display or no built game";
    settings_restore_defaults();
    menus_install_keys();
  }
  // -1 is the closed menu, so no screen stays open for the next test.
  void TearDown() override { menu_screen = -1; }
};

// The 4:3 layout box in a window: pixels per unit and the box's top-left corner.
struct box {
  float unit, x, y;
};
// Recomputes the expected layout independently of the drawing code. A window wider than 4:3 is
// limited by its height and gets side margins: 800x480 with 32 rows gives 15 pixels per unit and x
// = (800 - 640) / 2 = 80. Otherwise the width limits it: 640x600 also gives 15, with y = (600 -
// 480) / 2 = 60. Exactly 4:3 takes the second path with both margins 0.
box layout_box(int w, int h, int rows) {
  if (w * 3 > h * 4) return {(float)h / (float)rows, ((float)w - (float)h * 4 / 3) / 2, 0};
  float unit = (float)w / (4.0f / 3.0f * (float)rows);
  return {unit, 0, ((float)h - (float)w * 3 / 4) / 2};
}

// Red alone serves as the brightness; the text box test reads the blue channel directly instead.
int grey(const unsigned char* p) { return p[0]; }

TEST_F(WidgetDraw, StoredRectanglesAreThePaintedArea) {
  struct {
    int w, h;
  } windows[] = {{640, 480}, {800, 480}, {640, 600}};
  for (auto& win : windows) {
    hud_frame frame(win.w, win.h);
    window_size[0] = win.w;
    window_size[1] = win.h;
    // Compared with the depth after ui_end: a matrix left pushed would add up over frames until
    // the GL stack overflows.
    GLint depth_before = 0, depth_after = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth_before);
    ui_cursor c;
    ui_scale s;
    ui_begin(32, 0, -(1 + border), &c, &s);
    ui_move(&c, &s, 2, -3);
    widget_button b = {"", {}};
    draw_button(&b, 1, &c, &s, 10, 0);
    ui_end();
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth_after);
    EXPECT_EQ(depth_before, depth_after);
    frame.read();

    box bx = layout_box(win.w, win.h, 32);
    // The cursor ends 1 + border + 3 units down, which is the button's bottom at 4.125; the top is
    // one unit higher. At 640x480 that makes y about 47 to 62 and x 30 to 180.
    float top = 3.125f, bottom = 4.125f;  // the title row's offset plus the move, in units
    EXPECT_NEAR(b.rect.x0, bx.x + 2 * bx.unit, 1.01) << win.w << "x" << win.h;
    EXPECT_NEAR(b.rect.x1, bx.x + 12 * bx.unit, 1.01);
    EXPECT_NEAR(b.rect.y0, bx.y + top * bx.unit, 1.01);
    EXPECT_NEAR(b.rect.y1, bx.y + bottom * bx.unit, 1.01);

    int cx = (b.rect.x0 + b.rect.x1) / 2, cy = (b.rect.y0 + b.rect.y1) / 2;
    int inside = grey(frame.at(cx, cy));
    EXPECT_NEAR(inside, 0.72 * 255, 3) << "the selected background once";
    // The frame lies just outside the stored rectangle, so one pixel out is still painted and four
    // pixels out must be black.
    EXPECT_GT(grey(frame.at(b.rect.x0 - 1, cy)), inside) << "the frame shows the colour twice";
    EXPECT_EQ(grey(frame.at(b.rect.x0 - 4, cy)), 0);
    EXPECT_EQ(grey(frame.at(cx, b.rect.y1 + 4)), 0);
    EXPECT_EQ(grey(frame.at(b.rect.x1 + 4, cy)), 0);
  }
}

TEST_F(WidgetDraw, SliderBarEndsAndFillFollowTheValue) {
  hud_frame frame(640, 480);
  window_size[0] = 640;
  window_size[1] = 480;
  // Value 25 in the range 0 to 100, so a quarter of the bar must be filled.
  widget_slider sl = {"", 25, 1, 0, 100, {}, 0, 0};
  ui_cursor c;
  ui_scale s;
  ui_begin(32, 0, -(1 + border), &c, &s);
  ui_move(&c, &s, 1, -4);
  draw_slider(&sl, 1, &c, &s, 40, 0, 0.5f);
  ui_end();
  frame.read();
  const float u = 15;  // 480 / 32
  // The label takes half of the 40 units (the 0.5f), and the bar starts one border after it:
  // 21.125 * 15 = about 317, ending at 41 * 15 = 615.
  EXPECT_NEAR(sl.bar_x0, (1 + 20 + border) * u, 1.01);
  EXPECT_NEAR(sl.bar_x1, (1 + 40) * u, 1.01);
  EXPECT_NEAR(sl.rect.x1, sl.bar_x1, 1.01);
  int y = (sl.rect.y0 + sl.rect.y1) / 2;
  // The fill ends near x = 391; sampling three pixels to either side leaves room for rounding.
  int quarter = sl.bar_x0 + (sl.bar_x1 - sl.bar_x0) / 4;
  EXPECT_LT(grey(frame.at(sl.bar_x0 + 3, y)), 40) << "filled in the selected text colour (black)";
  EXPECT_LT(grey(frame.at(quarter - 3, y)), 40);
  EXPECT_NEAR(grey(frame.at(quarter + 3, y)), 0.72 * 255, 3) << "the rest in the selected background";
  EXPECT_NEAR(grey(frame.at(sl.bar_x1 - 3, y)), 0.72 * 255, 3);
}

TEST_F(WidgetDraw, TextBoxGrowsToAWiderText) {
  hud_frame frame(640, 480);
  window_size[0] = 640;
  window_size[1] = 480;
  const char* text = "A text wider than its box";
  float tw = text_width(text);
  // The box is asked to be 2 units wide, so the text must clearly exceed that or growth would not
  // be tested.
  ASSERT_GT(tw, 5);
  static const float white[4] = {1, 1, 1, 1}, blue[4] = {0, 0, 1, 1};
  ui_cursor c;
  ui_scale s;
  ui_begin(32, 0, -(1 + border), &c, &s);
  ui_move(&c, &s, 1, -4);
  draw_text_box(text, white, blue, 2, 0);
  ui_end();
  frame.read();
  const float u = 15;
  // The move is one unit lower than in the button test, hence the + 1. Both colours passed have
  // full blue, so channel 2 is lit wherever the box or a glyph is painted.
  int y = (int)((4.125f + 1 + border / 2) * u);  // inside the bottom strip of the frame
  EXPECT_GT(frame.at((int)((1 + tw - 0.3f) * u), y)[2], 200) << "the box reaches the text's end";
  EXPECT_EQ(frame.at((int)((1 + tw + border + 0.3f) * u), y)[2], 0);
}

TEST_F(WidgetDraw, EveryMenuRowIsHoveredAtItsOwnRectangle) {
  const char* files[] = {"demos/a.qzdemo", "demos/b.qzdemo", "demos/c.qzdemo"};
  const char* names[] = {"a", "b", "c"};
  demo_list_t saved_demos = demo_list;
  demo_list = demo_list_t{files, names, 3, 0};
  static const char* const tracks[] = {"One", "Two", "Three"};
  widget_choice saved_track = setting_track;
  setting_track.options = tracks;
  setting_track.count = 3;
  const int screens[] = {menu_main,       menu_new_race,   menu_playback, menu_time_trial, menu_bike_setup,
                         menu_suspension, menu_stability,  menu_controls, menu_graphics,   menu_file_list,
                         menu_series,     menu_multiplayer};
  for (int screen : screens) {
    hud_frame frame(800, 600);
    window_size[0] = 800;
    window_size[1] = 600;
    // The chooser needs a list to show, so it is opened on the three tracks, from a screen it can
    // return to.
    if (screen == menu_file_list) {
      menu_screen = menu_new_race;
      file_chooser_open(&setting_track, "Choose Track");
    }
    menu_screen = screen;
    menu_row = 0;
    menus_mouse(-50, -50);  // the pointer leaves, so the first row's centre is a move
    update_menu_hover();
    // Drawing stores the rectangles, so it must come before they are read below.
    draw_menu();
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << screen;
    widget_list list = menu_widget_list(screen);
    ASSERT_NE(list, nullptr) << screen;
    int rows = 0;
    // A hidden entry skipped by continue still advances i, which keeps i equal to the row number
    // that hovering reports.
    for (int i = 0; list[i]; i++, rows++) {
      const widget_rect& r = *list[i];
      if (r.x0 == -1 && r.y0 == -1 && r.x1 == -1 && r.y1 == -1) continue;  // hidden entry
      EXPECT_GE(r.x0, 0) << screen << " row " << i;
      EXPECT_LE(r.x1, 800) << screen << " row " << i;
      EXPECT_GE(r.y0, 0) << screen << " row " << i;
      EXPECT_LE(r.y1, 600) << screen << " row " << i;
      ASSERT_LT(r.x0, r.x1);
      ASSERT_LT(r.y0, r.y1);
      // Cleared so that a hover that picks nothing cannot pass on the previous row's value.
      menu_row = -1;
      menus_mouse((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
      update_menu_hover();
      EXPECT_EQ(menu_row, i) << "screen " << screen;
    }
    EXPECT_GT(rows, 1);
  }
  // Until this line demo_list points at the local arrays above, which end with the function.
  demo_list = saved_demos;
  setting_track = saved_track;
}

}  // namespace

namespace {

// The brightest pixel of a band of rows.
int brightest(const hud_frame& f, int y0, int y1) {
  int best = 0;
  for (int y = y0; y < y1; y++)
    for (int x = 0; x < f.width; x++) best = std::max(best, (int)f.at(x, y)[0]);
  return best;
}

// The text is at full strength up to 9 s and gone at 10 s; halfway, at 9.5 s, about 128 of 255 is
// expected, within 90 to 170.
TEST_F(WidgetDraw, MainMenuDisclaimerFadesOutDuringTheTenthSecond) {
  double saved = game_clock;
  struct {
    double clock;
    int low, high;
  } cases[] = {{0, 200, 255}, {9, 200, 255}, {9.5, 90, 170}, {10, 0, 60}, {30, 0, 60}};
  for (auto& c : cases) {
    hud_frame frame(640, 480);
    window_size[0] = 640;
    window_size[1] = 480;
    game_clock = c.clock;
    menu_screen = menu_main;
    draw_menu();
    frame.read();
    // Lines 37 and 38 of a 40-line overlay: y 444..468 in a 480-pixel window.
    int b = brightest(frame, 444, 468);
    EXPECT_GE(b, c.low) << c.clock;
    EXPECT_LE(b, c.high) << c.clock;
  }
  game_clock = saved;
}

}  // namespace
