// Temporary search roots and archive/gzip builders for tests (see files_roots.h).
#include "support/files_roots.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "files/search.h"
#include "files/stream.h"

files_temp_roots::files_temp_roots(bool make_home) {
  const char* tmp = getenv("TMPDIR");
  // A TMPDIR that is unset or empty falls back to /tmp. mkdtemp overwrites the six X characters in
  // place, so it gets a writable, zero-terminated copy rather than the string itself.
  std::string pattern = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/kv-files-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back(0);
  if (!mkdtemp(buf.data())) abort();
  base = buf.data();
  home = base + "/xdg/Kelvane/";
  install = base + "/install/";
  // mkdir makes one level at a time, so xdg comes before the home folder. With make_home false,
  // xdg exists but root 0 does not.
  mkdir((base + "/xdg").c_str(), 0777);
  if (make_home) mkdir(home.c_str(), 0777);
  mkdir(install.c_str(), 0777);
  setenv("XDG_DATA_HOME", (base + "/xdg").c_str(), 1);
  setenv("QZ_HOME", (base + "/install").c_str(), 1);
  file_layer_reset();
}

files_temp_roots::~files_temp_roots() {
  std::error_code ec;
  std::filesystem::remove_all(base, ec);
  file_layer_reset();
}

bool files_write(const std::string& path, const std::string& bytes) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first in the test so the file is closed even after a short write; it also
  // flushes, so a late write error still returns false.
  return fclose(f) == 0 && ok;
}

std::string files_slurp(const std::string& path, bool* ok) {
  std::string out;
  FILE* f = fopen(path.c_str(), "rb");
  if (ok) *ok = f != nullptr;
  if (!f) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  fclose(f);
  return out;
}

bool files_exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string files_read_all(stream* s) {
  std::string out;
  int c;
  while ((c = stream_getc(s)) >= 0) out.push_back((char)c);
  return out;
}

// Members {"a", "hi"} and {"b", "xyz"} give "2 a\n3 b\n-\nhixyz". No offsets are stored: a
// member's place follows from the sizes before it, so both strings must grow in the same order.
std::string files_archive(const std::vector<std::pair<std::string, std::string>>& members) {
  std::string dir, data;
  for (const auto& [name, bytes] : members) {
    dir += std::to_string(bytes.size()) + " " + name + "\n";
    data += bytes;
  }
  return dir + "-\n" + data;
}

std::string files_gzip(const std::string& data, int flags) {
  std::string out = {'\x1f', '\x8b', 8, (char)flags, 0, 0, 0, 0, 0, (char)255};
  // The optional fields must follow in gzip's order: extra, name, comment, header CRC. Explicit
  // lengths keep the zero bytes, and the split literal stops "abcd" from being read as more hex
  // digits.
  if (flags & 0x04) out += std::string("\x04\x00" "abcd", 6);
  if (flags & 0x08) out += std::string("name.txt\0", 9);
  if (flags & 0x10) out += std::string("a comment\0", 10);
  if (flags & 0x02) out += std::string("\x12\x34", 2);
  z_stream z;
  memset(&z, 0, sizeof z);
  // Negative window bits give raw deflate without a zlib wrapper, since the gzip header and
  // trailer are built by hand here.
  deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  std::vector<unsigned char> buf(deflateBound(&z, data.size()) + 16);
  z.next_in = (Bytef*)data.data();
  z.avail_in = (uInt)data.size();
  z.next_out = buf.data();
  z.avail_out = (uInt)buf.size();
  deflate(&z, Z_FINISH);
  out.append((const char*)buf.data(), z.total_out);
  deflateEnd(&z);
  uLong crc = crc32(0, (const Bytef*)data.data(), (uInt)data.size());
  // The trailer is the CRC and then the size, low byte first: 300 bytes end in 2C 01 00 00.
  for (int i = 0; i < 4; i++) out.push_back((char)(crc >> (8 * i)));
  for (int i = 0; i < 4; i++) out.push_back((char)(data.size() >> (8 * i)));
  return out;
}
