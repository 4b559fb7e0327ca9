// Events, key names, aliases, devices and axes, on a window without a display: the
// queue's order and limit, the boundaries of event_get_before, the key-name forms,
// device ids and names, device buttons and axes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "platform/input.h"
#include "platform/sys.h"
#include "platform/window.h"
#include "platform/window_record.h"

namespace {

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    w = window_open_virtual(640, 480);
    ASSERT_NE(w, nullptr);
  }
  void TearDown() override { gl_window_close(w); }
  // Every queued event as (code, pressed).
  std::vector<std::pair<int, int>> drain() {
    std::vector<std::pair<int, int>> out;
    int code, pressed;
    while (event_get(w, &code, &pressed)) out.push_back({code, pressed});
    return out;
  }
  window* w = nullptr;
};

TEST_F(InputTest, EventsComeOutInTimeStampOrder) {
  post_event(w, 10, 1, 0, 10000);
  post_event(w, 30, 1, 0, 30000);
  post_event(w, 20, 0, 0, 20000);
  // Equal stamps keep their order of arrival.
  post_event(w, 21, 1, 0, 20000);
  post_event(w, 5, 1, 0, 5000);
  std::vector<std::pair<int, int>> expected = {{5, 1}, {10, 1}, {20, 0}, {21, 1}, {30, 1}};
  EXPECT_EQ(drain(), expected);
}

// SDL stamps its events in whole milliseconds of its own clock; turned into our
// microsecond clock, the events of one device handled in a row (a click's press and
// release) must never be stamped backwards, also when SDL's clock ticks over between
// them (a release once came out before its press).
TEST_F(InputTest, StampsOfSdlEventsNeverGoBack) {
  // Our clock well past its zero, so that stamps a few milliseconds old are not cut to it.
  int s0, us0;
  clock_now(&s0, &us0);
  sleep_for(0, 20000);
  uint32_t sdl_stamp = SDL_GetTicks();
  // An event handled after another but carrying an SDL stamp a few milliseconds older
  // (what a tick-over of SDL's clock between the two amounts to, made certain here).
  int64_t last = -1;
  for (uint32_t stamp : {sdl_stamp, sdl_stamp - 5, sdl_stamp - 10}) {
    int s, us;
    input_stamp(w, stamp, &s, &us);
    int64_t t = (int64_t)s * 1000000 + us;
    EXPECT_GE(t, last) << "SDL stamp " << stamp;
    last = t;
  }
  // What is posted with such stamps comes out in the order it was handled.
  for (int code : {0x2000, 0x10000, 0x2000, 0x10000}) {
    int s, us;
    input_stamp(w, sdl_stamp, &s, &us);
    post_event(w, code, code == 0x2000 ? 1 : 0, s, us);
  }
  std::vector<std::pair<int, int>> expected = {{0x2000, 1}, {0x10000, 0}, {0x2000, 1}, {0x10000, 0}};
  EXPECT_EQ(drain(), expected);
}

TEST_F(InputTest, AnEventKeepsTheMousePositionItWasQueuedWith) {
  int x = -1, y = -1;
  EXPECT_EQ(event_position(w, &x, &y), 0);
  window_set_cursor_position(w, 10, 20);
  post_event(w, event_mouse_left, 1, 0, 1000);
  window_set_cursor_position(w, 300, 200);
  post_event(w, event_mouse_left, 0, 0, 2000);
  window_set_cursor_position(w, 5, 5);  // moved on before the events are taken
  int code, pressed;
  ASSERT_EQ(event_get(w, &code, &pressed), 1);
  ASSERT_EQ(event_position(w, &x, &y), 1);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);
  ASSERT_EQ(event_get(w, &code, &pressed), 1);
  ASSERT_EQ(event_position(w, &x, &y), 1);
  EXPECT_EQ(x, 300);
  EXPECT_EQ(y, 200);
}

TEST_F(InputTest, RingHoldsTwoHundredFiftySixEvents) {
  for (int i = 0; i < 256; i++) ASSERT_EQ(post_event(w, event_key_base + i, 1, 1, i), 1) << i;
  EXPECT_EQ(post_event(w, 0xDEAD, 1, 0, 0), 0);  // the 257th is dropped, even if older
  std::vector<std::pair<int, int>> got = drain();
  ASSERT_EQ(got.size(), 256u);
  for (int i = 0; i < 256; i++) EXPECT_EQ(got[i].first, event_key_base + i);
  // After taking some, the ring keeps order across its wrap-around.
  for (int round = 0; round < 3; round++) {
    for (int i = 0; i < 200; i++) ASSERT_EQ(post_event(w, i, 1, 2 + round, 200 - i), 1);
    got = drain();
    ASSERT_EQ(got.size(), 200u);
    for (int i = 0; i < 200; i++) EXPECT_EQ(got[i].first, 199 - i);
  }
}

TEST_F(InputTest, EventGetBeforeTakesUpToTheGivenTime) {
  post_event(w, 1, 1, 5, 1000);
  post_event(w, 2, 1, 5, 2000);
  post_event(w, 3, 0, 6, 0);
  int code = 0, pressed = 0;
  EXPECT_EQ(event_get_before(w, &code, &pressed, 5, 0), 0);
  EXPECT_EQ(event_get_before(w, &code, &pressed, 5, 999), 0);
  ASSERT_EQ(event_get_before(w, &code, &pressed, 5, 1000), 1);  // exactly t
  EXPECT_EQ(code, 1);
  EXPECT_EQ(event_get_before(w, &code, &pressed, 5, 1000), 0);  // t + 1 ms is later
  ASSERT_EQ(event_get_before(w, &code, &pressed, 5, 999999), 1);
  EXPECT_EQ(code, 2);
  EXPECT_EQ(event_get_before(w, &code, &pressed, 5, 999999), 0);
  ASSERT_EQ(event_get_before(w, &code, &pressed, 6, 0), 1);
  EXPECT_EQ(code, 3);
  EXPECT_EQ(pressed, 0);
  EXPECT_EQ(event_get(w, &code, &pressed), 0);
}

TEST_F(InputTest, PostEventNowStampsWithTheClock) {
  int s, us;
  clock_now(&s, &us);
  ASSERT_EQ(post_event_now(w, event_close, 1), 1);
  int code, pressed;
  EXPECT_EQ(event_get_before(w, &code, &pressed, s - 1, us), 0);
  int s2, us2;
  clock_now(&s2, &us2);
  ASSERT_EQ(event_get_before(w, &code, &pressed, s2, us2), 1);
  EXPECT_EQ(code, event_close);
  EXPECT_EQ(pressed, 1);
}

TEST_F(InputTest, ProducersOnSeveralThreads) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++)
    threads.emplace_back([this, t] {
      for (int i = 0; i < 60; i++) {
        int stamp = (i * 7919 + t * 104729) % 1000;  // scattered stamps
        post_event(w, stamp, 1, 0, stamp * 1000);
      }
    });
  for (std::thread& t : threads) t.join();
  std::vector<std::pair<int, int>> got = drain();
  ASSERT_EQ(got.size(), 240u);
  EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
}

struct NameCase {
  const char* name;
  int code;  // 0: the name means nothing
};

TEST_F(InputTest, KeyCodeOfNames) {
  const NameCase cases[] = {
      {"X", event_key_base + 0x2D},
      {"x", event_key_base + 0x2D},
      {"Right Ctrl", event_key_base + 0x11D},
      {"right ctrl", event_key_base + 0x11D},
      {"Right_Ctrl", event_key_base + 0x11D},
      {"RIGHT CTRL", event_key_base + 0x11D},
      {"Right\tCtrl", event_key_base + 0x11D},
      {"Keypad Enter", event_key_base + 0x11C},
      {"keypad enter", event_key_base + 0x11C},
      {"enter", event_key_base + 0x1C},
      {"Return", event_key_base + 0x1C},
      {"esc", event_key_base + 0x01},
      {"Escape", event_key_base + 0x01},
      {"up", event_key_base + 0x148},
      {"down", event_key_base + 0x150},
      {"left", event_key_base + 0x14B},
      {"right", event_key_base + 0x14D},
      {"pause", event_key_base + 0x45},
      {"page up", event_key_base + 0x149},
      {"page down", event_key_base + 0x151},
      {"Num Lock", event_key_base + 0x145},
      {"Space", event_key_base + 0x39},
      {" ", event_key_base + 0x39},
      {"Left Shift", event_key_base + 0x2A},
      {"Keypad 7", event_key_base + 0x47},
      {"Keypad /", event_key_base + 0x135},
      {"F12", event_key_base + 0x58},
      {"`", event_key_base + 0x29},
      {"\\", event_key_base + 0x2B},
      {"Close", event_close},
      {"Mouse Left", event_mouse_left},
      {"mouse middle", event_mouse_middle},
      {"Mouse Right", event_mouse_right},
      {"cursor-left", event_mouse_left},
      {"cursor-middle", event_mouse_middle},
      {"cursor-right", event_mouse_right},
      {"0x1c", event_key_base + 0x1C},
      {"0x1C", event_key_base + 0x1C},
      {"0x0", event_key_base},
      {"0x1ff", event_key_base + 0x1FF},
      {"0x200", 0},
      {"0x", 0},
      {"0x1g", 0},
      {"0x-1", 0},
      {"", 0},
      {"no such key", 0},
      {"cursor.key[0]", 0},  // the cursor has no buttons
  };
  for (const NameCase& c : cases) {
    int code = -1;
    int found = key_code(w, &code, c.name);
    EXPECT_EQ(found, c.code != 0) << '"' << c.name << '"';
    if (found) {
      EXPECT_EQ(code, c.code) << '"' << c.name << '"';
    }
  }
}

TEST_F(InputTest, KeyNamesOfCodes) {
  EXPECT_STREQ(key_name(w, event_close), "Close");
  EXPECT_STREQ(key_name(w, event_mouse_left), "Mouse Left");
  EXPECT_STREQ(key_name(w, event_mouse_middle), "Mouse Middle");
  EXPECT_STREQ(key_name(w, event_mouse_right), "Mouse Right");
  EXPECT_STREQ(key_name(w, event_key_base + 0x39), "Space");
  EXPECT_STREQ(key_name(w, event_key_base + 0x2D), "X");
  EXPECT_STREQ(key_name(w, event_key_base + 0x11D), "Right Ctrl");
  EXPECT_STREQ(key_name(w, event_key_base + 0x11C), "Keypad Enter");
  // Keys without any name are named by their number.
  EXPECT_STREQ(key_name(w, event_key_base + 0x54), "0x54");
  EXPECT_STREQ(key_name(w, event_key_base + 0x1FF), "0x1ff");
  // Characters and codes of no device have no name.
  EXPECT_EQ(key_name(w, 'a'), nullptr);
  EXPECT_EQ(key_name(w, 13), nullptr);
  EXPECT_EQ(key_name(w, 0x2003), nullptr);
  EXPECT_EQ(key_name(w, 0x7FFE0000 + 1), nullptr);
  // Names are shared copies.
  EXPECT_EQ(key_name(w, event_key_base + 0x54), key_name(w, event_key_base + 0x54));
  EXPECT_EQ(key_name(w, event_key_base + 0x39), intern_name("Space"));
}

TEST_F(InputTest, EveryKeyNameLeadsBackToItsCode) {
  for (int k = 0; k < 512; k++) {
    const char* name = key_name(w, event_key_base + k);
    ASSERT_NE(name, nullptr) << k;
    int code = 0;
    ASSERT_EQ(key_code(w, &code, name), 1) << name;
    EXPECT_EQ(code, event_key_base + k) << '"' << name << "\" of 0x" << std::hex << k;
  }
}

TEST_F(InputTest, DeviceIdsComeFromNames) {
  EXPECT_EQ(virtual_device_add(w, "AB", 0, 1, 0), 0x42410000);
  // Same sums: the next free multiple of 65536.
  int first = virtual_device_add(w, "ACB", 0, 1, 0);
  EXPECT_EQ(virtual_device_add(w, "BCA", 0, 1, 0), first + 65536);
  // The highest id is taken: the next one wraps to 65536.
  EXPECT_EQ(virtual_device_add(w, "d?d@7", 0, 1, 0), 0x7FFF0000);
  EXPECT_EQ(virtual_device_add(w, "7?d@d", 0, 1, 0), 65536);
  // An id of 0 is never used; here 65536 is taken as well.
  EXPECT_EQ(virtual_device_add(w, "d?d@8", 0, 1, 0), 2 * 65536);
  EXPECT_STREQ(input_device_name(w, 0x42410000), "AB");
  EXPECT_STREQ(input_device_name(w, 65536), "7?d@d");
}

TEST_F(InputTest, DeviceNamesDropBlanksAndDotsAndStayUnique) {
  int a = virtual_device_add(w, "Joystick 1", 2, 2, 0);
  int b = virtual_device_add(w, "Joystick 1", 2, 2, 0);
  int c = virtual_device_add(w, "Joy.stick1", 2, 2, 0);
  EXPECT_STREQ(input_device_name(w, a), "Joystick1");
  EXPECT_STREQ(input_device_name(w, b), "Joystick1#2");
  EXPECT_STREQ(input_device_name(w, c), "Joystick1#3");
  EXPECT_NE(a, b);
  EXPECT_NE(b, c);
}

TEST_F(InputTest, DeviceButtonsByNameAndEvents) {
  int id = virtual_device_add(w, "Joystick 1", 2, 4, 0);
  ASSERT_NE(id, 0);
  // Not watched yet: no events.
  virtual_device_button(w, id, 3, 1);
  virtual_device_button(w, id, 3, 0);
  EXPECT_TRUE(drain().empty());

  const NameCase cases[] = {
      {"Joystick1.key[3]", id + 3},
      {"Joystick1 button 0", id},
      {"joystick-a-1", id},      // alias of Joystick1.key[0]
      {"joystick-a-2", id + 1},  // alias of Joystick1.key[1]
      {"Joystick1.key[4]", 0},   // beyond its buttons
      {"Joystick1.key[-1]", 0},  // a negative number is not a button
      {"Joystick1 button -1", 0},
      {"Joystick1.key[256]", 0},
      {"Joystick1.key[1]x", 0},
      {"Joystick2.key[0]", 0},
      {"joystick-b-1", 0},
  };
  for (const NameCase& c : cases) {
    int code = -1;
    int found = key_code(w, &code, c.name);
    EXPECT_EQ(found, c.code != 0) << c.name;
    if (found) {
      EXPECT_EQ(code, c.code) << c.name;
    }
  }
  // Now watched: changes become events, repeats of a state do not.
  virtual_device_button(w, id, 3, 1);
  virtual_device_button(w, id, 3, 1);
  virtual_device_button(w, id, 3, 0);
  std::vector<std::pair<int, int>> expected = {{id + 3, 1}, {id + 3, 0}};
  EXPECT_EQ(drain(), expected);

  const char* name = key_name(w, id + 3);
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "Joystick1 button 3");
  int code = 0;
  ASSERT_EQ(key_code(w, &code, name), 1);
  EXPECT_EQ(code, id + 3);
}

TEST_F(InputTest, AxesByNameAndValue) {
  // No joystick yet.
  EXPECT_EQ(axis_open(w, "joystick-a-x"), nullptr);
  window_set_cursor_position(w, 123, 45);
  axis* cx = axis_open(w, "cursor-x");
  axis* cy = axis_open(w, "cursor axis 1");
  ASSERT_NE(cx, nullptr);
  ASSERT_NE(cy, nullptr);
  EXPECT_EQ(axis_value(cx), 123);
  EXPECT_EQ(axis_value(cy), 45);
  window_set_cursor_position(w, 7, 8);
  EXPECT_EQ(axis_value(cx), 7);
  EXPECT_EQ(axis_open(w, "cursor.axis[2]"), nullptr);
  EXPECT_EQ(axis_open(w, "cursor.axis[-1]"), nullptr);
  EXPECT_EQ(axis_open(w, "cursor"), nullptr);

  int stick = virtual_device_add(w, "Joystick 1", 2, 2, 0);
  axis* jx = axis_open(w, "joystick-a-x");
  axis* jx2 = axis_open(w, "Joystick1 axis 0");
  axis* jy = axis_open(w, "Joystick1.axis[1]");
  ASSERT_NE(jx, nullptr);
  ASSERT_NE(jx2, nullptr);
  ASSERT_NE(jy, nullptr);
  virtual_device_axis(w, stick, 0, -32767);
  virtual_device_axis(w, stick, 1, 1200);
  EXPECT_EQ(axis_value(jx), -32767);
  EXPECT_EQ(axis_value(jx2), -32767);
  EXPECT_EQ(axis_value(jx), -32767);  // absolute axes keep their value
  EXPECT_EQ(axis_value(jy), 1200);
  EXPECT_EQ(axis_open(w, "Joystick1.axis[2]"), nullptr);

  // Relative axes give the movement since the previous read.
  int mouse = virtual_device_add(w, "Mouse", 3, 5, 1);
  axis* mx = axis_open(w, "mouse-x");
  ASSERT_NE(mx, nullptr);
  virtual_device_axis(w, mouse, 0, 5);
  virtual_device_axis(w, mouse, 0, -2);
  EXPECT_EQ(axis_value(mx), 3);
  EXPECT_EQ(axis_value(mx), 0);

  for (axis* a : {cx, cy, jx, jx2, jy, mx}) axis_close(a);
}

TEST_F(InputTest, DeviceNamesListAbsoluteAxesOnly) {
  const char* const* names = input_device_names(w);
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(names[0], nullptr);  // the cursor is not listed
  virtual_device_add(w, "Joystick 1", 2, 1, 0);
  virtual_device_add(w, "Mouse", 3, 5, 1);
  virtual_device_add(w, "Wheel", 1, 0, 0);
  names = input_device_names(w);
  std::vector<std::string> listed;
  for (int i = 0; names[i]; i++) listed.push_back(names[i]);
  std::vector<std::string> expected = {"Joystick1 axis 0", "Joystick1 axis 1", "Wheel axis 0"};
  EXPECT_EQ(listed, expected);
}

TEST_F(InputTest, AnAliasKeepsItsFirstTarget) {
  EXPECT_EQ(input_alias("test-brake", "Keypad 0"), 1);
  EXPECT_EQ(input_alias("test-brake", "Keypad 1"), 0);
  int code = 0;
  ASSERT_EQ(key_code(w, &code, "test-brake"), 1);
  EXPECT_EQ(code, event_key_base + 0x52);
  // One level only: an alias of an alias does not resolve.
  EXPECT_EQ(input_alias("test-brake-2", "test-brake"), 1);
  EXPECT_EQ(key_code(w, &code, "test-brake-2"), 0);
  // Aliases compare exactly.
  EXPECT_EQ(key_code(w, &code, "Test-Brake"), 0);
}

}  // namespace
