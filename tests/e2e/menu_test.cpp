// The real program's menus on the test's own Xvfb: the game opens on the main menu with
// "New Race" selected, Enter reaches the New Race screen (its green "Start" row stands
// where the main menu's first button stood), and Start there restarts the race and
// closes the menu. Keys go to the game's window with xdotool, each followed by frames
// of the game; what is on screen is read back from the window's pixels, waited for
// rather than timed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

#include "support/e2e_process.h"
#include "support/e2e_window.h"

namespace {

int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

// Waits until the log holds the text `count` times while the game runs.
bool wait_for_log_count(e2e_child* c, const std::string& log, const std::string& text, int count, double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    e2e_drain(c);
    if (count_of(e2e_read_file(log), text) >= count) return true;
    if (!e2e_running(c)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

struct rgb {
  int r, g, b;
};

std::ostream& operator<<(std::ostream& o, const rgb& c) { return o << "(" << c.r << ", " << c.g << ", " << c.b << ")"; }

// Layout units are a 32nd of the height in a 4:3 window. The main menu's first button
// spans y 3.5..4.5 units and x 0..15; its right part holds no text.
const float probe_x = 13.5f / 32, probe_y = 4.0f / 32;

rgb probe(const e2e_frame& f) {
  int x = (int)(probe_x * (float)f.height), y = (int)(probe_y * (float)f.height);
  if (f.rgb.empty() || x >= f.width || y >= f.height) return rgb{-1, -1, -1};
  const unsigned char* p = f.at(x, y);
  return rgb{p[0], p[1], p[2]};
}

// The selected New Race button of the main menu: light grey.
bool main_menu_shown(const rgb& c) { return c.r > 165 && c.g > 165 && std::abs(c.r - c.g) < 25; }
// The New Race screen's "Start" row: green.
bool start_row_shown(const rgb& c) { return c.g > c.r + 40 && c.r < 165 - 40; }

class MenuGame : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why = e2e_window_start();
    if (!why.empty()) GTEST_SKIP() << why;
  }
  void TearDown() override { e2e_window_stop(&game); }
  void start(const e2e_home& home) {
    e2e_options o = e2e_home_options(home);
    o.out = e2e_discard;
    e2e_spawn(&game, o, {"--nosound"});
  }
  // A key, then frames of the game: it takes the key on a tick of its own.
  void key(const char* name) { EXPECT_TRUE(e2e_window_key_frames(&game, window, name)) << "frames after " << name; }
  // Waits until the probed colour passes the test; the last colour seen.
  rgb wait_for(const std::function<bool(const rgb&)>& shown, bool* ok) {
    e2e_frame f;
    *ok = e2e_window_wait(&game, window, [&](const e2e_frame& g) { return shown(probe(g)); }, &f);
    return probe(f);
  }

  e2e_child game;
  unsigned long window = 0;
};

TEST_F(MenuGame, OpensOnTheMainMenuAndKeysReachNewRaceAndStartARace) {
  e2e_home home(false);
  start(home);
  ASSERT_GT(game.pid, 0);
  ASSERT_TRUE(e2e_wait_for_log(&game, home.log, "GL_VERSION:", 120)) << e2e_read_file(home.log) << game.err;
  window = e2e_find_window(game.pid);
  ASSERT_NE(window, 0u);

  bool ok = false;
  rgb main_menu = wait_for(main_menu_shown, &ok);
  ASSERT_TRUE(ok) << "the main menu with its New Race button selected (light grey); last seen " << main_menu;

  key("Return");
  rgb new_race = wait_for(start_row_shown, &ok);
  EXPECT_TRUE(ok) << "the New Race screen's green Start row where New Race stood; last seen " << new_race;

  int restarts = count_of(e2e_read_file(home.log), "Finished deallocating bikes");
  key("Down");
  key("Return");
  EXPECT_TRUE(wait_for_log_count(&game, home.log, "Finished deallocating bikes", restarts + 1, 120))
      << "Start restarts the race";
  rgb racing = wait_for([](const rgb& c) { return !start_row_shown(c) && !main_menu_shown(c); }, &ok);
  EXPECT_TRUE(ok) << "the menu closed when the race started; last seen " << racing;

  key("Escape");  // Esc opens the main menu again, New Race selected
  rgb again = wait_for(main_menu_shown, &ok);
  EXPECT_TRUE(ok) << "Esc opens the main menu again, New Race selected; last seen " << again;
}

}  // namespace
