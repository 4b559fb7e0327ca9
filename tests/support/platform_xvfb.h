// A private virtual X server for the platform tests that open real windows, so that
// synthetic key presses never reach another test's window. Tests call
// platform_display_start() and skip when it returns false (no DISPLAY in the
// environment: no display tests at all).
#pragma once

#include <string>

// Starts a private Xvfb (1024 x 768, 24 bits) and points DISPLAY at it; without the
// Xvfb program the DISPLAY given stays. False when DISPLAY is unset.
bool platform_display_start();
void platform_display_stop();

// Runs a command line through /bin/sh (test helper tools such as xdotool); the exit code.
int platform_shell(const std::string& command);
// The standard output of a command line, trailing newlines removed.
std::string platform_shell_output(const std::string& command);

// Sends the window manager's close request (WM_DELETE_WINDOW) to the X window with
// that id, as a close button does. False when Xlib is not available.
bool platform_send_close_request(unsigned long x_window);
