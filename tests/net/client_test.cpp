// The multiplayer client against a small fake race server on 127.0.0.1 (a port the
// system picks): joining, the race announcement, rider infos, the race clock, states
// both ways into the history, the reliable channel (chat, gate events, rules, order,
// repeats, one message in flight), leaving, and datagrams that must be ignored: from
// another address, truncated, or naming slots out of range. A table of hostile
// packets runs each against a race in progress, with a server that keeps its clock
// and re-sends what was not acknowledged: the race must keep ticking, the states keep
// going out and every acknowledged message be taken. Every loop is bounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "bike/bike.h"
#include "bike/state_history.h"
#include "game/cmdline.h"
#include "game/race.h"
#include "game/results.h"
#include "game/util.h"
#include "net/client.h"
#include "support/files_roots.h"
#include "support/frames_bike.h"
#include "support/net_fake_server.h"
#include "track/track.h"
#include "ui/menu.h"

namespace {

using bytes = std::vector<uint8_t>;

constexpr int own_slot = 3;     // the client slot the server gives
constexpr int other_slot = 5;   // a remote rider
constexpr int race_id = 7;
// SetUp fills it with 0x40 to 0x53. The race message carries it and fake_race_start copies it into
// track_digest, so announced and loaded track agree.
uint8_t server_digest[20];

// Installed as client_race_starter by SetUp, so a race begins without loading a real track. It
// sets only the folder, the digest and the two bikes these tests look at.
void fake_race_start() {
  snprintf(track.folder, sizeof track.folder, "testtrack");
  memcpy(track_digest, server_digest, 20);
  for (int s : {own_slot, other_slot}) {
    // A slot that already has a bike keeps it, so a second start leaks nothing and pointers the
    // test holds stay valid. TearDown frees the bikes.
    if (rider_slots[s]) continue;
    rider_slots[s] = frames_bike_make("kx250f(2009)");
    slot_kind[s] = s == own_slot ? slot_local : slot_outside;
  }
}

// The client's debug lines go to a log file of this test program's own, chosen
// before anything is logged.
struct test_log {
  std::string path;
  // Runs before main because the_log is a global, so the variable is set before the first test
  // starts. mkstemp replaces the X characters in name, which is why it is a writable array.
  test_log() {
    char name[] = "/tmp/kv_net_log_XXXXXX";
    int fd = mkstemp(name);
    // Just the name is needed from here on; the file stays on disk after the descriptor is closed.
    if (fd >= 0) close(fd);
    path = name;
    setenv("WOLK_LOGFILE", name, 1);
  }
  ~test_log() { unlink(path.c_str()); }
} the_log;

// Reads the file afresh on each call and looks for text anywhere in it. A match may come from any
// moment since the log was last emptied, which restart does between table rows.
int log_has(const std::string& text) {
  std::ifstream f(the_log.path);
  std::stringstream all;
  all << f.rdbuf();
  return all.str().find(text) != std::string::npos;
}

// Matches a part of a line, newest line first: write_index - 1 is the last line written, and
// ring_index brings the index back into the ring.
int console_has(const std::string& text) {
  for (int age = 0; age < console_lines; age++) {
    const char* line = console_ring.lines[ring_index(console_ring.write_index - 1 - age, console_lines)];
    if (strstr(line, text.c_str())) return 1;
  }
  return 0;
}

// Unlike console_has this compares whole lines, so text must include the newline where the console
// stores one. The order does not matter for counting, so it walks the storage from its start.
int console_count(const std::string& text) {
  int n = 0;
  for (int i = 0; i < console_lines; i++)
    if (strcmp(console_ring.lines[i], text.c_str()) == 0) n++;
  return n;
}

// The client under test lives in globals, so one fixture at a time sets them up and puts them
// back. Nothing runs in the background: client and server both move when a test calls tick, and a
// datagram sent by the test waits in the socket until then.
struct client_test : ::testing::Test {
  std::unique_ptr<files_temp_roots> roots;  // removed with the fixture
  fake_server fs;
  std::vector<bytes> heard;  // every datagram the server got, in order
  // Writable arrays held by the fixture, because track_list takes plain char pointers. They must
  // outlive the time track_list points at them.
  char folder_name[16] = "testtrack";
  char long_name[16] = "Test Track";
  char* folders[1] = {folder_name};
  char* long_names[1] = {long_name};
  // The global list as it was before the test. TearDown must put it back, as the pointers set in
  // SetUp lead into this fixture and would dangle once it is gone.
  track_list_t saved_list;
  int ticking = 0;  // advance the race tick as the main loop does
  // Serving: the server's clock runs one tick per client tick and goes out every
  // fourth tick; reliable messages sent through send_reliable that the client has not
  // acknowledged go out again every half second, as a server does.
  int serving = 0;
  // Starts from the client's own view at the end of join_race, so that both clocks agree when
  // serving begins; tick then moves it.
  int server_clock = 0;
  int ticks_run = 0;
  // Keyed by sequence number. send_reliable adds a message and tick removes it when its
  // acknowledgment arrives, so an empty map means everything got through.
  std::map<int, bytes> unacked;
  std::vector<int> acked;  // every acknowledgment the server got
  int next_seq = 0;        // the server's next reliable sequence number
  // Set when a row sends its packets and read by the row's check some 264 ticks later, when
  // server_clock has moved on and can no longer tell which tick was sent.
  int expected_other_tick = 0;

  // The fake server must be open before server_address is written, as the port is known only then.
  // Also run by restart, so it has to set every global a former row may have changed.
  void SetUp() override {
    roots = std::make_unique<files_temp_roots>();
    // Lines of an earlier test would otherwise satisfy console_has. write_index may stay where it
    // is, since the helpers count back from it.
    memset(console_ring.lines, 0, sizeof console_ring.lines);
    ASSERT_TRUE(fake_server_open(&fs));
    client_reset();
    snprintf(server_address, sizeof server_address, "127.0.0.1:%d", fs.port);
    // Game time is set by hand and moves only in the tests' loops, so intervals such as the half
    // second between re-sends do not depend on how fast the machine is.
    game_clock = 100.0;
    race_state = race_state_t{};
    fake_lag = 0;
    fake_loss = 0;
    saved_list = track_list;
    // The one track the client can find is "testtrack"; a race naming another folder is refused.
    track_list.folders = folders;
    track_list.long_names = long_names;
    track_list.count = 1;
    for (int i = 0; i < 20; i++) server_digest[i] = (uint8_t)(0x40 + i);
    client_race_starter = fake_race_start;
    rider_state_history_reset();
    verbose = 1;
  }

  // Disconnects first, while the server's socket and the bikes still exist. Clearing each slot
  // after freeing its bike matters, since fake_race_start keeps any slot that is not null.
  void TearDown() override {
    client_disconnect();
    for (int s = 0; s < max_riders; s++) {
      if (rider_slots[s]) frames_bike_free(rider_slots[s]);
      rider_slots[s] = nullptr;
      slot_kind[s] = slot_outside;
    }
    track_list = saved_list;
    track.folder[0] = 0;
    fake_server_close(&fs);
    verbose = 0;
    roots.reset();
  }
  // A fresh fixture for the next row of a table.
  void restart() {
    // gtest calls SetUp and TearDown once around the whole test, so a table calls them itself
    // between rows. The fixture object stays the same, hence the counters and lists are cleared by
    // hand.
    TearDown();
    heard.clear();
    ticking = serving = ticks_run = next_seq = 0;
    unacked.clear();
    // Emptied rather than replaced, because the environment variable still names this file.
    // Without it a debug line of an earlier row could satisfy log_has.
    if (truncate(the_log.path.c_str(), 0) != 0) ADD_FAILURE() << "log not emptied";
    acked.clear();
    SetUp();
  }

  // One fixed tick of the client, then whatever reached the server.
  void tick() {
    // 128 ticks make one second of game time, the measure behind the loop counts in these tests.
    game_clock += 1.0 / 128.0;
    // The race tick moves before update_client, so the client works on the new tick. ticking stays
    // 0 until join_race is done, so the tick the client takes from the server can be checked
    // exactly.
    if (ticking && client_race_clock_running()) race_state.tick++;
    update_client();
    // Real time, not game time: a moment for the loopback to deliver what the client just sent.
    // What comes later is picked up by a later drain.
    usleep(50);
    ticks_run++;
    for (bytes& m : fake_server_drain(&fs)) {
      // Type 18 is an acknowledgment; its number stands at bytes 9 to 12, so 13 bytes are needed
      // before it can be read.
      if (m.size() >= 13 && m[0] == 18) {
        acked.push_back(fs_int_at(m, 9));
        // Erasing a number that is not there does nothing, so a repeated acknowledgment is
        // harmless here, while acked still records it.
        unacked.erase(fs_int_at(m, 9));
      }
      heard.push_back(m);
    }
    // Without serving the client hears nothing but what the test sends, so a test can expect exact
    // values such as a highest server tick of 2000.
    if (!serving) return;
    server_clock++;
    if (ticks_run % 4 == 0) send(fs_int_message(10, {race_id, server_clock, 0}));
    // 64 ticks are half a second. The map re-sends in rising sequence order.
    if (ticks_run % 64 == 0)
      for (auto& [seq, m] : unacked) send(m);
  }
  // The message is noted before it goes out and remains noted until acknowledged. Re-sending
  // happens only while serving is set. A message a test expects to stay unacknowledged goes
  // through send instead.
  void send_reliable(int seq, int sub_type, const bytes& payload) {
    bytes m = fs_reliable(seq, sub_type, payload);
    unacked[seq] = m;
    send(m);
  }
  // Ticks until the server hears a message of type (at most max ticks); the message.
  bytes until_heard(int type, int max = 600) {
    // Counts only datagrams that arrive after the call; an earlier one of the same type does not
    // satisfy it. An empty result means nothing was heard in time. An index is used because heard
    // grows while ticking.
    size_t from = heard.size();
    for (int i = 0; i < max; i++) {
      for (size_t k = from; k < heard.size(); k++)
        if (!heard[k].empty() && heard[k][0] == type) return heard[k];
      from = heard.size();
      tick();
    }
    return {};
  }
  // Ticks until the client reaches state, at most max ticks.
  int until_state(int state, int max = 300) {
    // Runs no tick at all if the state is already reached. The default of 300 ticks is about 2.3
    // seconds of game time.
    for (int i = 0; i < max && client_state != state; i++) tick();
    return client_state == state;
  }
  void send(const bytes& m) { fake_server_send(&fs, m); }

  // Connect, accepted, race, one rider, our slot and the clock: racing at tick 2000.
  void join_race() {
    // Each message waits for the client's answer to the one before: 0 is answered by 2, 3 by the
    // race, 5 by a rider info, 7 by the own slot, 9 by the clock. The function returns void
    // because the ASSERT macros require it.
    ASSERT_FALSE(until_heard(0).empty());
    send(fs_int_message(2, {own_slot, 0x5555, 4}));
    ASSERT_FALSE(until_heard(3).empty());
    send(fs_race(race_id, 0, 3, 1700, server_digest, "testtrack"));
    ASSERT_FALSE(until_heard(5).empty());
    send(fs_text_message(6, race_id, other_slot, "kx125||||\n55\nOther"));
    ASSERT_FALSE(until_heard(7).empty());
    send(fs_text_message(8, race_id, 0, "kx250f(2009)||||\n1\nMe"));
    ASSERT_FALSE(until_heard(9).empty());
    send(fs_int_message(10, {race_id, 2000, 0}));
    ASSERT_TRUE(until_state(client_racing));
    // From here tick moves the race. Setting this earlier would move the tick the client has just
    // taken from the server.
    ticking = 1;
    server_clock = client_last_server_tick;
  }
};

TEST_F(client_test, JoinsARaceStepByStep) {
  bytes connect = until_heard(0);
  // One type byte and three 4-byte numbers, at offsets 1, 5 and 9. The other client messages made
  // of numbers are laid out the same way.
  ASSERT_EQ(connect.size(), 13u);
  EXPECT_EQ(fs_int_at(connect, 1), 0);  // no password
  EXPECT_EQ(fs_int_at(connect, 9), 9);
  EXPECT_TRUE(client_socket_open);
  EXPECT_TRUE(console_has("Contacting server"));

  send(fs_int_message(2, {own_slot, 0x5555, 4}));
  bytes info = until_heard(3);
  ASSERT_GE(info.size(), 41u);
  EXPECT_EQ(fs_int_at(info, 1), own_slot);
  EXPECT_EQ(fs_int_at(info, 5), 0x5555);
  EXPECT_EQ(fs_int_at(info, 9), 0);  // no password: a zero proof
  EXPECT_EQ(client_state, client_introduced);
  EXPECT_TRUE(console_has("Sending client info"));

  // Puts a frame into the history before the race is announced, so the loop below, finding -1 in
  // each place, shows that a new race empties it.
  uint8_t frame[rider_state_frame_size] = {};
  rider_state_history_append(other_slot, 50, frame);
  send(fs_race(race_id, 0, 3, 1700, server_digest, "testtrack"));
  bytes ack = until_heard(5);
  ASSERT_EQ(ack.size(), 13u);
  EXPECT_EQ(fs_int_at(ack, 9), race_id);
  EXPECT_EQ(client_state, client_track_known);
  EXPECT_STREQ(client_track_folder, "testtrack");
  EXPECT_EQ(client_start_tick, 1700);
  EXPECT_EQ(client_laps, 3);
  for (int i = 0; i < rider_history_length; i++) ASSERT_EQ(rider_state_history[other_slot].ticks[i], -1);

  // An info text has three lines: bike, number and name.
  send(fs_text_message(6, race_id, other_slot, "kx125||||\n55\nOther"));
  bytes bike_ack = until_heard(7);
  ASSERT_EQ(bike_ack.size(), 17u);
  EXPECT_EQ(fs_int_at(bike_ack, 13), other_slot);
  EXPECT_STREQ(client_rider_infos[other_slot].name, "Other");
  EXPECT_STREQ(client_rider_infos[other_slot].number, "55");
  EXPECT_EQ(online_gate_assignments[other_slot], gate_network);
  // A slot below the highest received is ignored, and so is another race's.
  send(fs_text_message(6, race_id, 2, "a\n1\nLate"));
  // Slot 9 lies above the highest one received, so the wrong race id is the only reason left to
  // ignore this message.
  send(fs_text_message(6, race_id + 1, 9, "a\n1\nWrong race"));
  for (int i = 0; i < 20; i++) tick();
  EXPECT_STREQ(client_rider_infos[2].name, "");
  EXPECT_STREQ(client_rider_infos[9].name, "");
  EXPECT_EQ(client_highest_info_slot, other_slot);

  send(fs_text_message(8, race_id, 0, "kx250f(2009)||||\n1\nMe"));
  ASSERT_FALSE(until_heard(9).empty());
  // Two different numbers: place 0 in the race comes from message 8, while the rider's info is
  // kept under client slot 3.
  EXPECT_EQ(client_race_slot, 0);
  EXPECT_EQ(online_gate_assignments[own_slot], gate_human);
  EXPECT_STREQ(client_rider_infos[own_slot].name, "Me");

  send(fs_int_message(10, {race_id, 2000, 0}));
  ASSERT_TRUE(until_state(client_racing));
  EXPECT_EQ(race_state.tick, 2000);
  EXPECT_GE(client_last_server_tick, 2000);
  EXPECT_TRUE(console_has("3 laps"));
}

TEST_F(client_test, StatesGoOutEveryFourthTickAndComeIntoTheHistory) {
  join_race();
  heard.clear();
  // Any 16 ticks in a row hold exactly four multiples of 4, so four states are expected whatever
  // the first tick is.
  for (int i = 0; i < 16; i++) tick();
  int states = 0;
  for (const bytes& m : heard)
    if (m[0] == 11) {
      states++;
      ASSERT_EQ(m.size(), 60u);
      EXPECT_EQ(fs_int_at(m, 1), own_slot);
      EXPECT_EQ(fs_int_at(m, 9), race_id);
      EXPECT_EQ(fs_int_at(m, 13), 2000);  // highest server tick
      EXPECT_EQ(fs_int_at(m, 17) % 4, 0);
    }
  EXPECT_EQ(states, 4);
  // The own frame goes into the own history every tick.
  EXPECT_EQ(rider_state_history[own_slot].ticks[rider_state_history[own_slot].newest], race_state.tick);

  fs_state_record rec{};
  // The low six bits hold the slot and the bits above them the ping: 5 | (9 << 6) is 581, read
  // back below as slot 5 with ping 9.
  rec.w = other_slot | (9 << 6);
  rec.tick = 2005;
  bike_pack_state(rider_slots[other_slot], rec.frame);
  fs_state_record out_of_range = rec;
  out_of_range.w = 45;  // slot 45 does not exist
  // The third argument echoes a tick of the client, which takes the difference to its race tick as
  // its own ping. With the race at 2016 the echo is 2011; read one tick later, 2017 - 2011 gives
  // the 6 expected below. The bad record comes first, so the good one shows that reading goes on
  // after it.
  send(fs_states(race_id, 2010, race_state.tick + 1 - 6, {out_of_range, rec}));  // read next tick
  for (int i = 0; i < 100 && client_slot_last_tick[other_slot] != 2005; i++) tick();
  const rider_state_ring& ring = rider_state_history[other_slot];
  EXPECT_EQ(ring.ticks[ring.newest], 2005);
  EXPECT_EQ(0, memcmp(ring.frames[ring.newest], rec.frame, rider_state_frame_size));
  EXPECT_EQ(client_slot_ping[other_slot], 9);
  EXPECT_EQ(client_slot_ping[own_slot], 6);
  EXPECT_EQ(client_highest_server_tick, 2010);
  // An older frame of the slot is not taken.
  rec.tick = 2004;
  // The record is refused but the message's own server tick of 2011 still counts: the two are
  // judged separately.
  send(fs_states(race_id, 2011, 0, {rec}));
  for (int i = 0; i < 10; i++) tick();
  EXPECT_EQ(ring.ticks[ring.newest], 2005);
  EXPECT_EQ(client_highest_server_tick, 2011);
}

TEST_F(client_test, DatagramsFromElsewhereOrTruncatedAreIgnored) {
  join_race();
  fake_server other;
  ASSERT_TRUE(fake_server_open(&other));
  // The second server has not heard from the client, so it is given the client's address. Its
  // datagrams then reach the right socket from another port.
  memcpy(other.client_addr, fs.client_addr, sizeof other.client_addr);
  other.have_client = 1;
  fake_server_send(&other, fs_int_message(10, {race_id, 90000, 0}));
  // Number 0 is the one the client expects next, so the sender's address is all that keeps this
  // line out of the console.
  fake_server_send(&other, fs_reliable(0, 19, fs_bytes("spoofed chat")));
  fake_server_send(&other, fs_int_message(15, {}));
  for (int i = 0; i < 20; i++) tick();
  EXPECT_EQ(client_highest_server_tick, 2000);
  EXPECT_FALSE(console_has("spoofed chat"));
  EXPECT_TRUE(client_socket_open);
  fake_server_close(&other);

  // Truncated: a tick one byte short, a state record cut short, a reliable header.
  bytes t = fs_int_message(10, {race_id, 95000, 0});
  t.pop_back();
  send(t);
  fs_state_record rec{};
  rec.w = other_slot;
  rec.tick = 2500;
  bytes s = fs_states(race_id, 96000, 0, {rec});
  s.resize(s.size() - 1);
  send(s);
  // Four bytes, too few even for the sequence number and the kind of message.
  send(bytes{17, 0, 0, 0});
  for (int i = 0; i < 20; i++) tick();
  EXPECT_EQ(client_highest_server_tick, 2000);
  EXPECT_TRUE(console_has("State packet too small"));
  EXPECT_EQ(client_slot_last_tick[other_slot], 0);
  EXPECT_EQ(client_state, client_racing);
}

TEST_F(client_test, ReliableMessagesAreAcknowledgedAndTakenInOrderOnce) {
  join_race();
  heard.clear();
  // Numbers 2 and 1 arrive before 0. The client acknowledges them at once but must not show them
  // until 0 has come.
  send(fs_reliable(2, 19, fs_bytes("third")));
  send(fs_reliable(1, 19, fs_bytes("second")));
  for (int i = 0; i < 10; i++) tick();
  EXPECT_FALSE(console_has("second"));
  send(fs_reliable(0, 19, fs_bytes("first")));
  for (int i = 0; i < 10; i++) tick();
  // A server repeats a message when the acknowledgment was lost, so a repeat must be acknowledged
  // again, yet not shown again.
  send(fs_reliable(0, 19, fs_bytes("first")));  // a repeat
  for (int i = 0; i < 10; i++) tick();
  std::vector<int> acks;
  for (const bytes& m : heard)
    if (m[0] == 18) acks.push_back(fs_int_at(m, 9));
  EXPECT_EQ(acks, (std::vector<int>{2, 1, 0, 0}));
  int first = -1, second = -1, third = -1;
  // Age 0 is the newest line, so an older line has the larger age. As -1 stands for not found, the
  // three checks below together also prove that all three lines are there.
  for (int age = 0; age < 50; age++) {
    const char* line = console_ring.lines[ring_index(console_ring.write_index - 1 - age, console_lines)];
    if (!strcmp(line, "first")) first = age;
    if (!strcmp(line, "second")) second = age;
    if (!strcmp(line, "third")) third = age;
  }
  EXPECT_GT(first, second);  // older
  EXPECT_GT(second, third);
  EXPECT_GE(third, 0);
  EXPECT_EQ(console_count("first"), 1);

  // A long message that arrives early is held whole (it was acknowledged already).
  std::string long_line = "long " + std::string(700, 'x');
  // 705 characters, arriving as number 4 while 3 is expected. The server will not send it again
  // after the acknowledgment, so a held copy that was cut could not be repaired.
  send(fs_reliable(4, 19, fs_bytes(long_line)));
  for (int i = 0; i < 10; i++) tick();
  EXPECT_EQ(client_in_sequence, 3);
  // Number 3 releases the held 4 as well, so the expected number goes from 3 to 5.
  send(fs_reliable(3, 19, fs_bytes("fourth")));
  for (int i = 0; i < 10 && client_in_sequence < 5; i++) tick();
  EXPECT_EQ(client_in_sequence, 5);
  const char* newest = console_ring.lines[ring_index(console_ring.write_index - 1, console_lines)];
  const char* before = console_ring.lines[ring_index(console_ring.write_index - 2, console_lines)];
  EXPECT_EQ(strncmp(newest, "long xxx", 8), 0) << newest;
  EXPECT_STREQ(before, "fourth");
}

TEST_F(client_test, ChatLinesGoOneAtATimeAndAreResentUntilAcknowledged) {
  join_race();
  heard.clear();
  ASSERT_TRUE(client_queue_reliable(rel_chat, "one", 3));
  ASSERT_TRUE(client_queue_reliable(rel_chat, "two", 3));
  // 140 ticks are 1.09 seconds. With one sending every half second that gives two or three, and
  // "two" must not be among them while "one" is unacknowledged.
  for (int i = 0; i < 140; i++) tick();  // a little over a second
  std::vector<std::string> sent;
  for (const bytes& m : heard)
    if (m[0] == 17) {
      EXPECT_EQ(m[13], rel_chat);
      sent.emplace_back(m.begin() + 14, m.end());
    }
  ASSERT_GE(sent.size(), 2u);
  EXPECT_LE(sent.size(), 3u);  // every 0.5 s
  for (const std::string& s : sent) EXPECT_EQ(s, "one");
  send(fs_int_message(18, {0}));
  // 20 ticks are far less than the half second between re-sends, so "two" has to follow the
  // acknowledgment promptly.
  bytes two = until_heard(17, 20);
  ASSERT_GE(two.size(), 14u);
  EXPECT_EQ(std::string(two.begin() + 14, two.end()), "two");
  EXPECT_EQ(fs_int_at(two, 9), 1);
  // An acknowledgment of another number removes nothing.
  send(fs_int_message(18, {5}));
  for (int i = 0; i < 5; i++) tick();
  EXPECT_EQ(client_reliable_pending(), 1);
  send(fs_int_message(18, {1}));
  for (int i = 0; i < 5; i++) tick();
  EXPECT_EQ(client_reliable_pending(), 0);
}

TEST_F(client_test, GatePassedIsReportedOncePerGate) {
  join_race();
  heard.clear();
  bike* own = rider_slots[own_slot];
  // The bike is not simulated here, so the passed gate is written into it by hand: gate 0 at tick
  // 2003, with gate 1 as the next.
  bike_set_gate_tick(own, 0, 2003);
  own->next_gate = 1;
  for (int i = 0; i < 140; i++) tick();
  int reports = 0;
  for (const bytes& m : heard)
    if (m[0] == 17 && m[13] == rel_gate) {
      // Re-sends carry the same number 0, so several datagrams may be counted here; that there is
      // one report shows in the pending count below.
      reports += fs_int_at(m, 9) == 0;  // the same sequence number on re-sends
      // 14 bytes of header, then three numbers: race id, gate position and tick.
      ASSERT_EQ(m.size(), 26u);
      EXPECT_EQ(fs_int_at(m, 14), race_id);
      EXPECT_EQ(fs_int_at(m, 18), 0);
      EXPECT_EQ(fs_int_at(m, 22), 2003);
    }
  EXPECT_GE(reports, 1);
  EXPECT_EQ(client_reliable_pending(), 1);
  send(fs_int_message(18, {0}));
  for (int i = 0; i < 20; i++) tick();
  EXPECT_EQ(client_reliable_pending(), 0);
}

TEST_F(client_test, GateEventsRulesAndServerMessages) {
  join_race();
  // After the race id and the count of 3 come records of slot, position and tick: (5, 2, 2222),
  // (3, 4, 1) and (60, 1, 1). The second names the own slot and the third a slot that does not
  // exist.
  bytes payload = fs_int_message(0, {race_id, 3, other_slot, 2, 2222, own_slot, 4, 1, 60, 1, 1});
  // fs_int_message puts a type byte in front, which a payload does not have.
  payload.erase(payload.begin());
  send(fs_reliable(0, 21, payload));
  bytes rules = fs_bytes("no_arcade");
  rules.push_back(0);
  // Switched on before the rule arrives, so the check of the flag below shows that the client
  // switched it off.
  bike_set_arcade_physics(rider_slots[own_slot], 1);
  send(fs_reliable(1, 24, rules));
  for (int i = 0; i < 20 && client_in_sequence < 2; i++) tick();
  bike* other = rider_slots[other_slot];
  EXPECT_EQ(bike_get_gate_tick(other, 2), 2222);
  EXPECT_EQ(bike_get_next_gate(other), 3);
  EXPECT_EQ(bike_get_next_gate(rider_slots[own_slot]), 0);  // the own slot is not moved
  EXPECT_TRUE(client_arcade_not_allowed);
  EXPECT_EQ(rider_slots[own_slot]->flags & bike_flag_arcade_physics, 0);

  send(fs_int_message(14, {race_id + 1}));
  bytes restart = until_heard(14);
  ASSERT_EQ(restart.size(), 13u);
  EXPECT_EQ(fs_int_at(restart, 9), race_id + 1);
  EXPECT_EQ(client_state, client_restarting);

  // With braces this is a vector of one byte of value 16, not of 16 zeros. The text has percent
  // signs because it must be printed as it stands: taken as a format, %s and %n would use
  // arguments that were not given.
  bytes text{16};
  for (char c : std::string("Kicked %s%n")) text.push_back((uint8_t)c);
  send(text);
  bytes leaving = until_heard(15);
  EXPECT_EQ(leaving.size(), 9u);
  EXPECT_TRUE(console_has("Kicked %s%n"));
  EXPECT_EQ(client_state, client_leaving);

  // The server's answer ends the leaving: the client closes its socket and clears the address.
  send(fs_int_message(15, {}));
  for (int i = 0; i < 50 && client_socket_open; i++) tick();
  EXPECT_FALSE(client_socket_open);
  EXPECT_EQ(server_address[0], 0);
  EXPECT_TRUE(console_has("Disconnected"));
}

TEST_F(client_test, RefusedTracksVersionsAndPasswords) {
  snprintf(server_password, sizeof server_password, "secret");
  server_password_set = 1;
  bytes connect = until_heard(0);
  EXPECT_EQ(fs_int_at(connect, 1), 1);
  send(fs_int_message(2, {own_slot, 0x12345678, 4}));
  bytes info = until_heard(3);
  ASSERT_GE(info.size(), 41u);
  // The proof is made from the password and the number 0x12345678 sent above, so changing either
  // one changes these bytes.
  EXPECT_EQ(bytes(info.begin() + 9, info.begin() + 13), (bytes{0x5c, 0x87, 0x6f, 0xdc}));
  // The password itself must not travel in any datagram. The string is built from the whole range,
  // so zero bytes do not end the search early.
  for (const bytes& m : heard) {
    std::string all(m.begin(), m.end());
    EXPECT_EQ(all.find("secret"), std::string::npos);
  }
  EXPECT_FALSE(console_has("secret"));

  send(fs_race(race_id, 0, 3, 1700, server_digest, "../testtrack"));
  ASSERT_TRUE(until_state(client_leaving, 50));
  EXPECT_TRUE(console_has("Can't find track '../testtrack'"));
  client_disconnect();

  // A server of another version: leaving, with a disconnect every second.
  heard.clear();
  // Leaving has cleared the address, so a new connection needs it written again.
  snprintf(server_address, sizeof server_address, "127.0.0.1:%d", fs.port);
  ASSERT_FALSE(until_heard(0).empty());
  // The third number is the server's version: 4 is accepted elsewhere in these tests, 5 makes the
  // client leave.
  send(fs_int_message(2, {own_slot, 1, 5}));
  ASSERT_TRUE(until_state(client_leaving, 50));
  EXPECT_TRUE(console_has("Server version does not match client version"));
  heard.clear();
  // 394 ticks are 3.08 seconds. At one disconnect a second that makes three or four, depending on
  // where in the second the counting begins.
  for (int i = 0; i < 128 * 3 + 10; i++) tick();
  int disconnects = 0;
  for (const bytes& m : heard) disconnects += m[0] == 15;
  EXPECT_GE(disconnects, 3);
  EXPECT_LE(disconnects, 4);
}

TEST_F(client_test, UnreachableServerKeepsContactingOnceASecond) {
  fake_server_close(&fs);  // nobody listens on that port now
  // Drives the client directly, because tick would also drain the server socket that was just
  // closed. 384 ticks are three seconds, hence three or four contact lines.
  for (int i = 0; i < 128 * 3; i++) {
    game_clock += 1.0 / 128.0;
    update_client();
  }
  EXPECT_EQ(client_state, client_connecting);
  EXPECT_TRUE(client_socket_open);
  // console_count compares whole lines, so the newline is part of the text.
  int n = console_count("Contacting server\n");
  EXPECT_GE(n, 3);
  EXPECT_LE(n, 4);
  ASSERT_TRUE(fake_server_open(&fs));  // for TearDown
}

TEST_F(client_test, SimulatedLagHoldsEveryDatagram) {
  fake_lag = 0.2;
  ASSERT_FALSE(until_heard(0).empty());
  double sent = game_clock;
  send(fs_int_message(2, {own_slot, 1, 4}));
  // Lets the datagram reach the client's socket before the next tick, so that the lag is counted
  // from there and not from some later tick.
  usleep(1000);
  while (client_state == client_connecting && game_clock < sent + 1.0) tick();
  EXPECT_EQ(client_state, client_introduced);
  // The lag is measured in game time: 0.2 seconds are 25.6 ticks, so the message is due at the
  // 26th, about 0.203. The upper bound of 0.25 leaves 32 ticks.
  EXPECT_GE(game_clock - sent, 0.2);
  EXPECT_LT(game_clock - sent, 0.25);
}

TEST_F(client_test, RiderInfoChangesAndRestartRequestsReachTheServer) {
  join_race();
  heard.clear();
  menu_screen = menu_bike_setup;  // not while the rider is still choosing
  // The request has to survive the open menu: nothing is queued while it shows, and the flag is
  // cleared only when the message is queued after it closes.
  client_rider_info_changed = 1;
  for (int i = 0; i < 10; i++) tick();
  EXPECT_EQ(client_reliable_pending(), 0);
  menu_screen = menu_none;
  for (int i = 0; i < 10; i++) tick();
  EXPECT_EQ(client_rider_info_changed, 0);
  EXPECT_EQ(client_reliable_pending(), 1);
  bytes info;
  for (const bytes& m : heard)
    if (m[0] == 17 && m.size() > 14 && m[13] == rel_client_info) info = m;
  ASSERT_FALSE(info.empty());
  std::string text(info.begin() + 14, info.end());
  // Two newlines separate the three lines of an info, the form the server's rider infos have too.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;

  client_request_restart();
  bytes restart = until_heard(13, 5);
  ASSERT_EQ(restart.size(), 13u);
  EXPECT_EQ(fs_int_at(restart, 9), 1);
  EXPECT_TRUE(console_has("Requesting restart"));
}

TEST_F(client_test, SimulatedLossOfEverythingDropsEveryDatagram) {
  srand(1);  // the runtime generator decides each drop (100 % lets 68 in 32768 through)
  fake_loss = 100;
  // The connect message arrives although the loss is at 100, so the loss applies to what the
  // client receives.
  ASSERT_FALSE(until_heard(0).empty());
  send(fs_int_message(2, {own_slot, 1, 4}));
  for (int i = 0; i < 200; i++) tick();
  EXPECT_EQ(client_state, client_connecting);
  fake_loss = 0;
  // The same message as before, now accepted: the loss setting alone had kept the client from
  // going on.
  send(fs_int_message(2, {own_slot, 1, 4}));
  EXPECT_TRUE(until_state(client_introduced, 20));
}

TEST_F(client_test, QueueingWhileOfflineSaysNotConnected) {
  client_disconnect();
  EXPECT_FALSE(client_queue_reliable(rel_chat, "hi", 2));
  EXPECT_TRUE(console_has("Not connected to server"));
  EXPECT_EQ(client_reliable_pending(), 0);
}


// A gate events payload: race id, count (the records' number unless given), records.
bytes gate_payload(const std::vector<std::vector<int>>& records, int count = -1) {
  // A count of its own lets a payload claim more or fewer records than it holds. As a negative
  // count stands for the real number, a negative one cannot be sent this way.
  bytes m = fs_int_message(0, {race_id, count < 0 ? (int)records.size() : count});
  for (const std::vector<int>& r : records) {
    // Each record is built with a type byte in front, and begin() + 1 leaves it out when copying.
    bytes rec = fs_int_message(0, {r[0], r[1], r[2]});
    m.insert(m.end(), rec.begin() + 1, rec.end());
  }
  m.erase(m.begin());
  return m;
}

// Packs the frame from the bike in other_slot, so it needs a race already joined. The 7 above the
// six slot bits is the ping.
fs_state_record other_record(int tick) {
  fs_state_record rec{};
  rec.w = other_slot | (7 << 6);
  rec.tick = tick;
  bike_pack_state(rider_slots[other_slot], rec.frame);
  return rec;
}

// The table is built once and used after several restarts, so the functions take the fixture as an
// argument. An empty check is skipped, as are null lines.
struct hostile_row {
  const char* name;
  std::function<void(client_test&)> send;   // what the server sends (it may tick)
  const char* console;                       // a line the client prints, or null
  const char* log;                           // a debug line it logs, or null
  std::function<void(client_test&)> check;  // what the packets must (not) have done
};

TEST_F(client_test, HostilePacketsNeitherStopTheRaceNorLoseAnAcknowledgedMessage) {
  // Subtracting an echo of INT_MIN from the race tick does not fit an int, so the ping must come
  // from a sane echo and stay within 0 and 64.
  auto own_ping_sane = [](client_test&) {
    EXPECT_GE(client_slot_ping[own_slot], 0);
    EXPECT_LE(client_slot_ping[own_slot], 64);
  };
  std::vector<hostile_row> rows = {
      {"a server tick of 0x7FFFFFFF",
       [](client_test& t) { t.send(fs_int_message(10, {race_id, INT_MAX, 0})); }, nullptr,
       "Ignoring server tick 2147483647", nullptr},
      {"server ticks of 0 and below",
       [](client_test& t) {
         for (int v : {0, -5, INT_MIN}) t.send(fs_int_message(10, {race_id, v, 0}));
       },
       nullptr, "Ignoring server tick -2147483648", nullptr},
      {"a server tick over ten minutes ahead",
       [](client_test& t) { t.send(fs_int_message(10, {race_id, t.server_clock + 10 * 60 * 128 + 50, 0})); },
       nullptr, "Ignoring server tick", nullptr},
      {"a server clock that really is over ten minutes ahead (this client stood still)",
       [](client_test& t) { t.server_clock += 10 * 60 * 128 + 500; }, nullptr, "Following the server clock",
       nullptr},
      {"states whose server tick is 0x7FFFFFFF",
       [](client_test& t) { t.send(fs_states(race_id, INT_MAX, 0, {})); }, nullptr,
       "Ignoring server tick 2147483647", nullptr},
      {"an echo of 0x80000000 in a tick",
       [](client_test& t) { t.send(fs_int_message(10, {race_id, t.server_clock, INT_MIN})); }, nullptr,
       "Ignoring echo -2147483648", own_ping_sane},
      {"an echo of 0x80000000 in states",
       [](client_test& t) { t.send(fs_states(race_id, t.server_clock, INT_MIN, {})); }, nullptr,
       "Ignoring echo -2147483648", own_ping_sane},
      {"states counting 1000 with one record",
       [](client_test& t) {
         bytes m = fs_states(race_id, t.server_clock, 0, {other_record(t.server_clock)});
         // Offset 13 holds the record count, after the type byte, race id, server tick and echo.
         // The client must stop at the end of the datagram whatever the count says, yet take the
         // one whole record.
         proto_put_int(m.data() + 13, 1000);
         t.send(m);
         t.expected_other_tick = t.server_clock;
       },
       "State packet too small", nullptr,
       [](client_test& t) { EXPECT_EQ(client_slot_last_tick[other_slot], t.expected_other_tick); }},
      {"states counting -1 with two records",
       [](client_test& t) {
         bytes m = fs_states(race_id, t.server_clock, 0,
                             {other_record(t.server_clock - 1), other_record(t.server_clock)});
         // Both records are whole, and the check expects the second one's tick, so a count of -1
         // must not stop the client from reading them.
         proto_put_int(m.data() + 13, -1);
         t.send(m);
         t.expected_other_tick = t.server_clock;
       },
       "State packet too small", nullptr,
       [](client_test& t) { EXPECT_EQ(client_slot_last_tick[other_slot], t.expected_other_tick); }},
      {"a states datagram of 1427 bytes, cut to 1023 by the socket",
       [](client_test& t) {
         std::vector<fs_state_record> recs;
         // The ticks rise from record to record, so each whole one is newer than the last and the
         // final tick tells how many were read. The header has 17 bytes and a record 47, so 1427
         // bytes in all. Of 1023 bytes, 1006 remain after the header, which holds 21 whole
         // records, 0 to 20.
         for (int i = 0; i < 30; i++) recs.push_back(other_record(t.server_clock - 30 + i));
         t.send(fs_states(race_id, t.server_clock, 0, recs));
         t.expected_other_tick = t.server_clock - 30 + 20;  // record 21 is cut short
       },
       "State packet too small", nullptr,
       [](client_test& t) { EXPECT_EQ(client_slot_last_tick[other_slot], t.expected_other_tick); }},
      {"a state record at tick 0x7FFFFFFF, then a fair one",
       [](client_test& t) {
         // Taken as valid, this tick would make every later state of the rider look old and freeze
         // the bike.
         t.send(fs_states(race_id, t.server_clock, 0, {other_record(INT_MAX)}));
         // The client reads the bad record before the fair one is sent.
         t.tick();
         t.send(fs_states(race_id, t.server_clock, 0, {other_record(t.server_clock)}));
         t.expected_other_tick = t.server_clock;
       },
       nullptr, "Ignoring state of slot 5 at tick 2147483647",
       [](client_test& t) { EXPECT_EQ(client_slot_last_tick[other_slot], t.expected_other_tick); }},
      {"gate events with ticks and positions out of range",
       [](client_test& t) {
         // The first event is fair and must count; the four after it are each out of range in tick
         // or position and must leave gate 1 unpassed. The odd tick is INT_MIN + 5000.
         t.send_reliable(t.next_seq++, rel_gate,
                         gate_payload({{other_slot, 0, 2100},
                                       {other_slot, 1, -2147478648},
                                       {other_slot, 1, INT_MAX},
                                       {other_slot, 70000, 2200},
                                       {other_slot, -1, 2200}}));
       },
       nullptr, "Ignoring gate event of slot 5: position 1, tick -2147478648",
       [](client_test&) {
         bike* b = rider_slots[other_slot];
         EXPECT_EQ(bike_get_next_gate(b), 1);
         EXPECT_EQ(bike_get_gate_tick(b, 0), 2100);
         EXPECT_EQ(bike_get_gate_tick(b, 1), -1);
         EXPECT_EQ(cut_track_penalty(other_slot), 0);
       }},
      {"84 gate events in one payload",
       [](client_test& t) {
         std::vector<std::vector<int>> recs;
         // 84 records of 12 bytes and 8 bytes in front make 1016. An 85th would make 1028, more
         // than the 1023 bytes the socket takes.
         for (int k = 0; k < 84; k++) recs.push_back({other_slot, k, 2100 + k});
         t.send_reliable(t.next_seq++, rel_gate, gate_payload(recs));
       },
       nullptr, nullptr,
       [](client_test&) {
         bike* b = rider_slots[other_slot];
         EXPECT_EQ(bike_get_next_gate(b), 84);
         EXPECT_EQ(bike_get_gate_tick(b, 83), 2183);
       }},
      {"1030 early reliable messages 2..1031, then 1, then 0",
       [](client_test& t) {
         auto gate = [](int k) { return gate_payload({{other_slot, k, 3000 + k}}); };
         // While 0 is expected the client holds numbers up to 1023. It must not acknowledge 1024
         // to 1031, so the server keeps those and re-sends them once the window has moved.
         for (int k = 2; k <= 1031; k++) {
           t.send_reliable(k, rel_gate, gate(k));
           if (k % 64 == 0) t.tick();  // no more than a socket buffer holds at once
         }
         t.tick();
         t.send_reliable(1, rel_gate, gate(1));
         t.tick();
         // Number 0 opens the way for everything held, in order. The numbers not held follow with
         // the next re-sends, well within the two seconds the loop below runs.
         t.send_reliable(0, rel_gate, gate(0));
         // The numbers were given by hand here, so the next free one is set for the chat line that
         // follows.
         t.next_seq = 1032;
       },
       nullptr, "Not holding reliable message 1024 (expecting 0)",
       [](client_test&) {
         bike* b = rider_slots[other_slot];
         EXPECT_EQ(bike_get_next_gate(b), 1032);
         int missing = 0;
         // Counts the wrong gates, so a failure gives one number instead of up to 1032 messages.
         for (int k = 0; k < 1032; k++) missing += bike_get_gate_tick(b, k) != 3000 + k;
         EXPECT_EQ(missing, 0);
       }},
      {"a reliable message far beyond the hold-back window",
       [](client_test& t) { t.send(fs_reliable(5000, rel_chat, fs_bytes("far ahead"))); }, nullptr,
       "Not holding reliable message 5000 (expecting 0)",
       [](client_test& t) {
         // An acknowledgment would tell the server to forget a message the client did not keep.
         // This one went out through send, so it is not waited for in unacked.
         EXPECT_EQ(std::count(t.acked.begin(), t.acked.end(), 5000), 0);
         EXPECT_FALSE(console_has("far ahead"));
       }},
      {"short, empty, unknown, oversized and foreign datagrams",
       [](client_test& t) {
         bytes short_tick = fs_int_message(10, {race_id, INT_MAX, 0});
         short_tick.pop_back();
         t.send(short_tick);
         t.send(bytes{10});
         t.send(bytes{});
         for (int type : {0, 3, 5, 12, 19, 99, 255}) t.send(fs_int_message(type, {race_id, INT_MAX, INT_MIN, -1}));
         // 1994 characters, more than the socket takes at once. The cut message must still be
         // acknowledged and taken, or the sequence would stand still, so the check looks for its
         // beginning only.
         t.send_reliable(t.next_seq++, rel_chat, fs_bytes("long" + std::string(1990, 'y')));
         fake_server other;
         ASSERT_TRUE(fake_server_open(&other));
         memcpy(other.client_addr, t.fs.client_addr, sizeof other.client_addr);
         other.have_client = 1;
         fake_server_send(&other, fs_int_message(10, {race_id, INT_MAX, 0}));
         // Carries the number the client expects next. Had it been taken, the line "still here"
         // with the same number would be dropped as a repeat.
         fake_server_send(&other, fs_reliable(t.next_seq, rel_chat, fs_bytes("spoofed")));
         t.tick();
         fake_server_close(&other);
       },
       nullptr, nullptr,
       [](client_test&) {
         EXPECT_TRUE(console_has("longyyyyyyyy"));
         EXPECT_FALSE(console_has("spoofed"));
       }},
      {"slots out of range",
       [](client_test& t) {
         fs_state_record rec = other_record(t.server_clock);
         // All three fit the six slot bits, where 63 is the largest value, but name no rider. 40 |
         // (3 << 6) is 232 and adds a ping of 3, which must not be mistaken for part of the slot.
         for (int w : {45, 63, 40 | (3 << 6)}) {
           rec.w = w;
           t.send(fs_states(race_id, t.server_clock, 0, {rec}));
         }
         // Next to the slots out of range stands the own slot, which is valid but whose gates the
         // server may not set.
         t.send_reliable(t.next_seq++, rel_gate,
                         gate_payload({{40, 0, 2100}, {-1, 0, 2100}, {own_slot, 0, 2100}, {INT_MIN, 0, 2100}}));
       },
       nullptr, nullptr,
       [](client_test&) {
         EXPECT_EQ(client_slot_last_tick[other_slot], 0);
         EXPECT_EQ(bike_get_next_gate(rider_slots[own_slot]), 0);
         EXPECT_EQ(bike_get_next_gate(rider_slots[other_slot]), 0);
       }},
  };
  for (size_t k = 0; k < rows.size(); k++) {
    const hostile_row& row = rows[k];
    SCOPED_TRACE(row.name);
    // The first row runs on the SetUp that gtest made.
    if (k) restart();
    join_race();
    serving = 1;
    for (int i = 0; i < 8; i++) tick();
    row.send(*this);
    for (int i = 0; i < 8; i++) tick();
    // Takes the number after the row's messages, so it can only be shown once all of those were
    // taken. next_seq is not raised, which is why next_seq + 1 is expected below.
    send_reliable(next_seq, rel_chat, fs_bytes("still here"));

    heard.clear();
    int race_tick = race_state.tick;
    // Two seconds: 64 outgoing states, 64 clock messages and four rounds of re-sends.
    for (int i = 0; i < 256; i++) tick();
    // The race ticked on, following the server's clock.
    EXPECT_EQ(race_state.tick, race_tick + 256);
    EXPECT_EQ(client_state, client_racing);
    // The clock goes out every fourth tick, so 8 ticks allow the client to be two messages behind.
    EXPECT_LE(std::abs(client_last_server_tick - server_clock), 8) << client_last_server_tick;
    // Its states went out every fourth tick, naming a sane server tick.
    std::vector<int> state_ticks;
    int insane = 0, gaps = 0;
    for (const bytes& m : heard)
      if (m.size() == 60 && m[0] == 11) {
        state_ticks.push_back(fs_int_at(m, 17));
        // Offset 13 names the highest server tick the client believes. A value above server_clock
        // would mean it had believed a false one.
        insane += fs_int_at(m, 13) <= 0 || fs_int_at(m, 13) > server_clock;
      }
    for (size_t i = 1; i < state_ticks.size(); i++) gaps += state_ticks[i] != state_ticks[i - 1] + 4;
    EXPECT_EQ(state_ticks.size(), 64u);
    EXPECT_EQ(gaps, 0);
    EXPECT_EQ(insane, 0);
    // Everything sent got through in the end, and every number acknowledged was taken.
    EXPECT_TRUE(unacked.empty()) << unacked.size() << " not acknowledged";
    EXPECT_EQ(client_in_sequence, next_seq + 1);
    // A number at or above the expected one was acknowledged but not taken: the server has
    // forgotten it, and it would be lost.
    EXPECT_EQ(std::count_if(acked.begin(), acked.end(), [](int seq) { return seq >= client_in_sequence; }), 0);
    EXPECT_EQ(console_count("still here"), 1);
    if (row.console) {
      EXPECT_TRUE(console_has(row.console));
    }
    if (row.log) {
      EXPECT_TRUE(log_has(row.log));
    }
    if (row.check) row.check(*this);
  }
}

// A race message naming a folder that is no installed track: the client says so and
// leaves, whatever is wrong with the name.
TEST_F(client_test, RaceAnnouncementsOfNoInstalledTrackSayItAndLeave) {
  std::string with_zero("testtrack");
  // The zero is added separately because a string made from a literal ends at its first zero. The
  // name must be refused although the part before the zero is an installed track.
  with_zero.push_back('\0');
  struct row {
    const char* name;
    std::string folder, shown;
  } rows[] = {
      {"empty", "", ""},
      {"a zero byte", with_zero, "testtrack"},
      {"256 bytes", std::string(256, 'a'), std::string(150, 'a')},
      {"a track not installed", "nosuchtrack", "nosuchtrack"},
      {"outside the track folders", "../testtrack", "../testtrack"},
  };
  for (size_t k = 0; k < sizeof rows / sizeof rows[0]; k++) {
    const row& r = rows[k];
    SCOPED_TRACE(r.name);
    if (k) restart();
    ASSERT_FALSE(until_heard(0).empty());
    send(fs_int_message(2, {own_slot, 0x5555, 4}));
    ASSERT_FALSE(until_heard(3).empty());
    send(fs_race(race_id, 0, 3, 1700, server_digest, r.folder));
    EXPECT_TRUE(until_state(client_leaving, 50));
    // The console cuts long lines; the log has them whole.
    std::string line = "Can't find track '" + r.shown + "'\n";
    // The first 100 characters are 18 of fixed text and up to 82 of the name, so the row of 256
    // bytes is also compared on what fits the console.
    EXPECT_TRUE(console_has(line.substr(0, 100))) << line;
    EXPECT_TRUE(log_has(line)) << line;
    // 200 ticks are more than the second between two disconnect messages, so one must fall within
    // them.
    EXPECT_FALSE(until_heard(15, 200).empty());
    EXPECT_NE(client_state, client_track_known);
  }
}

// --password= names an empty password: the connect message says there is one and the
// proof is made from it; without the option the proof is four zero bytes.
TEST_F(client_test, AnEmptyPasswordIsStillAPassword) {
  struct row {
    std::vector<std::string> args;
    int flag;
    bytes proof;
  } rows[] = {
      {{}, 0, {0, 0, 0, 0}},
      {{"--password="}, 1, {0xcc, 0x62, 0xdb, 0x10}},
      {{"--password=secret"}, 1, {0x5c, 0x87, 0x6f, 0xdc}},
      {{"--password", "secret"}, 1, {0x5c, 0x87, 0x6f, 0xdc}},
  };
  for (size_t k = 0; k < sizeof rows / sizeof rows[0]; k++) {
    const row& r = rows[k];
    SCOPED_TRACE(r.args.empty() ? "no password" : r.args[0]);
    if (k) restart();
    std::vector<std::string> args = {"kelvane"};
    args.insert(args.end(), r.args.begin(), r.args.end());
    // The pointers lead into the strings of args, which must not change until the parser is done.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    // Drops the options of the row before. It runs after SetUp, so verbose and server_address are
    // set once more below.
    cmdline_reset();
    ASSERT_EQ(parse_command_line((int)argv.size(), argv.data()), -1);
    verbose = 1;
    snprintf(server_address, sizeof server_address, "127.0.0.1:%d", fs.port);
    bytes connect = until_heard(0);
    ASSERT_EQ(connect.size(), 13u);
    EXPECT_EQ(fs_int_at(connect, 1), r.flag);
    // The same number in each row, so a difference between the proofs comes from the password
    // alone. Both ways of writing the option must give the same one.
    send(fs_int_message(2, {own_slot, 0x12345678, 4}));
    bytes info = until_heard(3);
    ASSERT_GE(info.size(), 41u);
    EXPECT_EQ(bytes(info.begin() + 9, info.begin() + 13), r.proof);
  }
  // Leaves no password behind for the tests that run after this one.
  cmdline_reset();
}

}  // namespace
