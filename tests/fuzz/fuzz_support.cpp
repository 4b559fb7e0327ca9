// See fuzz_support.h.
#include "fuzz_support.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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
#include "track/track.h"

namespace {

std::unique_ptr<files_temp_roots>& roots() {
  static std::unique_ptr<files_temp_roots> r;
  return r;
}

std::string& process_folder() {
  static std::string folder;
  return folder;
}

void remove_roots() {
  roots().reset();
  rmdir(process_folder().c_str());
}

// The temporary folder of this process, "kv-fuzz-<pid>" in memory where it can be
// (rewriting a file on a disk file system can wait for the disk at every input). A
// crash ends a target without its exit handler, so the folders of processes that no
// longer run are removed first.
std::string make_process_folder() {
  const char* tmp = getenv("TMPDIR");
  std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (tmp && tmp[0] ? tmp : "/tmp");
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(base, ec)) {
    std::string name = entry.path().filename().string();
    if (name.rfind("kv-fuzz-", 0) != 0) continue;
    int pid = atoi(name.c_str() + 8);
    if (pid > 0 && kill(pid, 0) != 0 && errno == ESRCH) std::filesystem::remove_all(entry.path(), ec);
  }
  std::string folder = base + "/kv-fuzz-" + std::to_string((int)getpid());
  mkdir(folder.c_str(), 0777);
  return folder;
}

}  // namespace

void fuzz_init() {
  if (roots()) return;
  settings_restore_defaults();  // the first call keeps the defaults
  process_folder() = make_process_folder();
  setenv("TMPDIR", process_folder().c_str(), 1);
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
  // As a track load does: a new generation and its texture memory counted from zero
  // (the counter would otherwise add up every input's uploads until it overflowed).
  texture_generation++;
  texture_bytes = 0;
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

void fuzz_track_list() {
  static char folder[] = "fz", long_name[] = "Test Track", shipped[] = "duruvuzuri", shipped_name[] = "Duruvuzuri";
  static char* folders[] = {folder, shipped};
  static char* long_names[] = {long_name, shipped_name};
  track_list.folders = folders;
  track_list.long_names = long_names;
  track_list.count = 2;
}
