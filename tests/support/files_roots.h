// Test helpers of the file layer: fresh temporary search roots (QZ_HOME and
// XDG_DATA_HOME) and builders for the bytes of ".saf" archives and gzip files.
// Any test that opens "@" names can use them.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct stream;

// Creates a temporary folder with a home root (XDG_DATA_HOME=<tmp>/xdg, so root 0 is
// <tmp>/xdg/Kelvane/) and an installation root (QZ_HOME=<tmp>/install), and resets
// the file layer so the next "@" open sees them. The destructor removes the folder
// and resets the file layer again.
struct files_temp_roots {
  std::string base;     // the temporary folder
  std::string home;     // root 0, ends with "/"
  std::string install;  // root 1, ends with "/"
  explicit files_temp_roots(bool make_home = true);
  ~files_temp_roots();
  files_temp_roots(const files_temp_roots&) = delete;
  files_temp_roots& operator=(const files_temp_roots&) = delete;
};

// Writes bytes to a path, creating its folders; false on failure.
bool files_write(const std::string& path, const std::string& bytes);
// The whole content of a plain file ("" when missing); sets *ok when given.
std::string files_slurp(const std::string& path, bool* ok = nullptr);
bool files_exists(const std::string& path);

// Every byte left in the stream, read with stream_getc.
std::string files_read_all(stream* s);

// A ".saf" archive: the directory lines "<size> <name>\n", "-\n", then the data.
std::string files_archive(const std::vector<std::pair<std::string, std::string>>& members);

// A gzip file of data. flags may hold 0x02 (header CRC), 0x04 (extra field), 0x08
// (file name) and 0x10 (comment); the optional fields get fixed contents. The
// modification time is 0, so the bytes depend only on the data.
std::string files_gzip(const std::string& data, int flags = 0);
