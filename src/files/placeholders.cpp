// Weak placeholders of the file layer (see game/placeholder.h): nothing opens.
#include "files/stream.h"
#include "game/placeholder.h"

KV_PLACEHOLDER stream* stream_open(const char*, const char*) { return nullptr; }
KV_PLACEHOLDER void stream_close(stream*) {}
KV_PLACEHOLDER int stream_getc(stream*) { return -1; }
KV_PLACEHOLDER char* stream_gets(stream*, char*, int) { return nullptr; }
KV_PLACEHOLDER int stream_read(stream*, void*, int) { return 0; }
KV_PLACEHOLDER int stream_putc(stream*, int) { return 0; }
KV_PLACEHOLDER int stream_puts(stream*, const char*) { return -1; }
KV_PLACEHOLDER int stream_write(stream*, const void*, int) { return 0; }
KV_PLACEHOLDER int stream_seek(stream*, unsigned) { return 0; }
KV_PLACEHOLDER int stream_flush(stream*) { return -1; }
KV_PLACEHOLDER unsigned stream_position(const stream*) { return 0; }
KV_PLACEHOLDER int stream_scanf(stream*, const char*, ...) { return -1; }
KV_PLACEHOLDER int stream_printf(stream*, const char*, ...) { return -1; }

#include "files/datacheck.h"
#include "files/search.h"
static const char* const kv_no_files[] = {nullptr};
KV_PLACEHOLDER int startup_check() { return 1; }
KV_PLACEHOLDER const char* const* list_files() { return kv_no_files; }
KV_PLACEHOLDER int file_index_build() { return 1; }
KV_PLACEHOLDER const char* search_root(int) { return nullptr; }
KV_PLACEHOLDER void open_home_folder() {}
