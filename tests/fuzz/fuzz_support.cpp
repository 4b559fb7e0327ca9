// See fuzz_support.h.
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "bike/shape.h"
#include "game/util.h"
#include "files/search.h"
#include "render/mesh.h"
#include "render/texture.h"
#include "support/files_roots.h"
#include "support/settings_reset.h"
#include "support/track_builder.h"

namespace {

std::unique_ptr<files_temp_roots>& roots() {
  static std::unique_ptr<files_temp_roots> r;
  return r;
}

void remove_roots() { roots().reset(); }

}  // namespace

void fuzz_init() {
  if (roots()) return;
  settings_restore_defaults();  // the first call keeps the defaults
  // The roots live in memory where it can: rewriting a file on a disk file system can
  // wait for the disk at every input.
  if (access("/dev/shm", W_OK) == 0) setenv("TMPDIR", "/dev/shm", 1);
  roots() = std::make_unique<files_temp_roots>();
  atexit(remove_roots);
  // Generation 0 is permanent: everything an input loads must be purgeable.
  texture_generation = 1;
  model_generation = 1;
}

const std::string& fuzz_install() { return roots()->install; }
const std::string& fuzz_home() { return roots()->home; }

void fuzz_write(const std::string& relative, const uint8_t* data, size_t size) {
  // A new file rather than a truncated old one, which some file systems flush.
  unlink((fuzz_install() + relative).c_str());
  files_write(fuzz_install() + relative, std::string((const char*)data, size));
  file_layer_reset();
}

void fuzz_write(const std::string& relative, const std::string& bytes) {
  fuzz_write(relative, (const uint8_t*)bytes.data(), bytes.size());
}

void fuzz_remove(const std::string& relative) {
  std::error_code ec;
  std::filesystem::remove(fuzz_install() + relative, ec);
  file_layer_reset();
}

void fuzz_between_inputs() {
  texture_generation++;
  purge_textures();
  model_generation++;
  purge_models();
  shape_cache_clear();
  settings_restore_defaults();
  console_ring.write_index = 0;
  console_ring.visible = 0;
}

void fuzz_test_track(const std::string& folder) {
  static std::string built;
  if (built != folder) {
    if (!build_test_track(fuzz_install() + folder, folder)) abort();
    built = folder;
  }
  file_layer_reset();
}

bool fuzz_parts::next(std::string* part) {
  if (at > size) return false;
  static const char separator[] = "\n--\n";
  const uint8_t* start = data + at;
  size_t left = size - at;
  const void* hit = memmem(start, left, separator, 4);
  size_t n = hit ? (size_t)((const uint8_t*)hit - start) : left;
  part->assign((const char*)start, n);
  at += n + (hit ? 4 : 1);
  return true;
}
