// The Points Series screens: the list of series (screen 4) and one series' standings
// (screen 5), which also starts the series' next event. menu.cpp dispatches to them.
#pragma once

#include "ui/widgets.h"

struct points_series;

extern int selected_series;  // the series the standings screen shows and starts
extern int series_page;      // the list page, 20 series a page

void draw_series_menu();
void series_menu_key(int code);
void draw_series_standings();
void series_standings_key(int code);
widget_list series_menu_widgets();
widget_list series_standings_widgets();
// Sets the 20 list entries to the names of the current page (hidden beyond the list).
void series_fill_entries();

// One rider's line of the standings table; the player is rider robot_count.
struct standings_row {
  int rider;
  int total;
  int last_rank;  // 0-based rank in the latest counted round, 0 before any
};
// heap_sort comparator: highest total first, then the better latest round rank.
int compare_series_points(const void* a, const void* b);
// The table's block starting at round first_round (1-based, blocks of eight rounds):
// fills rows (robot_count + 1 entries) with the totals through round first_round + 7,
// sorted, and returns 1 when the series has rounds after that block.
int series_block_totals(const points_series* s, int first_round, standings_row* rows);
// Number of rounds of the series (events whose first round-points value is not 0).
int series_round_count(const points_series* s);
// The table cell of one rider for round `round` (1-based): "%d (%d)", "%d (%d-%d)",
// "- (%d-)", "%d (%d-%d-%d)" or "-".
void series_round_cell(const points_series* s, int round, int rider, char* text, int size);
// Builds the grid of the selected series' next event and starts it; 0 when the series
// has no event left (or there is no such series).
int start_series_event();
// The grid of the next event into 40 assignments (the first part of start_series_event).
void series_event_grid(const points_series* s, int* assignments);
