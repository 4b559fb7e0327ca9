// Test helpers for the end-to-end tests that drive the real program's window on an X
// display (a private Xvfb of platform_xvfb.h): finding the child's window through
// xdotool and reading its pixels back through libX11, loaded at run time.
#pragma once

#include <sys/types.h>

#include <string>

#include "support/e2e_process.h"

// Starts the private X display for a window test: "" when the test can run, else why
// it skips (no display, no xdotool, no libX11).
std::string e2e_window_start();
// Ends the child (SIGTERM, killed after 20 s) and stops the private display.
void e2e_window_stop(e2e_child* c);
// Sends a key press to the window with xdotool, drains the child's pipes and lets
// `settle_ms` pass so that the game sees the key on a tick of its own.
void e2e_window_key(e2e_child* c, unsigned long window, const char* name, int settle_ms);

// The X window of the process, looked up with xdotool up to `tries` times 100 ms
// apart; 0 when none showed.
unsigned long e2e_find_window(pid_t pid, int tries);

// The window's whole content as RGB rows, top row first; false when it could not be read.
bool e2e_window_grab(unsigned long window, e2e_frame* f);
