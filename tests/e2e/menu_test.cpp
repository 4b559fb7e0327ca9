// The real program's menus under a private Xvfb: the game opens on the main menu with
// "New Race" selected, Enter reaches the New Race screen (its green "Start" row stands
// where the main menu's first button stood), and Start there restarts the race and
// closes the menu. Keys go to the game's window with xdotool; what is on screen is
// read back from the window's pixels.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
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
  void key(const char* name) { e2e_window_key(&game, window, name, 300); }  // a tick or more apart
  // The colour at (x, y) given as fractions of the window's height.
  rgb at(float fx, float fy) {
    rgb c{-1, -1, -1};
    e2e_frame f;
    EXPECT_TRUE(e2e_window_grab(window, &f));
    int x = (int)(fx * (float)f.height), y = (int)(fy * (float)f.height);
    if (x < f.width && y < f.height) {
      const unsigned char* p = f.at(x, y);
      c = rgb{p[0], p[1], p[2]};
    }
    return c;
  }

  e2e_child game;
  unsigned long window = 0;
};

TEST_F(MenuGame, OpensOnTheMainMenuAndKeysReachNewRaceAndStartARace) {
  e2e_home home(false);
  start(home);
  ASSERT_GT(game.pid, 0);
  ASSERT_TRUE(e2e_wait_for_log(&game, home.log, "GL_VERSION:", 30)) << e2e_read_file(home.log) << game.err;
  window = e2e_find_window(game.pid, 100);
  ASSERT_NE(window, 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));

  // Layout units are a 32nd of the height in a 4:3 window. The main menu's first
  // button spans y 3.5..4.5 units and x 0..15; its right part holds no text.
  const float fx = 13.5f / 32, fy = 4.0f / 32;
  rgb main_menu = at(fx, fy);
  EXPECT_GT(main_menu.r, 165) << "the selected New Race button is light grey";
  EXPECT_GT(main_menu.g, 165);
  EXPECT_LT(std::abs(main_menu.r - main_menu.g), 25);

  key("Return");
  rgb new_race = at(fx, fy);  // the "Start" row, green
  EXPECT_GT(new_race.g, new_race.r + 40) << new_race.r << " " << new_race.g << " " << new_race.b;
  EXPECT_LT(new_race.r, main_menu.r - 40);

  int restarts = count_of(e2e_read_file(home.log), "Finished deallocating bikes");
  key("Down");
  key("Return");
  EXPECT_TRUE(wait_for_log_count(&game, home.log, "Finished deallocating bikes", restarts + 1, 60))
      << e2e_read_file(home.log);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  rgb racing = at(fx, fy);
  EXPECT_FALSE(racing.g > racing.r + 40 && racing.g > racing.b + 40) << "the menu closed when the race started";

  key("Escape");  // Esc opens the main menu again, New Race selected
  rgb again = at(fx, fy);
  EXPECT_GT(again.r, 165);
  EXPECT_LT(std::abs(again.r - again.g), 25);
}

}  // namespace
