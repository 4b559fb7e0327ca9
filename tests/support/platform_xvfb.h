// Private virtual X servers for every test that needs a display: the test process
// starts an Xvfb of its own on a free display number (Xvfb -displayfd picks it) and
// points its DISPLAY at it, so the windows it opens, the games it starts and the
// xdotool keys it sends never meet another test's. The server is stopped by
// platform_display_stop and, in any case, when the test process ends. Under CI=true a
// test that needs a display and finds none fails instead of skipping.
#pragma once

#include <sys/types.h>

#include <string>

// Starts the private Xvfb of this process (once; width x height, 24 bits) and points
// DISPLAY at it; without the Xvfb program the DISPLAY given is used as it is. False
// when there is no display at all (a test failure too under CI=true).
bool platform_display_start(int width = 1024, int height = 768);
// The same without the failure under CI=true: for helpers that start programs which
// may or may not open a window.
bool platform_display_try(int width = 1024, int height = 768);
void platform_display_stop();
// What a test that needs a display says when it has none: records a test failure
// under CI=true and returns the reason, for GTEST_SKIP.
std::string platform_display_missing(const std::string& why);
// For the start of a test (or its SetUp) that needs a display: skips without one
// (fails under CI=true).
#define KV_NEED_DISPLAY()                                                                     \
  do {                                                                                        \
    if (!platform_display_start())                                                            \
      GTEST_SKIP() << "no X display: neither the Xvfb program nor DISPLAY";                   \
  } while (0)

// Runs a command line through /bin/sh (test helper tools such as xdotool); the exit code.
int platform_shell(const std::string& command);
// The standard output of a command line, trailing newlines removed.
std::string platform_shell_output(const std::string& command);

// The X window of the process (its _NET_WM_PID), looked up with xdotool on this
// process's display until it shows or `seconds` have passed; 0 when none showed.
unsigned long platform_window_of(pid_t pid, double seconds);

// Sends the window manager's close request (WM_DELETE_WINDOW) to the X window with
// that id, as a close button does. False when Xlib is not available.
bool platform_send_close_request(unsigned long x_window);
