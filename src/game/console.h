// The console screen (menu screen 15): the last 50 lines of the console ring over the
// running game, an edit line with a history of earlier lines, chat to the race server
// and the slash commands. The menu dispatcher hands the screen's key presses to
// console_handle_key and draws it with draw_console (both declared in ui/menu.h).
#pragma once

#include "ui/widgets.h"

constexpr int console_history_entries = 100;
constexpr int console_history_entry_size = 120;
constexpr int console_edit_max = 119;     // characters of the edit line
constexpr int console_scroll_max = 950;
constexpr int console_shown_lines = 50;
constexpr int console_layout_lines = 53;
constexpr int console_chat_max = 466;     // bytes of a chat message
constexpr double console_chat_spacing = 2.0;  // seconds of game time between chat lines

// The edit line, labelled "> ". (console_line is the ring's line accessor in
// game/util.h, hence the name.)
extern widget_text_field console_edit_line;

// Entry 0 is the line being edited; count starts at 1, the browse index at 0.
struct console_history_t {
  char entries[console_history_entries][console_history_entry_size];
  int count;
  int index;
};
extern console_history_t console_history;
extern int console_scroll;        // lines scrolled back, 0..950
extern double last_chat_time;     // game_clock of the last chat line sent

void console_handle_key(int code);
void draw_console();

// Runs the edit line as a command or a chat line. 1 when the line was taken (stored in
// the history, the edit line emptied); 0 when it stays in the edit line.
int console_run_line();
// The ring line (0..999) that console row 0..49 shows.
int console_row_ring_index(int row);
// Back to the start state: empty history and edit line, no scroll, no chat sent
// (start-up state; tests).
void console_reset();
