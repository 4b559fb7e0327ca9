// Points series: definitions read from ".series" files (good, malformed, counts out of
// range), standings files read and written back, round ranks with ties, and the
// recording of an event from a finished or abandoned race.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "files/search.h"
#include "files/stream.h"
#include "game/race.h"
#include "game/results.h"
#include "game/series.h"
#include "support/files_roots.h"
#include "support/races_fixture.h"
#include "track/track.h"

namespace {

// Writable arrays rather than literals, because the track list holds plain char pointers. The
// order matters: the tests expect "duruvuzuri" at track index 0 and "testtrack" at 1.
char folder_a[] = "duruvuzuri";
char folder_b[] = "testtrack";
char long_a[] = "Duruvuzuri";
char long_b[] = "Test Track";
char* folders[] = {folder_a, folder_b};
char* long_names[] = {long_a, long_b};

// One points line of 40 places, clamped at zero. With 25 and -3 it gives 25, 22, 19 and so on down
// to 1 at index 8, then zeros. A step of 0 repeats the first value.
std::string table(int first, int step) {
  std::string t;
  for (int i = 0; i < 40; i++) t += std::to_string(first + step * i > 0 ? first + step * i : 0) + " ";
  return t + "\n";
}

// A series of events on the given tracks; moto points 25, 22, 19, ...; every event
// listed in round_ends ends a round.
std::string series_text(const std::string& name, int robots, const char* skill, const std::vector<int>& plates,
                        const std::vector<std::string>& tracks, const std::vector<int>& round_ends = {}) {
  std::string t = name + "\n" + std::to_string(robots) + " " + skill + "\n";
  for (int p : plates) t += std::to_string(p) + " ";
  t += "\n" + std::to_string(tracks.size()) + "\n";
  for (size_t e = 0; e < tracks.size(); e++) {
    // Round ends are 0-based event indices. An event that ends no round still gets a full line of
    // 40 zeros, because the format expects both tables for every event. A round end pays 50, 48,
    // 46 and so on, reaching 0 at index 25.
    bool ends = false;
    for (int r : round_ends) ends |= (size_t)r == e;
    t += "\"Moto " + std::to_string(e + 1) + "\" " + tracks[e] + " 10 3\n" + table(25, -3) +
         (ends ? table(50, -2) : table(0, 0));
  }
  return t;
}

// The track list is filled by hand, so the tests need no installed tracks. A series read into a
// local variable belongs to the test, which must free it; TearDown clears only the global list.
struct series_test : ::testing::Test {
  files_temp_roots roots;
  void SetUp() override {
    track_list.folders = folders;
    track_list.long_names = long_names;
    track_list.count = 2;
  }
  void TearDown() override {
    series_clear();
    race_fixture_clear();
    // The list points at the static arrays above, so it is detached here and not freed.
    track_list.folders = track_list.long_names = nullptr;
    track_list.count = 0;
  }
  // Reads a definition written to the home folder as "name".
  int read(const std::string& text, points_series* p, const char* name = "t.series") {
    // The "@" prefix makes the stream open the file in the home folder, where it was just written.
    // The checks are EXPECT because gtest's ASSERT macros cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(files_write(roots.home + name, text));
    stream* s = stream_open((std::string("@") + name).c_str(), "rb");
    EXPECT_NE(s, nullptr);
    int ok = series_read(s, name, p);
    stream_close(s);
    return ok;
  }
};

TEST_F(series_test, GoodDefinitions) {
  points_series p;
  // Quotes let the series name contain spaces and digits, and a track name is accepted with or
  // without them.
  ASSERT_EQ(read(series_text("\"Summer Cup 2\"", 3, "Amateur", {12, 7, 33}, {"duruvuzuri", "\"testtrack\""}, {1}),
                 &p),
            1);
  EXPECT_STREQ(p.name, "Summer Cup 2");
  // The standings name is the definition's file name plus "_standings", under "@" so that it is
  // written to the home folder even when the definition is installed elsewhere.
  EXPECT_STREQ(p.standings_file, "@t.series_standings");
  EXPECT_EQ(p.robot_count, 3);
  EXPECT_EQ(p.robot_skill, 1);
  EXPECT_EQ(p.robot_numbers[0], 12);
  EXPECT_EQ(p.robot_numbers[2], 33);
  ASSERT_EQ(p.event_count, 2);
  EXPECT_STREQ(p.events[0].name, "Moto 1");
  EXPECT_EQ(p.events[0].track, 0);
  EXPECT_EQ(p.events[1].track, 1);
  EXPECT_EQ(p.events[1].minutes, 10);
  EXPECT_EQ(p.events[1].laps, 3);
  EXPECT_EQ(p.events[0].moto_points[0], 25);
  // 25 - 3 * 39 is -92, which the table helper clamps to 0.
  EXPECT_EQ(p.events[0].moto_points[39], 0);
  EXPECT_EQ(p.events[0].round_points[0], 0);
  EXPECT_EQ(p.events[1].round_points[1], 48);
  EXPECT_EQ(p.events_done, 0);
  // A successful read leaves memory owned by p, so it is released before p is filled again.
  series_free(&p);

  // One-word name, no robots, an unknown skill name is Expert.
  ASSERT_EQ(read(series_text("Solo", 0, "Pro", {}, {"duruvuzuri"}), &p), 1);
  EXPECT_STREQ(p.name, "Solo");
  EXPECT_EQ(p.robot_count, 0);
  EXPECT_EQ(p.robot_skill, 2);
  series_free(&p);
  ASSERT_EQ(read(series_text("N", 1, "Novice", {5}, {"duruvuzuri"}), &p), 1);
  EXPECT_EQ(p.robot_skill, 0);
  series_free(&p);
}

TEST_F(series_test, MalformedOrOutOfRangeFilesAreRefused) {
  std::string good = series_text("Cup", 2, "Expert", {1, 2}, {"duruvuzuri"});
  // The last "0 0 0" starts at the 38th value of the round table, so cutting there leaves 37 of
  // the 40 values.
  std::string short_table = good.substr(0, good.rfind("0 0 0"));  // round points cut short
  // Forty plates match the count of 40, so only the count itself can be the reason for refusal.
  // The 39 equal plates below show that the reader accepts duplicates.
  std::vector<int> many(40, 1);
  std::vector<int> plates39(39, 4);
  // Texts cut with substr end or begin at an exact field: 18 characters keep the name, the count
  // line and two of three plates, and dropping 13 leaves one event's text under a count of two. At
  // 128 ticks a second, 300000 minutes is 2304000000 ticks, more than an int holds.
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty file", ""},
      {"no robot count", "Cup\nExpert\n"},
      {"40 robots", series_text("Cup", 40, "Expert", many, {"duruvuzuri"})},
      {"negative robots", series_text("Cup", -1, "Expert", {}, {"duruvuzuri"})},
      {"plates missing", series_text("Cup", 3, "Expert", {1, 2}, {}).substr(0, 18)},
      {"negative plate", series_text("Cup", 1, "Expert", {-3}, {"duruvuzuri"})},
      {"plate too long for the number plate", series_text("Cup", 1, "Expert", {1000}, {"duruvuzuri"})},
      {"negative event count", "Cup\n0 Expert\n-1\n"},
      {"event count too large", "Cup\n0 Expert\n1001\n"},
      {"events missing", "Cup\n0 Expert\n2\n" + series_text("x", 0, "Expert", {}, {"duruvuzuri"}).substr(13)},
      {"track not installed", series_text("Cup", 2, "Expert", {1, 2}, {"duruvuzuri", "nowhere"})},
      {"track outside the roots", series_text("Cup", 0, "Expert", {}, {"../duruvuzuri"})},
      {"minutes not a number", "Cup\n0 Expert\n1\nM duruvuzuri ten 3\n" + table(1, 0) + table(0, 0)},
      {"negative minutes", "Cup\n0 Expert\n1\nM duruvuzuri -1 3\n" + table(1, 0) + table(0, 0)},
      {"minutes that overflow the race clock", "Cup\n0 Expert\n1\nM duruvuzuri 300000 3\n" + table(1, 0) + table(0, 0)},
      {"negative laps", "Cup\n0 Expert\n1\nM duruvuzuri 5 -2\n" + table(1, 0) + table(0, 0)},
      {"too many laps", "Cup\n0 Expert\n1\nM duruvuzuri 5 1001\n" + table(1, 0) + table(0, 0)},
      {"round points short", short_table},
  };
  for (const auto& c : cases) {
    points_series p;
    EXPECT_EQ(read(c.text, &p), 0) << c.what;
  }
  points_series p;
  // The largest field accepted: 39 robots and the player fill the 40 places of a points table.
  ASSERT_EQ(read(series_text("Cup", 39, "Expert", plates39, {"duruvuzuri"}), &p), 1) << "39 robots";
  series_free(&p);
}

TEST_F(series_test, LoadListsOnlyGoodSeriesAndReadsStandings) {
  files_write(roots.install + "a.series", series_text("\"Alpha Cup\"", 2, "Novice", {3, 4}, {"duruvuzuri", "testtrack"}));
  // Beta is refused as a whole because its second track is not listed, even though its first one
  // is.
  files_write(roots.install + "b.series", series_text("Beta", 1, "Expert", {9}, {"duruvuzuri", "missing"}));
  files_write(roots.install + "sub/c.series", series_text("Gamma", 0, "Expert", {}, {"testtrack"}));
  files_write(roots.install + "d.txt", series_text("NotASeries", 0, "Expert", {}, {"testtrack"}));
  files_write(roots.home + "a.series_standings", "2 3 1 \n");
  // The reset comes after the files are written, so that the search for series sees them.
  file_layer_reset();
  ASSERT_EQ(load_series(), 1);
  ASSERT_EQ(series_list.count, 2);
  EXPECT_STREQ(series_list.items[0].name, "Alpha Cup");
  EXPECT_STREQ(series_list.items[1].name, "Gamma");
  EXPECT_STREQ(series_list.items[1].standings_file, "@sub/c.series_standings");
  EXPECT_EQ(series_list.items[0].events_done, 1);
  // The file counts places from 1 in rider order, and memory counts from 0: "2 3 1" becomes 1, 2,
  // 0.
  EXPECT_EQ(series_list.items[0].events[0].results[0], 1);
  EXPECT_EQ(series_list.items[0].events[0].results[2], 0);
  EXPECT_EQ(series_list.items[1].events_done, 0);
  // -1 means that no series event is being raced; loading alone selects none.
  EXPECT_EQ(series_list.current_series, -1);
  EXPECT_EQ(series_current_event_name(), nullptr);
}

TEST_F(series_test, StandingsLinesEndAtTheFirstIncompleteLine) {
  const struct {
    const char* what;
    const char* file;  // null: no file
    int done;
    // Two robots and the player make three riders, so valid places are 0 to 2. An unclassified
    // rider is stored as 2, the last place, which is why "0 4 -7" gives 2, 2, 2.
    std::vector<int> first;  // results of event 0 (0-based)
  } cases[] = {
      {"no file", nullptr, 0, {0, 0, 0}},
      {"two complete lines", "1 2 3 \n3 1 2 \n", 2, {0, 1, 2}},
      {"no newline at the end", "1 2 3 \n3 1 2", 2, {0, 1, 2}},
      {"second line short", "2 1 3 \n3 1\n1 2 3 \n", 1, {1, 0, 2}},
      {"first line not numbers", "a b c\n1 2 3\n", 0, {0, 0, 0}},
      {"stops after the event count", "1 2 3\n1 2 3\n1 2 3\n1 2 3\n", 3, {0, 1, 2}},
      {"positions out of range are unclassified", "0 4 -7\n", 1, {2, 2, 2}},
      {"huge numbers are unclassified", "99999999999999999999 1 2\n", 1, {2, 0, 1}},
  };
  for (const auto& c : cases) {
    points_series p;
    ASSERT_EQ(read(series_text("Cup", 2, "Expert", {1, 2}, {"duruvuzuri", "testtrack", "duruvuzuri"}, {2}), &p), 1);
    std::string path = roots.home + "t.series_standings";
    // All cases share one home folder, so the previous case's file has to go or the "no file" case
    // would read it.
    std::remove(path.c_str());
    if (c.file) files_write(path, c.file);
    series_read_standings(&p);
    EXPECT_EQ(p.events_done, c.done) << c.what;
    for (int r = 0; r < 3 && c.done > 0; r++) EXPECT_EQ(p.events[0].results[r], c.first[r]) << c.what << " rider " << r;
    // Places are used as indices into the points tables, so even bad input must end up within the
    // range of riders.
    for (int e = 0; e < c.done; e++)
      for (int r = 0; r < 3; r++) {
        EXPECT_GE(p.events[e].results[r], 0);
        EXPECT_LE(p.events[e].results[r], 2);
      }
    series_free(&p);
  }
}

TEST_F(series_test, StandingsRoundTrip) {
  points_series p;
  ASSERT_EQ(read(series_text("Cup", 3, "Expert", {1, 2, 3}, {"duruvuzuri", "testtrack", "duruvuzuri"}, {1}), &p), 1);
  p.events_done = 2;
  // Indexed by rider, robots first and the player last. Rider 0 finished event 0 in place 3, which
  // is written as 4.
  int a[] = {3, 0, 1, 2}, b[] = {0, 3, 2, 1};
  memcpy(p.events[0].results, a, sizeof a);
  memcpy(p.events[1].results, b, sizeof b);
  ASSERT_EQ(series_write_standings(&p), 1);
  EXPECT_EQ(files_slurp(roots.home + "t.series_standings"), "4 1 2 3 \n1 4 3 2 \n");
  // No temporary file may remain beside the finished standings.
  EXPECT_FALSE(files_exists(roots.home + "t.series_standings.tmp"));
  points_series q;
  // A second series built from the same definition has no results of its own, so whatever it holds
  // afterwards came from the standings file.
  ASSERT_EQ(read(series_text("Cup", 3, "Expert", {1, 2, 3}, {"duruvuzuri", "testtrack", "duruvuzuri"}, {1}), &q), 1);
  series_read_standings(&q);
  ASSERT_EQ(q.events_done, 2);
  for (int r = 0; r < 4; r++) {
    EXPECT_EQ(q.events[0].results[r], a[r]);
    EXPECT_EQ(q.events[1].results[r], b[r]);
  }
  series_free(&p);
  series_free(&q);
}

TEST_F(series_test, RoundRanksBreakTiesByTheLastEventThenRider) {
  points_series p;
  ASSERT_EQ(read(series_text("Cup", 3, "Expert", {1, 2, 3}, {"duruvuzuri", "duruvuzuri", "duruvuzuri", "duruvuzuri"},
                             {1, 3}),
                 &p),
            1);
  // Moto points 25, 22, 19, 16. Round 1: riders 0 and 1 both have 47 and rider 1 was
  // better in the round's last event; riders 2 and 3 both have 35 and rider 2 was 3rd
  // there, rider 3 4th.
  int e0[] = {0, 1, 3, 2}, e1[] = {1, 0, 2, 3};
  // Round 2: every rider the same total; event 3 decides.
  int e2[] = {0, 1, 2, 3}, e3[] = {3, 2, 1, 0};
  memcpy(p.events[0].results, e0, sizeof e0);
  memcpy(p.events[1].results, e1, sizeof e1);
  memcpy(p.events[2].results, e2, sizeof e2);
  memcpy(p.events[3].results, e3, sizeof e3);
  p.events_done = 4;
  series_compute_round_ranks(&p);
  // Ranks are stored with the event that ends the round, here event 1, and are indexed by rider:
  // rider 1 has rank 0 and rider 0 has rank 1.
  EXPECT_EQ(std::vector<int>(p.events[1].round_ranks, p.events[1].round_ranks + 4), (std::vector<int>{1, 0, 2, 3}));
  // Each rider totals 41 here, for example 25 + 16 or 22 + 19. Points from round 1 do not carry
  // over; if they did, riders 0 and 1 would stay ahead of 2 and 3.
  EXPECT_EQ(std::vector<int>(p.events[3].round_ranks, p.events[3].round_ranks + 4), (std::vector<int>{3, 2, 1, 0}));

  // Equal totals and equal results (two unclassified riders): the lower rider first.
  int u0[] = {3, 3, 0, 1}, u1[] = {3, 3, 1, 0};
  memcpy(p.events[0].results, u0, sizeof u0);
  memcpy(p.events[1].results, u1, sizeof u1);
  // Only the first round is complete now, so only its ranks are checked.
  p.events_done = 2;
  series_compute_round_ranks(&p);
  // Riders 2 and 3 both have 47, and rider 3 won the last event. Riders 0 and 1 tie in everything,
  // so the lower index goes first. This result also tells ranks by rider apart from a list of
  // riders in order, which would be 3, 2, 0, 1.
  EXPECT_EQ(std::vector<int>(p.events[1].round_ranks, p.events[1].round_ranks + 4), (std::vector<int>{2, 3, 1, 0}));
  series_free(&p);
}

struct series_race_test : series_test {
  // Makes a two-event series the current one with its first event about to be raced, as if it had
  // been chosen. It returns nothing so that ASSERT can be used; a failed read leaves the list
  // untouched.
  void start_event(int robots, const std::vector<int>& plates) {
    points_series p;
    ASSERT_EQ(read(series_text("Cup", robots, "Expert", plates, {"duruvuzuri", "testtrack"}), &p), 1);
    series_list.items = (points_series*)malloc(sizeof p);
    // The plain struct copy passes everything p owns to the list, so p is not freed here and
    // series_clear releases it.
    series_list.items[0] = p;
    series_list.count = series_list.capacity = 1;
    series_list.current_series = 0;
    series_list.current_event = 0;
  }
};

TEST_F(series_race_test, FinishedRaceRecordsTheFinalOrder) {
  start_event(3, {12, 7, 33});
  EXPECT_STREQ(series_current_event_name(), "Moto 1");
  race_fixture_laps(2, 2);
  race_fixture_race(0, 1, 1792);
  race_fixture_rider(0, "33", "kx125", {100, 200});
  race_fixture_rider(1, "7", "kx125", {100, 210});
  race_fixture_rider(2, "12", "kx125", {100, 220});
  race_fixture_rider(3, "Me", "kx125", {100, 205});
  // The player is recognised by the local slot and not by the plate: "Me" is none of the robot
  // numbers. The player's result comes after those of the robots, at index 3.
  slot_kind[3] = slot_local;
  race_fixture_rider(4, "55", "kx125", {100, 190});  // not in the series
  update_results();  // every rider finished: records the event
  ASSERT_EQ(race_state.finished, 1);
  points_series& p = series_list.items[0];
  EXPECT_EQ(p.events_done, 1);
  // Final order 4, 0, 3, 1, 2; slot 4 counts for nobody.
  EXPECT_EQ(std::vector<int>(p.events[0].results, p.events[0].results + 4), (std::vector<int>{3, 2, 0, 1}))
      << "robots 12, 7, 33, then the player";
  // Recording also ends the current event, which is why the second call below finds nothing to
  // record.
  EXPECT_EQ(series_list.current_series, -1);
  EXPECT_EQ(series_current_event_name(), nullptr);
  EXPECT_EQ(files_slurp(roots.home + "t.series_standings"), "4 3 1 2 \n");
  // Recorded once: a second call changes nothing.
  series_update_standings();
  EXPECT_EQ(p.events_done, 1);
}

TEST_F(series_race_test, AbandonedRaceClassifiesACleanFinishedPlayerOnly) {
  const struct {
    const char* what;
    std::vector<int> player;
    std::vector<int> expected;  // robots 5, 6, then the player
  } cases[] = {
      {"finished cleanly", {110, 200, 300}, {0, 2, 1}},
      {"skipped a gate", {110, -1, 300}, {0, 1, 2}},
      {"not finished", {110, 200}, {0, 1, 2}},
  };
  // Robot 5 completes the single lap of three gates at tick 290. A clean player at 300 takes place
  // 1, ahead of robot 6. With a missed gate (-1) or a gate still to go, the player drops to last,
  // behind robot 6, although robot 6 has passed only one gate.
  for (const auto& c : cases) {
    start_event(2, {5, 6});
    race_fixture_laps(3, 2);
    race_fixture_race(0, 1, 1792);
    race_fixture_rider(0, "5", "kx125", {100, 200, 290});
    // A single gate keeps robot 6 from finishing, so the race stays open and update_results
    // records nothing by itself.
    race_fixture_rider(1, "6", "kx125", {120});
    bike* me = race_fixture_rider(2, "Me", "kx125", {});
    for (size_t i = 0; i < c.player.size(); i++) bike_set_gate_tick(me, (int)i, c.player[i]);
    me->next_gate = (int)c.player.size();
    slot_kind[2] = slot_local;
    update_results();
    ASSERT_EQ(race_state.finished, 0) << c.what;
    series_update_standings();  // leaving the race
    points_series& p = series_list.items[0];
    EXPECT_EQ(p.events_done, 1) << c.what;
    EXPECT_EQ(std::vector<int>(p.events[0].results, p.events[0].results + 3), c.expected) << c.what;
    // The next case builds a new list and new riders, so the old ones are released first. The
    // standings file may stay, because start_event reads only the definition.
    series_clear();
    race_fixture_clear();
  }
}

TEST_F(series_race_test, EventOutOfStepIsNotRecorded) {
  start_event(1, {5});
  // An event is recorded only when its index equals events_done. Standings are lines in event
  // order, so storing event 1 first would leave a gap for event 0.
  series_list.current_event = 1;  // event 0 has no result yet
  series_update_standings();
  EXPECT_EQ(series_list.items[0].events_done, 0);
  // The selection is dropped even though nothing was recorded, so a later call cannot pick up the
  // stale event.
  EXPECT_EQ(series_list.current_series, -1);
  EXPECT_EQ(series_list.current_event, -1);
  EXPECT_FALSE(files_exists(roots.home + "t.series_standings"));
}

}  // namespace
