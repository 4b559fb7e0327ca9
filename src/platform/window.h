// The game window with its OpenGL context, the display modes, and the frame
// brackets. The game opens one window at start-up, draws each frame between
// gl_frame_begin and gl_frame_end, asks the Graphics menu's mode switches through
// window_set_mode and closes the window at shutdown. Input (events, keys, axes) is in
// input.h. With the option "threaded" the window's messages are handled on a thread
// of its own; the game's calls stay the same.
#pragma once

struct window;

// What gl_frame_begin returns: the current client size of the window.
struct window_frame {
  void* pixels;  // always none for OpenGL
  int width;
  int height;
  int bytes_per_row;  // 0 for OpenGL
  int reserved;
};

// One display mode; display_modes ends its list with a row of zeros.
struct display_mode {
  int width;
  int height;
  int bits;
};

// Open flags: the low byte is the colour depth (16, 24 or 32; 32 is asked as 24).
constexpr int window_flag_fixed = 0x100;       // fixed-size window that never switches mode
constexpr int window_flag_fullscreen = 0x200;  // start (or switch to) fullscreen

// The display modes of the primary display, built on the first call and kept: row 0
// the desktop mode, then every other mode once (refresh rates are not kept). Without
// a display the list holds only the zero row. None when memory ran out.
const display_mode* display_modes();

// The fullscreen size chosen for a requested size: among the rows (ended by a zero
// row) with width >= w and height >= h the one closest in width + height, the first
// on ties; with none, the desktop size (row 0 when listed, else 640 x 480).
void display_mode_nearest(const display_mode* modes, int w, int h, int* out_width, int* out_height);

// Opens the window and its OpenGL context (current on the calling thread); width and
// height 0 mean the desktop size. None on failure, after logging why.
window* gl_window_open(const char* title, int width, int height, int flags, int alpha_bits,
                       int depth_bits, int stencil_bits, int accumulation_bits);
// Deletes the context and closes the window (also its input devices); frees the record.
void gl_window_close(window* w);

// The frame to draw, or none when nothing can be drawn now (no context, minimised or
// hidden, or in the middle of a mode switch). A frame holds the window locked against
// size changes until gl_frame_end.
window_frame* gl_frame_begin(window* w);
// Presents the frame; 1 when presented, 0 without an OpenGL context.
int gl_frame_end(window* w);

// Asks the window to switch, asynchronously: fullscreen at the nearest mode when flags
// contain window_flag_fullscreen, else windowed at that client size (0 x 0 = the
// desktop size). A fixed-size window stays as it is. Returns 1.
int window_set_mode(window* w, int width, int height, int flags);

// 1 while the window is fullscreen (from the switch on), 0 while it is windowed.
int window_is_fullscreen(window* w);

// A window record without a native window or GL context, for tests of the code that
// drives the window (the main loop, the menus): events reach it only through
// post_event / post_event_now (input.h); gl_frame_begin always gives a frame of the
// given size and gl_frame_end returns 1 (nothing is presented, no GL call is valid).
// It has the cursor device, whose position window_set_cursor_position sets. Closed
// with gl_window_close.
window* window_open_virtual(int width, int height);
void window_set_cursor_position(window* w, int x, int y);
