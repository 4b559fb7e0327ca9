// Shared pieces of the fuzz targets: one temporary pair of search roots for the whole
// process (QZ_HOME and XDG_DATA_HOME), writing an input as a file the readers open by
// their "@" names, and putting the game's caches and globals back between inputs so
// that one input never sees what the one before left behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Once per process: the temporary roots (removed at exit), quiet console, default
// settings. Every target calls it first in LLVMFuzzerTestOneInput (cheap after the
// first call).
void fuzz_init();
// The installation root (ends with "/") and the home folder (root 0, ends with "/").
const std::string& fuzz_install();
const std::string& fuzz_home();
// Writes bytes to a path below the installation root, creating folders, and resets
// the file index so that the next "@" open sees the file.
void fuzz_write(const std::string& relative, const uint8_t* data, size_t size);
void fuzz_write(const std::string& relative, const std::string& bytes);
void fuzz_remove(const std::string& relative);
// Textures, meshes and shapes loaded for the last input are released, the settings go
// back to their defaults and the console is emptied.
void fuzz_between_inputs();
// The standard small test track (n = 7), written once into the installation root
// under folder; later calls rewrite only the files an input replaced.
void fuzz_test_track(const std::string& folder);

// The track list the seeds name: the test track "fz" and the shipped "duruvuzuri".
void fuzz_track_list();

// Splits an input into parts at every "\n--\n" line, for targets that read several
// files or packets from one input.
struct fuzz_parts {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  // The next part; false after the last.
  bool next(std::string* part);
};
