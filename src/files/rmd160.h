// RIPEMD-160 digests: the start-up data check, track digests, the login proof and
// the height-sample digest of the terrain loader.
#pragma once

#include <cstddef>
#include <cstdint>

struct rmd160_context {
  uint32_t state[5];       // chaining value
  unsigned char digest[20];  // filled by rmd160_final
  uint32_t count[2];       // bytes absorbed, low then high word
  unsigned char block[64];
  int fill;                // bytes used in block
};

void rmd160_init(rmd160_context* c);
void rmd160_update(rmd160_context* c, const void* bytes, size_t length);
// Pads, stores the 20-byte digest in c->digest.
void rmd160_final(rmd160_context* c);
// 1 when the 40 hexadecimal digits of text spell the 20 digest bytes.
int rmd160_equal_hex(const char* text, const unsigned char* digest);
