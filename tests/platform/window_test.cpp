// The game window: the fullscreen mode choice, opening without a usable display, and
// under a private virtual X server the window with its GL context, the log lines of
// creation and closing, frames drawn and presented, the close request, mode switches,
// and real key presses and mouse clicks arriving with the right codes (xdotool). Each
// display test has its own X server (platform_xvfb.h) and finds its window by its
// process id; without a display the cases skip (fail under CI=true). Nothing waits for
// a length of time: events are waited for, frames are counted.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/sys.h"
#include "platform/window.h"
#include "support/platform_child.h"
#include "support/platform_xvfb.h"

namespace {

std::vector<std::string> log_messages(const std::string& path) {
  std::vector<std::string> out;
  std::string text = platform_read_file(path);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    size_t prefix = line.find("] ");
    out.push_back(prefix == std::string::npos ? line : line.substr(prefix + 2));
    start = end + 1;
  }
  return out;
}

// Checks that the wanted messages appear in this order (others may come between);
// a wanted text ending in '*' matches any message with that beginning.
void expect_in_order(const std::vector<std::string>& log, const std::vector<std::string>& wanted) {
  size_t at = 0;
  for (const std::string& want : wanted) {
    bool prefix = !want.empty() && want.back() == '*';
    std::string stem = prefix ? want.substr(0, want.size() - 1) : want;
    while (at < log.size() && !(prefix ? log[at].compare(0, stem.size(), stem) == 0 : log[at] == stem)) at++;
    if (at == log.size()) {
      std::string all;
      for (const std::string& l : log) all += l + "\n";
      ADD_FAILURE() << "missing or out of order: \"" << want << "\" in\n" << all;
      return;
    }
    at++;
  }
}

TEST(DisplayModes, NearestFullscreenMode) {
  const display_mode modes[] = {{1280, 1024, 32}, {1024, 768, 32}, {800, 600, 32}, {1152, 864, 32},
                                {1024, 768, 16},  {0, 0, 0}};
  struct Case {
    int w, h, want_w, want_h;
  } cases[] = {
      {1000, 700, 1024, 768},   // the closest mode that holds the size
      {1024, 768, 1024, 768},   // an exact mode; the first of equals
      {640, 480, 800, 600},
      {1100, 800, 1152, 864},
      {1200, 600, 1280, 1024},
      {1600, 1200, 1280, 1024},  // larger than every mode: the desktop (row 0)
  };
  for (const Case& c : cases) {
    int w = 0, h = 0;
    display_mode_nearest(modes, c.w, c.h, &w, &h);
    EXPECT_EQ(w, c.want_w) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.want_h) << c.w << "x" << c.h;
  }
  const display_mode none[] = {{0, 0, 0}};
  int w = 0, h = 0;
  display_mode_nearest(none, 800, 600, &w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
}

class WindowChildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = platform_temp_dir();
    ASSERT_FALSE(dir.empty());
    log_path = dir + "/log.txt";
  }
  void TearDown() override { platform_remove_tree(dir); }
  // Runs body in a child that logs to log_path.
  int run(const std::function<int()>& body) {
    return platform_run_child([&] {
      setenv("WOLK_LOGFILE", log_path.c_str(), 1);
      return body();
    });
  }
  std::string dir, log_path;
};

TEST_F(WindowChildTest, DummyVideoDriverFailsToOpenCleanly) {
  int code = run([] {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    const display_mode* modes = display_modes();
    if (!modes) return 2;
    window* w = gl_window_open("Kelvane", 640, 480, 24, 0, 16, 0, 0);
    if (w) return 3;
    // The failure leaves nothing behind: a second try fails the same way.
    if (gl_window_open("Kelvane", 640, 480, 24, 0, 16, 0, 0)) return 4;
    return 0;
  });
  EXPECT_EQ(code, 0) << platform_read_file(log_path);
  std::vector<std::string> log = log_messages(log_path);
  expect_in_order(log, {"Options:", " threaded: [off]", "Creating window", "Error: Can't create window!"});
}

TEST_F(WindowChildTest, NoDisplayGivesAnEmptyModeList) {
  int code = run([] {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    const display_mode* modes = display_modes();
    if (!modes) return 2;
    if (modes[0].width != 0 || modes[0].height != 0 || modes[0].bits != 0) return 3;
    if (display_modes() != modes) return 4;  // kept
    if (gl_window_open("Kelvane", 640, 480, 24, 0, 16, 0, 0)) return 5;
    return 0;
  });
  EXPECT_EQ(code, 0) << platform_read_file(log_path);
}

class DisplayTest : public WindowChildTest {
 protected:
  static void TearDownTestSuite() { platform_display_stop(); }
  void SetUp() override {
    KV_NEED_DISPLAY();
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("WOLK_OPTIONS");
    WindowChildTest::SetUp();
  }
  // Runs a test body with its checks in a child: a process that has talked to the X
  // server must not fork children that do it again. Failures print in the child.
  void in_child(const std::function<void()>& body) {
    int code = run([&] {
      body();
      return ::testing::Test::HasFailure() ? 1 : 0;
    });
    EXPECT_EQ(code, 0) << platform_read_file(log_path);
  }
};

// Draws a frame cleared to a colour and reads back its centre pixel before presenting.
bool draw_frame(window* w, int* width, int* height) {
  window_frame* f = gl_frame_begin(w);
  if (!f) return false;
  *width = f->width;
  *height = f->height;
  glViewport(0, 0, f->width, f->height);
  glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  unsigned char px[4] = {};
  glReadPixels(f->width / 2, f->height / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  bool orange = px[0] == 255 && px[1] >= 126 && px[1] <= 129 && px[2] == 0;
  return gl_frame_end(w) == 1 && orange;
}

TEST_F(DisplayTest, OpensDrawsAndClosesWithItsLogLines) {
  struct Case {
    const char* options;
    std::vector<std::string> opening, closing;
  } cases[] = {
      {"",
       {"Options:", " threaded: [off]", "Creating window", "WM_SIZE message 640x480", "DirectInput roll call...",
        "End of DirectInput roll call", "Choosing pixel format", "Setting pixel format *",
        "Creating OpenGL context"},
       {"Deleting OpenGL context", "Closing input devices", "Destroying window", "Window shutdown complete"}},
      {"[threaded:on]",
       {"Options:", " threaded: [on]", "Starting message processing thread", "Creating window",
        "WM_SIZE message 640x480", "DirectInput roll call...", "End of DirectInput roll call",
        "Choosing pixel format", "Setting pixel format *", "Creating OpenGL context"},
       {"Deleting OpenGL context", "Setting close flag", "Closing input devices", "Destroying window",
        "Message processing thread done", "Window shutdown complete"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    platform_write_file(log_path, "");
    int code = run([&] {
      setenv("WOLK_OPTIONS", c.options, 1);
      window* w = gl_window_open("Kelvane", 640, 480, 24, 0, 16, 0, 0);
      if (!w) return 2;
      const char* version = (const char*)glGetString(GL_VERSION);
      if (!version) return 3;
      log_printf("GL version %s\n", version);
      GLint depth = 0;
      glGetIntegerv(GL_DEPTH_BITS, &depth);
      if (depth < 16) return 4;
      for (int i = 0; i < 3; i++) {
        int fw = 0, fh = 0;
        if (!draw_frame(w, &fw, &fh)) return 5;
        if (fw != 640 || fh != 480) return 6;
      }
      gl_window_close(w);
      log_printf("closed\n");
      return 0;
    });
    EXPECT_EQ(code, 0) << platform_read_file(log_path);
    std::vector<std::string> log = log_messages(log_path);
    std::vector<std::string> all = c.opening;
    all.push_back("GL version *");
    all.insert(all.end(), c.closing.begin(), c.closing.end());
    all.push_back("closed");
    expect_in_order(log, all);
  }
}

// A bound on waits for the X server that only a hang reaches.
constexpr int64_t hang_ms = 60000;

// Takes the events of `frames` frames, drawing them.
std::vector<std::pair<int, int>> events_for_frames(window* w, int frames) {
  std::vector<std::pair<int, int>> out;
  for (int i = 0; i < frames; i++) {
    int code, pressed;
    while (event_get(w, &code, &pressed)) out.push_back({code, pressed});
    int fw, fh;
    draw_frame(w, &fw, &fh);
    sleep_for(0, 10000);
  }
  return out;
}

// Takes events, drawing frames meanwhile, until `count` of them came (or a hang).
std::vector<std::pair<int, int>> events_until(window* w, size_t count) {
  std::vector<std::pair<int, int>> out;
  int64_t until = clock_ms() + hang_ms;
  while (out.size() < count && clock_ms() < until) {
    int code, pressed;
    while (out.size() < count && event_get(w, &code, &pressed)) out.push_back({code, pressed});
    int fw, fh;
    draw_frame(w, &fw, &fh);
    sleep_for(0, 10000);
  }
  return out;
}

// This process's window on the test's own display, as a decimal id ("" when none).
std::string own_window_id() {
  unsigned long id = platform_window_of(getpid(), (double)hang_ms / 1000);
  return id ? std::to_string(id) : "";
}

// Points xdotool's keys at the window: focused, and the focus seen by the window.
void focus(window* w, const std::string& id) {
  platform_shell("xdotool windowfocus --sync " + id + " >/dev/null 2>&1");
  events_for_frames(w, 3);
}

class WindowTest : public DisplayTest {};

TEST_F(WindowTest, DisplayModesAreListedOnce) {
  in_child([&] {
    const display_mode* modes = display_modes();
    ASSERT_NE(modes, nullptr);
    ASSERT_GT(modes[0].width, 0);
    EXPECT_EQ(modes[0].width, 1024);
    EXPECT_EQ(modes[0].height, 768);
    EXPECT_EQ(modes[0].bits, 24);
    for (int i = 0; modes[i].width; i++)
      for (int j = 0; j < i; j++)
        EXPECT_FALSE(modes[i].width == modes[j].width && modes[i].height == modes[j].height &&
                     modes[i].bits == modes[j].bits);
  });
}

TEST_F(WindowTest, ZeroSizeMeansTheDesktop) {
  in_child([&] {
    window* w = gl_window_open("Kelvane", 0, 0, 24, 0, 16, 0, 0);
    ASSERT_NE(w, nullptr);
    int fw = 0, fh = 0;
    ASSERT_TRUE(draw_frame(w, &fw, &fh));
    EXPECT_EQ(fw, 1024);
    EXPECT_EQ(fh, 768);
    gl_window_close(w);
  });
}

TEST_F(WindowTest, CloseRequestIsOneCloseEventAndTheWindowStays) {
  for (const char* options : {"", "[threaded:on]"}) {
    SCOPED_TRACE(options);
    in_child([&] {
      setenv("WOLK_OPTIONS", options, 1);
      window* w = gl_window_open("Kelvane close test", 320, 240, 24, 0, 16, 0, 0);
      ASSERT_NE(w, nullptr);
      std::string id = own_window_id();
      ASSERT_FALSE(id.empty());
      events_for_frames(w, 3);
      ASSERT_TRUE(platform_send_close_request(std::stoul(id)));
      // The close, then frames enough for a second one to show.
      std::vector<std::pair<int, int>> events;
      int64_t until = clock_ms() + hang_ms;
      while (clock_ms() < until &&
             std::none_of(events.begin(), events.end(), [](auto& e) { return e.first == event_close; })) {
        for (const auto& e : events_until(w, 1)) events.push_back(e);
      }
      for (const auto& e : events_for_frames(w, 30)) events.push_back(e);
      int closes = 0;
      for (const auto& e : events) closes += e.first == event_close && e.second == 1;
      EXPECT_EQ(closes, 1);
      int fw, fh;
      EXPECT_TRUE(draw_frame(w, &fw, &fh));  // still open
      gl_window_close(w);
    });
  }
}

// Waits until frames come at the wanted size.
bool frames_reach(window* w, int width, int height) {
  int64_t until = clock_ms() + hang_ms;
  while (clock_ms() < until) {
    int code, pressed;
    while (event_get(w, &code, &pressed)) {
    }
    int fw = 0, fh = 0;
    if (draw_frame(w, &fw, &fh) && fw == width && fh == height) return true;
    sleep_for(0, 10000);
  }
  return false;
}

// The window's top-left corner on the X screen as the server has it, "" when unknown.
std::string x_position(const std::string& id) {
  std::string geometry = platform_shell_output("xdotool getwindowgeometry --shell " + id + " 2>/dev/null");
  size_t x = geometry.find("X="), y = geometry.find("\nY=");
  if (x == std::string::npos || y == std::string::npos) return "";
  return geometry.substr(x + 2, geometry.find('\n', x) - x - 2) + "," +
         geometry.substr(y + 3, geometry.find('\n', y + 1) - y - 3);
}

TEST_F(WindowTest, ModeSwitchesOfASwitchableWindow) {
  in_child([&] {
    window* w = gl_window_open("Kelvane", 640, 480, 24, 0, 16, 0, 0);
    ASSERT_NE(w, nullptr);
    std::string id = own_window_id();
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(window_is_fullscreen(w), 0);
    EXPECT_EQ(window_set_mode(w, 800, 600, 24), 1);
    EXPECT_TRUE(frames_reach(w, 800, 600));
    EXPECT_EQ(window_set_mode(w, 1000, 700, 24 | window_flag_fullscreen), 1);
    EXPECT_TRUE(frames_reach(w, 1024, 768));  // the nearest (and only) mode
    EXPECT_EQ(window_is_fullscreen(w), 1);
    // Covering the screen, with no window manager to move it there: a window left
    // where the windowed one stood would hang off the screen's edges.
    EXPECT_EQ(x_position(id), "0,0");
    EXPECT_EQ(window_set_mode(w, 640, 480, 24), 1);
    EXPECT_TRUE(frames_reach(w, 640, 480));
    EXPECT_EQ(window_is_fullscreen(w), 0);
    // A windowed size larger than the display becomes the display's size.
    EXPECT_EQ(window_set_mode(w, 100000, 90000, 24), 1);
    EXPECT_TRUE(frames_reach(w, 1024, 768));
    gl_window_close(w);
  });
}

TEST_F(WindowTest, ASavedSizeLargerThanTheDisplayStillOpensAtTheDisplaySize) {
  in_child([&] {
    window* w = gl_window_open("Kelvane", 100000, 100000, 24, 0, 16, 0, 0);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(frames_reach(w, 1024, 768));
    gl_window_close(w);
  });
}

TEST_F(WindowTest, FixedSizeWindowNeverSwitches) {
  in_child([&] {
    window* w = gl_window_open("Kelvane", 640, 480, 24 | window_flag_fixed, 0, 16, 0, 0);
    ASSERT_NE(w, nullptr);
    window_set_mode(w, 1024, 768, 24 | window_flag_fullscreen);
    window_set_mode(w, 800, 600, 24);
    events_for_frames(w, 30);
    int fw = 0, fh = 0;
    ASSERT_TRUE(draw_frame(w, &fw, &fh));
    EXPECT_EQ(fw, 640);
    EXPECT_EQ(fh, 480);
    gl_window_close(w);
  });
}

TEST_F(WindowTest, StartsFullscreenAtTheNearestMode) {
  in_child([&] {
    window* w = gl_window_open("Kelvane", 800, 600, 24 | window_flag_fullscreen, 0, 16, 0, 0);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(frames_reach(w, 1024, 768));
    gl_window_close(w);
  });
}

// SDL joysticks: the roll call names them "Joystick 1", "Joystick 2", ...; their
// absolute axes are listed and read, and their buttons become events once watched.
TEST_F(DisplayTest, JoysticksAreFoundNamedAndRead) {
  for (const char* options : {"", "[threaded:on]"}) {
    SCOPED_TRACE(options);
    platform_write_file(log_path, "");
    std::string result = dir + "/result.txt";
    int code = run([&] {
      setenv("WOLK_OPTIONS", options, 1);
      if (!virtual_joystick_attach(2, 3) || !virtual_joystick_attach(2, 3)) return 2;
      window* w = gl_window_open("Kelvane", 320, 240, 24, 0, 16, 0, 0);
      if (!w) return 3;
      std::string text;
      for (const char* const* n = input_device_names(w); *n; n++) text += std::string(*n) + ";";
      int a = 0, b = 0;
      if (!key_code(w, &a, "joystick-a-1") || !key_code(w, &b, "joystick-b-2")) return 4;
      int id1 = a, id2 = b - 1;
      text += std::string(input_device_name(w, id1)) + ";" + input_device_name(w, id2) + ";";
      axis* ax = axis_open(w, "joystick-a-x");
      axis* by = axis_open(w, "Joystick2 axis 1");
      if (!ax || !by) return 5;
      virtual_joystick_axis(w, id1, 0, 12345);
      virtual_joystick_axis(w, id2, 1, -32768);
      // One change per look: SDL reads the state of a joystick, not its history.
      std::vector<std::pair<int, int>> events = events_for_frames(w, 10);
      virtual_joystick_button(w, id2, 1, 1);
      for (const auto& e : events_until(w, 1)) events.push_back(e);
      virtual_joystick_button(w, id2, 1, 0);
      for (const auto& e : events_until(w, 1)) events.push_back(e);
      virtual_joystick_button(w, id1, 2, 1);  // watched through joystick-a-1
      for (const auto& e : events_until(w, 1)) events.push_back(e);
      for (const auto& e : events) {
        const char* device = e.first >= id2 && e.first < id2 + 256   ? "b"
                             : e.first >= id1 && e.first < id1 + 256 ? "a"
                                                                     : "?";
        text += device + std::to_string(e.first & 0xFF) + ":" + std::to_string(e.second) + ";";
      }
      text += std::to_string(axis_value(ax)) + ";" + std::to_string(axis_value(by));
      axis_close(ax);
      axis_close(by);
      gl_window_close(w);
      platform_write_file(result, text);
      return 0;
    });
    ASSERT_EQ(code, 0) << platform_read_file(log_path);
    EXPECT_EQ(platform_read_file(result),
              "Joystick1 axis 0;Joystick1 axis 1;Joystick2 axis 0;Joystick2 axis 1;Joystick1;Joystick2;"
              "b1:1;b1:0;a2:1;12345;-32767");
    expect_in_order(log_messages(log_path),
                    {"DirectInput roll call...", "Joystick 1 (*", "2 axes, 3 keys", "axis 0 is absolute",
                     "axis 1 is absolute", "Adding axis \"Joystick1 axis 0\"", "Adding axis \"Joystick1 axis 1\"",
                     "Joystick 2 (*", "2 axes, 3 keys", "Adding axis \"Joystick2 axis 1\"",
                     "End of DirectInput roll call", "Closing input devices", "Killing Joystick1", "Killing Joystick2"});
  }
}

// Real key presses and clicks through the X server, in both threading modes.
class KeyTest : public DisplayTest {};

TEST_F(KeyTest, KeysCharactersAndClicksArriveWithTheirCodes) {
  if (platform_shell("command -v xdotool >/dev/null 2>&1") != 0)
    GTEST_SKIP() << platform_display_missing("xdotool is not installed");
  for (const char* options : {"", "[threaded:on]"}) {
    SCOPED_TRACE(options);
    std::string result = dir + "/result.txt";
    int code = run([&] {
      setenv("WOLK_OPTIONS", options, 1);
      window* w = gl_window_open("Kelvane key test", 320, 240, 24, 0, 16, 0, 0);
      if (!w) return 2;
      std::string id = own_window_id();
      if (id.empty()) return 3;
      events_for_frames(w, 3);
      focus(w, id);
      platform_shell("xdotool key --delay 30 x Control_R KP_Enter BackSpace >/dev/null 2>&1");
      platform_shell("xdotool mousemove --window " + id + " 100 50 click 1 >/dev/null 2>&1");
      // Thirteen events and xdotool's Left Ctrl press and release.
      std::vector<std::pair<int, int>> events = events_until(w, 15);
      axis* cx = axis_open(w, "cursor-x");
      axis* cy = axis_open(w, "cursor-y");
      std::string text;
      for (const auto& e : events) {
        // xdotool holds Left Ctrl as the modifier of Control_R: not ours to check.
        if (e.first == event_key_base + 0x1D) continue;
        text += std::to_string(e.first) + ":" + std::to_string(e.second) + " ";
      }
      text += "| " + std::to_string(axis_value(cx)) + "," + std::to_string(axis_value(cy));
      axis_close(cx);
      axis_close(cy);
      // Every stamp lies in the clock's past.
      post_event(w, 1, 1, 0, 0);
      gl_window_close(w);
      platform_write_file(result, text);
      return 0;
    });
    ASSERT_EQ(code, 0) << platform_read_file(log_path);
    auto ev = [](int code, int pressed) { return std::to_string(code) + ":" + std::to_string(pressed) + " "; };
    std::string expected = ev(event_key_base + 0x2D, 1) + ev('x', 1) + ev(event_key_base + 0x2D, 0) +
                           ev(event_key_base + 0x11D, 1) + ev(event_key_base + 0x11D, 0) +
                           ev(event_key_base + 0x11C, 1) + ev(13, 1) + ev(event_key_base + 0x11C, 0) +
                           ev(event_key_base + 0x0E, 1) + ev(8, 1) + ev(event_key_base + 0x0E, 0) +
                           ev(event_mouse_left, 1) + ev(event_mouse_left, 0) + "| 100,50";
    EXPECT_EQ(platform_read_file(result), expected);
  }
}

TEST_F(KeyTest, EventStampsAreOnTheClockBase) {
  if (platform_shell("command -v xdotool >/dev/null 2>&1") != 0)
    GTEST_SKIP() << platform_display_missing("xdotool is not installed");
  in_child([&] {
    window* w = gl_window_open("Kelvane stamp test", 320, 240, 24, 0, 16, 0, 0);
    ASSERT_NE(w, nullptr);
    std::string id = own_window_id();
    ASSERT_FALSE(id.empty());
    focus(w, id);
    int s0, us0;
    clock_now(&s0, &us0);
    platform_shell("xdotool key z >/dev/null 2>&1");
    // The press happened after (s0, us0) minus a little, and before now: each look
    // first asks for events stamped before that start, then for those before now,
    // however late the X server passes the press on.
    int code = 0, pressed = 0;
    int64_t before_ms = (int64_t)s0 * 1000 + us0 / 1000 - 50;
    int early = 0, got = 0;
    int64_t until = clock_ms() + hang_ms;
    while (!got && !early && clock_ms() < until) {
      early = event_get_before(w, &code, &pressed, (int)(before_ms / 1000), (int)(before_ms % 1000) * 1000);
      int s1, us1;
      clock_now(&s1, &us1);
      if (!early) got = event_get_before(w, &code, &pressed, s1, us1);
      if (!got && !early) sleep_for(0, 10000);
    }
    EXPECT_EQ(early, 0) << "stamped before the key was sent";
    ASSERT_EQ(got, 1);
    EXPECT_EQ(code, event_key_base + 0x2C);
    gl_window_close(w);
  });
}

// With the mouse not left out of the devices, it is a device of its own: relative axes
// that give the movement since the last read, and buttons Mouse.key[0..].
TEST_F(KeyTest, MouseDeviceGivesMovementAndButtons) {
  if (platform_shell("command -v xdotool >/dev/null 2>&1") != 0)
    GTEST_SKIP() << platform_display_missing("xdotool is not installed");
  std::string result = dir + "/result.txt";
  int code = run([&] {
    setenv("WOLK_OPTIONS", "[dinputsticksonly:off]", 1);
    window* w = gl_window_open("Kelvane mouse test", 320, 240, 24, 0, 16, 0, 0);
    if (!w) return 2;
    std::string id = own_window_id();
    if (id.empty()) return 3;
    int left = 0;
    if (!key_code(w, &left, "mouse-left")) return 4;
    axis* mx = axis_open(w, "mouse-x");
    axis* my = axis_open(w, "mouse-y");
    if (!mx || !my) return 5;
    platform_shell("xdotool mousemove --window " + id + " 10 10 >/dev/null 2>&1");
    // Wait (bounded only against a hang) until the window has seen the move, so that
    // the movement read next starts from there however slowly the server passes it on.
    axis* cx = axis_open(w, "cursor-x");
    axis* cy = axis_open(w, "cursor-y");
    if (!cx || !cy) return 6;
    for (int tries = 0; tries < 6000 && (axis_value(cx) != 10 || axis_value(cy) != 10); tries++) events_for_frames(w, 1);
    axis_close(cx);
    axis_close(cy);
    axis_value(mx);
    axis_value(my);
    platform_shell("xdotool mousemove --window " + id + " 60 30 click 1 >/dev/null 2>&1");
    // The four button events come after the move: once they are in, so is the move.
    std::vector<std::pair<int, int>> events = events_until(w, 4);
    std::string text;
    for (const auto& e : events) text += std::string(key_name(w, e.first)) + ":" + std::to_string(e.second) + ";";
    text += std::to_string(axis_value(mx)) + "," + std::to_string(axis_value(my)) + ";";
    text += std::to_string(axis_value(mx)) + "," + std::to_string(axis_value(my));
    axis_close(mx);
    axis_close(my);
    gl_window_close(w);
    platform_write_file(result, text);
    return 0;
  });
  ASSERT_EQ(code, 0) << platform_read_file(log_path);
  EXPECT_EQ(platform_read_file(result), "Mouse Left:1;Mouse button 0:1;Mouse Left:0;Mouse button 0:0;50,20;0,0");
  expect_in_order(log_messages(log_path), {"DirectInput roll call...", "Mouse (Mouse)", "3 axes, 5 keys",
                                           "axis 0 is relative", "End of DirectInput roll call"});
}

}  // namespace

// Under LeakSanitizer: full stacks, so that the suppressions of the desktop libraries'
// own allocations (platform_xvfb.cpp) see whose they are.
extern "C" const char* __lsan_default_options() { return "fast_unwind_on_malloc=0"; }
