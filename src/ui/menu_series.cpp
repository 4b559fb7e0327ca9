// The Points Series screens: the list of loaded series, 20 a page (screen 4), and the
// standings of the selected series (screen 5): its points table in blocks of eight
// rounds, and the buttons that start its next event for the record or as practice.
// start_series_event grids the next event from the previous event's results and starts
// it through menu_io.restart_race. menu.cpp calls the draw and key functions.
#include "ui/menu_series.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>

#include "game/mainloop.h"
#include "game/race.h"
#include "game/series.h"
#include "game/settings.h"
#include "game/util.h"
#include "render/font.h"
#include "ui/menu.h"
#include "ui/widget_input.h"

// An index into series_list.items that is checked by series_at on each use, so a value outside the
// list gives a blank standings screen and starts nothing.
int selected_series = 0;
int series_page = 0;

namespace {

constexpr int page_entries = 20;
// Row 0 is the back button, 1 Prev Page, 2..21 the entries. The literal 21 in series_menu_key is
// the last entry row and depends on this layout.
constexpr int list_last_row = 22;  // "Next Page"
constexpr float entry_step = 1 + 2 * border;  // 1.25

widget_button list_back = {"Back to Main Menu", {}};
widget_button list_prev = {"Prev Page", {}};
widget_button list_next = {"Next Page", {}};
widget_button list_entries[page_entries];
widget_rect* list_rects[list_last_row + 2];

widget_button standings_back = {"Back to Points Series List", {}};
widget_button standings_enter = {"Enter Next Event", {}};
widget_button standings_practice = {"Practice Next Event", {}};
widget_button standings_reset = {"Reset Points", {}};
widget_rect* standings_rects[5] = {&standings_back.rect, &standings_enter.rect, &standings_practice.rect,
                                   &standings_reset.rect, nullptr};

// Grid orders (0-based gates): small fields spread out from gate 6, full fields fill
// from the middle outwards.
constexpr int grid_small[15] = {6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34};
constexpr int grid_full[40] = {10, 9,  11, 8,  12, 7,  13, 6,  14, 5,  15, 4,  16, 3,  17, 2,  18, 1,  19, 0,
                               20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39};

const float white[4] = {1, 1, 1, 1};
const float dark_band[4] = {0, 0, 0, 0.5f};
const float light_band[4] = {1, 1, 1, 0.25f};

// Returns a pointer into the list's own array, so changes made through it, such as Reset Points,
// reach the series itself. Callers must handle null.
points_series* series_at(int i) {
  if (!series_list.items || i < 0 || i >= series_list.count) return nullptr;
  return &series_list.items[i];
}

// A round can span several events, and only its last one carries points: first values of 0, 0, 25
// make a single round of three events.
int round_ends(const series_event& e) { return e.round_points[0] != 0; }

// Round ranks are used as indices into round_points; a rank outside the table is moved to its
// nearest end instead of reading past it.
int clamp_index(int v) { return v < 0 ? 0 : v >= series_table_size ? series_table_size - 1 : v; }

// The events [*first, *last] of round `round` (1-based); 0 when there is no such round.
int round_events(const points_series* s, int round, int* first, int* last) {
  // start is the event after the last round end. With first points values of 0, 25, 25, round 1 is
  // events 0..1 and round 2 is event 2 alone. Events after the last round end belong to no round.
  int n = 0, start = 0;
  for (int e = 0; e < s->event_count; e++) {
    if (!round_ends(s->events[e])) continue;
    if (++n == round) {
      *first = start;
      *last = e;
      return 1;
    }
    start = e + 1;
  }
  return 0;
}

void text_cell(float x0, float x1, const float* c, const char* text) {
  text_draw_centered_shadow_rgba(c[0], c[1], c[2], c[3], x0, x1, text);
}

}  // namespace

// ---- Points Series list ----------------------------------------------------------------

void series_fill_entries() {
  for (int j = 0; j < page_entries; j++) {
    const points_series* s = series_at(page_entries * series_page + j);
    list_entries[j].text = s ? s->name : nullptr;
  }
}

widget_list series_menu_widgets() {
  if (!list_rects[0]) {
    list_rects[0] = &list_back.rect;
    list_rects[1] = &list_prev.rect;
    for (int j = 0; j < page_entries; j++) list_rects[2 + j] = &list_entries[j].rect;
    list_rects[list_last_row] = &list_next.rect;
    list_rects[list_last_row + 1] = nullptr;
  }
  return list_rects;
}

void draw_series_menu() {
  series_fill_entries();
  int n = series_list.count;
  menu_frame f;
  menu_screen_begin(&f, "Points Series", &list_back);
  // The first page has no Prev Page button; series_menu_key steps over its row under the same
  // condition.
  if (series_page > 0 && n - page_entries * series_page >= 0) {
    menu_at(&f, menu_left_x, -4);
    draw_button(&list_prev, menu_row == 1, &f.cursor, &f.scale, menu_full, 0);
  } else {
    widget_hide(&list_prev.rect);
  }
  for (int j = 0; j < page_entries; j++) {
    if (!list_entries[j].text) {
      widget_hide(&list_entries[j].rect);
      continue;
    }
    menu_at(&f, menu_left_x, -5.375f - entry_step * (float)j);
    draw_list_item(&list_entries[j], menu_row == 2 + j, &f.cursor, &f.scale, menu_full, 0, j);
  }
  if (series_page != (n - 1) / page_entries) {  // truncating: an empty list hides it
    menu_at(&f, menu_left_x, -30.5f);
    draw_button(&list_next, menu_row == list_last_row, &f.cursor, &f.scale, menu_full, 0);
  } else {
    widget_hide(&list_next.rect);
  }
  ui_end();
}

void series_menu_key(int code) {
  series_fill_entries();
  int n = series_list.count;
  // Rounds up, and is 0 for an empty list.
  int pages = (n + page_entries - 1) / page_entries;
  int d = 1;
  if (menu_is_key(code, menu_key_down)) menu_row++;
  else if (menu_is_key(code, menu_key_up)) {
    menu_row--;
    d = -1;
  }
  // Hidden rows are passed over in the key's direction; a hidden "Next Page" sends
  // the row back up to the last entry. The bounds keep a row outside 0..22 from
  // walking on.
  int m = n - page_entries * series_page;
  int last = series_page == (n - 1) / page_entries;
  // The longest walk is Down from row 0 in an empty list: down to 22, back to 21 and up to 0 in 43
  // passes, well within the guard.
  for (int guard = 0; guard < 64 && menu_row >= 0 && menu_row <= list_last_row; guard++) {
    if (m > page_entries) {
      if (!((menu_row == 1 && series_page == 0) || (menu_row == list_last_row && last))) break;
      if (menu_row == list_last_row) d = -1;
      menu_row += d;
    } else {
      if (!((menu_row == 1 && series_page == 0) || (menu_row >= m + 2 && menu_row <= 21) ||
            (menu_row == list_last_row && last)))
        break;
      if (menu_row == list_last_row) {
        menu_row = 21;
        d = -1;
      } else {
        menu_row += d;
      }
    }
  }
  if (menu_row < 0) menu_row = 0;
  if (menu_row > list_last_row) menu_row = list_last_row;

  int max_page = pages - 1 > 0 ? pages - 1 : 0;
  if (menu_row == 0) {
    if (button_pressed(&list_back, code)) menu_go(menu_main);
  } else if (menu_row == 1) {
    if (button_pressed(&list_prev, code)) {
      series_page = series_page - 1 < 0 ? 0 : series_page - 1 > max_page ? max_page : series_page - 1;
      series_fill_entries();
    }
  } else if (menu_row == list_last_row) {
    if (button_pressed(&list_next, code)) {
      // The row stays at 22 even when the new page is the last and hides the button; the walk
      // above moves it off on the next key.
      series_page = series_page + 1 > max_page ? max_page : series_page + 1;
      series_fill_entries();
    }
  } else if (button_pressed(&list_entries[menu_row - 2], code)) {
    int k = page_entries * series_page + (menu_row - 2);
    // Empty rows reach this point too, since their text is not tested first, so the index has to
    // be checked before it is selected.
    if (series_at(k)) {
      selected_series = k;
      menu_go(menu_series_standings);
    }
  }
}

// ---- Standings table ---------------------------------------------------------------------

int compare_series_points(const void* a, const void* b) {
  const standings_row* x = (const standings_row*)a;
  const standings_row* y = (const standings_row*)b;
  // Ranks count from 0 for the best, so the lower one sorts first: ranks 2 and 5 give -3. Riders
  // equal in both values compare as 0, and their order is left to heap_sort.
  if (x->total == y->total) return x->last_rank - y->last_rank;
  return y->total - x->total;
}

int series_round_count(const points_series* s) {
  int n = 0;
  for (int e = 0; e < s->event_count; e++) n += round_ends(s->events[e]);
  return n;
}

int series_block_totals(const points_series* s, int first_round, standings_row* rows) {
  int riders = s->robot_count + 1;
  for (int i = 0; i < riders; i++) rows[i] = {i, 0, 0};
  // The totals run from round 1, not from the start of the block: first_round 9 gives the
  // standings after round 16.
  int end_round = first_round + 7, round = 0;
  for (int e = 0; e < s->event_count && round < end_round; e++) {
    const series_event& ev = s->events[e];
    if (!round_ends(ev)) continue;
    round++;
    // An unfinished round is still counted in round but adds no points. A round scores only once
    // its last event is done.
    if (e >= s->events_done) continue;
    for (int i = 0; i < riders; i++) {
      int rr = clamp_index(ev.round_ranks[i]);
      rows[i].total += ev.round_points[rr];
      // Overwritten by each finished round, so the latest one within the block decides ties.
      rows[i].last_rank = rr;
    }
  }
  heap_sort(rows, (size_t)riders, sizeof *rows, compare_series_points);
  // With 17 rounds, the blocks starting at 1 and 9 return 1, and the one starting at 17 returns 0.
  return series_round_count(s) > end_round;
}

void series_round_cell(const points_series* s, int round, int rider, char* text, int size) {
  int first = 0, last = 0;
  // The default for each path that writes nothing more: no such round, one not yet run, or a
  // three-event round still under way.
  snprintf(text, (size_t)size, "-");
  if (!round_events(s, round, &first, &last)) return;
  int k = last - first + 1, done = s->events_done;
  const series_event& end = s->events[last];
  int rr = clamp_index(end.round_ranks[rider]);
  // The points come from the rank for the whole round, while the numbers in brackets are the
  // places in its single events: "25 (3-1)" is 25 points for a third and a first place.
  int pts = end.round_points[rr];
  auto pos = [&](int e) { return s->events[e].results[rider] + 1; };
  if (k == 2) {
    if (last < done) snprintf(text, (size_t)size, "%d (%d-%d)", pts, pos(first), pos(last));
    else if (first < done) snprintf(text, (size_t)size, "- (%d-)", pos(first));
  } else if (k == 3) {
    if (last < done) snprintf(text, (size_t)size, "%d (%d-%d-%d)", pts, pos(first), pos(first + 1), pos(last));
  } else if (last < done) {
    // Rounds of one event, or of more than three, show the round rank in place of event results.
    snprintf(text, (size_t)size, "%d (%d)", pts, rr + 1);
  }
}

namespace {

void draw_table(const points_series* s) {
  int rounds = series_round_count(s);
  // Room for series_table_size robots and the player, so robot_count must not exceed that size.
  standings_row rows[series_table_size + 1];
  // Blocks start at rounds 1, 9, 17 and so on. The first is drawn before any test, so a series
  // without rounds still gets a header and its riders.
  for (int first = 1;; first += 8) {
    // Header.
    draw_rect(dark_band, 0, 0, 57, 1);
    text_cell(0, 3, white, "No.");
    text_cell(3, 6, white, "Total");
    char text[64];
    for (int c = 0; c < 8 && first + c <= rounds; c++) {
      snprintf(text, sizeof text, "Rd %d", first + c);
      text_cell(6 + 6 * (float)c, 12 + 6 * (float)c, white, text);
    }
    // Fills and sorts the rows afresh for each block, so a rider can stand on a different line
    // from one block to the next.
    int more = series_block_totals(s, first, rows);
    // Each line is drawn at y 0 and the matrix is then moved down. The shifts add up over the
    // table, and the caller's push and pop undo them.
    glTranslatef(0, -1, 0);
    for (int k = 0; k <= s->robot_count; k++) {
      const standings_row& r = rows[k];
      if (k & 1) draw_rect(light_band, 0, 0, 57, 1);
      // The player has no entry in robot_numbers, so the number comes from the settings.
      if (r.rider == s->robot_count) {
        const float player[4] = {0.75f, 0.75f, 1, 1};
        text_cell(0, 3, player, setting_number.text ? setting_number.text : "");
      } else {
        snprintf(text, sizeof text, "%d", s->robot_numbers[r.rider]);
        text_cell(0, 3, white, text);
      }
      for (int c = 0; c < 8 && first + c <= rounds; c++) {
        series_round_cell(s, first + c, r.rider, text, sizeof text);
        text_cell(6 + 6 * (float)c, 12 + 6 * (float)c, white, text);
      }
      snprintf(text, sizeof text, "%d", r.total);
      text_cell(3, 6, white, text);
      glTranslatef(0, -1, 0);
    }
    if (!more) break;
    glTranslatef(0, -0.5f, 0);
  }
}

}  // namespace

// ---- Standings screen ----------------------------------------------------------------------

widget_list series_standings_widgets() { return standings_rects; }

void draw_series_standings() {
  const points_series* s = series_at(selected_series);
  menu_frame f;
  menu_screen_begin(&f, s ? s->name : "", &standings_back);
  menu_at(&f, 0, -3.375f);
  {
    int selected = menu_row == 1;
    const widget_color_pair& p = selected ? widget_colors.title_selected : widget_colors.title;
    draw_label(&standings_enter, selected, &f.cursor, &f.scale, menu_narrow, 0, p.text, p.bg);
  }
  menu_at(&f, 0, -4.75f);
  draw_button(&standings_practice, menu_row == 2, &f.cursor, &f.scale, menu_narrow, 0);
  menu_at(&f, 0, -6.125f);
  draw_button(&standings_reset, menu_row == 3, &f.cursor, &f.scale, menu_narrow, 0);
  if (s) {
    menu_at(&f, 2.333334f, -8.125f);
    draw_rect(dark_band, 0, 0, 38, 1);
    char banner[1024];
    // events_done is both the number of finished events and the index of the next one, so it may
    // be used as an index only while below event_count.
    if (s->events_done < s->event_count)
      snprintf(banner, sizeof banner, "Next Event: %.900s", s->events[s->events_done].name);
    else
      snprintf(banner, sizeof banner, "%.900s Final Standings", s->name);
    text_cell(0, 38, white, banner);
    glPushMatrix();
    // Brings the table's width of 57 down to 38, the width of the banner above it.
    glScalef(2.0f / 3, 2.0f / 3, 2.0f / 3);
    glTranslatef(0, -1, 0);
    draw_table(s);
    glPopMatrix();
  }
  ui_end();
}

void series_standings_key(int code) {
  menu_step_row(code, 3);
  points_series* s = series_at(selected_series);
  switch (menu_row) {
    case 0:
      if (button_pressed(&standings_back, code)) menu_go(menu_series);
      break;
    case 1:
      // Not while an event of this series is being raced already.
      if (button_pressed(&standings_enter, code) && selected_series != series_list.current_series) {
        menu_go(menu_none);
        // Taken before the start, so it names the event about to be raced.
        int done = s ? s->events_done : 0;
        if (start_series_event()) {
          // Set only when the event did start. Practice starts the same event but leaves both
          // fields alone.
          series_list.current_series = selected_series;
          series_list.current_event = done;
        }
      }
      break;
    case 2:
      if (button_pressed(&standings_practice, code)) {
        menu_go(menu_none);
        start_series_event();
      }
      break;
    case 3:
      // The old results stay in the events, but the table and the grid use only those below
      // events_done, so the series begins again from its first event.
      if (button_pressed(&standings_reset, code) && s) s->events_done = 0;
      break;
    default: break;
  }
}

// ---- Starting the next event ----------------------------------------------------------------

void series_event_grid(const points_series* s, int* assignments) {
  for (int i = 0; i < max_riders; i++) assignments[i] = gate_empty;
  int robots = s->robot_count;
  int done = s->events_done;
  if (done == 0) {
    // With no earlier results, robots take the gates in list order and the player the next one: 12
    // robots fill gates 0..11 and the player gets 12.
    for (int k = 0; k < robots && k < max_riders; k++) assignments[k] = gate_series_robot + s->robot_numbers[k];
    if (robots < max_riders) assignments[robots] = gate_human;
    return;
  }
  const int* order = robots < 15 ? grid_small : grid_full;
  int order_size = robots < 15 ? 15 : 40;
  const series_event& prev = s->events[done - 1];
  // Results outside 0..robots are pulled to the nearest end; one that is too high counts as last,
  // and without this the loop below would never place that rider.
  auto result = [&](int rider) {
    int r = prev.results[rider];
    return r > robots ? robots : r < 0 ? 0 : r;
  };
  // Unclassified riders first, the winner last.
  int j = 0;
  // With two robots finishing third and first and the player second, i = 2 puts robot 0 on gate 6,
  // i = 1 the player on 8, and i = 0 robot 1 on 10. Riders sharing a result are all placed, robots
  // before the player.
  for (int i = robots; i >= 0; i--) {
    for (int k = 0; k < robots; k++)
      if (result(k) == i && j < order_size) assignments[order[j++]] = gate_series_robot + s->robot_numbers[k];
    if (result(robots) == i && j < order_size) assignments[order[j++]] = gate_human;
  }
}

int start_series_event() {
  points_series* s = series_at(selected_series);
  // Refuses before the track setting or the server connection is touched.
  if (!s || s->events_done >= s->event_count || s->events_done < 0) return 0;
  const series_event& ev = s->events[s->events_done];
  int assignments[max_riders];
  series_event_grid(s, assignments);
  // restart_race takes no track argument, so the event's track goes into the shared setting, and
  // New Race and Time Trial show it afterwards.
  setting_track.index = ev.track;
  menu_leave_server();
  // The time limit is in ticks, 128 to the second, so 10 minutes are 76800. Laps and skill come
  // from the series, but recording follows the New Race setting.
  menu_io.restart_race(assignments, 0, setting_record.index, ev.minutes * 60 * 128, ev.laps, s->robot_skill);
  return 1;
}
