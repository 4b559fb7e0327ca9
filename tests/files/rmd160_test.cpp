// RIPEMD-160 against the published test vectors, fed whole and in pieces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/rmd160.h"

namespace {

// Writes the high half of each byte first in lower-case digits, so 0x8e becomes "8e" and 20 bytes
// give the 40 characters the tables hold.
std::string hex(const unsigned char* d) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 20; i++) {
    out.push_back(digits[d[i] >> 4]);
    out.push_back(digits[d[i] & 15]);
  }
  return out;
}

std::string digest_of(const std::string& data) {
  rmd160_context c;
  rmd160_init(&c);
  rmd160_update(&c, data.data(), data.size());
  rmd160_final(&c);
  return hex(c.digest);
}

struct vector_case {
  std::string input;
  const char* digest;
};

// The inputs also cover padding: the 56-byte text leaves no room for the length in its first
// block, and the million letters fill exactly 15625 blocks, so their padding takes a block of its
// own.
TEST(Rmd160, PublishedTestVectors) {
  const vector_case cases[] = {
      {"", "9c1185a5c5e9fc54612808977ee8f548b2258d31"},
      {"a", "0bdc9d2d256b3ee9daae347be6f4dc835a467ffe"},
      {"abc", "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
      {"message digest", "5d0689ef49d2fae572b881b123a85ffa21595f36"},
      {"abcdefghijklmnopqrstuvwxyz", "f71c27109c692c1b56bbdceb5b9d2865b3708dbc"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "12a053384a9c0c88e405a06c27dcf49ada62eb2b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "b0e20b6e3116640286ed3a87a5713079b21f5189"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "9b752e45573d4b39f4dbd3323cab82bf63326bfb"},
      {std::string(1000000, 'a'), "52783243c1697bdbe16d37f97f68f08325dc1528"},
  };
  for (const vector_case& c : cases) EXPECT_EQ(digest_of(c.input), c.digest) << c.input.substr(0, 40);
}

TEST(Rmd160, PiecesOfAnySizeGiveTheSameDigest) {
  std::string data;
  // The product alone repeats after 256 bytes, or four blocks. The shifted term adds 32 over that
  // distance, so blocks that close together differ and one taken twice or out of order would show.
  for (int i = 0; i < 5000; i++) data.push_back((char)(i * 131 + (i >> 3)));
  const std::string whole = digest_of(data);
  for (size_t piece : {1, 3, 55, 56, 63, 64, 65, 127, 128, 1000, 4999}) {
    rmd160_context c;
    rmd160_init(&c);
    for (size_t at = 0; at < data.size(); at += piece)
      rmd160_update(&c, data.data() + at, std::min(piece, data.size() - at));
    rmd160_final(&c);
    EXPECT_EQ(hex(c.digest), whole) << "pieces of " << piece;
  }
  // Uneven pieces, empty updates included.
  rmd160_context c;
  rmd160_init(&c);
  size_t at = 0;
  // The steps run 0, 3, 24, 74, 36 and so on, so the first update is an empty one. The minimum
  // with what is left makes the last piece end exactly at the end of the data.
  for (size_t step = 0; at < data.size(); step = (step * 7 + 3) % 97) {
    size_t n = std::min(step, data.size() - at);
    rmd160_update(&c, data.data() + at, n);
    at += n;
  }
  rmd160_final(&c);
  EXPECT_EQ(hex(c.digest), whole);
}

TEST(Rmd160, LengthsAroundTheBlockEdge) {
  // Every length from 0 to 130 digests the same piecewise as whole; and the padding
  // boundary lengths 55 and 56 differ from each other.
  std::string data(130, 'q');
  for (size_t n = 0; n <= data.size(); n++) {
    rmd160_context c;
    rmd160_init(&c);
    for (size_t i = 0; i < n; i++) rmd160_update(&c, &data[i], 1);
    rmd160_final(&c);
    EXPECT_EQ(hex(c.digest), digest_of(data.substr(0, n))) << n;
  }
  // 55 bytes, the 0x80 byte and the 8-byte length fill one block of 64 exactly; one byte more
  // pushes the length into a second block.
  EXPECT_NE(digest_of(std::string(55, 'q')), digest_of(std::string(56, 'q')));
}

// Several of the refused texts are 40 characters long, such as the ones with a leading blank, a
// dash or "0x", so a length check alone would not turn them away.
TEST(Rmd160, EqualHex) {
  rmd160_context c;
  rmd160_init(&c);
  rmd160_update(&c, "abc", 3);
  rmd160_final(&c);
  struct {
    const char* text;
    int equal;
  } cases[] = {
      {"8eb208f7e05d987a9b044a8e98c6b087f15a0bfc", 1},
      {"8EB208F7E05D987A9B044A8E98C6B087F15A0BFC", 1},
      {"8eb208f7e05d987a9b044a8e98c6b087f15a0bfd", 0},
      {"9eb208f7e05d987a9b044a8e98c6b087f15a0bfc", 0},
      {"8eb208f7e05d987a9b044a8e98c6b087f15a0b", 0},  // short: never read past the end
      {"", 0},
      {"8eb208f7e05d987a9b044a8e98c6b087f15a0bfg", 0},
      {" 8eb208f7e05d987a9b044a8e98c6b087f15a0bf", 0},
      {"8eb208f7e05d987a9b04-a8e98c6b087f15a0bfc", 0},
      {"0x8eb208f7e05d987a9b044a8e98c6b087f15a0b", 0},
  };
  for (const auto& k : cases) EXPECT_EQ(rmd160_equal_hex(k.text, c.digest), k.equal) << k.text;
  EXPECT_EQ(rmd160_equal_hex(nullptr, c.digest), 0);
}

}  // namespace
