// The current track: its folder, long name and 20-byte digest; loading and freeing
// everything a track folder holds; and the list of installed tracks that start-up
// collects. Start-up calls collect_tracks once; race restart sets track.folder and
// calls load_track (free_track before); shutdown calls free_track.
#pragma once

constexpr int track_name_size = 256;

struct track_info {
  char folder[track_name_size];     // set by the caller before load_track
  char long_name[track_name_size];  // from the track list, else the folder name
};
extern track_info track;
extern unsigned char track_digest[20];

// Loads "@" + track.folder. 1 when the track is loaded, 0 when its terrain can't be
// loaded or the folder is not an installed track (then folder and long name are
// cleared).
int load_track();
// Releases everything load_track built; safe to call when nothing is loaded.
void free_track();

// The installed tracks: folders that hold "terrain.hf" or "terrain.hf.gz", named by the
// first line of their desc file, sorted by that name ignoring case.
struct track_list_t {
  char** folders;
  char** long_names;
  int count;
};
extern track_list_t track_list;
// Scans list_files() and fills track_list (logging "%s -> %s" per track at verbose 1).
// Returns the count; 0 means "No tracks found" for the caller to report.
int collect_tracks();
void free_track_list();
// Index in track_list of a folder, or -1.
int track_list_find(const char* folder);
// 1: the real track list is linked (start-up tells "No tracks found" from a stand-in).
int track_list_present();

// A name read from a track file (texture, model, shape): 1 when it is an "@" name or a
// relative name that stays inside the search roots (no absolute path, no ".."
// segment, no backslash), else 0.
int track_file_name_ok(const char* name);
