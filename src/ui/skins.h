// Skin lists: the skin textures installed in the search roots, one list per file-name
// prefix, as the option texts of a skin choice and the parallel texture names that
// bike creation receives. Start-up builds the four lists (skin_choices_build); the config
// reader and the Bike Setup menu rebuild the bike-graphics list when the bike changes
// (skins_rebuild_bike).
#pragma once

// A growable list of shared (interned) strings; first capacity 16, doubling.
struct skin_strings {
  const char** items;
  int count;
  int capacity;
};

// names: option texts, entry 0 "default"; paths: "@" + file name, entry 0 null (the
// model's built-in texture). Both always have the same count.
struct skin_list {
  skin_strings names;
  skin_strings paths;
};

// Empties both lists (creating them on first use) and fills them from list_files:
// every name ending in ".png" but not "_norm.png" or "_spec.png" whose last component
// begins with prefix, in file-index order.
void list_skins(skin_strings* paths, skin_strings* names, const char* prefix);

// The four lists behind "Riding Gear", "Helmet", "Bike Graphics" and "Wheel Graphics".
extern skin_list skins_rider_body;  // "rider_body-"
extern skin_list skins_rider_head;  // "rider_head-"
extern skin_list skins_bike;        // the chosen bike's prefix
extern skin_list skins_wheels;      // "wheels-"

// The skin prefix of option index of the "Bike" choice ("crf250-" ... "yz125-"), or
// null for an index outside the choice.
const char* bike_skin_prefix(int bike_index);

// Builds all four lists and attaches them as the options of their choices (start-up,
// after apply_stability and before load_config).
void skin_choices_build();
// Rebuilds the bike-graphics list for the current "Bike" option, attaches it to
// "Bike Graphics" and selects its first option, "default".
void skins_rebuild_bike();

// The texture name of a skin choice's current option: null for "default" or for an
// index outside the list.
const char* skin_path(const skin_list* list, int index);
