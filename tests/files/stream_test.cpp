// Streams over plain files, archive members and gzip data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/search.h"
#include "files/stream.h"
#include "files/stream_internal.h"
#include "support/files_roots.h"

namespace {

// 20000 bytes that compress to well over one 16 KiB input block... and some text.
std::string sample_data(size_t n = 20000) {
  std::string out;
  // The fixed seed makes the data the same on every run, and a shorter sample is a prefix of a
  // longer one.
  uint32_t x = 12345;
  while (out.size() < n) {
    x = x * 1103515245u + 12345u;
    // About one byte in seven is a newline, which gives short lines; the letters come from higher
    // bits of the same number.
    out.push_back((x >> 16) % 7 == 0 ? '\n' : (char)('a' + (x >> 20) % 26));
  }
  return out;
}

// A short read does not end the loop, only zero or a negative result does, so the end of data and
// an error look alike to the caller. The chunk must be positive.
std::string read_in_chunks(stream* s, int chunk) {
  std::string out;
  std::vector<char> buf(chunk);
  for (;;) {
    int n = stream_read(s, buf.data(), chunk);
    if (n <= 0) break;
    out.append(buf.data(), n);
  }
  return out;
}

TEST(StreamGzip, ReadsOfAnySizeReturnTheInflatedBytesInOrder) {
  files_temp_roots roots;
  const std::string data = sample_data(60000);
  files_write(roots.install + "big.gz", files_gzip(data));
  // One byte at a time, sizes on both sides of 1024, and 70000, which asks for more than the 60000
  // bytes there are.
  for (int chunk : {1, 1023, 1024, 1025, 5000, 70000}) {
    stream* s = stream_open("@big", "rb");
    ASSERT_TRUE(s) << chunk;
    EXPECT_EQ(read_in_chunks(s, chunk), data) << "chunk " << chunk;
    // The end must hold after it was reached: another read still reports it, and a read of zero
    // bytes returns 0 without needing a buffer.
    EXPECT_EQ(stream_getc(s), -1);
    EXPECT_EQ(stream_read(s, nullptr, 0), 0);
    stream_close(s);
  }
  stream* s = stream_open("@big", "rb");
  ASSERT_TRUE(s);
  EXPECT_EQ(files_read_all(s), data);
  stream_close(s);
}

TEST(StreamGzip, HeaderFieldsAreSkipped) {
  files_temp_roots roots;
  const std::string data = "payload\nline two\n";
  // The single bits switch on one optional gzip header feature each; 0x1e and 0x1f combine them,
  // so the fields must also be skipped in their right order.
  for (int flags : {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1e, 0x1f}) {
    files_write(roots.install + "h.gz", files_gzip(data, flags));
    stream* s = stream_open("@h", "rb");
    ASSERT_TRUE(s) << flags;
    EXPECT_EQ(files_read_all(s), data) << flags;
    stream_close(s);
  }
}

TEST(StreamGzip, BadHeadersFailTheOpen) {
  files_temp_roots roots;
  std::string good = files_gzip("data");
  std::vector<std::string> bad = {
      "", "\x1f", std::string("\x1f\x8b\x08", 3), "PK\x03\x04 not gzip at all",
  };
  // The upper three bits of the flag byte, at offset 3, are reserved in gzip, and a header that
  // sets one is refused.
  for (int bit : {0x20, 0x40, 0x80}) {
    std::string b = good;
    b[3] = (char)bit;
    bad.push_back(b);
  }
  std::string method = good;
  // Offset 2 holds the compression method. Deflate is 8, so 9 must be refused.
  method[2] = 9;
  bad.push_back(method);
  // The explicit length keeps the zero bytes, which would otherwise end the string. Ten fixed
  // header bytes are followed by one byte where a two-byte field is due.
  bad.push_back(std::string("\x1f\x8b\x08\x04\0\0\0\0\0\xff\x10", 11));  // extra field cut short
  bad.push_back(std::string("\x1f\x8b\x08\x02\0\0\0\0\0\xff\x10", 11));  // header CRC cut short
  for (size_t i = 0; i < bad.size(); i++) {
    files_write(roots.install + "b.gz", bad[i]);
    stream* s = stream_open("@b", "rb");
    EXPECT_EQ(s, nullptr) << "case " << i;
    if (s) stream_close(s);
  }
}

TEST(StreamGzip, TruncatedDataEndsCleanlyWithAPrefix) {
  files_temp_roots roots;
  const std::string data = sample_data(30000);
  const std::string gz = files_gzip(data);
  // Steps by single bytes up to 40, so that each cut through the fixed header is tried, then by
  // 397 to keep the run short.
  for (size_t cut = 0; cut < gz.size(); cut += cut < 40 ? 1 : 397) {
    files_write(roots.install + "t.gz", gz.substr(0, cut));
    stream* s = stream_open("@t", "rb");
    // A cut inside the header may make the open fail; the checks below are for streams that did
    // open.
    if (!s) continue;
    std::string got = read_in_chunks(s, 1000);
    EXPECT_LE(got.size(), data.size());
    // Whatever was inflated before the cut has to match the original from its first byte.
    EXPECT_EQ(got, data.substr(0, got.size())) << "cut " << cut;
    EXPECT_EQ(stream_getc(s), -1);
    stream_close(s);
  }
}

TEST(StreamGzip, CorruptDataEndsWithoutLooping) {
  files_temp_roots roots;
  const std::string data = sample_data(30000);
  const std::string gz = files_gzip(data);
  // Starting at 10 leaves the fixed header intact, which is why the open is asserted here and
  // merely tried in the truncation test.
  for (size_t at = 10; at < gz.size(); at += 211) {
    std::string bad = gz;
    bad[at] ^= 0x5a;
    files_write(roots.install + "c.gz", bad);
    stream* s = stream_open("@c", "rb");
    ASSERT_TRUE(s);
    // The content is not compared, because damaged deflate data can still decode to wrong bytes.
    // What counts is that reading ends and stays ended.
    std::string got = files_read_all(s);  // must return
    EXPECT_EQ(stream_getc(s), -1);
    stream_close(s);
  }
}

TEST(StreamGzip, MemberIsNotReadPastItsSize) {
  files_temp_roots roots;
  const std::string a = sample_data(40000), b = "second member";
  const std::string gza = files_gzip(a);
  // The first member's compressed bytes cut short inside the archive: the stream must
  // stop at its size and never inflate the bytes of the next member.
  files_write(roots.install + "z.saf", files_archive({{"a.gz", gza}, {"b.gz", files_gzip(b)},
                                                      {"c.gz", gza.substr(0, gza.size() / 2)},
                                                      {"d.gz", files_gzip(a)}}));
  stream* s = stream_open("@a", "rb");
  ASSERT_TRUE(s);
  EXPECT_EQ(read_in_chunks(s, 4096), a);
  stream_close(s);
  s = stream_open("@b", "rb");
  ASSERT_TRUE(s);
  EXPECT_EQ(files_read_all(s), b);
  stream_close(s);
  s = stream_open("@c", "rb");
  ASSERT_TRUE(s);
  std::string part = files_read_all(s);
  // Half of the compressed data must yield less than the whole text, and the next check wants that
  // part to be a true prefix, with nothing from another member behind it.
  EXPECT_LT(part.size(), a.size());
  EXPECT_EQ(part, a.substr(0, part.size()));
  stream_close(s);
}

TEST(StreamGzip, SecondGzipMemberInAFileIsIgnored) {
  files_temp_roots roots;
  // The gzip format allows members to be joined and common tools unpack them all, but this stream
  // ends after the first.
  files_write(roots.install + "two.gz", files_gzip("first") + files_gzip("second"));
  stream* s = stream_open("@two", "rb");
  ASSERT_TRUE(s);
  EXPECT_EQ(files_read_all(s), "first");
  stream_close(s);
}

TEST(StreamGzip, PlainPathFallsBackToGz) {
  files_temp_roots roots;
  files_write(roots.base + "/only.gz", files_gzip("zipped"));
  stream* s = stream_open((roots.base + "/only").c_str(), "rb");
  ASSERT_TRUE(s);
  EXPECT_EQ(files_read_all(s), "zipped");
  EXPECT_EQ(stream_seek(s, 0), 0);  // gzip streams do not seek
  stream_close(s);
}

TEST(StreamMember, ReadsExactlyItsSize) {
  files_temp_roots roots;
  files_write(roots.install + "z.saf", files_archive({{"ten", "0123456789"}, {"next", "NEXTDATA"}}));
  stream* s = stream_open("@ten", "rb");
  ASSERT_TRUE(s);
  char buf[64];
  // Asking for 64 bytes returns the 10 the member has; "NEXTDATA" must not follow. The read adds
  // no terminator, so the comparison passes the length.
  EXPECT_EQ(stream_read(s, buf, sizeof buf), 10);
  EXPECT_EQ(std::string(buf, 10), "0123456789");
  EXPECT_EQ(stream_read(s, buf, sizeof buf), 0);
  EXPECT_EQ(stream_getc(s), -1);
  EXPECT_EQ(stream_gets(s, buf, sizeof buf), nullptr);
  // Back to the start: the whole member again, up to its size.
  EXPECT_EQ(stream_seek(s, 0), 1);
  EXPECT_EQ(files_read_all(s), "0123456789");
  // Offsets count from the member's start, not the archive's: 7 leaves "789".
  EXPECT_EQ(stream_seek(s, 7), 1);
  EXPECT_EQ(files_read_all(s), "789");
  // Seeking to the size itself is refused, and the position stays at 10, where the last read
  // ended.
  EXPECT_EQ(stream_seek(s, 10), 0);
  EXPECT_EQ(stream_position(s), 10u);
  stream_close(s);
}

TEST(StreamPushback, ByteIsReturnedFirstAndCountedOnce) {
  files_temp_roots roots;
  files_write(roots.install + "p", "abc\ndef");
  // Each round uses another read call, since each has to deliver the pushed-back byte before going
  // on in the file.
  for (int reader = 0; reader < 3; reader++) {
    stream* s = stream_open("@p", "rb");
    ASSERT_TRUE(s);
    EXPECT_EQ(stream_getc(s), 'a');
    EXPECT_EQ(stream_getc(s), 'b');
    // Two bytes were read, so giving one back moves the position from 2 to 1.
    stream_unget(s, 'b');
    EXPECT_EQ(stream_position(s), 1u);
    char buf[16] = {};
    if (reader == 0) {
      EXPECT_EQ(stream_getc(s), 'b');
      EXPECT_EQ(stream_getc(s), 'c');
    } else if (reader == 1) {
      EXPECT_STREQ(stream_gets(s, buf, sizeof buf), "bc\n");
    } else {
      EXPECT_EQ(stream_read(s, buf, 3), 3);
      EXPECT_EQ(std::string(buf, 3), "bc\n");
    }
    EXPECT_EQ(files_read_all(s).back(), 'f');
    // The file has 7 bytes. Counting the pushed-back byte twice would give 8.
    EXPECT_EQ(stream_position(s), 7u);
    stream_close(s);
  }
}

TEST(StreamGets, LinesAndTheLastLineWithoutNewline) {
  files_temp_roots roots;
  files_write(roots.install + "l", "one\ntwo\nlast");
  stream* s = stream_open("@l", "rb");
  ASSERT_TRUE(s);
  char buf[8];
  // The size includes the terminator: with 1 there is room for nothing else, so the result is an
  // empty string, not null, and no input is consumed. A size of 3 below takes two characters and
  // leaves the rest of the line.
  EXPECT_STREQ(stream_gets(s, buf, 1), "");
  EXPECT_STREQ(stream_gets(s, buf, sizeof buf), "one\n");
  EXPECT_STREQ(stream_gets(s, buf, 3), "tw");
  EXPECT_STREQ(stream_gets(s, buf, sizeof buf), "o\n");
  EXPECT_STREQ(stream_gets(s, buf, sizeof buf), "last");
  EXPECT_EQ(stream_gets(s, buf, sizeof buf), nullptr);
  stream_close(s);
}

TEST(StreamWrite, WritesThroughEveryCall) {
  files_temp_roots roots;
  stream* s = stream_open("@out/w.txt", "wb");
  ASSERT_TRUE(s);
  // The result is the number of bytes written, not the character as with the C library's putc.
  EXPECT_EQ(stream_putc(s, 'A'), 1);
  EXPECT_GE(stream_puts(s, "bc"), 0);
  EXPECT_EQ(stream_write(s, "\0de", 3), 3);
  // The flush lets the file be read back while the stream is still open.
  EXPECT_EQ(stream_flush(s), 0);
  // The length is given because the text holds a zero byte.
  EXPECT_EQ(files_slurp(roots.home + "out/w.txt"), std::string("Abc\0de", 6));
  stream_close(s);
  s = stream_open("@out/w.txt", "ab");
  ASSERT_TRUE(s);
  stream_puts(s, "+");
  stream_close(s);
  EXPECT_EQ(files_slurp(roots.home + "out/w.txt"), std::string("Abc\0de+", 7));
}

TEST(StreamBackup, CopiesToTheFirstFreeNumber) {
  files_temp_roots roots;
  const std::string path = roots.base + "/cfg";
  files_write(path, "current");
  files_write(path + ".~1~", "one");
  files_write(path + ".~2~", "two");
  // The leading "~" asks for a copy of the old file before "wb" empties it. Numbers 1 and 2 are
  // taken, so the copy becomes ".~3~" and the older ones stay as they were.
  stream* s = stream_open(path.c_str(), "~wb");
  ASSERT_TRUE(s);
  stream_puts(s, "new");
  stream_close(s);
  EXPECT_EQ(files_slurp(path + ".~3~"), "current");
  EXPECT_EQ(files_slurp(path), "new");
  EXPECT_EQ(files_slurp(path + ".~1~"), "one");
  // A missing file is simply created.
  s = stream_open((roots.base + "/fresh").c_str(), "~wb");
  ASSERT_TRUE(s);
  stream_close(s);
  EXPECT_FALSE(files_exists(roots.base + "/fresh.~1~"));
}

TEST(StreamOpen, MissingFilesFail) {
  files_temp_roots roots;
  EXPECT_EQ(stream_open("@nothing", "rb"), nullptr);
  EXPECT_EQ(stream_open((roots.base + "/no/such").c_str(), "rb"), nullptr);
  // Closing a null stream must be harmless, so callers may close after a failed open.
  stream_close(nullptr);
}

}  // namespace
