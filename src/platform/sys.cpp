// Small process-wide services of the platform layer: how freed memory is kept,
// recursive mutexes, the growable array and the platform's own interned names (key,
// button, axis and device names).
#include <SDL.h>
#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/sys.h"

// Memory, locking and naming helpers that share little state. A mutex or an array belongs to its
// caller, and array_append takes no lock itself, while interned names live in one process-wide
// list behind its own lock. Running out of memory comes back as null or 0.
void keep_freed_memory() { mallopt(M_TRIM_THRESHOLD, 64 << 20); }

struct platform_mutex {
  SDL_mutex* mutex;  // SDL mutexes are recursive
};

platform_mutex* mutex_create() {
  platform_mutex* m = (platform_mutex*)calloc(1, sizeof(platform_mutex));
  if (!m) return nullptr;
  m->mutex = SDL_CreateMutex();
  if (!m->mutex) {
    free(m);
    return nullptr;
  }
  return m;
}

// Gives 1 when locked and 0 for a null mutex or an SDL failure, the reverse of SDL's own 0 for
// success.
int mutex_lock(platform_mutex* m) {
  if (!m) return 0;
  return SDL_LockMutex(m->mutex) == 0 ? 1 : 0;
}

void mutex_unlock(platform_mutex* m) {
  if (m) SDL_UnlockMutex(m->mutex);
}

void mutex_close(platform_mutex* m) {
  if (!m) return;
  SDL_DestroyMutex(m->mutex);
  free(m);
}

int array_append(growable_array* array, const void* element) {
  if (array->element_size < 0 || array->count < 0) return 0;
  if (array->count >= array->capacity) {
    int capacity = array->capacity > 0 ? array->capacity : 16;
    // Room doubles from 16: the 17th append finds count 16 and grows to 32.
    while (capacity <= array->count) {
      if (capacity > INT32_MAX / 2) return 0;
      capacity *= 2;
    }
    size_t bytes = (size_t)capacity * (size_t)array->element_size;
    // Elements of size 0 still request one byte, since realloc to 0 may free the block and return
    // null.
    void* items = realloc(array->items, bytes ? bytes : 1);
    // The old block and capacity stay valid here, so a failed append loses nothing.
    if (!items) return 0;
    array->items = items;
    array->capacity = capacity;
  }
  char* slot = (char*)array->items + (size_t)array->count * (size_t)array->element_size;
  if (element)
    memcpy(slot, element, (size_t)array->element_size);
  else
    memset(slot, 0, (size_t)array->element_size);
  array->count++;
  return 1;
}

namespace {

struct interned {
  interned* next;
  char text[1];
};
interned* interned_names = nullptr;  // ascending byte order
std::mutex intern_lock;

}  // namespace

const char* intern_name(const char* text) {
  std::lock_guard<std::mutex> guard(intern_lock);
  interned** link = &interned_names;
  while (*link) {
    int c = strcmp((*link)->text, text);
    if (c == 0) return (*link)->text;
    // The list is sorted, so the name is absent and link already marks its insertion point.
    if (c > 0) break;
    link = &(*link)->next;
  }
  size_t length = strlen(text);
  // The one-byte text member already counts the terminator.
  interned* node = (interned*)malloc(sizeof(interned) + length);
  if (!node) return nullptr;
  memcpy(node->text, text, length + 1);
  node->next = *link;
  *link = node;
  return node->text;
}
