// Skin lists (see skins.h): built at start-up from the file index, the bike list again
// whenever the "Bike" choice changes (config reader, Bike Setup menu).
#include "ui/skins.h"

#include <cstring>
#include <string>

#include "game/settings.h"
#include "game/util.h"
#include "files/search.h"

// Builds the skin lists and hands them to the setting choices as options. list_skins fills names
// and paths side by side, so one index serves for both the shown text and the path that skin_path
// returns. A choice borrows the names array rather than copying it; since filling a list can move
// that array, options and count must be set again after every rebuild.
skin_list skins_rider_body;
skin_list skins_rider_head;
skin_list skins_bike;
skin_list skins_wheels;

// Indexed by the "Bike" option, so the order must match that choice. The first three groups of
// four repeat the same prefixes, so those options share their skins.
static constexpr const char* bike_prefixes[bike_choice_count] = {
    "crf250-", "kx250f-", "rmz250-", "yz250f-",  // 2009
    "crf250-", "kx250f-", "rmz250-", "yz250f-",  // 2008
    "crf250-", "kx250f-", "rmz250-", "yz250f-",  // 2007
    "yz250f_se-", "cr125-", "kx125-", "rm125-", "yz125-"};

const char* bike_skin_prefix(int bike_index) {
  if (bike_index < 0 || bike_index >= bike_choice_count) return nullptr;
  return bike_prefixes[bike_index];
}

// Keeps the array for reuse and only resets the count; the strings are interned and are not freed
// here. The first capacity must not be zero, because strings_add grows by doubling.
static void strings_clear(skin_strings* list) {
  if (!list->items) {
    list->capacity = 16;
    list->items = (const char**)xmalloc(sizeof(const char*) * (size_t)list->capacity);
  }
  list->count = 0;
}

static void strings_add(skin_strings* list, const char* text) {
  if (list->count == list->capacity) {
    list->capacity *= 2;
    list->items = (const char**)xrealloc(list->items, sizeof(const char*) * (size_t)list->capacity);
  }
  list->items[list->count++] = text;
}

static bool ends_with(const char* text, size_t len, const char* suffix) {
  size_t n = strlen(suffix);
  return len >= n && !memcmp(text + len - n, suffix, n);
}

void list_skins(skin_strings* paths, skin_strings* names, const char* prefix) {
  strings_clear(paths);
  strings_clear(names);
  // Entry 0 goes in before the file index is read, so a list always has at least one option, even
  // when there are no files.
  strings_add(names, intern_string("default"));
  strings_add(paths, nullptr);

  const char* const* files = list_files();
  if (!files) return;
  size_t prefix_len = strlen(prefix);
  std::string buffer;
  for (; *files; files++) {
    const char* name = *files;
    size_t len = strlen(name);
    if (!ends_with(name, len, ".png") || ends_with(name, len, "_norm.png") || ends_with(name, len, "_spec.png"))
      continue;
    const char* slash = strrchr(name, '/');
    const char* base = slash ? slash + 1 : name;
    size_t base_len = len - (size_t)(base - name);
    // The 4 stands for ".png". The length test also keeps the subtraction below from wrapping:
    // "rider_body-red.png" has 18 characters, and 18 - 11 - 4 leaves the 3 of "red".
    if (base_len < prefix_len + 4 || strncmp(base, prefix, prefix_len) != 0) continue;
    buffer.assign(base + prefix_len, base_len - prefix_len - 4);
    strings_add(names, intern_string(buffer.c_str()));
    buffer.assign("@");
    buffer.append(name);
    // The buffer is reused for the next file, so the list must keep the interned string and not
    // the buffer's own text.
    strings_add(paths, intern_string(buffer.c_str()));
  }
}

static void attach(widget_choice* choice, const skin_list* list) {
  choice->options = list->names.items;
  choice->count = list->names.count;
  // Keeps a valid selection and falls back to "default" otherwise; index 0 exists in every list
  // that list_skins filled.
  if (choice->index < 0 || choice->index >= choice->count) choice->index = 0;
}

void skin_choices_build() {
  list_skins(&skins_rider_body.paths, &skins_rider_body.names, "rider_body-");
  attach(&setting_rider_texture, &skins_rider_body);
  list_skins(&skins_rider_head.paths, &skins_rider_head.names, "rider_head-");
  attach(&setting_head_texture, &skins_rider_head);
  skins_rebuild_bike();
  list_skins(&skins_wheels.paths, &skins_wheels.names, "wheels-");
  attach(&setting_wheel_texture, &skins_wheels);
}

void skins_rebuild_bike() {
  const char* prefix = bike_skin_prefix(setting_bike.index);
  if (!prefix) prefix = bike_prefixes[0];
  list_skins(&skins_bike.paths, &skins_bike.names, prefix);
  setting_bike_texture.options = skins_bike.names.items;
  setting_bike_texture.count = skins_bike.names.count;
  // Reset even when the old index would still fit, because the same position in another bike's
  // list names a different skin.
  setting_bike_texture.index = 0;
}

const char* skin_path(const skin_list* list, int index) {
  if (index < 0 || index >= list->paths.count) return nullptr;
  return list->paths.items[index];
}
