// RIPEMD-160 (ISO/IEC 10118-3): the start-up data check, track digests, the login
// proof and the terrain loader's height digest all use it. The compression function
// is written out step by step (five rounds of sixteen steps on each of the two lines),
// since digests run over whole track files at every track load.
#include "files/rmd160.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Turns a message of any length into a 20-byte digest held in a context. rmd160_init must come
// first, then any number of rmd160_update calls, then rmd160_final once. Update gathers bytes into
// 64-byte blocks and passes each full one to rmd160_compress, which folds it into five state
// words; final pads the rest, adds the message length and writes out the state. How the message is
// cut into update calls does not affect the result.
inline uint32_t rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// The five boolean functions.
inline uint32_t f_xor(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
// Bitwise choice: where x has a 1 the bit comes from y, elsewhere from z. With x = 0xF0, y = 0xAA
// and z = 0x55 the low byte is 0xA5.
inline uint32_t f_mux(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
inline uint32_t f_ornot(uint32_t x, uint32_t y, uint32_t z) { return (x | ~y) ^ z; }
// The same kind of choice steered by z: a 1 takes x, a 0 takes y. The three values above give
// 0xFA.
inline uint32_t f_muxz(uint32_t x, uint32_t y, uint32_t z) { return (x & z) | (y & ~z); }
inline uint32_t f_xornot(uint32_t x, uint32_t y, uint32_t z) { return x ^ (y | ~z); }

// One step, done in place. Instead of moving five words along after each step, it changes only a
// and c, and the next call names the words one place further on. The sum must read c before c is
// rotated. Arguments a and c are assigned to, so they must be plain variables; additions wrap at
// 32 bits. Rotation counts must lie between 1 and 31, because rol would otherwise shift by 32.
#define RMD_STEP(f, k, a, b, c, d, e, x, s) \
  do {                                      \
    (a) += f((b), (c), (d)) + (x) + (k);    \
    (a) = rol((a), (s)) + (e);              \
    (c) = rol((c), 10);                     \
  } while (0)

// Left line rounds 1-5, right line rounds 1-5.
#define F1(a, b, c, d, e, x, s) RMD_STEP(f_xor, 0x00000000u, a, b, c, d, e, x, s)
#define F2(a, b, c, d, e, x, s) RMD_STEP(f_mux, 0x5a827999u, a, b, c, d, e, x, s)
#define F3(a, b, c, d, e, x, s) RMD_STEP(f_ornot, 0x6ed9eba1u, a, b, c, d, e, x, s)
#define F4(a, b, c, d, e, x, s) RMD_STEP(f_muxz, 0x8f1bbcdcu, a, b, c, d, e, x, s)
#define F5(a, b, c, d, e, x, s) RMD_STEP(f_xornot, 0xa953fd4eu, a, b, c, d, e, x, s)
// The right line uses the five functions in the opposite order to the left line, with constants of
// its own except for the shared zero.
#define R1(a, b, c, d, e, x, s) RMD_STEP(f_xornot, 0x50a28be6u, a, b, c, d, e, x, s)
#define R2(a, b, c, d, e, x, s) RMD_STEP(f_muxz, 0x5c4dd124u, a, b, c, d, e, x, s)
#define R3(a, b, c, d, e, x, s) RMD_STEP(f_ornot, 0x6d703ef3u, a, b, c, d, e, x, s)
#define R4(a, b, c, d, e, x, s) RMD_STEP(f_mux, 0x7a6d76e9u, a, b, c, d, e, x, s)
#define R5(a, b, c, d, e, x, s) RMD_STEP(f_xor, 0x00000000u, a, b, c, d, e, x, s)

// Folds one block of exactly 64 bytes into the five state words. Both lines start from the same
// state and read the same sixteen words in different orders; the state itself is untouched until
// both are done.
void rmd160_compress(uint32_t* state, const unsigned char* block) {
  uint32_t x[16];
  // Words are built from bytes, low byte first, so neither the host's byte order nor the block's
  // alignment matters: bytes 01 02 03 04 give 0x04030201. The casts keep a top byte of 128 or more
  // from shifting into the sign of an int.
  for (int i = 0; i < 16; i++)
    x[i] = (uint32_t)block[4 * i] | (uint32_t)block[4 * i + 1] << 8 | (uint32_t)block[4 * i + 2] << 16 |
           (uint32_t)block[4 * i + 3] << 24;
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
  uint32_t aa = a, bb = b, cc = c, dd = d, ee = e;
  // Left line
  F1(a, b, c, d, e, x[0], 11);
  // The target word goes a, e, d, c, b and round again. Eighty steps are sixteen full turns, so at
  // the end each name is back in its own place for the final sums.
  F1(e, a, b, c, d, x[1], 14);
  F1(d, e, a, b, c, x[2], 15);
  F1(c, d, e, a, b, x[3], 12);
  F1(b, c, d, e, a, x[4], 5);
  F1(a, b, c, d, e, x[5], 8);
  F1(e, a, b, c, d, x[6], 7);
  F1(d, e, a, b, c, x[7], 9);
  F1(c, d, e, a, b, x[8], 11);
  F1(b, c, d, e, a, x[9], 13);
  F1(a, b, c, d, e, x[10], 14);
  F1(e, a, b, c, d, x[11], 15);
  F1(d, e, a, b, c, x[12], 6);
  F1(c, d, e, a, b, x[13], 7);
  F1(b, c, d, e, a, x[14], 9);
  F1(a, b, c, d, e, x[15], 8);
  // Names carry on from the last round: sixteen steps are three turns and one more, so this round
  // starts at e, and the later ones at d, c and b. Each round reads every word once. This round's
  // word order is also a map to the next: 7 leads to x[7]'s entry here, 3, which opens round
  // three, and 4 leads to 10.
  F2(e, a, b, c, d, x[7], 7);
  F2(d, e, a, b, c, x[4], 6);
  F2(c, d, e, a, b, x[13], 8);
  F2(b, c, d, e, a, x[1], 13);
  F2(a, b, c, d, e, x[10], 11);
  F2(e, a, b, c, d, x[6], 9);
  F2(d, e, a, b, c, x[15], 7);
  F2(c, d, e, a, b, x[3], 15);
  F2(b, c, d, e, a, x[12], 7);
  F2(a, b, c, d, e, x[0], 12);
  F2(e, a, b, c, d, x[9], 15);
  F2(d, e, a, b, c, x[5], 9);
  F2(c, d, e, a, b, x[2], 11);
  F2(b, c, d, e, a, x[14], 7);
  F2(a, b, c, d, e, x[11], 13);
  F2(e, a, b, c, d, x[8], 12);
  F3(d, e, a, b, c, x[3], 11);
  F3(c, d, e, a, b, x[10], 13);
  F3(b, c, d, e, a, x[14], 6);
  F3(a, b, c, d, e, x[4], 7);
  F3(e, a, b, c, d, x[9], 14);
  F3(d, e, a, b, c, x[15], 9);
  F3(c, d, e, a, b, x[8], 13);
  F3(b, c, d, e, a, x[1], 15);
  F3(a, b, c, d, e, x[2], 14);
  F3(e, a, b, c, d, x[7], 8);
  F3(d, e, a, b, c, x[0], 13);
  F3(c, d, e, a, b, x[6], 6);
  F3(b, c, d, e, a, x[13], 5);
  F3(a, b, c, d, e, x[11], 12);
  F3(e, a, b, c, d, x[5], 7);
  F3(d, e, a, b, c, x[12], 5);
  F4(c, d, e, a, b, x[1], 11);
  F4(b, c, d, e, a, x[9], 12);
  F4(a, b, c, d, e, x[11], 14);
  F4(e, a, b, c, d, x[10], 15);
  F4(d, e, a, b, c, x[0], 14);
  F4(c, d, e, a, b, x[8], 15);
  F4(b, c, d, e, a, x[12], 9);
  F4(a, b, c, d, e, x[4], 8);
  F4(e, a, b, c, d, x[13], 9);
  F4(d, e, a, b, c, x[3], 14);
  F4(c, d, e, a, b, x[7], 5);
  F4(b, c, d, e, a, x[15], 6);
  F4(a, b, c, d, e, x[14], 8);
  F4(e, a, b, c, d, x[5], 6);
  F4(d, e, a, b, c, x[6], 5);
  F4(c, d, e, a, b, x[2], 12);
  F5(b, c, d, e, a, x[4], 9);
  F5(a, b, c, d, e, x[0], 15);
  F5(e, a, b, c, d, x[5], 5);
  F5(d, e, a, b, c, x[9], 11);
  F5(c, d, e, a, b, x[7], 6);
  F5(b, c, d, e, a, x[12], 8);
  F5(a, b, c, d, e, x[2], 13);
  F5(e, a, b, c, d, x[10], 12);
  F5(d, e, a, b, c, x[14], 5);
  F5(c, d, e, a, b, x[1], 12);
  F5(b, c, d, e, a, x[3], 13);
  F5(a, b, c, d, e, x[8], 14);
  F5(e, a, b, c, d, x[11], 11);
  F5(d, e, a, b, c, x[6], 8);
  F5(c, d, e, a, b, x[15], 5);
  F5(b, c, d, e, a, x[13], 6);
  // Right line
  R1(aa, bb, cc, dd, ee, x[5], 8);
  // In this round each word index is 9 more than the last, modulo 16: 5, 14, 7, 0, 9 and so on.
  // Later right-line rounds follow from it by the same map as on the left, so 5 becomes 6 and 14
  // becomes 11.
  R1(ee, aa, bb, cc, dd, x[14], 9);
  R1(dd, ee, aa, bb, cc, x[7], 9);
  R1(cc, dd, ee, aa, bb, x[0], 11);
  R1(bb, cc, dd, ee, aa, x[9], 13);
  R1(aa, bb, cc, dd, ee, x[2], 15);
  R1(ee, aa, bb, cc, dd, x[11], 15);
  R1(dd, ee, aa, bb, cc, x[4], 5);
  R1(cc, dd, ee, aa, bb, x[13], 7);
  R1(bb, cc, dd, ee, aa, x[6], 7);
  R1(aa, bb, cc, dd, ee, x[15], 8);
  R1(ee, aa, bb, cc, dd, x[8], 11);
  R1(dd, ee, aa, bb, cc, x[1], 14);
  R1(cc, dd, ee, aa, bb, x[10], 14);
  R1(bb, cc, dd, ee, aa, x[3], 12);
  R1(aa, bb, cc, dd, ee, x[12], 6);
  // Starts at ee for the same reason the left line's second round starts at e; the names must not
  // restart at aa.
  R2(ee, aa, bb, cc, dd, x[6], 9);
  R2(dd, ee, aa, bb, cc, x[11], 13);
  R2(cc, dd, ee, aa, bb, x[3], 15);
  R2(bb, cc, dd, ee, aa, x[7], 7);
  R2(aa, bb, cc, dd, ee, x[0], 12);
  R2(ee, aa, bb, cc, dd, x[13], 8);
  R2(dd, ee, aa, bb, cc, x[5], 9);
  R2(cc, dd, ee, aa, bb, x[10], 11);
  R2(bb, cc, dd, ee, aa, x[14], 7);
  R2(aa, bb, cc, dd, ee, x[15], 7);
  R2(ee, aa, bb, cc, dd, x[8], 12);
  R2(dd, ee, aa, bb, cc, x[12], 7);
  R2(cc, dd, ee, aa, bb, x[4], 6);
  R2(bb, cc, dd, ee, aa, x[9], 15);
  R2(aa, bb, cc, dd, ee, x[1], 13);
  R2(ee, aa, bb, cc, dd, x[2], 11);
  R3(dd, ee, aa, bb, cc, x[15], 9);
  R3(cc, dd, ee, aa, bb, x[5], 7);
  R3(bb, cc, dd, ee, aa, x[1], 15);
  R3(aa, bb, cc, dd, ee, x[3], 11);
  R3(ee, aa, bb, cc, dd, x[7], 8);
  R3(dd, ee, aa, bb, cc, x[14], 6);
  R3(cc, dd, ee, aa, bb, x[6], 6);
  R3(bb, cc, dd, ee, aa, x[9], 14);
  R3(aa, bb, cc, dd, ee, x[11], 12);
  R3(ee, aa, bb, cc, dd, x[8], 13);
  R3(dd, ee, aa, bb, cc, x[12], 5);
  R3(cc, dd, ee, aa, bb, x[2], 14);
  R3(bb, cc, dd, ee, aa, x[10], 13);
  R3(aa, bb, cc, dd, ee, x[0], 13);
  R3(ee, aa, bb, cc, dd, x[4], 7);
  R3(dd, ee, aa, bb, cc, x[13], 5);
  R4(cc, dd, ee, aa, bb, x[8], 15);
  R4(bb, cc, dd, ee, aa, x[6], 5);
  R4(aa, bb, cc, dd, ee, x[4], 8);
  R4(ee, aa, bb, cc, dd, x[1], 11);
  R4(dd, ee, aa, bb, cc, x[3], 14);
  R4(cc, dd, ee, aa, bb, x[11], 14);
  R4(bb, cc, dd, ee, aa, x[15], 6);
  R4(aa, bb, cc, dd, ee, x[0], 14);
  R4(ee, aa, bb, cc, dd, x[5], 6);
  R4(dd, ee, aa, bb, cc, x[12], 9);
  R4(cc, dd, ee, aa, bb, x[2], 12);
  R4(bb, cc, dd, ee, aa, x[13], 9);
  R4(aa, bb, cc, dd, ee, x[9], 12);
  R4(ee, aa, bb, cc, dd, x[7], 5);
  R4(dd, ee, aa, bb, cc, x[10], 15);
  R4(cc, dd, ee, aa, bb, x[14], 8);
  R5(bb, cc, dd, ee, aa, x[12], 8);
  R5(aa, bb, cc, dd, ee, x[15], 5);
  R5(ee, aa, bb, cc, dd, x[10], 12);
  R5(dd, ee, aa, bb, cc, x[4], 9);
  R5(cc, dd, ee, aa, bb, x[1], 12);
  R5(bb, cc, dd, ee, aa, x[5], 5);
  R5(aa, bb, cc, dd, ee, x[8], 14);
  R5(ee, aa, bb, cc, dd, x[7], 6);
  R5(dd, ee, aa, bb, cc, x[6], 8);
  R5(cc, dd, ee, aa, bb, x[2], 13);
  R5(bb, cc, dd, ee, aa, x[13], 6);
  R5(aa, bb, cc, dd, ee, x[14], 5);
  R5(ee, aa, bb, cc, dd, x[0], 15);
  R5(dd, ee, aa, bb, cc, x[3], 13);
  R5(cc, dd, ee, aa, bb, x[9], 11);
  R5(bb, cc, dd, ee, aa, x[11], 11);

  // Each new state word adds one old word, one left-line word and one right-line word, all from
  // different positions. The first sum waits in dd because the old state[0] is still needed for
  // state[4]; the assignments between run upwards so that each reads a word not yet overwritten.
  dd += c + state[1];
  state[1] = state[2] + d + ee;
  state[2] = state[3] + e + aa;
  state[3] = state[4] + a + bb;
  state[4] = state[0] + b + cc;
  state[0] = dd;
}

}  // namespace

// Must run before every new message, as rmd160_final leaves the state and byte count of the
// finished one behind. The block needs no clearing, since only its first fill bytes count as data.
void rmd160_init(rmd160_context* c) {
  c->state[0] = 0x67452301u;
  c->state[1] = 0xefcdab89u;
  c->state[2] = 0x98badcfeu;
  c->state[3] = 0x10325476u;
  c->state[4] = 0xc3d2e1f0u;
  memset(c->digest, 0, sizeof c->digest);
  c->count[0] = c->count[1] = 0;
  c->fill = 0;
}

void rmd160_update(rmd160_context* c, const void* bytes, size_t length) {
  const unsigned char* p = (const unsigned char*)bytes;
  // The byte count is kept as two 32-bit halves and joined for the addition so that the carry is
  // not lost: 0xffffffff plus 1 byte gives a low half of 0 and a high half of 1.
  uint64_t count = ((uint64_t)c->count[1] << 32 | c->count[0]) + length;
  c->count[0] = (uint32_t)count;
  c->count[1] = (uint32_t)(count >> 32);
  while (length > 0) {
    // Tops up the block to 64 at most: with 60 bytes held and 10 arriving, 4 complete the block
    // and the next turn stores 6.
    size_t take = 64 - (size_t)c->fill;
    if (take > length) take = length;
    memcpy(c->block + c->fill, p, take);
    c->fill += (int)take;
    p += take;
    length -= take;
    // A full block is compressed at once, so fill is between 0 and 63 whenever update returns;
    // rmd160_final relies on that for its marker byte.
    if (c->fill == 64) {
      rmd160_compress(c->state, c->block);
      c->fill = 0;
    }
  }
}

void rmd160_final(rmd160_context* c) {
  // The padding carries the length in bits, hence the shift by 3, and it must be the message's own
  // length, without padding.
  const uint64_t bits = ((uint64_t)c->count[1] << 32 | c->count[0]) << 3;
  c->block[c->fill++] = 0x80;
  // The last 8 bytes of the final block hold the length. A 55-byte message has fill 56 after the
  // marker and fits in one block; a 56-byte one has 57, so this block is filled with zeros and
  // compressed, and the length goes into another.
  if (c->fill > 56) {
    memset(c->block + c->fill, 0, 64 - (size_t)c->fill);
    rmd160_compress(c->state, c->block);
    c->fill = 0;
  }
  memset(c->block + c->fill, 0, 56 - (size_t)c->fill);
  // Low byte first: a 3-byte message has 24 bits, so block[56] is 24 and the seven bytes after it
  // are 0.
  for (int i = 0; i < 8; i++) c->block[56 + i] = (unsigned char)(bits >> (8 * i));
  rmd160_compress(c->state, c->block);
  c->fill = 0;
  // State words leave low byte first too, so 0x67452301 would be written as 01 23 45 67.
  for (int i = 0; i < 5; i++)
    for (int j = 0; j < 4; j++) c->digest[4 * i + j] = (unsigned char)(c->state[i] >> (8 * j));
}

// Returns 1 only if the first 40 characters spell the 20 digest bytes, in upper or lower case.
// Characters after the fortieth are not looked at, and a null text counts as no match.
int rmd160_equal_hex(const char* text, const unsigned char* digest) {
  if (!text) return 0;
  // Every character must be a hexadecimal digit (this also keeps sscanf inside a
  // shorter text), and every conversion must succeed.
  for (int i = 0; i < 40; i++)
    if (!isxdigit((unsigned char)text[i])) return 0;
  // Characters 2k and 2k + 1 make byte k, high digit first: "9c" reads as 156.
  for (int k = 0; k < 20; k++) {
    unsigned value;
    if (sscanf(text + 2 * k, "%2x", &value) != 1 || value != digest[k]) return 0;
  }
  return 1;
}
