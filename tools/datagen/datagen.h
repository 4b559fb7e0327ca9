// The data generator: every area of the game writes its own files into the data
// folder, then main.cpp packs the folder into zzzz.saf in sorted member order.
// Each function writes below out_dir (a folder that ends with "/") and returns 1 on
// success, 0 on failure (the generator then fails the build).
#pragma once

#include <string>

int datagen_tracks(const char* out_dir);   // track folders, start gate, roost, sky
int datagen_series(const char* out_dir);   // points series on the default track (after tracks)
int datagen_tiles(const char* out_dir);    // ground tile pictures and decals of the default track (after tracks)
int datagen_shapes(const char* out_dir);   // .shp collision shapes
int datagen_skins(const char* out_dir);    // skin textures for every prefix
int datagen_pipes(const char* out_dir);    // engine pipe files
int datagen_render(const char* out_dir);   // meshes, fonts, HUD and title pictures
int datagen_meshes(const char* out_dir);   // bike, wheel and rider meshes (.ym)
// Folder of the ridden seed lines that replace the hand-made ones (null: none).
extern const char* datagen_seed_lines_dir;
int datagen_lines(const char* out_dir);    // seed robot lines of the default track (after tracks)
int datagen_scenery(const char* out_dir);  // flaggers, banners, spectators, floodlights and lens flares (after tracks)

// The whole of a file into out; false when it can't be read.
bool read_file(const std::string& path, std::string& out);
// Writes bytes to path through a temporary file renamed over it; false on failure.
bool write_file(const std::string& path, const std::string& bytes);

// A gzip file (RFC 1952) of data into out: no name, modification time 0, maximum
// compression, so the bytes depend only on the data. false on failure.
bool gzip_bytes(const std::string& data, std::string& out);
