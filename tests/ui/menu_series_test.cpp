// Points Series screens: the list passes over hidden rows and pages, a picked series
// opens its standings, the standings table adds round points block by block and
// sorts them, the round cells show points and positions, the next event's grid comes
// from the previous results, and "Enter Next Event" / "Practice Next Event" start the
// race with that grid (only the first records it). Drawing is checked under Xvfb.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/mainloop.h"
#include "game/race.h"
#include "game/series.h"
#include "game/settings.h"
#include "net/client.h"
#include "support/hud_frame.h"
#include "support/menus_keys.h"
#include "support/settings_reset.h"
#include "ui/menu.h"
#include "ui/menu_series.h"

namespace {

struct race_call {
  std::vector<int> assignments;
  int from_demo, record_demo, time_limit, laps, skill;
};
std::vector<race_call> race_calls;
void record_race(const int* a, int from_demo, int record_demo, int time_limit, int laps, int skill) {
  race_calls.push_back({std::vector<int>(a, a + max_riders), from_demo, record_demo, time_limit, laps, skill});
}
int disconnects;
void record_disconnect() { disconnects++; }

// A series of `events` events; every event ends a round unless the caller changes it.
struct test_series {
  std::vector<series_event> events;
  points_series s{};
  test_series(const char* name, int robots, int events_count) : events((size_t)events_count) {
    for (int e = 0; e < events_count; e++) {
      series_event& ev = events[(size_t)e];
      memset(&ev, 0, sizeof ev);
      ev.name = "Moto";
      ev.track = 0;
      ev.minutes = 5;
      ev.laps = 3;
      ev.round_points[0] = 10;
      ev.round_points[1] = 5;
      ev.round_points[2] = 2;
    }
    s.name = name;
    s.event_count = events_count;
    s.events = events.data();
    s.robot_count = robots;
    for (int k = 0; k < robots; k++) s.robot_numbers[k] = 100 + k;
  }
};

class SeriesMenus : public ::testing::Test {
 protected:
  series_list_t saved_list;
  menu_io_t saved_io;
  std::vector<points_series> items;
  void SetUp() override {
    settings_restore_defaults();
    menus_install_keys();
    saved_list = series_list;
    saved_io = menu_io;
    menu_io.restart_race = record_race;
    menu_io.client_disconnect = record_disconnect;
    race_calls.clear();
    disconnects = 0;
    series_list.current_series = -1;
    series_list.current_event = -1;
    series_page = 0;
    selected_series = 0;
    menu_changed = 0;
  }
  void TearDown() override {
    series_list = saved_list;
    menu_io = saved_io;
    menu_screen = -1;
    client_socket_open = 0;
  }
  // Installs the series as the loaded list (not owned by it).
  void install(std::vector<points_series> list) {
    items = std::move(list);
    series_list.items = items.data();
    series_list.count = (int)items.size();
    series_list.capacity = (int)items.size();
  }
  // n named series ("S0", "S1", ...).
  void install_named(int n) {
    static char names[64][16];
    std::vector<points_series> list((size_t)n);
    for (int i = 0; i < n; i++) {
      snprintf(names[i], sizeof names[i], "S%d", i);
      list[(size_t)i] = points_series{};
      list[(size_t)i].name = names[i];
    }
    install(list);
  }
  static void press(int code) {
    menu_changed = 0;
    menu_key(code);
  }
};

TEST_F(SeriesMenus, ListRowsPassOverHiddenRowsInTheKeysDirection) {
  struct {
    int count, page, row, key, row_after;
  } cases[] = {
      {7, 0, 8, menus_down, 8},    // seventh entry: empty entries and hidden Next Page come back up
      {7, 0, 2, menus_up, 0},      // first entry: hidden Prev Page passed
      {7, 0, 0, menus_down, 2},    // Back to the first entry
      {7, 0, 5, 'x', 5},           // another press keeps the row
      {0, 0, 0, menus_down, 0},    // empty list: nothing below Back
      {45, 0, 21, menus_down, 22}, // full page: Next Page shown
      {45, 0, 22, menus_down, 22},
      {45, 1, 2, menus_up, 1},     // Prev Page shown after page 0
      {45, 1, 21, menus_down, 22},
      {45, 2, 6, menus_down, 6},   // last page of five entries
      {45, 2, 2, menus_up, 1},
      {40, 1, 21, menus_down, 21}, // exactly two full pages: no Next Page on the last
      {40, 0, 21, menus_down, 22},
  };
  for (auto& c : cases) {
    install_named(c.count);
    menu_screen = menu_series;
    series_page = c.page;
    menu_row = c.row;
    press(c.key);
    EXPECT_EQ(menu_row, c.row_after) << c.count << " series, page " << c.page << ", row " << c.row;
    EXPECT_EQ(menu_screen, menu_series);
    EXPECT_EQ(series_page, c.page);
  }
}

TEST_F(SeriesMenus, PagesTurnAndAnEntryOpensItsStandings) {
  install_named(45);
  menu_screen = menu_series;
  menu_row = 21;
  press(menus_down);  // onto Next Page
  press(menus_enter);
  EXPECT_EQ(series_page, 1);
  press(menus_enter);
  EXPECT_EQ(series_page, 2);
  press(menus_enter);  // the row slid back to the last entry: picks series 44
  EXPECT_EQ(menu_screen, menu_series_standings);
  EXPECT_EQ(selected_series, 44);
  EXPECT_EQ(menu_row, 0);

  menu_go(menu_series);
  menu_row = 2;
  press(menus_up);  // Prev Page
  EXPECT_EQ(menu_row, 1);
  press(menus_enter);
  EXPECT_EQ(series_page, 1);
  menu_row = 5;
  press(' ');
  EXPECT_EQ(selected_series, 23);
  EXPECT_EQ(menu_screen, menu_series_standings);

  menu_go(menu_series);
  press(menus_enter);  // Back to Main Menu
  EXPECT_EQ(menu_screen, menu_main);
}

TEST_F(SeriesMenus, TotalsAddRoundPointsBlockByBlockAndSortEachBlock) {
  // Ten one-event rounds, all done; rounds 9 and 10 give 100 to the winner.
  test_series t("Ten", 2, 10);
  for (int e = 0; e < 10; e++) {
    series_event& ev = t.events[(size_t)e];
    if (e >= 8) ev.round_points[0] = 100;
    int late = e >= 8;
    ev.round_ranks[0] = late ? 2 : 0;  // robot 0 wins the first eight
    ev.round_ranks[1] = 1;
    ev.round_ranks[2] = late ? 0 : 2;  // the player wins the last two
  }
  t.s.events_done = 10;
  EXPECT_EQ(series_round_count(&t.s), 10);
  standings_row rows[3];
  EXPECT_EQ(series_block_totals(&t.s, 1, rows), 1) << "rounds after the first block";
  EXPECT_EQ(rows[0].rider, 0);
  EXPECT_EQ(rows[0].total, 80);
  EXPECT_EQ(rows[1].rider, 1);
  EXPECT_EQ(rows[1].total, 40);
  EXPECT_EQ(rows[2].rider, 2);
  EXPECT_EQ(rows[2].total, 16);
  EXPECT_EQ(series_block_totals(&t.s, 9, rows), 0);
  EXPECT_EQ(rows[0].rider, 2);
  EXPECT_EQ(rows[0].total, 216);
  EXPECT_EQ(rows[1].rider, 0);
  EXPECT_EQ(rows[1].total, 84);
  EXPECT_EQ(rows[2].rider, 1);
  EXPECT_EQ(rows[2].total, 50);

  // Only rounds done count.
  t.s.events_done = 3;
  series_block_totals(&t.s, 1, rows);
  EXPECT_EQ(rows[0].total, 30);
  t.s.events_done = 0;
  series_block_totals(&t.s, 1, rows);
  for (auto& r : rows) EXPECT_EQ(r.total, 0);
}

TEST_F(SeriesMenus, EqualTotalsGoByTheLatestRoundRank) {
  test_series t("Tie", 1, 2);
  t.events[0].round_ranks[0] = 0;
  t.events[0].round_ranks[1] = 1;
  t.events[1].round_ranks[0] = 1;
  t.events[1].round_ranks[1] = 0;
  t.s.events_done = 2;
  standings_row rows[2];
  series_block_totals(&t.s, 1, rows);
  EXPECT_EQ(rows[0].total, 15);
  EXPECT_EQ(rows[1].total, 15);
  EXPECT_EQ(rows[0].rider, 1) << "the player won the latest round";
  EXPECT_EQ(rows[0].last_rank, 0);

  standings_row a{0, 10, 3}, b{1, 10, 1}, c{2, 12, 5};
  EXPECT_GT(compare_series_points(&a, &b), 0);
  EXPECT_LT(compare_series_points(&b, &a), 0);
  EXPECT_GT(compare_series_points(&a, &c), 0) << "higher total first";
  EXPECT_EQ(compare_series_points(&a, &a), 0);
}

TEST_F(SeriesMenus, RoundCellsShowPointsAndPositions) {
  // Rounds of 1, 2, 3 and 4 events: events 0 | 1 2 | 3 4 5 | 6 7 8 9.
  test_series t("Cells", 1, 10);
  const int ends[] = {1, 0, 1, 0, 0, 1, 0, 0, 0, 1};
  const int results[] = {1, 2, 0, 3, 1, 0, 0, 1, 1, 0};
  for (int e = 0; e < 10; e++) {
    series_event& ev = t.events[(size_t)e];
    if (!ends[e]) memset(ev.round_points, 0, sizeof ev.round_points);
    ev.results[0] = results[e];
    ev.round_ranks[0] = 1;  // second in every round: 5 points
  }
  struct {
    int done, round;
    const char* text;
  } cases[] = {
      {0, 1, "-"},          {1, 1, "5 (2)"},           {1, 2, "-"},
      {2, 2, "- (3-)"},     {3, 2, "5 (3-1)"},         {5, 3, "-"},
      {6, 3, "5 (4-2-1)"},  {9, 4, "-"},               {10, 4, "5 (2)"},
      {10, 5, "-"},  // no such round
  };
  for (auto& c : cases) {
    t.s.events_done = c.done;
    char text[64];
    series_round_cell(&t.s, c.round, 0, text, sizeof text);
    EXPECT_STREQ(text, c.text) << "round " << c.round << " with " << c.done << " done";
  }
  EXPECT_EQ(series_round_count(&t.s), 4);
}

TEST_F(SeriesMenus, NextEventGridComesFromThePreviousResults) {
  auto grid = [](const points_series& s) {
    std::vector<int> a(max_riders);
    series_event_grid(&s, a.data());
    return a;
  };
  {  // First event: robots on gates 0.. in order, the player behind them.
    test_series t("First", 14, 3);
    std::vector<int> a = grid(t.s);
    for (int k = 0; k < 14; k++) EXPECT_EQ(a[(size_t)k], gate_series_robot + 100 + k);
    EXPECT_EQ(a[14], gate_human);
    for (int g = 15; g < max_riders; g++) EXPECT_EQ(a[(size_t)g], 0);
  }
  {  // 14 robots: gates 6, 8, ..., 34; the unclassified player first, the winner last.
    test_series t("Small", 14, 3);
    t.s.events_done = 1;
    for (int k = 0; k < 14; k++) t.events[0].results[k] = k;
    t.events[0].results[14] = 14;
    std::vector<int> a = grid(t.s);
    EXPECT_EQ(a[6], gate_human);
    for (int k = 0; k < 14; k++) EXPECT_EQ(a[(size_t)(34 - 2 * k)], gate_series_robot + 100 + k) << k;
    int used = 0;
    for (int v : a) used += v != 0;
    EXPECT_EQ(used, 15);
  }
  {  // 15 robots: from gate 10 outwards; results beyond the field count as unclassified.
    test_series t("Full", 15, 3);
    t.s.events_done = 1;
    for (int k = 0; k < 15; k++) t.events[0].results[k] = k;
    t.events[0].results[3] = 99;  // clamped: unclassified with the player
    t.events[0].results[15] = 15;
    std::vector<int> a = grid(t.s);
    EXPECT_EQ(a[10], gate_series_robot + 103) << "an unclassified robot before the player";
    EXPECT_EQ(a[9], gate_human);
    EXPECT_EQ(a[11], gate_series_robot + 114);
    EXPECT_EQ(a[2], gate_series_robot + 100) << "the winner on the last used gate of the order";
    EXPECT_EQ(a[18], 0) << "the order's next gates stay empty";
    EXPECT_EQ(a[0], 0);
  }
}

TEST_F(SeriesMenus, EnterNextEventStartsTheRaceAndRecordsIt) {
  test_series other("Other", 2, 3);
  test_series t("Cup", 2, 3);
  t.events[1].track = 1;
  t.events[1].minutes = 7;
  t.events[1].laps = 4;
  t.events[0].results[0] = 1;
  t.events[0].results[1] = 2;
  t.events[0].results[2] = 0;  // the player won
  t.s.events_done = 1;
  t.s.robot_skill = 2;
  install({other.s, t.s});
  setting_record.index = 1;
  client_socket_open = 1;
  selected_series = 1;
  menu_screen = menu_series_standings;
  menu_row = 0;
  press(menus_down);
  press(menus_enter);
  EXPECT_EQ(menu_screen, menu_none);
  ASSERT_EQ(race_calls.size(), 1u);
  const race_call& c = race_calls[0];
  EXPECT_EQ(c.from_demo, 0);
  EXPECT_EQ(c.record_demo, 1);
  EXPECT_EQ(c.time_limit, 7 * 60 * 128);
  EXPECT_EQ(c.laps, 4);
  EXPECT_EQ(c.skill, 2);
  EXPECT_EQ(c.assignments[6], gate_series_robot + 101) << "last finisher first";
  EXPECT_EQ(c.assignments[8], gate_series_robot + 100);
  EXPECT_EQ(c.assignments[10], gate_human) << "the winner last";
  EXPECT_EQ(setting_track.index, 1);
  EXPECT_EQ(disconnects, 1) << "the server is left first";
  EXPECT_EQ(series_list.current_series, 1);
  EXPECT_EQ(series_list.current_event, 1);

  // While that event is raced the same series cannot be entered again.
  race_calls.clear();
  menu_go(menu_series_standings);
  menu_row = 1;
  press(menus_enter);
  EXPECT_EQ(menu_screen, menu_series_standings);
  EXPECT_TRUE(race_calls.empty());
}

TEST_F(SeriesMenus, PracticeRecordsNothingAndAFinishedSeriesStartsNoRace) {
  test_series t("Cup", 2, 2);
  install({t.s});
  menu_screen = menu_series_standings;
  menu_row = 2;
  press(menus_enter);  // Practice Next Event
  EXPECT_EQ(menu_screen, menu_none);
  ASSERT_EQ(race_calls.size(), 1u);
  EXPECT_EQ(race_calls[0].assignments[2], gate_human);
  EXPECT_EQ(series_list.current_series, -1);
  EXPECT_EQ(series_list.current_event, -1);
  EXPECT_EQ(disconnects, 0) << "not connected";

  race_calls.clear();
  items[0].events_done = 2;
  for (int row : {1, 2}) {
    menu_go(menu_series_standings);
    menu_row = row;
    press(menus_enter);
    EXPECT_EQ(menu_screen, menu_none) << "the menu closes even without a race";
  }
  EXPECT_TRUE(race_calls.empty());
  EXPECT_EQ(series_list.current_series, -1);

  menu_go(menu_series_standings);
  menu_row = 3;
  press(menus_enter);  // Reset Points
  EXPECT_EQ(items[0].events_done, 0);
  EXPECT_EQ(menu_screen, menu_series_standings);
  menu_row = 0;
  press(menus_enter);
  EXPECT_EQ(menu_screen, menu_series);
}

// ---- Drawing -----------------------------------------------------------------------------

// The pointer at the middle of every shown row's rectangle hovers exactly that row.
void hover_every_row(widget_list list) {
  for (int i = 0; list[i]; i++) {
    const widget_rect& r = *list[i];
    if (r.x0 == -1 && r.y0 == -1 && r.x1 == -1 && r.y1 == -1) continue;
    menu_row = -1;
    menus_mouse((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
    update_menu_hover();
    EXPECT_EQ(menu_row, i);
  }
}

class SeriesDraw : public SeriesMenus {
 protected:
  void SetUp() override {
    if (!hud_gl_ready()) GTEST_SKIP() << "no display or no built game";
    SeriesMenus::SetUp();
  }
};

// The table's rows: the striped band of every second rider, below the banner.
TEST_F(SeriesDraw, StandingsDrawTheRowsBannerAndStripedTable) {
  test_series t("Winter Cup", 5, 10);
  for (int e = 0; e < 10; e++)
    for (int i = 0; i <= 5; i++) t.events[(size_t)e].round_ranks[i] = i;
  t.events[9].name = "Last Moto";
  t.s.events_done = 9;
  install({t.s});
  text_field_set(&setting_number, "77");
  selected_series = 0;
  menu_screen = menu_series_standings;
  menu_row = 1;
  for (int done : {9, 10}) {
    items[0].events_done = done;
    hud_frame frame(800, 600);
    window_size[0] = 800;
    window_size[1] = 600;
    GLint depth_before = 0, depth_after = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth_before);
    draw_menu();
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth_after);
    EXPECT_EQ(depth_before, depth_after);
    frame.read();
    if (const char* dir = getenv("KV_MENU_PNG_DIR"))
      frame.write_png(std::string(dir) + "/series_standings_" + std::to_string(done) + ".png");
    widget_list list = menu_widget_list(menu_series_standings);
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < 4; i++) {
      EXPECT_LT(list[i]->x0, list[i]->x1) << i;
      if (i) {
        EXPECT_GT(list[i]->y0, list[i - 1]->y0) << "rows go down the screen";
      }
    }
    hover_every_row(list);
    // Something is painted below the buttons (banner and table), not only the background.
    const unsigned char* bg = frame.at(790, 300);
    int differing = 0;
    for (int y = list[3]->y1 + 10; y < 580; y += 4)
      for (int x = 100; x < 700; x += 4) {
        const unsigned char* p = frame.at(x, y);
        differing += p[0] != bg[0] || p[1] != bg[1] || p[2] != bg[2];
      }
    EXPECT_GT(differing, 500) << done;
  }
}

TEST_F(SeriesDraw, ListHidesEmptyEntriesAndAbsentPageButtons) {
  install_named(7);
  menu_screen = menu_series;
  menu_row = 2;
  hud_frame frame(800, 600);
  window_size[0] = 800;
  window_size[1] = 600;
  draw_menu();
  frame.read();
  if (const char* dir = getenv("KV_MENU_PNG_DIR")) frame.write_png(std::string(dir) + "/series_list.png");
  widget_list list = menu_widget_list(menu_series);
  EXPECT_EQ(list[1]->x0, -1) << "Prev Page hidden on page 0";
  EXPECT_EQ(list[9]->x0, -1) << "eighth entry hidden";
  EXPECT_EQ(list[22]->x0, -1) << "Next Page hidden on the last page";
  for (int row = 2; row <= 8; row++) {
    EXPECT_LT(list[row]->x0, list[row]->x1) << row;
    if (row > 2) {
      EXPECT_GT(list[row]->y0, list[row - 1]->y0);
    }
  }

  install_named(45);
  series_page = 1;
  draw_menu();
  EXPECT_LT(list[1]->x0, list[1]->x1) << "Prev Page shown";
  EXPECT_LT(list[22]->x0, list[22]->x1) << "Next Page shown";
  EXPECT_LT(list[21]->x0, list[21]->x1);
  hover_every_row(list);
}

}  // namespace
