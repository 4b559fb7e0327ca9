// A corpus of truncated, oversized and garbage archives and gzip files: building the
// index, opening every name and reading every stream (bytes, blocks, lines and
// scanf) must end without a crash, a hang or a read outside the data. Run under the
// sanitizers in CI.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "files/search.h"
#include "files/stream.h"
#include "support/files_roots.h"

namespace {

struct bytes_rng {
  uint32_t x;
  uint32_t next() {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  }
  std::string garbage(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; i++) s.push_back((char)(next() >> 24));
    return s;
  }
};

// Reads a stream every way a reader might, with a bound that catches a loop.
void drain(const char* name, int how) {
  stream* s = stream_open(name, "rb");
  if (!s) return;
  size_t steps = 0;
  const size_t bound = 50u * 1000 * 1000;
  char buf[2048];
  switch (how % 4) {
    case 0:
      while (stream_getc(s) >= 0 && ++steps < bound) {
      }
      break;
    case 1:
      while (stream_read(s, buf, (int)(sizeof buf - (steps % 7))) > 0 && ++steps < bound) {
      }
      break;
    case 2:
      while (stream_gets(s, buf, (int)(sizeof buf - (steps % 300))) && ++steps < bound) {
      }
      break;
    default:
      for (;;) {
        char word[64], set[64];
        int i;
        float f;
        stream_scanf(s, " %1[#]%*[^\n]", set);
        stream_scanf(s, " %63s %d %f", word, &i, &f);
        stream_scanf(s, "%63[^\n] %3c", set, word);
        if (stream_getc(s) < 0 || ++steps >= bound) break;
      }
  }
  EXPECT_LT(steps, bound) << name << " did not end";
  stream_close(s);
}

void drain_everything(int seed) {
  const char* const* names = list_files();
  ASSERT_TRUE(names);
  int how = seed;
  for (; *names; names++) {
    std::string at = std::string("@") + *names;
    drain(at.c_str(), how++);
    // The ".gz"-less name reads the same member through gzip.
    if (at.size() > 3 && at.compare(at.size() - 3, 3, ".gz") == 0) drain(at.substr(0, at.size() - 3).c_str(), how++);
  }
}

std::string valid_gzip(size_t n) {
  std::string data;
  for (size_t i = 0; i < n; i++) data.push_back((char)('a' + (i * 7 + i / 13) % 26));
  return files_gzip(data, 0x1e);
}

TEST(BrokenInput, TruncatedArchivesAndGzip) {
  const std::string gz = valid_gzip(40000);
  const std::string archive = files_archive({{"a.txt", "hello\n1 2 3\n"}, {"b.gz", gz}, {"c/d", "x"}});
  for (size_t cut = 0; cut <= archive.size(); cut += cut < 64 ? 1 : 509) {
    files_temp_roots roots;
    files_write(roots.install + "t.saf", archive.substr(0, cut));
    files_write(roots.install + "t.gz", gz.substr(0, std::min(cut, gz.size())));
    drain_everything((int)cut);
  }
}

TEST(BrokenInput, GarbageArchivesAndGzip) {
  bytes_rng rng{2463534242u};
  for (int round = 0; round < 60; round++) {
    files_temp_roots roots;
    std::string g = rng.garbage(rng.next() % 5000);
    files_write(roots.install + "g.saf", g);
    // A directory that looks right over garbage data.
    files_write(roots.install + "h.saf",
                std::to_string(rng.next() % 3000) + " m.gz\n" + std::to_string(rng.next() % 100) + " n\n-\n" + g);
    // Garbage after a good gzip header, and a good archive of garbage gzip members.
    files_write(roots.install + "x.gz", std::string("\x1f\x8b\x08\x00\0\0\0\0\0\xff", 10) + g);
    files_write(roots.install + "y.saf", files_archive({{"p.gz", g}, {"q.gz", "\x1f\x8b\x08" + g}, {"r", g}}));
    // Flipped bytes in a good gzip file.
    std::string flipped = valid_gzip(20000);
    for (int k = 0; k < 4; k++) flipped[10 + rng.next() % (flipped.size() - 10)] ^= (char)(1 + rng.next() % 255);
    files_write(roots.install + "f.gz", flipped);
    drain_everything(round);
  }
}

TEST(BrokenInput, OversizedCountsAndFields) {
  files_temp_roots roots;
  const std::vector<std::string> archives = {
      "2147483647 big\n-\nabc",
      "4294967295 big\n-\nabc",
      "4294967296 big\n-\nabc",
      "9223372036854775807 big\n-\nabc",
      "9223372036854775808 big\n-\nabc",
      "-9223372036854775808 big\n-\nabc",
      "3 a\n9223372036854775800 big\n-\nabc",
      "0 " + std::string(1021, 'n') + "\n-\n",
      std::string(100000, '\n'),
      std::string(100000, '0'),
      "3 a\n" + std::string(5000, '-') + "\n-\nabc",
      "3 a\n-\n",  // data missing
      std::string("3 a\0b\n-\nabc", 12),
  };
  for (size_t i = 0; i < archives.size(); i++) files_write(roots.install + "o" + std::to_string(i) + ".saf", archives[i]);
  // gzip headers whose optional fields claim more than the block holds.
  files_write(roots.install + "e1.gz", std::string("\x1f\x8b\x08\x04\0\0\0\0\0\xff\xff\xff", 12) + "short");
  files_write(roots.install + "e2.gz", std::string("\x1f\x8b\x08\x08\0\0\0\0\0\xff", 10) + std::string(20000, 'n'));
  files_write(roots.install + "e3.gz", std::string("\x1f\x8b\x08\x10\0\0\0\0\0\xff", 10) + std::string(17000, 'c'));
  files_write(roots.install + "e4.gz", std::string("\x1f\x8b\x08\x1e\0\0\0\0", 8));
  // A big inflation: 8 MiB of zeros from a few KiB.
  files_write(roots.install + "zeros.gz", files_gzip(std::string(8u << 20, '\0')));
  drain_everything(0);
  stream* s = stream_open("@zeros", "rb");
  ASSERT_TRUE(s);
  size_t total = 0;
  char buf[65536];
  int n;
  while ((n = stream_read(s, buf, sizeof buf)) > 0) total += (size_t)n;
  EXPECT_EQ(total, 8u << 20);
  stream_close(s);
  EXPECT_EQ(stream_open("@big", "rb"), nullptr);
}

}  // namespace
