// Weak stand-ins for the RIPEMD-160 digest (see game/placeholder.h): every digest is
// zero until the digest module exists.
#include <cstring>
#include "files/rmd160.h"
#include "game/placeholder.h"

KV_PLACEHOLDER void rmd160_init(rmd160_context* c) { memset(c, 0, sizeof *c); }
KV_PLACEHOLDER void rmd160_update(rmd160_context*, const void*, size_t) {}
KV_PLACEHOLDER void rmd160_final(rmd160_context* c) { memset(c->digest, 0, sizeof c->digest); }

