// Weak placeholders of the file index (see game/placeholder.h): no files, no renames.
#include "game/placeholder.h"
#include "ui/files_pending.h"

KV_PLACEHOLDER const char* const* list_files() { return nullptr; }
KV_PLACEHOLDER int file_rename(const char*, const char*) { return 0; }
