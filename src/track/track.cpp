// Loading and freeing the current track and its 20-byte digest, and the list of
// installed tracks. Start-up calls collect_tracks; race restart sets track.folder and
// calls free_track then load_track; shutdown calls free_track. The digest covers, in
// this order, terrain.hf, terrain.png, texturelist, tilemap, tileinfo, timing_gates,
// statues and each distinct statue shape file, as the stream layer delivers them.
#include "track/track.h"
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>
#include "files/rmd160.h"
#include "files/search.h"
#include "files/stream.h"
#include "game/util.h"
#include "platform/sys.h"
#include "track/lighting.h"
#include "track/roost.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track_deps.h"
#include "track/track_objects.h"

// Builds the current track from its folder and tears it down again. load_track looks the folder up
// in track_list, which collect_tracks must have filled, then runs the loaders in a fixed order
// while feeding chosen files to one running digest. The terrain comes first because objects are
// seated on it, the gates come before the flaggers that refer to checkpoints, and the statue grid
// and the editor follow once the objects exist. free_track undoes this but leaves track.folder for
// the next load.
track_info track;
unsigned char track_digest[20];
track_list_t track_list;
roost_particle roost_particles[roost_pool_size];
texture_id track_map_texture = 0;

int track_file_name_ok(const char* name) {
  if (!name || !*name) return 0;
  if (strchr(name, '\\')) return 0;
  // The "@" is skipped before the slash test, so "@/x" is refused just like "/x", and a bare "@"
  // is refused as empty.
  const char* p = name[0] == '@' ? name + 1 : name;
  if (!*p || *p == '/') return 0;
  // Compares whole segments: "a/../b" fails at its second segment, while "a..b/c" passes because
  // the dots are only part of a name.
  for (const char* seg = p; seg;) {
    const char* slash = strchr(seg, '/');
    size_t n = slash ? (size_t)(slash - seg) : strlen(seg);
    if (n == 2 && seg[0] == '.' && seg[1] == '.') return 0;
    seg = slash ? slash + 1 : nullptr;
  }
  return 1;
}

// Feeds a file to the digest in 1024-byte chunks; a file that doesn't open adds
// nothing.
static void digest_file(rmd160_context* c, const char* name) {
  stream* s = stream_open(name, "rb");
  if (!s) return;
  unsigned char buffer[1024];
  int n;
  while ((n = stream_read(s, buffer, sizeof buffer)) > 0) rmd160_update(c, buffer, (size_t)n);
  stream_close(s);
}

static void digest_track_file(rmd160_context* c, const char* folder, const char* file) {
  char* name = xstrjoin(folder, file);
  digest_file(c, name);
  free(name);
}

static void clear_track() {
  track.folder[0] = 0;
  track.long_name[0] = 0;
}

static void log_texture_bytes(const char* when) {
  if (verbose >= 1) log_printf("%lu bytes texture memory used after %s\n", (unsigned long)texture_bytes, when);
}

int load_track() {
  // The folder has to come without "@", because the prefix is added below when the file names are
  // built.
  int index = track_file_name_ok(track.folder) && track.folder[0] != '@' ? track_list_find(track.folder) : -1;
  if (index < 0) {
    console_printf("Warning: '%.900s' is not an installed track\n", track.folder);
    clear_track();
    return 0;
  }
  snprintf(track.long_name, sizeof track.long_name, "%s", track_list.long_names[index]);
  rmd160_context digest;
  rmd160_init(&digest);
  // Empties the object arrays before the gates add their statues, so those get the first indices,
  // which start_gate_of_statue tries first.
  track_objects_create();
  loading_frame("Loading track...");

  char* folder = xstrjoin("@", track.folder);
  static const char* const terrain_files[] = {"/terrain.hf", "/terrain.png", "/texturelist", "/tilemap", "/tileinfo"};
  // Hashed before terrain_load, in array order. Changing the order of the list changes the digest
  // of an unchanged track.
  for (const char* f : terrain_files) digest_track_file(&digest, folder, f);

  if (verbose >= 1) log_printf("Loading '%s'\n", folder);
  if (!terrain_load(&terrain_record, folder)) {
    free(folder);
    clear_track();
    return 0;
  }
  log_texture_bytes("hf creation");

  // Must run before load_flaggers, which clamps its checkpoint numbers to checkpoint_count.
  char* name = xstrjoin(folder, "/timing_gates");
  digest_file(&digest, name);
  load_timing_gates(name);
  free(name);

  // Each particle owns one untextured billboard for as long as the track is loaded. They are the
  // first billboards added.
  for (int k = 0; k < roost_pool_size; k++) roost_particles[k].billboard = add_billboard(0, 0, 0, 1, 1, nullptr);

  reset_flaggers();
  name = xstrjoin(folder, "/flaggers");
  load_flaggers(name);
  free(name);
  log_texture_bytes("flagger creation");

  // Marks where the objects of the "billboards" and "statues" files begin. Gate statues and the
  // particle and flagger billboards lie below the marks; if the editor saved them as well, the
  // next load would add them twice.
  first_saved_statue = statue_count;
  first_saved_billboard = billboard_count;

  name = xstrjoin(folder, "/billboards");
  load_billboards(name);
  free(name);
  log_texture_bytes("billboard creation");

  name = xstrjoin(folder, "/statues");
  digest_file(&digest, name);
  load_statues(name);
  free(name);
  log_texture_bytes("statue creation");

  name = xstrjoin(folder, "/lighting");
  load_lighting(name);
  free(name);

  name = xstrjoin(folder, "/map.png");
  track_map_texture = load_texture(name);
  free(name);

  // Needs the finished statue array, since add_statue itself puts nothing into the grid.
  statue_grid_rebuild();
  if (editor_enabled) editor_init(&track, &terrain_record);

  // Each distinct shape file once, in the order of first use. A statue whose shape
  // instance couldn't be made still names its file, so the digest does not depend on
  // whether the shape parser accepted it.
  std::vector<const char*> seen;
  // Runs from index 0, so the shape of the start-gate statues is covered too.
  for (int k = 0; k < statue_count; k++) {
    const statue* s = &statues[k];
    const char* shape_name = s->shape_instance ? shape_get_name(s->shape_instance) : nullptr;
    if (!shape_name) shape_name = s->shape_file;
    if (!shape_name) continue;
    bool dup = false;
    for (const char* n : seen)
      if (strcmp(n, shape_name) == 0) dup = true;
    if (dup) continue;
    // Holds borrowed pointers, which is enough because no statue is added or freed during the
    // loop.
    seen.push_back(shape_name);
    digest_file(&digest, shape_name);
  }
  rmd160_final(&digest);
  // Stored only at the end, so a load that stops at the terrain leaves track_digest as it was.
  memcpy(track_digest, digest.digest, sizeof track_digest);
  free(folder);
  return 1;
}

void free_track() {
  log_printf("Deallocating track\n");
  // The editor was given pointers to the track and the terrain record, so it is shut down before
  // their contents go.
  if (editor_enabled) editor_free();
  free_timing_gates();
  line_store_free();
  free_lens_flares();
  track_objects_free();
  terrain_free(&terrain_record);
  track_map_texture = 0;
  log_printf("Finished deallocating track\n");
}

// Track list -------------------------------------------------------------------

void free_track_list() {
  for (int k = 0; k < track_list.count; k++) {
    free(track_list.folders[k]);
    free(track_list.long_names[k]);
  }
  free(track_list.folders);
  free(track_list.long_names);
  track_list.folders = track_list.long_names = nullptr;
  track_list.count = 0;
}

int track_list_present() { return 1; }

// Matches the exact case, unlike the sorting of the list.
int track_list_find(const char* folder) {
  for (int k = 0; k < track_list.count; k++)
    if (strcmp(track_list.folders[k], folder) == 0) return k;
  return -1;
}

static int ends_with(const char* s, const char* tail) {
  size_t n = strlen(s), t = strlen(tail);
  return n >= t && strcmp(s + n - t, tail) == 0;
}

// Returns a string the caller owns. A missing desc file gives the folder name, while an empty
// first line gives an empty name.
static char* read_long_name(const char* folder) {
  char* name = xstrjoin("@", folder, "/desc");
  stream* s = stream_open(name, "rb");
  free(name);
  if (!s) return xstrdup(folder);
  std::string line;
  int c;
  // The > 0 test ends the line at a zero byte as well as at the end of the stream. The limit of
  // 255 characters leaves room for the terminator in track.long_name.
  while ((c = stream_getc(s)) > 0 && c != '\r' && c != '\n' && line.size() < track_name_size - 1)
    line.push_back((char)c);
  stream_close(s);
  return xstrdup(line.c_str());
}

static int compare_ignoring_case(const char* a, const char* b) {
  for (;; a++, b++) {
    // tolower is undefined for negative values other than EOF, hence the casts for characters
    // above 127.
    int ca = tolower((unsigned char)*a), cb = tolower((unsigned char)*b);
    if (ca != cb || !ca) return ca - cb;
  }
}

int collect_tracks() {
  free_track_list();
  const char* const* names = list_files();
  std::vector<char*> folders, long_names;
  std::set<std::string> seen;
  for (int k = 0; names && names[k]; k++) {
    const char* n = names[k];
    if (!ends_with(n, "/terrain.hf") && !ends_with(n, "/terrain.hf.gz")) continue;
    const char* slash = strrchr(n, '/');
    std::string folder(n, (size_t)(slash - n));
    // The length limit makes the name fit track.folder with its terminator. A bare "/terrain.hf"
    // yields an empty folder and is refused by the name check.
    if (folder.size() >= track_name_size || !track_file_name_ok(folder.c_str()) || folder[0] == '@') continue;
    // A folder with both terrain.hf and terrain.hf.gz (a shipped track saved by the
    // editor into the home folder) is still one track.
    if (!seen.insert(folder).second) continue;
    folders.push_back(xstrdup(folder.c_str()));
    long_names.push_back(read_long_name(folder.c_str()));
  }
  // Sorts indices rather than strings, so that folders and long names stay paired. Names "Zeta"
  // and "alpha" give the order 1, 0, and both arrays are then filled through it. The stable sort
  // keeps equal names in listing order.
  std::vector<int> order(folders.size());
  for (size_t k = 0; k < order.size(); k++) order[k] = (int)k;
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return compare_ignoring_case(long_names[a], long_names[b]) < 0; });
  int count = (int)order.size();
  // Allocates at least one slot, so that an empty list doesn't ask for zero bytes.
  track_list.folders = (char**)xmalloc(sizeof(char*) * (size_t)(count ? count : 1));
  track_list.long_names = (char**)xmalloc(sizeof(char*) * (size_t)(count ? count : 1));
  for (int k = 0; k < count; k++) {
    // Ownership of the strings passes to track_list; free_track_list releases them.
    track_list.folders[k] = folders[order[k]];
    track_list.long_names[k] = long_names[order[k]];
    if (verbose >= 1) log_printf("%s -> %s\n", track_list.folders[k], track_list.long_names[k]);
  }
  track_list.count = count;
  return count;
}
