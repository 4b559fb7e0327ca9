// Streams: one interface over a plain file, a byte range inside a ".saf" archive and
// gzip data inflated on the fly. Every reader and writer of the game opens its files
// here; name resolution is in search.cpp, stream_scanf/stream_printf in
// stream_format.cpp.
#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/search.h"
#include "files/stream_internal.h"

namespace {

// Opens plain files, byte ranges of a larger file and gzip data as one stream record, then reads,
// writes and seeks through it. stream_open allocates the record and hands it to open_name, which
// calls one of the two attach functions; both end in fill_record, which starts inflate for gzip.
// Reads take the pushback byte first, then data up to limit, from the FILE or through gzip_read.
// position counts delivered bytes, inflated ones for gzip, and stream_close releases everything.
int file_seek(FILE* f, uint64_t offset) {
  // A larger value would turn negative in the cast to a signed off_t.
  if (offset > (uint64_t)INT64_MAX) return -1;
  return fseeko(f, (off_t)offset, SEEK_SET);
}

// Parses and skips the gzip header (RFC 1952) in the first block of compressed data
// and starts raw inflate after it. 1 on success.
int gzip_begin(stream* s) {
  s->compressed_size = s->limit;
  s->compressed_read = 0;
  // On entry limit holds the compressed length; the inflated length is unknown, so from here only
  // the end of the deflate data stops reads.
  s->limit = stream_no_limit;
  s->ended = 0;
  s->read_pos = 0;
  unsigned want = s->compressed_size < (unsigned)stream_in_size ? s->compressed_size : stream_in_size;
  size_t n = fread(s->in, 1, want, s->file);
  s->compressed_read = (unsigned)n;
  const unsigned char* p = s->in;
  size_t at = 0;
  if (n < 4 || p[0] != 0x1f || p[1] != 0x8b || p[2] != 8) return 0;
  const int flags = p[3];
  if (flags & 0xe0) return 0;
  at = 4 + 6 <= n ? 10 : n;  // modification time, extra flags, operating system
  if (flags & 0x04) {
    if (at + 2 > n) return 0;
    // Little-endian length: bytes 05 01 give 5 + 256 = 261 bytes to skip.
    size_t extra = p[at] | (size_t)p[at + 1] << 8;
    at += 2;
    if (at + extra > n) return 0;
    at += extra;
  }
  if (flags & 0x08) {
    while (at < n && p[at] != 0) at++;
    if (at < n) at++;
  }
  if (flags & 0x10) {
    while (at < n && p[at] != 0) at++;
    if (at < n) at++;
  }
  if (flags & 0x02) {
    if (at + 2 > n) return 0;
    at += 2;
  }
  // Zeroed allocator fields make zlib use its default allocator.
  memset(&s->z, 0, sizeof s->z);
  s->z.next_in = s->in + at;
  s->z.avail_in = (uInt)(n - at);
  s->z.next_out = s->out;
  s->z.avail_out = stream_out_size;
  // Negative window bits select raw deflate with a 32 KB window, since the gzip header is already
  // skipped.
  if (inflateInit2(&s->z, -15) != Z_OK) return 0;
  s->inflater_live = 1;
  return 1;
}

// Hands out up to n inflated bytes; fewer only when the deflate data has ended or
// cannot go on (truncated or corrupt data ends the stream, it never loops).
int gzip_read(stream* s, unsigned char* dst, int n) {
  int done = 0;
  for (;;) {
    // With 100 bytes inflated into out and 40 handed out, 60 are ready.
    unsigned produced = stream_out_size - s->z.avail_out;
    unsigned ready = produced - s->read_pos;
    unsigned take = ready < (unsigned)(n - done) ? ready : (unsigned)(n - done);
    if (take) {
      memcpy(dst + done, s->out + s->read_pos, take);
      s->read_pos += take;
      done += (int)take;
    }
    if (done == n) return n;
    // Tested after the copy, so bytes produced together with the stream end are still delivered.
    if (s->ended) return done;
    // The buffer is reused only once it is full and fully handed out; until then inflate appends
    // behind read_pos.
    if (s->read_pos == stream_out_size && s->z.avail_out == 0) {
      s->read_pos = 0;
      s->z.next_out = s->out;
      s->z.avail_out = stream_out_size;
    }
    for (;;) {
      if (s->z.avail_in == 0) {
        // Counting down from compressed_size keeps reads inside an archive member.
        unsigned left = s->compressed_size - s->compressed_read;
        unsigned want = left < (unsigned)stream_in_size ? left : stream_in_size;
        size_t got = want ? fread(s->in, 1, want, s->file) : 0;
        s->compressed_read += (unsigned)got;
        s->z.next_in = s->in;
        s->z.avail_in = (uInt)got;
      }
      // With no input left inflate makes no progress and returns Z_BUF_ERROR, which ends truncated
      // data.
      int rc = inflate(&s->z, Z_NO_FLUSH);
      if (rc == Z_OK && s->z.avail_out > 0) continue;
      if (rc != Z_OK) s->ended = 1;  // stream end, or an error: no more data
      break;
    }
  }
}

// Copies src to a new backup "src.~N~" (the first free N from 1 to 9999). 1 on success.
int make_backup(FILE* src, const char* path) {
  // The caller admits paths up to 1000 bytes, so the longest suffix, ".~9999~", fits.
  char name[1100];
  for (int i = 1; i <= 9999; i++) {
    snprintf(name, sizeof name, "%s.~%d~", path, i);
    FILE* probe = fopen(name, "rb");
    if (probe) {
      fclose(probe);
      continue;
    }
    FILE* dst = fopen(name, "wb");
    if (!dst) return 0;
    // Shared by all calls, so two backups must not run at once.
    static unsigned char block[65536];
    int ok = 1;
    for (;;) {
      size_t n = fread(block, 1, sizeof block, src);
      if (n && fwrite(block, 1, n, dst) != n) {
        ok = 0;
        break;
      }
      if (n < sizeof block) {
        // A short read is either the end of the file or an error; only the end counts as success.
        if (!feof(src)) ok = 0;
        break;
      }
    }
    // Closing writes out buffered bytes, so a full disk may show only here.
    if (fclose(dst) != 0) ok = 0;
    return ok;
  }
  return 0;
}

// Takes ownership of f and closes it on failure. For gzip, limit is passed in as the compressed
// size.
int fill_record(stream* s, FILE* f, uint64_t base, unsigned limit, int gzip) {
  s->file = f;
  s->base = base;
  s->limit = limit;
  s->position = 0;
  s->pushback = -1;
  s->gzip = gzip;
  s->inflater_live = 0;
  if (gzip && !gzip_begin(s)) {
    if (s->inflater_live) inflateEnd(&s->z);
    s->inflater_live = 0;
    fclose(f);
    s->file = nullptr;
    return 0;
  }
  return 1;
}

}  // namespace

int stream_attach_plain(stream* s, const char* path, const char* mode) {
  const bool read = mode_is_read(mode);
  if (!read) make_folders(path);
  FILE* f = nullptr;
  const char* plain_mode = mode[0] == '~' ? mode + 1 : mode;
  if (mode[0] != '~') {
    f = fopen(path, mode);
  } else if (strlen(path) <= 1000) {
    FILE* old = fopen(path, "rb");
    if (!old) {
      f = fopen(path, plain_mode);
    } else {
      int ok = make_backup(old, path);
      fclose(old);
      // Opening with a writing mode could truncate the only copy, so without a backup the open
      // fails.
      if (!ok) return 0;
      f = fopen(path, plain_mode);
    }
  }
  int gzip = 0;
  // Only reads fall back to "path.gz".
  if (!f && read && strlen(path) < 1020) {
    std::string gz = std::string(path) + ".gz";
    f = fopen(gz.c_str(), plain_mode);
    gzip = 1;
  }
  if (!f) return 0;
  return fill_record(s, f, 0, stream_no_limit, gzip);
}

// Each member stream has its own FILE, so streams on one archive do not disturb each other's file
// position.
int stream_attach_member(stream* s, const char* path, uint64_t offset, unsigned size, int gzip) {
  FILE* f = fopen(path, "rb");
  if (!f) return 0;
  if (file_seek(f, offset) != 0) {
    fclose(f);
    return 0;
  }
  return fill_record(s, f, offset, size, gzip);
}

stream* stream_open(const char* name, const char* mode) {
  if (!name || !mode) return nullptr;
  stream* s = (stream*)calloc(1, sizeof(stream));
  if (!s) return nullptr;
  s->pushback = -1;
  if (!open_name(s, name, mode)) {
    // Only the record is freed, because a failed attach has already closed its file.
    free(s);
    return nullptr;
  }
  return s;
}

// Accepts null. The fclose result is not reported, so a writer that needs to know calls
// stream_flush first.
void stream_close(stream* s) {
  if (!s) return;
  if (s->inflater_live) inflateEnd(&s->z);
  if (s->file) fclose(s->file);
  free(s);
}

// Holds one byte: a second call replaces the first, and a negative c empties the slot.
void stream_unget(stream* s, int c) { s->pushback = c < 0 ? -1 : (c & 0xff); }

int stream_getc(stream* s) {
  if (s->pushback >= 0) {
    int c = s->pushback;
    // position stays put, as the byte was counted when first read.
    s->pushback = -1;
    return c;
  }
  if (s->position >= s->limit) return -1;
  int c;
  if (s->gzip) {
    unsigned char b;
    if (gzip_read(s, &b, 1) != 1) return -1;
    c = b;
  } else {
    c = getc(s->file);
    if (c == EOF) return -1;
  }
  s->position++;
  return c;
}

// With n = 4, "abcdef\n" arrives as "abc", "def" and "\n". With n = 1 the result is an empty
// string, not null.
char* stream_gets(stream* s, char* buffer, int n) {
  if (n <= 0) return nullptr;
  int stored = 0;
  while (stored < n - 1) {
    int c = stream_getc(s);
    if (c < 0) break;
    buffer[stored++] = (char)c;
    if (c == '\n') break;
  }
  buffer[stored] = 0;
  if (stored == 0 && n > 1) return nullptr;
  return buffer;
}

int stream_read(stream* s, void* buffer, int n) {
  if (n <= 0) return 0;
  unsigned char* dst = (unsigned char*)buffer;
  int count = 0;
  if (s->pushback >= 0) {
    dst[count++] = (unsigned char)s->pushback;
    s->pushback = -1;
  }
  unsigned want = (unsigned)(n - count);
  // Limit 100 and position 95 leave room for 5 bytes; the clamp keeps the unsigned subtraction
  // from wrapping.
  unsigned room = s->limit - (s->position < s->limit ? s->position : s->limit);
  if (want > room) want = room;
  if (want == 0) return count;
  size_t got;
  if (s->gzip) {
    got = (size_t)gzip_read(s, dst + count, (int)want);
  } else {
    got = fread(dst + count, 1, want, s->file);
  }
  s->position += (unsigned)got;
  return count + (int)got;
}

// Writes go straight to the FILE and do not advance position.
int stream_putc(stream* s, int byte) { return putc(byte, s->file) == EOF ? 0 : 1; }

int stream_puts(stream* s, const char* text) { return fputs(text, s->file); }

int stream_write(stream* s, const void* data, int n) {
  if (n <= 0) return 0;
  return (int)fwrite(data, 1, (size_t)n, s->file);
}

int stream_seek(stream* s, unsigned offset) {
  // An offset equal to limit is refused too.
  if (s->gzip || offset >= s->limit) return 0;
  // Offsets are relative to base: 20 in a member starting at 5000 seeks to 5020.
  if (file_seek(s->file, s->base + offset) != 0) return 0;
  s->pushback = -1;
  s->position = offset;
  return 1;
}

// Also fails when any earlier write failed, so a writer that checks only the flush
// still learns of a full disk.
int stream_flush(stream* s) {
  int r = fflush(s->file);
  return r != 0 || ferror(s->file) ? EOF : 0;
}

// After ten bytes read and one pushed back this gives 9.
unsigned stream_position(const stream* s) { return s->position - (s->pushback >= 0 ? 1 : 0); }
