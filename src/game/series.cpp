// Points series: reading the ".series" definitions and their "_standings" files,
// round ranks, and recording the result of the event being raced. Start-up calls
// load_series; race restart, update_results and shutdown call
// series_update_standings; the Points Series screens and the HUD read series_list.
#include "game/series.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bike/bike.h"
#include "files/search.h"
#include "files/stream.h"
#include "game/cmdline.h"
#include "game/race.h"
#include "game/results.h"
#include "game/util.h"
#include "platform/sys.h"
#include "track/safe_write.h"
#include "track/track.h"

// Keeps the loaded points series and which event of which series is being raced. load_series
// parses each definition, adds the results saved in its standings file and computes the ranks.
// When a race ends or is left, series_update_standings records the order for the current event,
// recomputes the ranks and rewrites the standings file. Events are raced in sequence: events_done
// is both the number of recorded events and the index of the next one. In the per-rider arrays the
// robots come first, in robot_numbers order, and the player sits at index robot_count.
series_list_t series_list = {nullptr, 0, 0, -1, -1};

namespace {

constexpr int name_size = 1024;
constexpr int standings_line_limit = 4096;  // longer lines are cut (and then incomplete)

// A name: a quoted text of up to 1023 characters, or else one word.
int read_name(stream* s, char* out) {
  out[0] = 0;
  if (stream_scanf(s, " \"%1023[^\"]\"", out) == 1) return 1;
  out[0] = 0;
  return stream_scanf(s, "%1023s", out) == 1;
}

int read_int(stream* s, int* v) { return stream_scanf(s, "%d", v) == 1; }

int read_table(stream* s, int* table) {
  for (int i = 0; i < series_table_size; i++)
    if (!read_int(s, &table[i])) return 0;
  return 1;
}

int skill_from_name(const char* name) {
  if (strcmp(name, "Novice") == 0) return 0;
  if (strcmp(name, "Amateur") == 0) return 1;
  return 2;  // "Expert" and anything else
}

void clear_current() {
  series_list.current_series = -1;
  series_list.current_event = -1;
}

// The name must be longer than the tail, so a file called just ".series" does not match.
int ends_with(const char* text, const char* tail) {
  size_t n = strlen(text), m = strlen(tail);
  return n > m && strcmp(text + n - m, tail) == 0;
}

// One line of the standings file without its newline; 0 at the end of the data.
int read_line(stream* s, std::string* line) {
  // An empty line still returns 1, as does a last line without a newline. Characters past the
  // limit are read and dropped, so the next call starts on the next line.
  line->clear();
  int c = stream_getc(s);
  if (c < 0) return 0;
  while (c >= 0 && c != '\n') {
    if ((int)line->size() < standings_line_limit) line->push_back((char)c);
    c = stream_getc(s);
  }
  return 1;
}

}  // namespace

// The text holds the series name, the robot count and skill, the robot numbers and the event
// count, then for each event its name, track, minutes, laps and two point tables. One bad value
// rejects the whole series. out is filled only after everything has parsed, so on failure it stays
// zeroed and owns nothing.
int series_read(stream* s, const char* file_name, points_series* out) {
  memset(out, 0, sizeof *out);
  if (!s || !file_name) return 0;
  char name[name_size], word[name_size];
  if (!read_name(s, name)) return 0;
  if (verbose >= 1) log_printf("series %s (%s)\n", file_name, name);

  int robots = 0;
  if (stream_scanf(s, "%d %1023s", &robots, word) != 2) return 0;
  if (robots < 0 || robots > series_max_robots) return 0;
  int skill = skill_from_name(word);
  int numbers[series_max_robots] = {};
  for (int k = 0; k < robots; k++) {
    if (!read_int(s, &numbers[k])) return 0;
    // Robot numbers become plates and gate values 1000 + N: keep them plate-sized.
    if (numbers[k] < 0 || numbers[k] > series_max_plate) return 0;
  }
  int events = 0;
  if (!read_int(s, &events)) return 0;
  if (events < 0 || events > series_max_events) return 0;

  series_event* list = events > 0 ? (series_event*)xcalloc((size_t)events, sizeof(series_event)) : nullptr;
  for (int e = 0; e < events; e++) {
    series_event* ev = &list[e];
    char event_name[name_size];
    if (!read_name(s, event_name) || !read_name(s, word)) {
      free(list);
      return 0;
    }
    if (verbose >= 1) log_printf("  event %s (%s)\n", word, event_name);
    int track_index = track_file_name_ok(word) && word[0] != '@' ? track_list_find(word) : -1;
    if (track_index < 0 || stream_scanf(s, "%d %d", &ev->minutes, &ev->laps) != 2 || ev->minutes < 0 ||
        ev->minutes > series_max_minutes || ev->laps < 0 || ev->laps > series_max_laps ||
        !read_table(s, ev->moto_points) || !read_table(s, ev->round_points)) {
      free(list);
      return 0;
    }
    ev->name = intern_string(event_name);
    ev->track = track_index;
  }

  out->name = intern_string(name);
  size_t n = strlen(file_name);
  // The 12 extra bytes are the "@", the ten characters of "_standings" and the terminating null.
  out->standings_file = (char*)xmalloc(n + 12);
  snprintf(out->standings_file, n + 12, "@%s_standings", file_name);
  out->event_count = events;
  out->events = list;
  out->robot_skill = skill;
  out->robot_count = robots;
  memcpy(out->robot_numbers, numbers, sizeof numbers);
  return 1;
}

// Names come from intern_string and are not freed here. Zeroing the record makes a second call
// harmless.
void series_free(points_series* p) {
  free(p->events);
  free(p->standings_file);
  memset(p, 0, sizeof *p);
}

void series_clear() {
  for (int i = 0; i < series_list.count; i++) series_free(&series_list.items[i]);
  free(series_list.items);
  series_list.items = nullptr;
  series_list.count = series_list.capacity = 0;
  clear_current();
}

// Moto points add up over events until one whose first round_points entry is not zero; that event
// closes the round and gets the ranks. If two events form a round, a rider with 25 points in the
// first and 20 in the second is ranked there on 45. Only recorded events are counted.
void series_compute_round_ranks(points_series* p) {
  const int riders = p->robot_count + 1;
  long long total[series_table_size] = {};
  int done = p->events_done < p->event_count ? p->events_done : p->event_count;
  for (int e = 0; e < done; e++) {
    series_event* ev = &p->events[e];
    for (int r = 0; r < riders; r++) {
      int pos = ev->results[r];
      if (pos < 0 || pos >= series_table_size) pos = p->robot_count;
      total[r] += ev->moto_points[pos];
    }
    if (ev->round_points[0] == 0) continue;
    // Highest total first; then the better result in this event, then the lower rider.
    bool ranked[series_table_size] = {};
    for (int rank = 0; rank < riders; rank++) {
      int best = -1;
      for (int r = 0; r < riders; r++) {
        if (ranked[r]) continue;
        // If two riders score 25 + 22 and 22 + 25, both have 47 and the one placed better in this
        // closing event ranks first. The strict comparisons leave any remaining tie with the lower
        // index.
        if (best < 0 || total[r] > total[best] ||
            (total[r] == total[best] && ev->results[r] < ev->results[best]))
          best = r;
      }
      ranked[best] = true;
      ev->round_ranks[best] = rank;
    }
    for (int r = 0; r < riders; r++) total[r] = 0;  // the next round counts afresh
  }
}

// Each line holds one event, with one place per rider. Reading stops at the first line with too
// few numbers, so that event and the later ones count as not yet raced. With no file the series
// starts from its first event.
void series_read_standings(points_series* p) {
  p->events_done = 0;
  const int riders = p->robot_count + 1;
  stream* s = p->standings_file ? stream_open(p->standings_file, "rb") : nullptr;
  if (s) {
    std::string line;
    while (p->events_done < p->event_count && read_line(s, &line)) {
      int values[series_table_size];
      const char* c = line.c_str();
      int got = 0;
      while (got < riders) {
        char* end;
        long v = strtol(c, &end, 10);
        if (end == c) break;
        // The file counts places from 1, memory from 0. With three robots and the player, the line
        // "2 1 9 3" becomes 1, 0, 3, 2, since 9 is outside 1 to 4.
        values[got++] = v >= 1 && v <= riders ? (int)v - 1 : p->robot_count;  // out of range: unclassified
        c = end;
      }
      if (got < riders) break;
      series_event* ev = &p->events[p->events_done];
      for (int r = 0; r < riders; r++) ev->results[r] = values[r];
      p->events_done++;
    }
    stream_close(s);
  }
  series_compute_round_ranks(p);
}

int series_write_standings(const points_series* p) {
  if (!p->standings_file) return 0;
  safe_write f;
  if (!safe_write_open(&f, p->standings_file)) {
    console_printf("Error writing '%s'\n", p->standings_file);
    return 0;
  }
  const int riders = p->robot_count + 1;
  for (int e = 0; e < p->events_done && e < p->event_count; e++) {
    for (int r = 0; r < riders; r++) safe_write_check(&f, stream_printf(f.s, "%d ", p->events[e].results[r] + 1));
    safe_write_check(&f, stream_printf(f.s, "\n"));
  }
  return safe_write_close(&f);
}

void series_record_results(points_series* p, int event, const order_entry* order, int count,
                           int race_finished) {
  if (event < 0 || event >= p->event_count) return;
  series_event* ev = &p->events[event];
  const int R = p->robot_count;
  // The value R marks a rider without a place and equals the last possible position, so such a
  // rider gets last-place points.
  for (int r = 0; r < series_table_size; r++) ev->results[r] = R;
  char numbers[series_max_robots][16];
  for (int k = 0; k < R; k++) snprintf(numbers[k], sizeof numbers[k], "%d", p->robot_numbers[k]);

  int position = 0;
  bool player_done = false;
  for (int i = 0; i < count && i < max_riders; i++) {
    int slot = order[i].slot;
    if (slot < 0 || slot >= max_riders || !rider_slots[slot]) continue;
    bike* b = rider_slots[slot];
    if (slot_kind[slot] == slot_local) {
      if (player_done) continue;
      // A race left early classifies the player only after a clean finish.
      if (!race_finished && (!bike_check_finished(b) || cut_track_penalty(slot) > 0)) continue;
      // position advances only when a rider of the series is placed, so others in the race take no
      // places. If a robot of the series leads, an outside rider is second and the player third,
      // the player's result is 1.
      ev->results[R] = position++;
      player_done = true;
      continue;
    }
    const char* plate = bike_get_plate_number(b);
    if (!plate) continue;
    for (int k = 0; k < R; k++) {
      // A result still equal to R has not been given a place yet, so robots sharing a number are
      // filled in turn.
      if (ev->results[k] == R && strcmp(plate, numbers[k]) == 0) {
        ev->results[k] = position++;
        break;
      }
    }
  }
}

void series_update_standings() {
  int si = series_list.current_series, ei = series_list.current_event;
  if (si < 0) return;
  if (si >= series_list.count) {
    clear_current();
    return;
  }
  points_series* p = &series_list.items[si];
  // Only the next unrecorded event may be written; another index would leave a gap or overwrite an
  // earlier result, so the selection is dropped instead.
  if (p->events_done != ei || ei < 0 || ei >= p->event_count) {
    clear_current();
    return;
  }
  if (race_state.finished)
    series_record_results(p, ei, race_state.final_order, race_state.final_count, 1);
  else
    series_record_results(p, ei, race_state.order_table, race_state.order_count, 0);
  // Counted before the ranks are computed, because they cover only the first events_done events.
  p->events_done++;
  series_compute_round_ranks(p);
  // With the selection cleared, a further call for the same race returns at once and cannot record
  // it again, even if the write below fails.
  clear_current();
  series_write_standings(p);
}

const char* series_current_event_name() {
  int si = series_list.current_series, ei = series_list.current_event;
  if (si < 0 || si >= series_list.count) return nullptr;
  const points_series* p = &series_list.items[si];
  if (ei < 0 || ei >= p->event_count) return nullptr;
  return p->events[ei].name;
}

int load_series() {
  series_clear();
  const char* const* names = list_files();
  for (int i = 0; names && names[i]; i++) {
    const char* name = names[i];
    if (!ends_with(name, ".series") || !track_file_name_ok(name) || name[0] == '@') continue;
    std::string path = std::string("@") + name;
    stream* s = stream_open(path.c_str(), "rb");
    if (!s) continue;
    points_series p;
    int ok = series_read(s, name, &p);
    stream_close(s);
    if (!ok) continue;
    series_read_standings(&p);
    if (series_list.count == series_list.capacity) {
      int capacity = series_list.capacity ? series_list.capacity * 2 : 8;
      series_list.items = (points_series*)xrealloc(series_list.items, (size_t)capacity * sizeof(points_series));
      series_list.capacity = capacity;
    }
    // The record is copied with its pointers, so the list now owns the events and the file name
    // and p must not be freed. Growing the list can move the items, so pointers into it do not
    // outlast a load.
    series_list.items[series_list.count++] = p;
  }
  return 1;
}
