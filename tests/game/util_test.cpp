// The console ring, interning and heap sort as the rest of the game relies on them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/util.h"

namespace {

// The ring and the clock are globals, so each test starts with an empty console at time 0.
struct ConsoleTest : ::testing::Test {
  void SetUp() override {
    console_clear();
    game_clock = 0;
  }
};

TEST_F(ConsoleTest, RingKeepsTheLast1000LinesAndOverwritesTheOldest) {
  for (int i = 0; i < 1001; i++) console_printf("message %d", i);
  EXPECT_STREQ(console_ring.lines[0], "message 1000");  // the 1001st took the first line
  EXPECT_STREQ(console_ring.lines[1], "message 1");
  // 1001 lines were written, and 1001 mod 1000 is 1. That slot holds the oldest line, which the
  // next print replaces.
  EXPECT_EQ(console_ring.write_index, 1);
  // console_line counts back from the newest line: 0 is the latest, 999 the oldest still kept.
  EXPECT_STREQ(console_line(0), "message 1000");
  EXPECT_STREQ(console_line(999), "message 1");
}

TEST_F(ConsoleTest, LongTextsAreCutAt127AndNewlinesStay) {
  std::string long_text(300, 'a');
  console_print(long_text.c_str());
  EXPECT_EQ(strlen(console_line(0)), 127u);
  console_print("two\nlines\n");
  EXPECT_STREQ(console_line(0), "two\nlines\n");
}

TEST_F(ConsoleTest, VisibleLinesStay2sThenGoOneEvery5s) {
  int visible = 0;
  for (int i = 0; i < 6; i++) visible = console_print("x");
  // Six prints, but at most five lines show at once.
  EXPECT_EQ(visible, 5);
  // Expiry runs once per frame; frames of 1/64 s over 30 s of game time.
  struct Expect { double at; int visible; };
  // The first line goes at 2 s, the next ones at 7, 12, 17 and 22 s; the samples lie just beside
  // these moments.
  const Expect timeline[] = {{1.9, 5}, {2.1, 4}, {6.9, 4}, {7.2, 3}, {12.2, 2}, {17.2, 1}, {22.2, 0}, {30, 0}};
  size_t next = 0;
  for (int frame = 1; frame <= 30 * 64; frame++) {
    game_clock = frame / 64.0;
    console_expire();
    while (next < std::size(timeline) && game_clock >= timeline[next].at) {
      EXPECT_EQ(console_ring.visible, timeline[next].visible) << "at " << game_clock;
      next++;
    }
  }
}

TEST(RingIndex, IsNeverNegative) {
  // In C++ -1 % 1000 is -1, so a plain remainder would index before the array.
  EXPECT_EQ(ring_index(-1, 1000), 999);
  EXPECT_EQ(ring_index(-1000, 1000), 0);
  EXPECT_EQ(ring_index(-1001, 1000), 999);
  EXPECT_EQ(ring_index(1000, 1000), 0);
  EXPECT_EQ(ring_index(1234, 1000), 234);
}

TEST(InternString, OneCopyPerTextAndCaseMatters) {
  // Two arrays with equal text at different addresses: interning must compare characters, and
  // return neither buffer.
  char a[] = "right ctrl";
  char b[] = "right ctrl";
  const char* first = intern_string(a);
  EXPECT_EQ(first, intern_string(b));
  EXPECT_NE(first, (const char*)a);
  EXPECT_NE(first, intern_string("Right Ctrl"));
  // Each temporary string dies after its call, and the pointer handed out earlier must survive the
  // growth.
  for (int i = 0; i < 100; i++) intern_string(std::to_string(i).c_str());  // grows the table
  EXPECT_EQ(first, intern_string("right ctrl"));
}

struct Record {
  int key;
  int payload;
};

int by_key(const void* a, const void* b) {
  int x = ((const Record*)a)->key, y = ((const Record*)b)->key;
  // Gives -1, 0 or 1 without a subtraction of the keys, which could overflow.
  return (x > y) - (x < y);
}

TEST(HeapSort, SortsRecordsOfAnyCount) {
  srand(7);
  for (size_t count : {0u, 1u, 2u, 3u, 16u, 17u, 1000u}) {
    std::vector<Record> v(count);
    // Only 50 different keys, so 1000 records must contain duplicates. The payload is the original
    // position and identifies each record after sorting; the order among equal keys is not
    // checked.
    for (size_t i = 0; i < count; i++) v[i] = {rand() % 50, (int)i};
    std::vector<Record> before = v;
    heap_sort(v.data(), v.size(), sizeof(Record), by_key);
    for (size_t i = 1; i < count; i++) ASSERT_LE(v[i - 1].key, v[i].key) << "count " << count;
    // Same multiset: every payload still present once.
    std::vector<int> seen(count, 0);
    for (const Record& r : v) seen[r.payload]++;
    for (size_t i = 0; i < count; i++) EXPECT_EQ(seen[i], 1);
    if (count == 1) { EXPECT_EQ(v[0].payload, before[0].payload); }
  }
}

}  // namespace
