// The race server messages byte by byte: client messages against hand-written bytes,
// server messages built by the test and parsed back, minimum lengths, refused slots and
// counts, the rider info text and the login proof.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "net/protocol.h"
#include "support/net_fake_server.h"

using bytes = std::vector<uint8_t>;

// Each row runs one builder, then compares the returned length and the leading bytes. The expected
// bytes are written out by hand, so a changed field order, width or byte order fails here instead
// of agreeing with a parser that changed in the same way.
TEST(Protocol, ClientMessagesAreLittleEndianWithTheTypeFirst) {
  uint8_t frame[rider_state_frame_size];
  // The rising pattern gives each frame byte its own value, so a frame copied one byte off cannot
  // match.
  for (int i = 0; i < rider_state_frame_size; i++) frame[i] = (uint8_t)(0xA0 + i);
  const uint8_t proof[4] = {0xde, 0xad, 0xbe, 0xef};
  struct row {
    const char* name;
    std::function<int(uint8_t*)> build;
    bytes head;  // the expected first bytes
    int length;
  };
  // The token's bytes all differ: stored low byte first, 0x04030201 reads 1, 2, 3, 4 in the rows
  // below.
  const int tok = 0x04030201;
  // A head may be shorter than its message; the length column covers the rest. The -1 in the
  // restart ack shows that a negative number goes out as four 0xff bytes. The gate payload has no
  // type byte: it starts directly with its first integer, 7, and three integers make its 12 bytes.
  std::vector<row> rows = {
      {"connect, password", [](uint8_t* o) { return proto_build_connect(o, 1); }, {0, 1, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0}, 13},
      {"connect, none", [](uint8_t* o) { return proto_build_connect(o, 0); }, {0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0}, 13},
      {"track ack", [&](uint8_t* o) { return proto_build_ids(o, msg_track_ack, 3, tok, 7); },
       {5, 3, 0, 0, 0, 1, 2, 3, 4, 7, 0, 0, 0}, 13},
      {"ready", [&](uint8_t* o) { return proto_build_ids(o, msg_ready, 39, tok, 0x100); },
       {9, 39, 0, 0, 0, 1, 2, 3, 4, 0, 1, 0, 0}, 13},
      {"restart request", [&](uint8_t* o) { return proto_build_ids(o, msg_restart_request, 2, tok, 1); },
       {13, 2, 0, 0, 0, 1, 2, 3, 4, 1, 0, 0, 0}, 13},
      {"restart ack", [&](uint8_t* o) { return proto_build_ids(o, msg_restart_ack, 2, tok, -1); },
       {14, 2, 0, 0, 0, 1, 2, 3, 4, 0xff, 0xff, 0xff, 0xff}, 13},
      {"bike ack", [&](uint8_t* o) { return proto_build_bike_ack(o, 1, tok, 7, 40); },
       {7, 1, 0, 0, 0, 1, 2, 3, 4, 7, 0, 0, 0, 40, 0, 0, 0}, 17},
      {"state", [&](uint8_t* o) { return proto_build_state(o, 1, tok, 7, 0x010203, 132, frame); },
       {11, 1, 0, 0, 0, 1, 2, 3, 4, 7, 0, 0, 0, 3, 2, 1, 0, 132, 0, 0, 0, 0xA0, 0xA1}, 60},
      {"disconnect", [&](uint8_t* o) { return proto_build_disconnect(o, 5, tok); }, {15, 5, 0, 0, 0, 1, 2, 3, 4}, 9},
      {"reliable chat", [&](uint8_t* o) { return proto_build_reliable(o, 5, tok, 2, rel_chat, "hi", 2); },
       {17, 5, 0, 0, 0, 1, 2, 3, 4, 2, 0, 0, 0, 19, 'h', 'i'}, 16},
      {"reliable ack", [&](uint8_t* o) { return proto_build_reliable_ack(o, 5, tok, 9); },
       {18, 5, 0, 0, 0, 1, 2, 3, 4, 9, 0, 0, 0}, 13},
      {"client info", [&](uint8_t* o) { return proto_build_client_info(o, 6, tok, proof, "ab", 2); },
       {3, 6, 0, 0, 0, 1, 2, 3, 4, 0xde, 0xad, 0xbe, 0xef, 0, 0}, 43},
      {"gate passed payload", [](uint8_t* o) { return proto_build_gate_passed(o, 7, 12, 0x1234); },
       {7, 0, 0, 0, 12, 0, 0, 0, 0x34, 0x12, 0, 0}, 12},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    uint8_t out[net_receive_size + 64];
    // No expected head contains 0xcc, so a byte that a builder forgets to write shows up as a
    // mismatch instead of passing as a lucky zero.
    memset(out, 0xcc, sizeof out);
    int n = r.build(out);
    // A wrong length ends the whole test here, before the bytes are compared; the trace names the
    // row.
    ASSERT_EQ(n, r.length);
    EXPECT_EQ(bytes(out, out + r.head.size()), r.head);
  }
  uint8_t m[64];
  proto_build_state(m, 1, tok, 7, 0, 0, frame);
  // The table saw only the first two frame bytes. The frame starts at 21, after the type byte and
  // five integers (1 + 5 * 4), and must arrive whole.
  EXPECT_EQ(0, memcmp(m + 21, frame, rider_state_frame_size));
  uint8_t info[net_receive_size + 64];
  proto_build_client_info(info, 6, tok, proof, "ab", 2);
  // The proof ends at byte 12 (type 1, two integers 8, proof 4). The 28 bytes from 13 to 40 must
  // be written as zeros, and the text begins at 41, which gives 41 + 2 = 43 bytes for "ab".
  for (int i = 13; i < 41; i++) EXPECT_EQ(info[i], 0) << i;
  EXPECT_EQ(info[41], 'a');
}

TEST(Protocol, ReliableMessagesLongerThanTheirRecordAreRefused) {
  uint8_t out[net_receive_size + 64];
  // The header takes 14 bytes: the type, three integers and the subtype (1 + 12 + 1). This payload
  // therefore fills the record exactly, and one more character must give 0 instead of a cut
  // message.
  std::string payload(net_reliable_size - 14, 'x');
  EXPECT_EQ(proto_build_reliable(out, 0, 0, 0, rel_chat, payload.data(), (int)payload.size()), net_reliable_size);
  payload.push_back('x');
  EXPECT_EQ(proto_build_reliable(out, 0, 0, 0, rel_chat, payload.data(), (int)payload.size()), 0);
}

// Every server message the client reads: a valid one parses, one byte short does not.
TEST(Protocol, ServerMessagesParseFromTheirMinimumLengthOnly) {
  uint8_t digest[20];
  // Counting bytes let the race row prove with digest[19] == 19 that the digest is read from the
  // right place to its end.
  for (int i = 0; i < 20; i++) digest[i] = (uint8_t)i;
  struct row {
    const char* name;
    bytes message;
    // The size of the row's message, which is also the shortest size its lambda accepts. For the
    // race row this is one more than the parser's own minimum.
    int min;
    std::function<int(const uint8_t*, int)> parse;
  };
  std::vector<row> rows = {
      {"accepted", fs_int_message(2, {3, 77, 4}), 13,
       [](const uint8_t* p, int n) {
         int s, t, v;
         return proto_parse_accepted(p, n, &s, &t, &v) && s == 3 && t == 77 && v == 4;
       }},
      {"race", fs_race(2, 12800, 3, 1700, digest, "x"), 38,
       [](const uint8_t* p, int n) {
         // The fixed part is 37 bytes: type 1, four integers 16, digest 20. The parser still
         // accepts the message cut to 37 bytes, so the short case of this row fails on the folder,
         // which is then empty and no longer "x".
         race_announcement a;
         return proto_parse_race(p, n, &a) && a.race_id == 2 && a.length == 12800 && a.laps == 3 &&
                a.start_tick == 1700 && a.digest[19] == 19 && std::string(a.folder) == "x";
       }},
      {"rider info", fs_text_message(6, 2, 39, ""), 9,
       [](const uint8_t* p, int n) {
         int race, slot;
         rider_info r;
         return proto_parse_rider_info(p, n, &race, &slot, &r) && race == 2 && slot == 39;
       }},
      {"your slot", fs_text_message(8, 2, 40, ""), 9,
       [](const uint8_t* p, int n) {
         // Slot 40 is accepted here, while a rider info message stops at 39; the refusal rows of
         // the next test use 41 for this message and 40 for that one.
         int race, slot;
         rider_info r;
         return proto_parse_your_slot(p, n, &race, &slot, &r) && race == 2 && slot == 40;
       }},
      {"tick", fs_int_message(10, {2, 5000, 4990}), 13,
       [](const uint8_t* p, int n) {
         int race, t, e;
         return proto_parse_tick(p, n, &race, &t, &e) && race == 2 && t == 5000 && e == 4990;
       }},
      {"states", fs_states(2, 5000, 0, {}), 17,
       [](const uint8_t* p, int n) {
         int race, t, e, c;
         return proto_parse_states(p, n, &race, &t, &e, &c) && c == 0 && t == 5000;
       }},
      {"new race", fs_int_message(14, {3}), 5,
       [](const uint8_t* p, int n) {
         int id;
         return proto_parse_new_race(p, n, &id) && id == 3;
       }},
      {"reliable", fs_reliable(4, 19, {}), 6,
       [](const uint8_t* p, int n) {
         // The type, the sequence number and the subtype make 6 bytes. A reliable message with no
         // payload is valid and gives a length of 0.
         int seq, sub, len;
         const uint8_t* pl;
         return proto_parse_reliable(p, n, &seq, &sub, &pl, &len) && seq == 4 && sub == 19 && len == 0;
       }},
      {"reliable ack", fs_int_message(18, {4}), 5,
       [](const uint8_t* p, int n) {
         int seq;
         return proto_parse_reliable_ack(p, n, &seq) && seq == 4;
       }},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // Without this check a message longer than its minimum could lose a byte and still parse, and
    // the short case would test nothing.
    ASSERT_EQ((int)r.message.size(), r.min);
    EXPECT_TRUE(r.parse(r.message.data(), (int)r.message.size()));
    EXPECT_FALSE(r.parse(r.message.data(), (int)r.message.size() - 1));
    // The length stays valid and only the type byte changes, so a parser that trusts its caller to
    // have looked at the type fails here.
    bytes wrong_type = r.message;
    wrong_type[0] = 99;
    EXPECT_FALSE(r.parse(wrong_type.data(), (int)wrong_type.size()));
  }
  // A minimum of -1 marks a type that is not accepted from the server, such as 0, 3 and 5, which
  // the client itself builds. Types 13, 14, 17 and 18 have minimums although the client builds
  // them too, because they travel both ways. The 19 is a subtype inside reliable messages and no
  // message of its own.
  struct { int type, min; } mins[] = {{1, 1}, {2, 13}, {4, 37}, {6, 9}, {8, 9}, {10, 13}, {11, 17},
                                      {13, 5}, {14, 5}, {15, 1}, {16, 1}, {17, 6}, {18, 5}, {0, -1},
                                      {3, -1}, {5, -1}, {12, -1}, {19, -1}, {255, -1}};
  for (auto m : mins) EXPECT_EQ(proto_min_length(m.type), m.min) << m.type;
}

TEST(Protocol, SlotsCountsAndNamesOutOfRangeAreRefused) {
  int a, b, c;
  rider_info r;
  struct row {
    const char* name;
    bytes message;
    std::function<int(const uint8_t*, int)> parse;
  };
  // The three lambdas write into the same a, b, c and r, so after a call these hold whatever the
  // latest parse left there. The rows below look only at the return value.
  auto accepted = [&](const uint8_t* p, int n) { return proto_parse_accepted(p, n, &a, &b, &c); };
  auto info = [&](const uint8_t* p, int n) { return proto_parse_rider_info(p, n, &a, &b, &r); };
  auto your = [&](const uint8_t* p, int n) { return proto_parse_your_slot(p, n, &a, &b, &r); };
  // Each message is tried just above its highest slot and below zero. The negative rows catch a
  // check that tests only the upper bound.
  std::vector<row> rows = {
      {"accepted slot 40", fs_int_message(2, {40, 1, 4}), accepted},
      {"accepted slot -1", fs_int_message(2, {-1, 1, 4}), accepted},
      {"rider info slot 40", fs_text_message(6, 1, 40, "x"), info},
      {"rider info slot -5", fs_text_message(6, 1, -5, "x"), info},
      {"your slot 41", fs_text_message(8, 1, 41, "x"), your},
      {"your slot -1", fs_text_message(8, 1, -1, "x"), your},
  };
  for (const row& x : rows) EXPECT_FALSE(x.parse(x.message.data(), (int)x.message.size())) << x.name;

  // Gate events: the count must fit the payload.
  gate_event ev[40];
  // The helper puts a type byte first, and erasing it leaves the bare payload: race 5, count 2,
  // then two records of slot, position and tick. That is 8 + 2 * 12 = 32 bytes.
  bytes g = fs_int_message(0, {5, 2, 1, 3, 100, 2, 4, 200});
  g.erase(g.begin());
  EXPECT_TRUE(proto_parse_gate_events(g.data(), (int)g.size(), &a, &b, ev, 40));
  EXPECT_EQ(b, 2);
  EXPECT_EQ(ev[1].slot, 2);
  EXPECT_EQ(ev[1].position, 4);
  EXPECT_EQ(ev[1].tick, 200);
  // With 31 bytes the second record is incomplete, and the whole payload is refused instead of
  // giving the first record alone.
  EXPECT_FALSE(proto_parse_gate_events(g.data(), (int)g.size() - 1, &a, &b, ev, 40));
  bytes neg = fs_int_message(0, {5, -1});
  neg.erase(neg.begin());
  EXPECT_FALSE(proto_parse_gate_events(neg.data(), (int)neg.size(), &a, &b, ev, 40));
  // Seven bytes cannot hold the race and the count, which need eight, so the count must not be
  // read at all.
  EXPECT_FALSE(proto_parse_gate_events(g.data(), 7, &a, &b, ev, 40));

  // The longest reliable payload holds 84 records, and all of them are read.
  EXPECT_EQ(net_gate_events_max, 84);
  bytes full = fs_int_message(0, {5, 84});
  full.erase(full.begin());
  // Two value bytes and two zeros are enough, since the largest number is 1083: it is stored as 3b
  // 04 00 00.
  for (int i = 0; i < 84; i++)
    for (int v : {1, i, 1000 + i}) full.insert(full.end(), {(uint8_t)v, (uint8_t)(v >> 8), 0, 0});
  // The payload is 8 + 84 * 12 = 1016 bytes, and 1022 with the 6 bytes before it. That fits the
  // receive size, while the next check shows that another 12-byte record would not, so 84 is the
  // true limit.
  ASSERT_LE(fs_reliable(0, 21, full).size(), (size_t)net_receive_size);
  EXPECT_GT(fs_reliable(0, 21, full).size() + 12, (size_t)net_receive_size);
  gate_event all[net_gate_events_max];
  EXPECT_TRUE(proto_parse_gate_events(full.data(), (int)full.size(), &a, &b, all, net_gate_events_max));
  EXPECT_EQ(b, 84);
  EXPECT_EQ(all[83].position, 83);
  EXPECT_EQ(all[83].tick, 1083);
}

// A race message of the minimum length always parses, so that the client can say why
// it cannot take it; its numbers are kept to what the race arithmetic can carry.
TEST(Protocol, RaceMessagesParseWithTheirFolderJudgedAndNumbersBounded) {
  uint8_t digest[20] = {};
  std::string with_zero("ab");
  // The zero is appended on its own because a string built from the literal "ab\0cd" would end at
  // it.
  with_zero.push_back('\0');
  with_zero += "cd";
  // A null kept means that only the length of the stored folder is compared, which must be the
  // folder's own length or 255, whichever is less.
  struct row {
    const char* name;
    std::string folder;
    int ok;
    const char* kept;
  } rows[] = {
      {"plain", "track1", 1, "track1"},
      {"255 bytes", std::string(255, 'a'), 1, nullptr},
      {"empty", "", 0, ""},
      {"a zero byte", with_zero, 0, "ab"},
      {"256 bytes", std::string(256, 'a'), 0, nullptr},
      {"900 bytes", std::string(900, 'b'), 0, nullptr},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    bytes m = fs_race(9, 12800, 3, 1700, digest, r.folder);
    race_announcement a;
    // An unusable folder does not make the parse fail. The verdict is in folder_ok, and the text
    // is still cut to fit: 256 and 900 bytes both leave 255.
    ASSERT_TRUE(proto_parse_race(m.data(), (int)m.size(), &a));
    EXPECT_EQ(a.folder_ok, r.ok);
    EXPECT_EQ(a.race_id, 9);
    if (r.kept) EXPECT_STREQ(a.folder, r.kept);
    else EXPECT_EQ(strlen(a.folder), std::min<size_t>(r.folder.size(), 255));
  }
  struct bounds {
    int length, laps, start, want_length, want_laps, want_start;
  } cases[] = {
      {12800, 3, 1700, 12800, 3, 1700},
      {-1, -2, -3, 0, 0, 0},
      {0x7fffffff, 0x7fffffff, 0x7fffffff, net_tick_max, net_laps_max, net_tick_max},
      {(int)0x80000000, (int)0x80000000, (int)0x80000000, 0, 0, 0},
  };
  // The three numbers are clamped, not refused: -1, -2 and -3 all become 0, and the largest int
  // becomes the limit of its own field, which for the laps is a different one.
  for (const bounds& c : cases) {
    bytes m = fs_race(1, c.length, c.laps, c.start, digest, "t");
    race_announcement a;
    ASSERT_TRUE(proto_parse_race(m.data(), (int)m.size(), &a));
    EXPECT_EQ(a.length, c.want_length) << c.length;
    EXPECT_EQ(a.laps, c.want_laps) << c.laps;
    EXPECT_EQ(a.start_tick, c.want_start) << c.start;
  }
}

TEST(Protocol, StateRecordsPastTheDatagramAreNotRead) {
  fs_state_record rec{};
  // The word holds the slot in its low six bits and the ping above them: 5 + 12 * 64 = 773, which
  // must come back as 5 and 12.
  rec.w = 5 | (12 << 6);
  rec.tick = 444;
  for (int i = 0; i < rider_state_frame_size; i++) rec.frame[i] = (uint8_t)i;
  bytes m = fs_states(1, 500, 0, {rec, rec});
  // The count follows the type and three integers, at 1 + 3 * 4 = 13. Changing its low byte is
  // enough for a small number.
  m[13] = 3;  // claims three records, holds two
  int race, tick, echo, count;
  ASSERT_TRUE(proto_parse_states(m.data(), (int)m.size(), &race, &tick, &echo, &count));
  EXPECT_EQ(count, 3);
  state_record r;
  ASSERT_TRUE(proto_parse_state_record(m.data(), (int)m.size(), 1, &r));
  EXPECT_EQ(r.slot, 5);
  EXPECT_EQ(r.ping, 12);
  EXPECT_EQ(r.tick, 444);
  EXPECT_EQ(r.frame[38], 38);
  // Index 2 lies within the claimed count but past the received bytes, so the record parser must
  // go by the length and not by the header. One byte less also loses record 1.
  EXPECT_FALSE(proto_parse_state_record(m.data(), (int)m.size(), 2, &r));
  EXPECT_FALSE(proto_parse_state_record(m.data(), (int)m.size() - 1, 1, &r));
  EXPECT_FALSE(proto_parse_state_record(m.data(), (int)m.size(), -1, &r));
  EXPECT_FALSE(proto_parse_state_record(m.data(), 10, 0, &r));
  // The header gives its count as it is; the client judges it.
  for (int bad : {-1, 41, 0x7fffffff}) {
    proto_put_int(m.data() + 13, bad);
    ASSERT_TRUE(proto_parse_states(m.data(), (int)m.size(), &race, &tick, &echo, &count));
    EXPECT_EQ(count, bad);
  }
}

TEST(Protocol, RiderInfoTextLongAndShortForms) {
  // Zeroed, so that the four skin fields start empty; the long form still writes their separators,
  // hence the four bars in a row.
  rider_info r{};
  snprintf(r.bike, sizeof r.bike, "crf250(2009)");
  snprintf(r.number, sizeof r.number, "12");
  snprintf(r.name, sizeof r.name, "Rider");
  char text[1024];
  int n = proto_rider_info_text(text, net_client_info_text_max, &r);
  EXPECT_EQ(std::string(text, (size_t)n), "crf250(2009)||||\n12\nRider");

  snprintf(r.gear, sizeof r.gear, "@rider_body-red.png");
  snprintf(r.bike_skin, sizeof r.bike_skin, "@crf250-blue.png");
  snprintf(r.wheels, sizeof r.wheels, "@wheels-gold.png");
  snprintf(r.helmet, sizeof r.helmet, "@rider_head-star.png");
  n = proto_rider_info_text(text, net_client_info_text_max, &r);
  std::string full = "crf250(2009)|@rider_body-red.png|@crf250-blue.png|@wheels-gold.png|@rider_head-star.png\n12\nRider";
  EXPECT_EQ(std::string(text, (size_t)n), full);
  // One character short of the long form: the short form without skins.
  n = proto_rider_info_text(text, (int)full.size() - 1, &r);
  // The short form drops the bars together with the skins, and the number and name survive whole.
  EXPECT_EQ(std::string(text, (size_t)n), "crf250(2009)\n12\nRider");

  // Left unset on purpose of the check: each field compared below must have been written by the
  // parser.
  rider_info back;
  proto_parse_rider_info_text((const uint8_t*)full.data(), (int)full.size(), &back);
  EXPECT_STREQ(back.bike, "crf250(2009)");
  EXPECT_STREQ(back.gear, "@rider_body-red.png");
  EXPECT_STREQ(back.bike_skin, "@crf250-blue.png");
  EXPECT_STREQ(back.wheels, "@wheels-gold.png");
  EXPECT_STREQ(back.helmet, "@rider_head-star.png");
  EXPECT_STREQ(back.number, "12");
  EXPECT_STREQ(back.name, "Rider");
}

TEST(Protocol, RiderInfoTextFromTheServerIsSplitSafely) {
  // A null bike or name stands for text too long for its field, which must be cut to the field's
  // size less the final zero. Other rows show "1234" cut to "123", skin names with a path in them
  // coming back empty while a plain "b" is kept, a sixth part ignored, and missing lines giving
  // empty fields.
  struct row {
    std::string text;
    const char *bike, *gear, *helmet, *number, *name;
  } rows[] = {
      {"kx250f", "kx250f", "", "", "", ""},
      {"kx250f\n1234\nLong Name", "kx250f", "", "", "123", "Long Name"},
      {"a|b\n7", "a", "b", "", "7", ""},
      {"a|/etc/passwd|x|y|../../up\n1\nn", "a", "", "", "1", "n"},
      {"a|@ok.png|@b.png|@c.png|@d.png|extra\n1\nn", "a", "@ok.png", "@d.png", "1", "n"},
      {"", "", "", "", "", ""},
      {std::string(200, 'b') + "\n1\n" + std::string(200, 'n'), nullptr, "", "", "1", nullptr},
  };
  for (const row& x : rows) {
    SCOPED_TRACE(x.text.substr(0, 40));
    rider_info r;
    proto_parse_rider_info_text((const uint8_t*)x.text.data(), (int)x.text.size(), &r);
    if (x.bike) EXPECT_STREQ(r.bike, x.bike);
    else EXPECT_EQ(strlen(r.bike), sizeof r.bike - 1);
    EXPECT_STREQ(r.gear, x.gear);
    EXPECT_STREQ(r.helmet, x.helmet);
    EXPECT_STREQ(r.number, x.number);
    if (x.name) EXPECT_STREQ(r.name, x.name);
    else EXPECT_EQ(strlen(r.name), sizeof r.name - 1);
  }
}

TEST(Protocol, LoginProofIsTheReversedDigestHeadOfPasswordAndToken) {
  uint8_t proof[4];
  // A null password means that none is set and gives four zeros whatever the token is. This
  // differs from an empty password, which is hashed below.
  proto_login_proof(nullptr, 0x12345678, proof);
  // The parentheses around the braced list are needed, because the macro would otherwise split it
  // at its commas.
  EXPECT_EQ(bytes(proof, proof + 4), (bytes{0, 0, 0, 0}));
  // RIPEMD-160("secret" 78 56 34 12) begins dc 6f 87 5c.
  proto_login_proof("secret", 0x12345678, proof);
  EXPECT_EQ(bytes(proof, proof + 4), (bytes{0x5c, 0x87, 0x6f, 0xdc}));
  // An empty password that is set still hashes the token: RIPEMD-160(78 56 34 12) begins 10 db 62 cc.
  proto_login_proof("", 0x12345678, proof);
  EXPECT_EQ(bytes(proof, proof + 4), (bytes{0xcc, 0x62, 0xdb, 0x10}));
}
