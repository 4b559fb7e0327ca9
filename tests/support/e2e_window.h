// Test helpers for the end-to-end tests that drive the real program's window on the
// test's own X display (a private Xvfb of platform_xvfb.h): finding the child's
// window by its process id, counting the frames it presents (the X DAMAGE
// extension), sending it keys, and reading its pixels back through libX11, loaded at
// run time. Nothing here waits for a length of time: every wait is for a frame, a
// picture or a log line, bounded only against a hang.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

#include "support/e2e_process.h"

// Starts the private X display for a window test: "" when the test can run, else why
// it skips (no display, no xdotool, no libX11); without a display that is a failure
// too under CI=true.
std::string e2e_window_start();
// Ends the child (SIGTERM, killed after 60 s) and stops the private display.
void e2e_window_stop(e2e_child* c);
// Sends a key press to the window with xdotool and waits until the game has presented
// `frames` more frames, so that it took the key on a pass of its own and drew what
// followed. False (a hang or the game ended) after a minute.
bool e2e_window_key_frames(e2e_child* c, unsigned long window, const char* name, int frames = 3);
// The same; settle_ms is no longer waited for (kept for the callers): the key is
// followed by three frames of the game, however long they take.
void e2e_window_key(e2e_child* c, unsigned long window, const char* name, int settle_ms);

// The X window of the process (its _NET_WM_PID on the test's own display). `tries`
// bounds the look-up at tries * 100 ms, never less than a minute; 0 when none showed.
unsigned long e2e_find_window(pid_t pid, int tries = 600);

// Waits until the window has presented `frames` frames from now, draining the child's
// pipes meanwhile; false when the child ended or `seconds` (a hang bound) ran out.
bool e2e_window_frames(e2e_child* c, unsigned long window, int frames, double seconds = 120);
// Grabs the window's content until `ready` holds for it (in *f on return); false when
// the child ended or `seconds` ran out, with the last grab in *f.
bool e2e_window_wait(e2e_child* c, unsigned long window, const std::function<bool(const e2e_frame&)>& ready,
                     e2e_frame* f, double seconds = 120);

// The window's whole content as RGB rows, top row first; false when it could not be read.
bool e2e_window_grab(unsigned long window, e2e_frame* f);
