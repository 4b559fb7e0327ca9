// Runs a piece of audio code in a child process of its own, with its own WOLK_OPTIONS
// and log file: the platform reads its options and chooses its log once per process.
#pragma once

#include <functional>
#include <string>

struct sound_child_result {
  int exit_code;    // the body's result; -1 when the child crashed or hung
  std::string log;  // the child's log file
};

// Forks; the child sets WOLK_OPTIONS to options, SDL_AUDIODRIVER to "dummy" (unless
// already set) and a fresh log file, runs body and exits with its result. The child
// is killed after 30 s. The calling process must not have logged or read options.
sound_child_result sound_run_child(const char* options, const std::function<int()>& body);

// Whether the log holds a line ending with text (after the time stamp).
bool sound_log_has(const std::string& log, const std::string& text);
