// Child processes for the audio tests (see sound_child.h).
#include "support/sound_child.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

// Runs body in a forked child and carries its results back by exit status and a temporary log
// file. The parent waits for the child to end before it reads the log, then deletes the file.
sound_child_result sound_run_child(const char* options, const std::function<int()>& body) {
  char path[] = "/tmp/kv_sound_logXXXXXX";
  int fd = mkstemp(path);
  if (fd >= 0) close(fd);
  // Output still buffered at the fork would otherwise be written twice, by parent and child.
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    alarm(30);
    setenv("WOLK_OPTIONS", options, 1);
    setenv("WOLK_LOGFILE", path, 1);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    int rc = body();
    fflush(nullptr);
    // Leaves without the exit handlers and static destructors inherited from the parent.
    _exit(rc);
  }
  sound_child_result r{-1, ""};
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  r.log = text.str();
  unlink(path);
  return r;
}

bool sound_log_has(const std::string& log, const std::string& text) {
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0)
      return true;
  }
  return false;
}
