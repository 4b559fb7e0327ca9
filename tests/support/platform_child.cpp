// Child processes and temporary folders for the platform tests.
#include "support/platform_child.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

// Runs test code in a forked child and manages temporary folders and files. The streams are
// flushed before the fork, otherwise text still buffered could be printed by both processes; the
// child flushes again because _exit skips the stdio cleanup. Only the low eight bits of the result
// survive, so a body returning 256 reads as 0.
int platform_run_child(const std::function<int()>& body, const char* stderr_path) {
  fflush(stdout);
  fflush(stderr);
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (stderr_path) {
      int fd = open(stderr_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) {
        dup2(fd, 2);
        close(fd);
      }
    }
    int code = body();
    fflush(stdout);
    fflush(stderr);
    _exit(code);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string platform_temp_dir() {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/kv-platform-XXXXXX";
  // mkdtemp replaces the XXXXXX in place, so pattern then holds the real name.
  if (!mkdtemp(pattern.data())) return "";
  return pattern;
}

static int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
  return remove(path);
}

void platform_remove_tree(const std::string& path) {
  // FTW_DEPTH removes contents before their folder; FTW_PHYS keeps the walk from following
  // symbolic links.
  if (!path.empty()) nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string platform_read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void platform_write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}
