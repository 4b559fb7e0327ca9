// Test helpers for the end-to-end tests that drive the real program's window on an X
// display (a private Xvfb of platform_xvfb.h): finding the child's window through
// xdotool and reading its pixels back through libX11, loaded at run time.
#pragma once

#include <sys/types.h>

#include "support/e2e_process.h"

// The X window of the process, looked up with xdotool up to `tries` times 100 ms
// apart; 0 when none showed.
unsigned long e2e_find_window(pid_t pid, int tries);

// True when libX11 could be loaded (tests skip without it).
bool e2e_window_available();
// The window's whole content as RGB rows, top row first; false when it could not be read.
bool e2e_window_grab(unsigned long window, e2e_frame* f);
