// The race menus: New Race (screen 1) sets up an offline race with its 40 gates and
// starts it, the file chooser (screen 2) picks one option of a long choice 20 per
// page, Playback Race (screen 3) plays a recorded demo alone or against the player,
// and Time Trial (screen 6) starts a lone run. Reached from the main menu.
#include <cstdio>
#include <cstring>

#include "game/cmdline.h"
#include "game/mainloop.h"
#include "game/race.h"
#include "game/settings.h"
#include "game/startup.h"
#include "game/util.h"
#include "ui/menu.h"
#include "ui/widget_input.h"

namespace {

// The chooser and the demo list share this page size. The row numbers 22 and 23 in their key
// functions and the widget array sizes 24 and 25 are written out to match it, so they have to
// change together.
constexpr int page_entries = 20;
constexpr float entry_step = 1 + 2 * border;  // 1.25

widget_button back_to_main = {"Back to Main Menu", {}};
widget_button start_button = {"Start", {}};
widget_button tt_start_button = {"Start", {}};

// Accept, keypad enter, space or the left mouse button wherever the pointer is.
int opens_chooser(int code) {
  // The track rows test this before choice_input, so these codes open the chooser and all others
  // still go to the choice itself.
  return menu_is_key(code, menu_key_enter) || menu_is_key(code, menu_key_keypad_enter) ||
         menu_is_key(code, menu_key_cursor_left) || code == ' ';
}

void draw_start_label(widget_button* button, int row, menu_frame* f) {
  int selected = menu_row == row;
  const widget_color_pair& p = selected ? widget_colors.title_selected : widget_colors.title;
  draw_label(button, selected, &f->cursor, &f->scale, menu_narrow, 0, p.text, p.bg);
}

// Rounds up: 20 options make one page, 21 make two. An empty list counts as one page, which keeps
// the chooser's last page at 0 instead of -1.
int page_count(int n) {
  int p = (n + page_entries - 1) / page_entries;
  return p < 1 ? 1 : p;
}

// Row step of a paged list whose entries take rows first..first+19: on the last page
// the row moves on over the empty entries in the direction of the key.
void step_paged_row(int code, int first, int count, int page, int last_row) {
  // A key that is neither up nor down leaves the row alone, but the skip below still runs
  // downwards, so a row standing on an empty entry moves on to Next Page.
  int d = 1;
  if (menu_is_key(code, menu_key_down)) menu_row++;
  else if (menu_is_key(code, menu_key_up)) {
    menu_row--;
    d = -1;
  }
  // Entries from this page to the end of the list. With first 2, 45 entries and page 2, m is 5 and
  // rows 7..21 are empty: Down from row 6 runs on to 22, and Up from 22 runs back to 6.
  int m = count - page_entries * page;
  if (m <= page_entries)
    while (menu_row >= m + first && menu_row <= first + page_entries - 1) menu_row += d;
  if (menu_row < 0) menu_row = 0;
  if (menu_row > last_row) menu_row = last_row;
}

// ---- New Race ---------------------------------------------------------------------------

constexpr int new_race_rows = 47;
// Seven fixed widgets and 40 gates, plus one slot for the null that ends the list.
widget_rect* new_race_list[new_race_rows + 1];

// ---- File chooser -----------------------------------------------------------------------

struct file_chooser_t {
  // Read again on each key through chooser_count, so the choice must stay valid as long as the
  // chooser is open.
  widget_choice* target;
  const char* title;
  // Both Cancel and a pick go back here, which lets New Race and Time Trial share one chooser.
  int return_screen;
  int page;
  // The texts point into the target's options and are not copied here. A null text marks an empty
  // row, which is hidden when drawing and ignored by the keys.
  widget_button entries[page_entries];
};
file_chooser_t chooser;
widget_button chooser_cancel = {"Cancel", {}};
widget_button chooser_prev = {"Prev Page", {}};
widget_button chooser_next = {"Next Page", {}};
widget_rect* chooser_list[24];

int chooser_count() { return chooser.target && chooser.target->options ? chooser.target->count : 0; }

// Must run after each change of target or page, because drawing uses these stored texts and does
// not look at the options again.
void chooser_fill() {
  int n = chooser_count();
  for (int j = 0; j < page_entries; j++) {
    int k = page_entries * chooser.page + j;
    chooser.entries[j].text = k < n ? chooser.target->options[k] : nullptr;
  }
}

// ---- Playback Race ----------------------------------------------------------------------

int playback_page;
widget_button playback_entries[page_entries];
widget_button playback_prev = {"Prev Page", {}};
widget_button playback_next = {"Next Page", {}};
widget_rect* playback_list[25];

// Zero-based: 40 demos end on page 1, 41 on page 2. An empty list would give -1 and is raised to
// 0.
int playback_last_page() {
  int p = (demo_list.count + page_entries - 1) / page_entries - 1;
  return p < 0 ? 0 : p;
}

// Draws a Prev Page, 20 entries, Next Page column whose Prev Page takes row first - 1.
void draw_paged_list(menu_frame* f, widget_button* prev, widget_button* entries, widget_button* next, int first) {
  menu_at(f, menu_left_x, -4);
  draw_button(prev, menu_row == first - 1, &f->cursor, &f->scale, menu_full, 0);
  for (int j = 0; j < page_entries; j++) {
    if (!entries[j].text) {
      // The entries keep their rectangles between frames, so an empty one is hidden explicitly and
      // not merely left undrawn.
      widget_hide(&entries[j].rect);
      continue;
    }
    // Entry 19 lands at -29.125, which leaves the same 1.375 step to Next Page at -30.5 as there
    // is between Prev Page and entry 0.
    menu_at(f, menu_left_x, -5.375f - entry_step * (float)j);
    draw_list_item(&entries[j], menu_row == first + j, &f->cursor, &f->scale, menu_full, 0, j);
  }
  menu_at(f, menu_left_x, -30.5f);
  draw_button(next, menu_row == first + page_entries, &f->cursor, &f->scale, menu_full, 0);
}

// ---- Time Trial -------------------------------------------------------------------------

widget_rect* time_trial_list[6];

}  // namespace

// ---- New Race -------------------------------------------------------------------------------

widget_list new_race_widgets() {
  // Static storage starts as null, so an empty first slot means the list is not built yet. The
  // order here is the row numbering that the draw and key functions write out as literals; moving
  // a widget means changing all three.
  if (!new_race_list[0]) {
    widget_rect** l = new_race_list;
    *l++ = &back_to_main.rect;
    *l++ = &start_button.rect;
    *l++ = &setting_track.rect;
    *l++ = &setting_record.rect;
    *l++ = &setting_skill.rect;
    *l++ = &setting_minutes.rect;
    *l++ = &setting_laps.rect;
    for (int i = 0; i < setting_gate_count; i++) *l++ = &setting_slot[i].rect;
    *l = nullptr;
  }
  return new_race_list;
}

void draw_new_race_menu() {
  // The right column starts at 15.5, and this width of about 27.17 ends it at 42.67.
  const float W = 42.666668f - 15 - 4 * border;
  menu_frame f;
  menu_screen_begin(&f, "New Race", &back_to_main);
  menu_at(&f, 0, -3.375f);
  draw_start_label(&start_button, 1, &f);
  menu_at(&f, 15.5f, -2);
  draw_choice(&setting_track, menu_row == 2, &f.cursor, &f.scale, W, 0, 0.375f);
  menu_at(&f, 15.5f, -3.375f);
  draw_choice(&setting_record, menu_row == 3, &f.cursor, &f.scale, W, 0, 0.375f);
  menu_at(&f, 15.5f, -4.75f);
  draw_choice(&setting_skill, menu_row == 4, &f.cursor, &f.scale, W, 0, 0.375f);
  menu_at(&f, 15.5f, -6.125f);
  draw_slider(&setting_minutes, menu_row == 5, &f.cursor, &f.scale, W, 0, 0.375f);
  menu_at(&f, 15.5f, -7.5f);
  draw_slider(&setting_laps, menu_row == 6, &f.cursor, &f.scale, W, 0, 0.375f);
  ui_end();

  menu_frame_begin(&f, 42, 4.6666665f, 20 * menu_step - 41);
  // k = 1 draws slot 0 as row 7 and slot 20 as row 27; k = 20 draws slots 19 and 39 as rows 26 and
  // 46. Down therefore runs through the whole left column before it enters the right one.
  for (int k = 1; k <= 20; k++) {
    menu_at(&f, 0, -(float)(k - 1) * menu_step);
    draw_choice(&setting_slot[k - 1], menu_row == 6 + k, &f.cursor, &f.scale, 18.666666f, 0, 0.33f);
    menu_at(&f, 28, -(float)(k - 1) * menu_step);
    draw_choice(&setting_slot[19 + k], menu_row == 26 + k, &f.cursor, &f.scale, 18.666666f, 0, 0.33f);
  }
  ui_end();
}

static void start_new_race() {
  menu_go(menu_none);
  for (int i = 0; i < setting_gate_count; i++) gate_assignments[i] = setting_slot[i].index;
  menu_leave_server();
  // The race gets the line-up as the menu showed it, because the rotation below happens after this
  // call.
  menu_io.restart_race(gate_assignments, 0, setting_record.index, setting_time_limit_ticks(),
               (int)setting_laps.value, setting_skill.index);
  // Rotate the line-up for the next start: gate i's entry moves to gate (o + i) mod 40.
  unsigned o = (unsigned)lineup_rotation % setting_gate_count;
  if (o == 0) return;
  int rotated[setting_gate_count];
  // With a rotation of 3, gate 0's entry goes to gate 3 and gate 39's wraps round to gate 2. The
  // second array is needed because moving entries in place would overwrite ones not yet moved.
  for (int i = 0; i < setting_gate_count; i++) rotated[(o + (unsigned)i) % setting_gate_count] = gate_assignments[i];
  for (int i = 0; i < setting_gate_count; i++) {
    gate_assignments[i] = rotated[i];
    // The slots must follow too: the next Start copies them into gate_assignments again, so
    // without this the rotation would be lost. Repeated starts add up, a rotation of 3 having
    // moved the line-up by 6 after two.
    setting_slot[i].index = rotated[i];
  }
}

void new_race_menu_key(int code) {
  // The row moves first, and the same key then goes to the widget of the new row.
  menu_step_row(code, new_race_rows - 1);
  switch (menu_row) {
    case 0:
      if (button_pressed(&back_to_main, code)) menu_go(menu_main);
      break;
    case 1:
      if (button_pressed(&start_button, code)) start_new_race();
      break;
    case 2:
      if (opens_chooser(code)) file_chooser_open(&setting_track, "Choose Track");
      else choice_input(&setting_track, code);
      break;
    case 3: choice_input(&setting_record, code); break;
    case 4: choice_input(&setting_skill, code); break;
    case 5: slider_input(&setting_minutes, code); break;
    case 6: slider_input(&setting_laps, code); break;
    // Rows 7..46 are slots 0..39, so this depends on menu_row having been kept at 46 or below.
    default: choice_input(&setting_slot[menu_row - 7], code); break;
  }
}

// ---- File chooser ---------------------------------------------------------------------------

void file_chooser_open(widget_choice* target, const char* title) {
  // Has to be read before menu_go switches to the chooser screen.
  chooser.return_screen = menu_screen;
  chooser.target = target;
  chooser.title = title;
  menu_go(menu_file_list);
  // The chooser opens on the first page, even when the target's current option lies on a later
  // one.
  chooser.page = 0;
  chooser_fill();
}

widget_list file_list_widgets() {
  if (!chooser_list[0]) {
    chooser_list[0] = &chooser_cancel.rect;
    chooser_list[1] = &chooser_prev.rect;
    for (int j = 0; j < page_entries; j++) chooser_list[2 + j] = &chooser.entries[j].rect;
    chooser_list[22] = &chooser_next.rect;
    chooser_list[23] = nullptr;
  }
  return chooser_list;
}

void draw_file_list_menu() {
  menu_frame f;
  // The title is null until file_chooser_open has run once.
  menu_screen_begin(&f, chooser.title ? chooser.title : "", &chooser_cancel);
  draw_paged_list(&f, &chooser_prev, chooser.entries, &chooser_next, 2);
  ui_end();
}

void file_list_menu_key(int code) {
  step_paged_row(code, 2, chooser_count(), chooser.page, 22);
  const int last_page = page_count(chooser_count()) - 1;
  if (menu_row == 0) {
    if (button_pressed(&chooser_cancel, code)) menu_go(chooser.return_screen);
  } else if (menu_row == 1) {
    if (button_pressed(&chooser_prev, code)) {
      // Prev Page on page 0 stays there, and a page beyond the end of the list is brought back to
      // the last one. The row stays on the button, so pressing again keeps paging.
      chooser.page = chooser.page - 1 < 0 ? 0 : (chooser.page - 1 > last_page ? last_page : chooser.page - 1);
      chooser_fill();
    }
  } else if (menu_row == 22) {
    if (button_pressed(&chooser_next, code)) {
      chooser.page = chooser.page + 1 > last_page ? last_page : chooser.page + 1;
      chooser_fill();
    }
  } else {
    widget_button* entry = &chooser.entries[menu_row - 2];
    // The text test does more than skip empty rows: chooser_fill sets a text only when the target
    // and its options exist, so the target can be written to below.
    if (entry->text && button_pressed(entry, code)) {
      // Reverses the mapping in chooser_fill: page 1, row 5 is option 20 + 3 = 23.
      chooser.target->index = page_entries * chooser.page + (menu_row - 2);
      menu_go(chooser.return_screen);
    }
  }
}

// ---- Playback Race ----------------------------------------------------------------------------

void playback_fill_entries() {
  // The key handler simply adds or subtracts one and relies on this clamp: with 45 demos, Next
  // Page on page 2 gives 3 and is set back to 2. It also covers a demo list that has become
  // shorter.
  if (playback_page > playback_last_page()) playback_page = playback_last_page();
  if (playback_page < 0) playback_page = 0;
  for (int j = 0; j < page_entries; j++) {
    int k = page_entries * playback_page + j;
    playback_entries[j].text = k < demo_list.count && demo_list.names ? demo_list.names[k] : nullptr;
  }
}

widget_list playback_widgets() {
  if (!playback_list[0]) {
    playback_list[0] = &back_to_main.rect;
    playback_list[1] = &setting_playback_mode.rect;
    playback_list[2] = &playback_prev.rect;
    // Entries take rows 3..22, one further down than in the chooser, because the playback mode
    // sits in row 1.
    for (int j = 0; j < page_entries; j++) playback_list[3 + j] = &playback_entries[j].rect;
    playback_list[23] = &playback_next.rect;
    playback_list[24] = nullptr;
  }
  return playback_list;
}

void draw_playback_menu() {
  playback_fill_entries();
  menu_frame f;
  menu_screen_begin(&f, "Playback Race", &back_to_main);
  menu_at(&f, menu_right_x, -2);
  draw_choice(&setting_playback_mode, menu_row == 1, &f.cursor, &f.scale, menu_half, 0, 0.5f);
  draw_paged_list(&f, &playback_prev, playback_entries, &playback_next, 3);
  ui_end();
}

static void play_demo(int k) {
  if (k < 0 || k >= demo_list.count || !demo_list.files) return;
  int assignments[max_riders] = {};
  int record = 0;
  char name[sizeof demo_file_arg];
  // The name is built in a local buffer first, so a path that does not fit returns before the
  // menu, the server connection or demo_file_arg has been touched.
  if (snprintf(name, sizeof name, "@%s", demo_list.files[k]) >= (int)sizeof name) return;
  if (setting_playback_mode.index == 1) {  // Race Against
    // The player rides from the first gate set to gate_human in the New Race line-up, or from gate
    // 0 when no slot is. The other slots are not carried over.
    int gate = 0;
    for (int i = 0; i < setting_gate_count; i++)
      if (setting_slot[i].index == gate_human) {
        gate = i;
        break;
      }
    assignments[gate] = gate_human;
    // Recording is possible only when racing against the demo; plain playback leaves it at 0.
    record = setting_record.index;
    if (record && strcmp(name, "@demos/default.qzdemo") == 0) {
      console_print("Can't record and play from same file - recording disabled");
      record = 0;
    }
  }
  memcpy(demo_file_arg, name, sizeof name);
  menu_go(menu_none);
  menu_leave_server();
  menu_io.restart_race(assignments, 1, record, 0, 10, setting_skill.index);
  // demo_file_arg holds the name only around the restart_race call; clearing it keeps later starts
  // from finding this demo there.
  demo_file_arg[0] = 0;
}

void playback_menu_key(int code) {
  // Brings the page into range before the row step and the entry test below use it.
  playback_fill_entries();
  step_paged_row(code, 3, demo_list.count, playback_page, 23);
  if (menu_row == 0) {
    if (button_pressed(&back_to_main, code)) menu_go(menu_main);
  } else if (menu_row == 1) {
    choice_input(&setting_playback_mode, code);
  } else if (menu_row == 2) {
    if (button_pressed(&playback_prev, code)) {
      playback_page--;
      playback_fill_entries();
    }
  } else if (menu_row == 23) {
    if (button_pressed(&playback_next, code)) {
      playback_page++;
      playback_fill_entries();
    }
  } else {
    widget_button* entry = &playback_entries[menu_row - 3];
    if (entry->text && button_pressed(entry, code)) play_demo(page_entries * playback_page + menu_row - 3);
  }
}

// ---- Time Trial ---------------------------------------------------------------------------------

widget_list time_trial_widgets() {
  if (!time_trial_list[0]) {
    time_trial_list[0] = &back_to_main.rect;
    time_trial_list[1] = &tt_start_button.rect;
    // The same widget as on New Race, so a track picked on one screen is also the choice on the
    // other.
    time_trial_list[2] = &setting_track.rect;
    time_trial_list[3] = &setting_ghost_fade_distance.rect;
    time_trial_list[4] = &setting_time_trial_abort.rect;
    time_trial_list[5] = nullptr;
  }
  return time_trial_list;
}

void draw_time_trial_menu() {
  menu_frame f;
  menu_screen_begin(&f, "Time Trial", &back_to_main);
  menu_at(&f, 0, -3.375f);
  draw_start_label(&tt_start_button, 1, &f);
  menu_at(&f, menu_left_x, -5.75f);
  draw_choice(&setting_track, menu_row == 2, &f.cursor, &f.scale, menu_full, 0, 0.4f);
  menu_at(&f, menu_left_x, -7.125f);
  draw_slider(&setting_ghost_fade_distance, menu_row == 3, &f.cursor, &f.scale, menu_full, 0, 0.4f);
  menu_at(&f, menu_left_x, -8.5f);
  draw_choice(&setting_time_trial_abort, menu_row == 4, &f.cursor, &f.scale, menu_full, 0, 0.4f);
  ui_end();
}

void time_trial_menu_key(int code) {
  menu_step_row(code, 4);
  switch (menu_row) {
    case 0:
      if (button_pressed(&back_to_main, code)) menu_go(menu_main);
      break;
    case 1:
      if (button_pressed(&tt_start_button, code)) {
        menu_go(menu_none);
        menu_leave_server();
        // No line-up, no recording, a time limit of 0 and 1000 laps; of the menu settings, only
        // the skill is passed here.
        menu_io.restart_race(nullptr, 0, 0, 0, 1000, setting_skill.index);
      }
      break;
    case 2:
      if (opens_chooser(code)) file_chooser_open(&setting_track, "Choose Track");
      else choice_input(&setting_track, code);
      break;
    case 3: slider_input(&setting_ghost_fade_distance, code); break;
    case 4: choice_input(&setting_time_trial_abort, code); break;
    default: break;
  }
}
