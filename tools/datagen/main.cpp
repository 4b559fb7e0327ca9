// kelvane-datagen: writes the game's data set and packs it into the shipped archive.
//
//   kelvane-datagen --out DIR --archive FILE --digest-source FILE [--seed-lines DIR]
//
// --seed-lines names the folder of the ridden robot lines of the default track
// (tools/datagen/seed_lines); without it the hand-made lines are packed.
//
// 1. DIR (the loose data folder) is emptied, then every area writes its files below
//    it (datagen.h: tracks, shapes, skins, pipes, render).
// 2. Every regular file below DIR becomes a member of the ".saf" archive FILE, in
//    byte order of the member names. Track height fields ("terrain.hf", the largest
//    files of the data set) are stored gzip-compressed as "terrain.hf.gz", which the
//    track scan and the file layer accept in their place. Nothing else is
//    compressed: readers that discover files through list_files by their exact
//    names (model detail levels, skins, screenshots) would not see a ".gz" name,
//    and demos are read with seeks. Gzip members carry modification time 0 and no
//    file name, so the same data always gives the same archive.
// 3. The digest of the archive's first MiB (RIPEMD-160, as the start-up check
//    computes it) is written as the C++ source of kv_expected_data_digest(), which is
//    compiled into the kelvane executable.
// The build runs this program; it exits 0 on success and 1 on any failure.
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "datagen.h"
#include "files/rmd160.h"

namespace fs = std::filesystem;

namespace {

constexpr long digest_bytes = 1048576;

bool ends_with(const std::string& s, const char* suffix) {
  size_t n = strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

bool read_file(const std::string& path, std::string& out) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  out.clear();
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  bool ok = !ferror(f);
  fclose(f);
  return ok;
}

// Writes bytes to path through a temporary file renamed over it.
bool write_file(const std::string& path, const std::string& bytes) {
  std::string tmp = path + ".tmp";
  FILE* f = fopen(tmp.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = (fclose(f) == 0) && ok;
  if (ok) ok = rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) remove(tmp.c_str());
  return ok;
}

bool should_compress(const std::string& name) { return name == "terrain.hf" || ends_with(name, "/terrain.hf"); }

// Every regular file below dir as a relative name with "/" separators, sorted.
bool list_tree(const std::string& dir, std::vector<std::string>& names) {
  std::error_code ec;
  fs::recursive_directory_iterator it(dir, fs::directory_options::none, ec), end;
  if (ec) return false;
  for (; it != end; it.increment(ec)) {
    if (ec) return false;
    if (it->is_symlink(ec)) continue;  // the data set is plain files only
    if (!it->is_regular_file(ec)) continue;
    names.push_back(fs::relative(it->path(), dir, ec).generic_string());
    if (ec) return false;
  }
  std::sort(names.begin(), names.end());
  return true;
}

bool safe_member_name(const std::string& name) {
  if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos) return false;
  if (name.find('\n') != std::string::npos) return false;
  return name != ".." && name.rfind("../", 0) != 0 && name.find("/../") == std::string::npos &&
         !ends_with(name, "/..");
}

struct member {
  std::string name;
  std::string bytes;
};

bool pack(const std::string& dir, const std::string& archive, std::string& packed) {
  std::vector<std::string> names;
  if (!list_tree(dir, names)) {
    fprintf(stderr, "kelvane-datagen: cannot list %s\n", dir.c_str());
    return false;
  }
  std::vector<member> members;
  for (const std::string& name : names) {
    if (!safe_member_name(name)) {
      fprintf(stderr, "kelvane-datagen: unsafe member name %s\n", name.c_str());
      return false;
    }
    member m;
    if (!read_file(dir + name, m.bytes)) {
      fprintf(stderr, "kelvane-datagen: cannot read %s\n", name.c_str());
      return false;
    }
    m.name = name;
    if (should_compress(name)) {
      std::string gz;
      if (!gzip_bytes(m.bytes, gz)) return false;
      m.name = name + ".gz";
      if (std::binary_search(names.begin(), names.end(), m.name)) {
        fprintf(stderr, "kelvane-datagen: %s and %s both exist\n", name.c_str(), m.name.c_str());
        return false;
      }
      m.bytes.swap(gz);
    }
    members.push_back(std::move(m));
  }
  std::sort(members.begin(), members.end(), [](const member& a, const member& b) { return a.name < b.name; });
  packed.clear();
  for (const member& m : members) packed += std::to_string(m.bytes.size()) + " " + m.name + "\n";
  packed += "-\n";
  for (const member& m : members) packed += m.bytes;
  if (!write_file(archive, packed)) {
    fprintf(stderr, "kelvane-datagen: cannot write %s\n", archive.c_str());
    return false;
  }
  return true;
}

bool write_digest_source(const std::string& path, const std::string& archive_bytes) {
  rmd160_context c;
  rmd160_init(&c);
  size_t n = std::min(archive_bytes.size(), (size_t)digest_bytes);
  rmd160_update(&c, archive_bytes.data(), n);
  rmd160_final(&c);
  char hex[41];
  for (int i = 0; i < 20; i++) snprintf(hex + 2 * i, 3, "%02x", c.digest[i]);
  std::string text =
      "// Generated by kelvane-datagen: the RIPEMD-160 digest of the first MiB of zzzz.saf,\n"
      "// checked by the game at start-up.\n"
      "const char* kv_expected_data_digest() { return \"" + std::string(hex) + "\"; }\n";
  return write_file(path, text);
}

bool tree_has_files(const std::string& dir) {
  std::vector<std::string> names;
  return list_tree(dir, names) && !names.empty();
}

}  // namespace

bool gzip_bytes(const std::string& data, std::string& out) {
  out.assign("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03", 10);
  z_stream z;
  memset(&z, 0, sizeof z);
  if (deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  std::vector<unsigned char> buf(deflateBound(&z, data.size()) + 64);
  z.next_in = (Bytef*)data.data();
  z.avail_in = (uInt)data.size();
  z.next_out = buf.data();
  z.avail_out = (uInt)buf.size();
  int rc = deflate(&z, Z_FINISH);
  size_t produced = z.total_out;
  deflateEnd(&z);
  if (rc != Z_STREAM_END) return false;
  out.append((const char*)buf.data(), produced);
  uLong crc = crc32(0, (const Bytef*)data.data(), (uInt)data.size());
  for (int i = 0; i < 4; i++) out.push_back((char)(crc >> (8 * i)));
  for (int i = 0; i < 4; i++) out.push_back((char)((uint32_t)data.size() >> (8 * i)));
  return true;
}

int main(int argc, char** argv) {
  std::string out, archive, digest_source;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    if (i + 1 < argc && arg == "--out") out = argv[++i];
    else if (i + 1 < argc && arg == "--archive") archive = argv[++i];
    else if (i + 1 < argc && arg == "--digest-source") digest_source = argv[++i];
    else if (i + 1 < argc && arg == "--seed-lines") datagen_seed_lines_dir = argv[++i];
    else {
      fprintf(stderr, "usage: kelvane-datagen --out DIR --archive FILE --digest-source FILE [--seed-lines DIR]\n");
      return 1;
    }
  }
  if (out.empty() || archive.empty() || digest_source.empty()) {
    fprintf(stderr, "usage: kelvane-datagen --out DIR --archive FILE --digest-source FILE [--seed-lines DIR]\n");
    return 1;
  }
  // The data folder is the generator's own: empty it so that files of earlier runs
  // never reach the archive. Refuse folders that are plainly not a data folder.
  std::error_code ec;
  fs::path out_path = fs::absolute(out, ec);
  if (ec || out_path == out_path.root_path() || out_path == fs::path(getenv("HOME") ? getenv("HOME") : "/")) {
    fprintf(stderr, "kelvane-datagen: refusing to empty %s\n", out.c_str());
    return 1;
  }
  fs::remove_all(out_path, ec);
  fs::create_directories(out_path, ec);
  if (ec) {
    fprintf(stderr, "kelvane-datagen: cannot create %s\n", out.c_str());
    return 1;
  }
  std::string dir = out_path.generic_string();
  if (dir.back() != '/') dir += "/";

  if (!datagen_tracks(dir.c_str())) {
    fprintf(stderr, "kelvane-datagen: datagen_tracks failed\n");
    return 1;
  }
  if (!datagen_scenery(dir.c_str())) {
    fprintf(stderr, "kelvane-datagen: datagen_scenery failed\n");
    return 1;
  }
  if (!datagen_tiles(dir.c_str())) {
    fprintf(stderr, "kelvane-datagen: datagen_tiles failed\n");
    return 1;
  }
  if (!tree_has_files(dir)) {
    // No track generator yet: a stand-in folder so the archive is never empty.
    fs::create_directories(dir + "duruvuzuri", ec);
    if (!write_file(dir + "duruvuzuri/desc", "Duruvuzuri\n")) return 1;
  }
  const struct {
    const char* name;
    int (*write)(const char*);
  } areas[] = {{"datagen_lines", datagen_lines},
               {"datagen_series", datagen_series},
               {"datagen_shapes", datagen_shapes},
               {"datagen_skins", datagen_skins},
               {"datagen_pipes", datagen_pipes},
               {"datagen_render", datagen_render},
               {"datagen_meshes", datagen_meshes}};
  for (const auto& area : areas) {
    if (!area.write(dir.c_str())) {
      fprintf(stderr, "kelvane-datagen: %s failed\n", area.name);
      return 1;
    }
  }

  std::string packed;
  if (!pack(dir, archive, packed)) return 1;
  if (!write_digest_source(digest_source, packed)) {
    fprintf(stderr, "kelvane-datagen: cannot write %s\n", digest_source.c_str());
    return 1;
  }
  return 0;
}
