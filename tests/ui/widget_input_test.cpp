// Widget input as tables: key and mouse presses to value changes of choices, sliders,
// text fields and buttons, and the strict hit tests behind every click and hover.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/mainloop.h"
#include "platform/input.h"
#include "support/menus_keys.h"
#include "ui/widget_input.h"

namespace {

constexpr int key_left = menus_left;
constexpr int key_right = menus_right;
constexpr int key_up = menus_up;
constexpr int key_down = menus_down;
constexpr int key_enter = menus_enter;
constexpr int key_keypad_enter = menus_keypad_enter;
constexpr int click = menus_click;
// A key code offset by event_key_base, kept apart from the character 'a': the tables below expect
// neither buttons nor text fields to react to it.
constexpr int key_a = event_key_base + 0x1E;

// SetUp runs before each test, so a test may overwrite entries of the key table, as
// UnresolvedMenuKeysMatchNothing does, without changing what the next one sees.
class WidgetInput : public ::testing::Test {
 protected:
  void SetUp() override { menus_install_keys(); }
  static void mouse(int x, int y) { menus_mouse(x, y); }
};

TEST_F(WidgetInput, HitTestsAreStrictOnAllFourSides) {
  widget_rect r = {10, 20, 110, 40};
  struct {
    int x, y, hit;
  } cases[] = {
      {11, 21, 1}, {109, 39, 1}, {60, 30, 1},   // inside
      {10, 30, 0}, {110, 30, 0}, {60, 20, 0}, {60, 40, 0},  // on an edge
      {9, 30, 0},  {60, 41, 0},                 // outside
  };
  for (auto& c : cases) {
    mouse(c.x, c.y);
    EXPECT_EQ(mouse_in_rect(&r), c.hit) << c.x << "," << c.y;
  }
  widget_rect hidden = {1, 1, 1, 1};
  // Hiding puts all four sides at -1, so a mouse at (-1, -1) lies exactly on the corner and only
  // the strict comparison keeps it from hitting.
  widget_hide(&hidden);
  mouse(-1, -1);
  EXPECT_EQ(mouse_in_rect(&hidden), 0);
  widget_rect never_drawn = {};
  mouse(0, 0);
  EXPECT_EQ(mouse_in_rect(&never_drawn), 0);
}

// The rectangles overlap on purpose: y 15 lies in a and c, y 30 in b and c, and the earlier entry
// wins both times. At y 20 the bottom of a and the top of b both miss, which leaves index 3. The
// hidden entry at index 0 never matches but still counts in the returned index.
TEST_F(WidgetInput, WidgetUnderMouseTakesTheFirstContainingRectangle) {
  widget_rect a = {0, 0, 100, 20}, b = {0, 20, 100, 40}, c = {0, 10, 100, 40}, hidden = {};
  widget_hide(&hidden);
  widget_rect* list[] = {&hidden, &a, &b, &c, nullptr};
  struct {
    int y, index;
  } cases[] = {{5, 1}, {15, 1}, {30, 2}, {20, 3}, {50, -1}};  // on the a/b edge only c holds it
  for (auto& k : cases) {
    mouse(50, k.y);
    EXPECT_EQ(widget_under_mouse(list), k.index) << k.y;
  }
  widget_rect* empty[] = {nullptr};
  EXPECT_EQ(widget_under_mouse(empty), -1);
  EXPECT_EQ(widget_under_mouse(nullptr), -1);
}

// Accepting keys are tried with the mouse at x -50, outside the button, to show that they ignore
// its position. The refused keys are tried at x 50, inside, so that the key alone is the reason
// for the 0.
TEST_F(WidgetInput, ButtonsTakeAcceptSpaceAndClicksInside) {
  widget_button b = {"Start", {0, 0, 100, 20}};
  struct {
    int key, mx, pressed;
  } cases[] = {
      {key_enter, -50, 1}, {key_keypad_enter, -50, 1}, {' ', -50, 1}, {click, 50, 1},
      {click, 150, 0},     {key_right, 50, 0},         {'x', 50, 0},  {key_a, 50, 0},
  };
  for (auto& c : cases) {
    mouse(c.mx, 10);
    EXPECT_EQ(button_pressed(&b, c.key), c.pressed) << c.key;
  }
}

TEST_F(WidgetInput, UnresolvedMenuKeysMatchNothing) {
  // An entry of 0 stands for a key that has no code. Comparing it directly with key 0 would count
  // as a press.
  menu_keys[menu_key_keypad_enter] = 0;
  widget_button b = {"Start", {0, 0, 100, 20}};
  EXPECT_EQ(button_pressed(&b, 0), 0);
}

// Right, both enter keys, space and a click inside step forward, left steps back, and both
// directions wrap: 2 goes to 0 and 0 goes to 2. From index 7 a plain remainder would give 8 % 3 =
// 2, but the expected result is the first option.
TEST_F(WidgetInput, ChoicesStepAndWrap) {
  static const char* const options[] = {"No", "Yes", "Front Only"};
  struct {
    int index, key, mx, expected;
  } cases[] = {
      {0, key_right, -50, 1}, {2, key_enter, -50, 0},  {2, ' ', -50, 0},  {1, key_keypad_enter, -50, 2},
      {0, key_left, -50, 2},  {1, key_left, -50, 0},   {0, click, 50, 1}, {0, click, 150, 0},
      {1, key_up, -50, 1},    {1, key_down, -50, 1},   {1, 'a', -50, 1},
      {7, key_right, -50, 0},  // an index out of range comes back into it
  };
  for (auto& c : cases) {
    widget_choice ch = {"Stop Wheelies", options, 3, c.index, {0, 0, 100, 20}};
    mouse(c.mx, 10);
    choice_input(&ch, c.key);
    EXPECT_EQ(ch.index, c.expected) << "from " << c.index << " key " << c.key;
  }
  // With a count of 0 there is nothing to step to, and a wrap that took the remainder by the count
  // would divide by zero.
  widget_choice none = {"Track", nullptr, 0, 0, {}};
  choice_input(&none, key_right);
  EXPECT_EQ(none.index, 0);
}

// A click maps x linearly onto the range and rounds to the nearest step: x 129 gives 29 / 200 * 10
// = 1.45, so 1, while x 131 gives 1.55, so 2. Clicks up to 15 pixels beyond the bar's end are
// still taken and clamped.
TEST_F(WidgetInput, SlidersStepClampAndFollowClicksOnTheBar) {
  // Rectangle 0..300 x 0..20, bar 100..300, range 0..10 in steps of 1.
  struct {
    double value;
    int key, mx;
    double expected;
  } cases[] = {
      {5, key_right, -50, 6},  {5, key_left, -50, 4},  {0, key_left, -50, 0},  {10, key_right, -50, 10},
      {5, click, 200, 5},      {5, click, 300 - 1, 10}, {5, click, 129, 1},     {5, click, 131, 2},
      {5, click, 90, 0},       // 10 pixels left of the bar: the minimum
      {5, click, 80, 5},       // 20 pixels left: nothing
      {5, click, 85, 0},       // the margin's inclusive end
      {5, click, 84, 5},
      {5, slider_drag_code, 250, 8},  // code 16 is taken like a click
      {5, key_up, 250, 5},     {5, key_enter, 250, 5},
  };
  for (auto& c : cases) {
    widget_slider s = {"Laps", c.value, 1, 0, 10, {0, 0, 300, 20}, 100, 300};
    mouse(c.mx, 10);
    slider_input(&s, c.key);
    EXPECT_DOUBLE_EQ(s.value, c.expected) << "value " << c.value << " key " << c.key << " x " << c.mx;
  }
  // Clicks right of the bar inside its margin land on the maximum (the rectangle is
  // wider than the bar here).
  widget_slider wide = {"Laps", 5, 1, 0, 10, {0, 0, 400, 20}, 100, 300};
  mouse(310, 10);
  slider_input(&wide, click);
  EXPECT_DOUBLE_EQ(wide.value, 10);
  mouse(320, 10);
  // The click before left the maximum here, which would hide a second click being taken, so the
  // value starts from 5 again.
  wide.value = 5;
  slider_input(&wide, click);
  EXPECT_DOUBLE_EQ(wide.value, 5);
  // Outside the rectangle a click does nothing even over the bar's x.
  mouse(200, 30);
  slider_input(&wide, click);
  EXPECT_DOUBLE_EQ(wide.value, 5);
}

TEST_F(WidgetInput, SliderValuesAreSinglePrecisionWithinSinglePrecisionBounds) {
  widget_slider zoom = {"Zoom", 8, 0.125, -3, 8, {}, 0, 0};
  slider_input(&zoom, key_right);
  EXPECT_DOUBLE_EQ(zoom.value, 8);
  widget_slider tenth = {"Roll Damping", 0.2, 0.1, 0, 1, {}, 0, 0};
  slider_input(&tenth, key_right);
  // The comparison is exact: the sum has to be rounded to float and widened back, which differs
  // from the double 0.2 + 0.1.
  EXPECT_EQ(tenth.value, (double)(float)(0.2 + 0.1));
  // The step to 0.4 is clamped to the upper bound, and the bound itself is rounded, so the result
  // is 0.3f widened and not the double 0.3.
  widget_slider tight = {"Fraction", 0.3, 0.1, 0.1, 0.3, {}, 0, 0};
  slider_input(&tight, key_right);
  EXPECT_EQ(tight.value, (double)0.3f);
  // A bar that was never drawn has no positions: clicks change nothing.
  widget_slider undrawn = {"Laps", 5, 1, 0, 10, {0, 0, 300, 20}, 0, 0};
  // This point is inside the rectangle and one pixel from the zero bar position, so neither the
  // hit test nor the margin would turn the click away.
  mouse(1, 10);
  slider_input(&undrawn, click);
  EXPECT_DOUBLE_EQ(undrawn.value, 5);
}

// One key press on a field: text, cursor and mode before it, text and cursor after it. max_len
// leaves out the terminating zero, and insert 0 means that typing overwrites.
struct text_case {
  const char* name;
  int max_len, insert;
  const char* before;
  int cursor;
  int key;
  const char* after;
  int cursor_after;
};

TEST_F(WidgetInput, TextFieldsEdit) {
  std::string full63(63, 'a');
  // The differing last character shows which one is lost: typing Q at the front must push out the
  // z and keep all 62 a's.
  full63[62] = 'z';
  std::string typed63 = "Q" + std::string(62, 'a');
  const text_case cases[] = {
      {"overwrite full ignores digits", 3, 0, "999", 3, '1', "999", 3},
      {"overwrite replaces first", 3, 0, "999", 0, '1', "199", 1},
      {"overwrite appends", 3, 0, "99", 2, '7', "997", 3},
      {"insert in middle", 63, 1, "Joe", 1, 'x', "Jxoe", 2},
      {"insert at end", 63, 1, "Joe", 3, '!', "Joe!", 4},
      {"insert drops last char", 63, 1, full63.c_str(), 0, 'Q', typed63.c_str(), 1},
      {"insert at max does nothing", 63, 1, full63.c_str(), 63, 'Q', full63.c_str(), 63},
      {"backspace", 63, 1, "Joe", 2, 8, "Je", 1},
      {"backspace at 0", 63, 1, "Joe", 0, 8, "Joe", 0},
      {"delete", 63, 1, "Joe", 1, 127, "Je", 1},
      {"delete at end", 63, 1, "Joe", 3, 127, "Joe", 3},
      {"left", 63, 1, "Joe", 2, key_left, "Joe", 1},
      {"left at 0", 63, 1, "Joe", 0, key_left, "Joe", 0},
      {"right", 63, 1, "Joe", 2, key_right, "Joe", 3},
      {"right at end", 63, 1, "Joe", 3, key_right, "Joe", 3},
      {"control character", 63, 1, "Joe", 1, 9, "Joe", 1},
      {"high byte", 63, 1, "Joe", 1, 200, "Joe", 1},
      {"key code", 63, 1, "Joe", 1, key_a, "Joe", 1},
      {"blank is printable", 63, 1, "Joe", 3, ' ', "Joe ", 4},
      {"cursor beyond a replaced text", 63, 1, "Jo", 9, 'e', "Joe", 3},
  };
  for (const text_case& c : cases) {
    char buffer[64 + 8];
    memset(buffer, 0, sizeof buffer);
    // A max_len of 3 leaves bytes 0 to 3 for the field and puts guards in 4 to 71; a max_len of 63
    // still leaves 8 guards.
    memset(buffer + c.max_len + 1, 0x55, sizeof buffer - (size_t)c.max_len - 1);  // guard bytes
    strcpy(buffer, c.before);
    widget_text_field f = {"Name", c.max_len, buffer, c.cursor, c.insert, {}};
    text_field_input(&f, c.key);
    EXPECT_STREQ(buffer, c.after) << c.name;
    EXPECT_EQ(f.cursor, c.cursor_after) << c.name;
    // The whole tail up to max_len must be zero, not just the terminator, so a deletion may leave
    // no old characters behind.
    for (int i = (int)strlen(buffer); i <= c.max_len; i++) EXPECT_EQ(buffer[i], 0) << c.name << " byte " << i;
    for (size_t i = (size_t)c.max_len + 1; i < sizeof buffer; i++) EXPECT_EQ(buffer[i], 0x55) << c.name;
  }
}

// Each key works on the text and cursor the previous one left. The final '1' overwrites the 9 at
// cursor 1, so the text stays two characters long.
TEST_F(WidgetInput, TextFieldTypingSequence) {
  char buffer[4] = "999";
  widget_text_field number = {"Number", 3, buffer, 0, 0, {}};
  const int keys[] = {'4', '2', key_left, '7', 8, '1'};  // 499, 429, cursor 1, 479, 49, 41
  for (int key : keys) text_field_input(&number, key);
  EXPECT_STREQ(buffer, "41");
  EXPECT_EQ(number.cursor, 2);
}

}  // namespace
