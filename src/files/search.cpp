// Search roots, the file index of loose files and ".saf" archive members, and the
// resolution of "@" names when a stream is opened. Streams (stream.cpp) call
// open_name; start-up and the readers that discover files call list_files.
//
// Names from outside (directory listings, archive directories) never reach outside
// the roots: a relative name with a ".." segment, a leading "/" or a backslash is not
// indexed, and an "@" name with a ".." segment never opens.
#include "files/search.h"

#include <dirent.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "files/stream_internal.h"

extern char** environ;

namespace {

// Longest path an "@" name may resolve to; longer ones fail rather than opening a
// cut-down path.
constexpr size_t candidate_max = 511;

struct file_index_entry {
  std::string full_path;
  std::string name;      // relative, "/" between folders, no leading "/"
  uint64_t offset;       // data offset inside full_path
  uint64_t size;
  int priority;          // root number, or roots + archive ordinal
};

struct search_state {
  bool roots_built = false;
  std::vector<std::string> roots;
  bool index_built = false;
  bool names_ok = false;
  std::vector<file_index_entry> index;
  std::vector<const char*> names;
};

search_state& state() {
  static search_state s;  // built on first use, no constructor side effects at load
  return s;
}

// Concatenates a and b, turns "\" into "/" and collapses runs of "/".
std::string path_join(const std::string& a, const char* b) {
  std::string joined = a + b;
  std::string out;
  out.reserve(joined.size());
  for (char c : joined) {
    if (c == '\\') c = '/';
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out.push_back(c);
  }
  return out;
}

void build_roots() {
  search_state& st = state();
  if (st.roots_built) return;
  st.roots_built = true;
  const char* xdg = getenv("XDG_DATA_HOME");
  const char* home = getenv("HOME");
  if (xdg && xdg[0] == '/') {
    st.roots.push_back(path_join(xdg, "/Kelvane/"));
  } else if (home && home[0] == '/') {
    st.roots.push_back(path_join(home, "/.local/share/Kelvane/"));
  }
  // An empty QZ_HOME would make "/" a root and scan the whole file system: treat it
  // as unset.
  const char* qz = getenv("QZ_HOME");
  if (qz && qz[0]) {
    st.roots.push_back(path_join(qz, "/"));
  } else {
    std::string folder;
    if (search_program_folder(&folder)) st.roots.push_back(path_join(folder, "/"));
  }
}

// A relative name that stays inside its root: no ".." segment, no leading "/",
// no backslash, not empty.
bool name_is_safe(const std::string& name) {
  if (name.empty() || name[0] == '/') return false;
  if (name.find('\\') != std::string::npos) return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    if (end - start == 2 && name[start] == '.' && name[start + 1] == '.') return false;
    start = end + 1;
  }
  return true;
}

bool has_dotdot_segment(const char* name) {
  for (const char* p = name; *p; p++) {
    bool at_start = p == name || p[-1] == '/' || p[-1] == '\\';
    if (at_start && p[0] == '.' && p[1] == '.' && (p[2] == 0 || p[2] == '/' || p[2] == '\\'))
      return true;
  }
  return false;
}

void add_row(std::string full, std::string name, uint64_t offset, uint64_t size, int priority) {
  try {
    state().index.push_back({std::move(full), std::move(name), offset, size, priority});
  } catch (const std::bad_alloc&) {
    // Out of memory drops the row being added.
  }
}

void scan_folder(const std::string& folder, size_t root_len, int root_no) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  std::string base = folder;
  while (!base.empty() && base.back() == '/') base.pop_back();
  std::vector<std::string> subfolders;
  while (struct dirent* e = readdir(dir)) {
    if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
    std::string path = base + "/" + e->d_name;
    struct stat ls, st;
    if (lstat(path.c_str(), &ls) != 0) continue;
    if (S_ISLNK(ls.st_mode)) {
      // A link to a file is indexed; a link to a folder is never followed (a loop
      // would hang start-up).
      if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    } else {
      st = ls;
    }
    if (S_ISDIR(st.st_mode)) {
      subfolders.push_back(path);
      continue;
    }
    if (path.size() <= root_len) continue;
    std::string name = path.substr(root_len);
    if (!name_is_safe(name)) continue;
    add_row(path, name, 0, (uint64_t)st.st_size, root_no);
  }
  closedir(dir);
  for (const std::string& sub : subfolders) scan_folder(sub, root_len, root_no);
}

// Reads one directory line of at most 1023 bytes into line; returns its length
// with the LF, or 0 when the line does not end with an LF (end of file or too long).
size_t read_dir_line(FILE* f, char* line) {
  size_t n = 0;
  while (n < 1023) {
    int c = getc(f);
    if (c == EOF) return 0;
    line[n++] = (char)c;
    if (c == '\n') {
      line[n] = 0;
      return n;
    }
  }
  return 0;
}

// Adds the members of one archive; on a malformed directory removes them again.
void read_archive(const file_index_entry& archive, int priority) {
  search_state& st = state();
  FILE* f = fopen(archive.full_path.c_str(), "rb");
  if (!f) return;
  struct stat fs;
  if (fstat(fileno(f), &fs) != 0) {
    fclose(f);
    return;
  }
  const uint64_t file_size = (uint64_t)fs.st_size;
  const size_t first_row = st.index.size();
  struct member { std::string name; uint64_t size; };
  std::vector<member> members;
  uint64_t dir_len = 0;
  bool ok = false;
  char line[1024];
  for (;;) {
    size_t len = read_dir_line(f, line);
    if (len == 0) break;
    dir_len += len;
    line[len - 1] = 0;  // drop the LF
    if (!strcmp(line, "-")) {
      ok = true;
      break;
    }
    char* end = nullptr;
    errno = 0;
    long long count = strtoll(line, &end, 10);
    if (end == line) break;                       // neither a number nor "-"
    if (errno == ERANGE || count < 0) break;      // sizes must be real
    if (*end == 0) break;                         // no separator, no name
    std::string name;
    for (const char* p = end + 1; *p; p++) {
      if (*p == '/' && !name.empty() && name.back() == '/') continue;
      name.push_back(*p);
    }
    members.push_back({std::move(name), (uint64_t)count});
  }
  fclose(f);
  if (!ok) return;
  // Every member's data must lie inside the file.
  uint64_t offset = dir_len;
  for (const member& m : members) {
    if (m.size > file_size || offset > file_size - m.size || m.size > 0xffffffffu) return;
    offset += m.size;
  }
  offset = dir_len;
  for (member& m : members) {
    uint64_t here = offset;
    offset += m.size;
    if (!name_is_safe(m.name)) continue;  // never indexed; the offsets still advance
    size_t before = st.index.size();
    add_row(archive.full_path, std::move(m.name), here, m.size, priority);
    if (st.index.size() == before) {
      // A row lost to memory: drop the whole archive rather than leave it partial.
      st.index.resize(first_row);
      return;
    }
  }
}

bool row_less(const file_index_entry& a, const file_index_entry& b) {
  int c = strcmp(a.name.c_str(), b.name.c_str());
  if (c != 0) return c < 0;
  return a.priority < b.priority;
}

bool ends_with(const std::string& s, const char* suffix) {
  size_t n = strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

bool equal_nocase(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; i++) {
    int ca = (unsigned char)a[i], cb = (unsigned char)b[i];
    if (ca >= 'A' && ca <= 'Z') ca += 32;
    if (cb >= 'A' && cb <= 'Z') cb += 32;
    if (ca != cb) return false;
  }
  return true;
}

}  // namespace

int search_program_folder(std::string* folder) {
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe);
  if (n <= 0 || (size_t)n >= sizeof exe) return 0;
  exe[n] = 0;
  char* slash = strrchr(exe, '/');
  if (!slash) return 0;
  *slash = 0;
  *folder = exe;
  return 1;
}

const char* search_root(int i) {
  build_roots();
  search_state& st = state();
  if (i < 0 || (size_t)i >= st.roots.size()) return nullptr;
  return st.roots[i].c_str();
}

int search_root_count() {
  build_roots();
  return (int)state().roots.size();
}

int file_index_build() {
  search_state& st = state();
  if (st.index_built) return st.names_ok ? 1 : 0;
  st.index_built = true;  // a build that fails half-way is never repeated
  build_roots();
  try {
    st.index.reserve(16);
  } catch (const std::bad_alloc&) {
  }
  for (size_t r = 0; r < st.roots.size(); r++)
    scan_folder(st.roots[r], st.roots[r].size(), (int)r);
  std::sort(st.index.begin(), st.index.end(), row_less);
  const size_t loose = st.index.size();
  int ordinal = 0;
  for (size_t i = 0; i < loose; i++) {
    const std::string& name = st.index[i].name;
    if (name.size() > 4 && ends_with(name, ".saf")) {
      file_index_entry archive = st.index[i];  // the vector may grow under us
      read_archive(archive, (int)st.roots.size() + ordinal);
      ordinal++;
    }
  }
  std::sort(st.index.begin(), st.index.end(), row_less);
  try {
    st.names.reserve(st.index.size() + 1);
    for (size_t i = 0; i < st.index.size(); i++) {
      if (i > 0 && st.index[i].name == st.index[i - 1].name) continue;
      st.names.push_back(st.index[i].name.c_str());
    }
    st.names.push_back(nullptr);
    st.names_ok = true;
  } catch (const std::bad_alloc&) {
    st.names.clear();
    st.names_ok = false;
  }
  return st.names_ok ? 1 : 0;
}

const char* const* list_files() {
  file_index_build();
  search_state& st = state();
  return st.names_ok ? st.names.data() : nullptr;
}

void file_layer_reset() {
  search_state& st = state();
  st.roots_built = false;
  st.roots.clear();
  st.index_built = false;
  st.names_ok = false;
  st.index.clear();
  st.names.clear();
}

void make_folders(const char* path) {
  size_t len = strlen(path);
  if (len >= 1024) return;
  char buf[1024];
  memcpy(buf, path, len + 1);
  for (size_t i = 1; i < len; i++) {
    if (buf[i] != '/' || buf[i - 1] == '/') continue;
    buf[i] = 0;
    mkdir(buf, 0777);
    buf[i] = '/';
  }
}

int mode_is_read(const char* mode) {
  return strchr(mode, 'r') != nullptr && strchr(mode, '+') == nullptr;
}

int open_name(stream* s, const char* name, const char* mode) {
  file_index_build();
  if (name[0] != '@') return stream_attach_plain(s, name, mode);
  const char* rest = name + 1;
  if (has_dotdot_segment(rest)) return 0;
  search_state& st = state();
  const bool read = mode_is_read(mode);
  // Reads look in every root; writes land under the home folder (root 0) only.
  const size_t roots = read ? st.roots.size() : std::min<size_t>(st.roots.size(), 1);
  for (size_t r = 0; r < roots; r++) {
    std::string candidate = st.roots[r] + rest;
    if (candidate.size() > candidate_max) continue;
    if (stream_attach_plain(s, candidate.c_str(), mode)) return 1;
  }
  if (!read) return 0;  // archives are never written
  const size_t n = strlen(rest);
  for (const file_index_entry& row : st.index) {
    int gz;
    if (row.name.size() == n && equal_nocase(row.name.c_str(), rest, n)) {
      gz = 0;
    } else if (row.name.size() == n + 3 && equal_nocase(row.name.c_str(), rest, n) &&
               equal_nocase(row.name.c_str() + n, ".gz", 3)) {
      gz = 1;
    } else {
      continue;
    }
    // The first matching row decides: no later row is tried.
    unsigned size = row.size < stream_no_limit ? (unsigned)row.size : stream_no_limit;
    return stream_attach_member(s, row.full_path.c_str(), row.offset, size, gz);
  }
  return 0;
}

// The path of a renamed or removed file: an "@" name under root 0, any other as it is.
static bool home_path(const char* name, std::string& out) {
  if (name[0] == '@') {
    const char* root = search_root(0);
    if (!root || has_dotdot_segment(name + 1)) return false;
    out = std::string(root) + (name + 1);
  } else {
    out = name;
  }
  return out.size() <= candidate_max;
}

int file_rename(const char* old_name, const char* new_name) {
  std::string from, to;
  if (!home_path(old_name, from) || !home_path(new_name, to)) return 0;
  return rename(from.c_str(), to.c_str()) == 0 ? 1 : 0;
}

int file_remove(const char* name) {
  std::string path;
  if (!home_path(name, path)) return 0;
  return unlink(path.c_str()) == 0 ? 1 : 0;
}

void open_home_folder() {
  const char* root = search_root(0);
  if (!root) return;
  make_folders(root);
  std::string folder = root;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  char prog[] = "xdg-open";
  char* argv[] = {prog, folder.data(), nullptr};
  pid_t pid;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) == 0) {
    int status;
    waitpid(pid, &status, 0);
  }
}
