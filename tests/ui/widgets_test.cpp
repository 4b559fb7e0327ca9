// The widget record setters that the config file, the console and the menus share.
#include <gtest/gtest.h>

#include <cstring>

#include "ui/widgets.h"

namespace {

TEST(Widgets, ChoiceSetByName) {
  static const char* const options[] = {"No", "Yes", "Front Only"};
  widget_choice c = {"Stop Wheelies", options, 3, 0, {}};
  struct row {
    const char* name;
    int result, index;
  };
  const row rows[] = {
      {"Yes", 1, 1}, {"Front Only", 1, 2}, {"yes", 0, 2}, {"Front", 0, 2}, {"", 0, 2}, {"No", 1, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(choice_set_by_name(&c, r.name), r.result);
    EXPECT_EQ(c.index, r.index);
  }
  EXPECT_STREQ(choice_current(&c), "No");
}

TEST(Widgets, AChoiceWithoutOptionsIsNeverReadPastItsEnd) {
  widget_choice none = {"Video Mode", nullptr, 0, 0, {}};
  EXPECT_EQ(choice_set_by_name(&none, "Windowed"), 0);
  EXPECT_EQ(choice_current(&none), nullptr);
  static const char* const one[] = {"default"};
  widget_choice stale = {"Bike Graphics", one, 1, 3, {}};  // index left from a longer list
  EXPECT_EQ(choice_current(&stale), nullptr);
  stale.index = -1;
  EXPECT_EQ(choice_current(&stale), nullptr);
  EXPECT_EQ(choice_set_by_name(&stale, "default"), 1);
  EXPECT_EQ(stale.index, 0);
}

TEST(Widgets, SliderSetFromString) {
  struct row {
    const char* text;
    int result;
    double value;  // after the call, starting from 4
  };
  const row rows[] = {
      {"8", 1, 8},
      {"  2.5", 1, 2.5},
      {"1000000000", 1, 16},  // clamped to the maximum
      {"-3", 1, -2},          // and the minimum
      {"x5", 0, 4},
      {"", 0, 4},
      {"nan", 0, 4},
      {"-inf", 0, 4},
      {"3,5", 1, 3},          // the C locale reads up to the comma
      {"0.1", 1, (double)0.1f},  // single precision
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    widget_slider s = {"Zoom", 4, 0.125, -2, 16, {}, 0, 0};
    EXPECT_EQ(slider_set_from_string(&s, r.text), r.result);
    EXPECT_EQ(s.value, r.value);
  }
  // Bounds that are not floats compare at single precision.
  widget_slider m = {"Rider Mass Distribution", 0.4, 0.01, 0.33, 0.5, {}, 0, 0};
  EXPECT_EQ(slider_set_from_string(&m, "0.1"), 1);
  EXPECT_EQ(m.value, (double)0.33f);
}

TEST(Widgets, TextFieldSet) {
  char buffer[5] = "9999";
  widget_text_field f = {"Number", 3, buffer, 2, 0, {}};
  buffer[3] = 'x';  // stale byte beyond the text
  EXPECT_EQ(text_field_set(&f, "12345"), 1);
  EXPECT_EQ(memcmp(buffer, "123\0", 4), 0);
  EXPECT_EQ(text_field_set(&f, "7"), 1);
  EXPECT_EQ(memcmp(buffer, "7\0\0\0", 4), 0);
  EXPECT_EQ(f.cursor, 2);  // not moved
  EXPECT_EQ(buffer[4], 0);
}

TEST(Widgets, HideAndDefaults) {
  widget_rect r = {1, 2, 3, 4};
  widget_hide(&r);
  EXPECT_EQ(r.x0, -1);
  EXPECT_EQ(r.y0, -1);
  EXPECT_EQ(r.x1, -1);
  EXPECT_EQ(r.y1, -1);
  control_binding b = {};  // value-initialised: the record's own defaults
  b.label = "Throttle";
  EXPECT_EQ(b.axis_low, 0.0f);
  EXPECT_EQ(b.axis_high, 1.0f);
  EXPECT_EQ(b.axis_name, nullptr);
  EXPECT_EQ(b.rect.x0, 0);
}

}  // namespace
