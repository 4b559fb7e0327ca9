// The window record and the input device record, shared by window.cpp (the window,
// its GL context and its message handling) and input.cpp (the event ring, key names,
// devices and axes). Private to the platform layer.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/sys.h"
#include "platform/window.h"

struct input_device;

// The six operations of a device, in this order.
struct input_device_ops {
  int (*enable_keys)(input_device* d);  // 1 when its buttons can be watched
  int (*open_axes)(input_device* d);    // 1 on success
  void (*close_axes)(input_device* d);
  int (*axis_value)(input_device* d, int index);
  void (*poll)(input_device* d);  // may queue button events
  void (*destroy)(input_device* d);
};

constexpr int device_max_axes = 100;
constexpr int device_max_buttons = 500;

struct input_device {
  input_device* next;
  window* owner;
  const char* name;  // interned
  int id;            // multiple of 65536
  int axis_users;
  int keys_enabled;
  int button_count;
  int axis_count;
  const input_device_ops* ops;
  // State of the SDL joystick, mouse and virtual devices, written by the window's
  // message handling and read by the game thread under the window's ring mutex.
  SDL_Joystick* joystick;
  SDL_JoystickID instance;
  int relative;
  int axes[device_max_axes];
  unsigned char buttons[device_max_buttons];
};

struct event_slot {
  uint32_t code;  // bit 31 set for a release
  int seconds;
  int microseconds;
  int x, y;  // the mouse position in window pixels when it was queued
};

struct event_ring {
  int head;
  int count;
  event_slot slots[256];
};

struct window {
  SDL_Window* sdl = nullptr;
  uint32_t sdl_id = 0;
  SDL_GLContext gl = nullptr;
  window_frame frame = {};
  int requested_width = 0, requested_height = 0, colour_bits = 0;
  int fullscreen_width = 0, fullscreen_height = 0;
  int alpha_bits = 0, depth_bits = 0, stencil_bits = 0, accumulation_bits = 0;
  char* title = nullptr;
  SDL_threadID opener = 0, creator = 0;
  platform_mutex* mutex = nullptr;       // client size, suspended, frame in progress
  platform_mutex* ring_mutex = nullptr;  // the event ring and device state
  event_ring ring = {};
  input_device* devices = nullptr;
  std::vector<const char*> device_names;  // null-terminated
  std::atomic<int> close_flag{0};
  // Flag bits of the open flags.
  int switchable = 1, threaded = 0, fullscreen = 0;
  int is_virtual = 0;
  int suspended = 0;
  int hidden = 0;  // minimised or hidden: nothing visible to draw
  int frame_in_progress = 0;
  int client_width = 0, client_height = 0;
  int devices_opened = 0;  // the joystick library was opened
  int video_started = 0;   // this window started SDL's video subsystem
  // The last mouse position in window pixels, and movement not yet read.
  std::atomic<int> mouse_x{0}, mouse_y{0};
  // The position queued with the event last taken (game thread, under ring_mutex).
  int taken_x = 0, taken_y = 0, taken_any = 0;
  // The latest stamp given to an event of the window's message handling: stamps never
  // go back, so the events of one device come out in the order they happened.
  int64_t last_stamp_us = 0;
  // Threaded mode.
  SDL_Thread* thread = nullptr;
  SDL_sem* ready = nullptr;
  int thread_failed = 0;
};

// Set-1 scan codes with the extended flag as bit 8 (0..511), 0 for keys without one.
int scancode_to_key(int sdl_scancode);
// The SDL scan code of a key 0..511, or 0 (SDL_SCANCODE_UNKNOWN).
int key_to_scancode(int key);

// input.cpp, called by window.cpp.
void input_devices_open(window* w);  // the joystick roll call, then the cursor device
void input_devices_close(window* w);
void input_define_aliases(window* w);  // after the devices are open, on the game thread
// One SDL event of the window's devices (joystick axes and buttons, mouse motion).
void input_handle_device_event(window* w, const SDL_Event* ev);
// Converts an SDL event time stamp to the clock_now base, never earlier than the
// previous stamp of the window.
void input_stamp(window* w, uint32_t sdl_timestamp, int* seconds, int* microseconds);
// Queues with an SDL stamp.
void input_post_sdl(window* w, int code, int pressed, uint32_t sdl_timestamp);
// window.cpp: dispatches pending SDL events of an unthreaded window.
void window_pump(window* w);
