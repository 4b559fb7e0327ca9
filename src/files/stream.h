// The one file type of the game: a plain file, a member of a .saf archive, or gzip
// data inflated on the fly, opened by name ("@" names go through the search roots
// and the file index) and read or written through the functions below.
#pragma once

#include <cstddef>

struct stream;

// Modes "rb", "wb" and any standard mode; a mode beginning with "~" keeps a backup.
stream* stream_open(const char* name, const char* mode);
void stream_close(stream* s);

int stream_getc(stream* s);                       // 0..255, or -1 at the end
char* stream_gets(stream* s, char* buffer, int n); // keeps the newline; null at the end
int stream_read(stream* s, void* buffer, int n);  // bytes stored, 0 at the end
int stream_putc(stream* s, int byte);             // 1 when written
int stream_puts(stream* s, const char* text);     // fputs result
int stream_write(stream* s, const void* data, int n);
int stream_seek(stream* s, unsigned offset);      // not for gzip; 1 on success
int stream_flush(stream* s);                      // 0, or EOF when this or any earlier write failed
unsigned stream_position(const stream* s);        // bytes consumed (a pushed-back byte not counted)

// The game's own scanf (one byte at a time through the pushback byte) and printf.
int stream_scanf(stream* s, const char* format, ...) __attribute__((format(scanf, 2, 3)));
int stream_printf(stream* s, const char* format, ...) __attribute__((format(printf, 2, 3)));
