// Input of the game window: the time-ordered event queue (keys, characters, mouse
// buttons, the close request, device buttons), key names and codes with their
// aliases, and the axes of the input devices (the cursor, joysticks, the mouse). The
// main loop takes events tick by tick and reads axes; the config file, the controls
// screen and the menus turn names into codes and back.
#pragma once

struct window;
struct axis;

// Event codes.
constexpr int event_char_last = 0xFF;      // 0..255: a character (press only)
constexpr int event_key_base = 0x1000;     // + k: the key with PC scan code k (bit 8 = extended), 0..511
constexpr int event_mouse_left = 0x2000;   // mouse buttons of the window
constexpr int event_mouse_middle = 0x2001;
constexpr int event_mouse_right = 0x2002;
constexpr int event_close = 0xDEAD;        // the window's close request (one press per request)
// Device id (a multiple of 65536 from 65536 to 0x7FFF0000) + b: button b (0..255) of
// an input device.
constexpr int event_ring_size = 256;       // events queued at most; more are dropped

// Takes the oldest event; 1 when one was taken, else 0. pressed is 1 for a press,
// 0 for a release.
int event_get(window* w, int* code, int* pressed);
// Takes the oldest event only when it is stamped at or before (seconds, microseconds)
// of the clock_now time base; 1 when taken.
int event_get_before(window* w, int* code, int* pressed, int seconds, int microseconds);
// The mouse position in window pixels that came with the event last taken (for a
// mouse button, where the button went down or up); 1, or 0 before any event.
int event_position(window* w, int* x, int* y);
// Queue an event, keeping the queue in time-stamp order (equal stamps keep their order
// of arrival) with the window's current mouse position; 1 when queued, 0 when the
// queue was full and the event was dropped.
// post_event_now stamps it with clock_now. Any thread may post.
int post_event(window* w, int code, int pressed, int seconds, int microseconds);
int post_event_now(window* w, int code, int pressed);

// The event code of a key name ("X", "right ctrl", "Keypad Enter", "0x1c",
// "Joystick1.key[0]", "Joystick1 button 0", aliases such as "cursor-left"); 1 and the
// code, or 0 when the name means nothing. Naming a device button starts watching that
// device's buttons.
int key_code(window* w, int* code, const char* name);
// The shared name of an event code, or none (characters, unknown devices).
const char* key_name(window* w, int code);

// An axis by name ("cursor-x", "Joystick1.axis[0]", "Joystick1 axis 0"), or none.
axis* axis_open(window* w, const char* name);
void axis_close(axis* a);
// Its value: the cursor in window pixels, joystick axes in -32767..32767, relative
// (mouse) axes the movement since the previous read.
int axis_value(axis* a);

// Defines name as another name for target; 1, or 0 when name already has one (the
// first target stays).
int input_alias(const char* name, const char* target);
// The null-terminated list of every absolute device axis, as "<device> axis <n>"; the
// controls screen watches them for movement.
const char* const* input_device_names(window* w);

// A device of our own making, for tests: added to the window like a joystick (named
// from instance_name without blanks and dots, made unique with "#2", "#3", ...), with
// axis_count axes (relative ones when relative is 1) and button_count buttons. Returns
// its device id, or 0. Its axes read what virtual_device_axis sets; a button change
// queues an event (stamped now) once the device's buttons are watched (key_code).
int virtual_device_add(window* w, const char* instance_name, int axis_count, int button_count,
                       int relative);
void virtual_device_axis(window* w, int device_id, int axis_index, int value);
void virtual_device_button(window* w, int device_id, int button, int pressed);
// The name a device of that id has in the window, or none.
const char* input_device_name(window* w, int device_id);

// SDL's own virtual joysticks, for tests of the joystick path: attached before a
// window opens, they are found by its roll call like plugged-in controllers
// ("Joystick 1", ...). Returns 1 when attached. Their axes and buttons are moved
// through the device of the window (by device id); the window sees the change the
// next time its events are handled.
int virtual_joystick_attach(int axis_count, int button_count);
void virtual_joystick_axis(window* w, int device_id, int axis_index, int value);
void virtual_joystick_button(window* w, int device_id, int button, int pressed);
