// The stream record and the hand-over between name resolution (search.cpp) and
// the stream functions (stream.cpp). Only the file layer includes this.
#pragma once

#include <cstdint>
#include <cstdio>
#include <zlib.h>
#include "files/stream.h"

constexpr unsigned stream_no_limit = 2147483647u;
constexpr int stream_in_size = 16384;
constexpr int stream_out_size = 1024;

struct stream {
  FILE* file;
  uint64_t base;             // where the data begins in the file
  unsigned limit;            // bytes that may be read
  unsigned position;         // bytes handed out so far (a pushed-back byte counts once)
  int pushback;              // one byte of look-ahead, -1 when empty
  int gzip;                  // data is gzip-compressed
  int inflater_live;         // inflateInit2 succeeded, inflateEnd is owed
  unsigned compressed_size;  // gzip: the limit before gzip started
  unsigned compressed_read;  // gzip: bytes taken from the file so far
  int ended;                 // gzip: no more inflated data will come
  z_stream z;
  unsigned read_pos;         // gzip: next byte of out to hand out
  unsigned char in[stream_in_size];
  unsigned char out[stream_out_size];
};

// A read is a mode holding "r" and no "+"; everything else writes.
int mode_is_read(const char* mode);

// Resolves name (plain path or "@" name) and opens it into s; 1 on success.
int open_name(stream* s, const char* name, const char* mode);
// Opens a plain path into s (folders for writes, backup mode, ".gz" fallback).
int stream_attach_plain(stream* s, const char* path, const char* mode);
// Opens the byte range [offset, offset + size) of an archive file into s.
int stream_attach_member(stream* s, const char* path, uint64_t offset, unsigned size, int gzip);
// Puts one byte back so that the next read returns it first (stream_scanf).
void stream_unget(stream* s, int c);
