// Events, key names and input devices of the game window. Owns the per-window event
// ring (time-stamp ordered, 256 events), the key-name tables and the aliases, the
// devices (the cursor, SDL joysticks, the mouse, and test devices) and the axes.
// Events come from the window's message handling (window.cpp) and from devices; the
// game thread takes them through event_get / event_get_before.
#include "platform/input.h"

#include <SDL.h>
#include <sched.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/sys.h"
#include "platform/window_record.h"

// ---- the event ring

namespace {

// Input reaches the game in two forms. Button and key changes are stamped, sorted into the ring by
// post_event and taken out by take_event; movement and position are kept in the device records and
// read through an axis. Names lead to both: key_code and axis_open resolve aliases first and then
// look for a key or a device item. The window's ring mutex guards the ring as well as the axis and
// button state of the devices. Devices have to be open before their names resolve, and axes have
// to be closed before their devices are freed.
int64_t stamp_us(int seconds, int microseconds) { return (int64_t)seconds * 1000000 + microseconds; }

// Takes the head event when its stamp is not later than limit_us (any event when
// limit_us is null).
int ring_take(window* w, int* code, int* pressed, const int64_t* limit_us) {
  int taken = 0;
  mutex_lock(w->ring_mutex);
  event_ring& r = w->ring;
  if (r.count > 0) {
    const event_slot& e = r.slots[r.head];
    // The ring is sorted by stamp, so when the head is too late every other event is too, and one
    // test is enough. An event stamped exactly at the limit is still taken.
    if (!limit_us || stamp_us(e.seconds, e.microseconds) <= *limit_us) {
      *code = (int)(e.code & 0x7FFFFFFFu);
      *pressed = (e.code & 0x80000000u) ? 0 : 1;
      // The position stored with the event is kept for event_position, which therefore reports
      // where the mouse was when the event was queued, not where it is now.
      w->taken_x = e.x;
      w->taken_y = e.y;
      w->taken_any = 1;
      r.head = (r.head + 1) % event_ring_size;
      r.count--;
      taken = 1;
    }
  }
  mutex_unlock(w->ring_mutex);
  return taken;
}

// Only devices whose buttons have been asked for through key_code are polled.
void poll_devices(window* w) {
  for (input_device* d = w->devices; d; d = d->next)
    if (d->keys_enabled && d->ops->poll) d->ops->poll(d);
}

// Window messages are brought in first, so that the ring is up to date before it is read. A
// threaded window is not pumped here; the yield gives other threads a chance to run instead. A
// virtual window has no messages and relies on posted events.
int take_event(window* w, int* code, int* pressed, const int64_t* limit_us) {
  if (!w) return 0;
  if (!w->is_virtual) {
    if (w->threaded)
      sched_yield();
    else
      window_pump(w);
  }
  if (ring_take(w, code, pressed, limit_us)) return 1;
  // Polling is left until the ring has nothing to offer within the limit. It may queue events,
  // hence the second try.
  poll_devices(w);
  return ring_take(w, code, pressed, limit_us);
}

}  // namespace

// Inserts an event by its stamp, not by its arrival. Returns 0 for a null window or a full ring,
// and then the new event is the one that is lost. The ring mutex must allow nested locking by one
// thread, because device_button calls this while holding it.
int post_event(window* w, int code, int pressed, int seconds, int microseconds) {
  if (!w) return 0;
  mutex_lock(w->ring_mutex);
  event_ring& r = w->ring;
  int queued = 0;
  if (r.count < event_ring_size) {
    int64_t t = stamp_us(seconds, microseconds);
    // Walk back from the newest event over those stamped later than this one.
    int place = r.count;
    // Later events move up one slot each until the right place is free: with stamps 10, 20, 40 in
    // the ring, a new 30 moves 40 up and lands at place 2. The first move writes to a free slot
    // because the ring is not full.
    while (place > 0) {
      const event_slot& before = r.slots[(r.head + place - 1) % event_ring_size];
      // Stopping at an equal stamp keeps events of the same time in the order they were posted.
      if (stamp_us(before.seconds, before.microseconds) <= t) break;
      r.slots[(r.head + place) % event_ring_size] = before;
      place--;
    }
    event_slot& slot = r.slots[(r.head + place) % event_ring_size];
    // The top bit of the stored code marks a release, which leaves 31 bits for the code itself;
    // ring_take separates the two again.
    slot.code = (uint32_t)code & 0x7FFFFFFFu;
    if (!pressed) slot.code |= 0x80000000u;
    slot.seconds = seconds;
    slot.microseconds = microseconds;
    slot.x = w->mouse_x.load();
    slot.y = w->mouse_y.load();
    r.count++;
    queued = 1;
  }
  mutex_unlock(w->ring_mutex);
  return queued;
}

int post_event_now(window* w, int code, int pressed) {
  int s, us;
  clock_now(&s, &us);
  return post_event(w, code, pressed, s, us);
}

int event_get(window* w, int* code, int* pressed) { return take_event(w, code, pressed, nullptr); }

// Until an event has been taken from this window, the result is 0 and x and y are left untouched.
int event_position(window* w, int* x, int* y) {
  if (!w) return 0;
  mutex_lock(w->ring_mutex);
  int any = w->taken_any;
  if (any) {
    *x = w->taken_x;
    *y = w->taken_y;
  }
  mutex_unlock(w->ring_mutex);
  return any;
}

int event_get_before(window* w, int* code, int* pressed, int seconds, int microseconds) {
  int64_t limit = stamp_us(seconds, microseconds);
  return take_event(w, code, pressed, &limit);
}

void input_stamp(window* w, uint32_t sdl_timestamp, int* seconds, int* microseconds) {
  // SDL stamps with SDL_GetTicks; the age of the event carries over to our clock.
  uint32_t age_ms = SDL_GetTicks() - sdl_timestamp;
  // The unsigned subtraction survives a wrap of SDL's counter: a stamp of 0xFFFFFFFB read at tick
  // 5 gives an age of 10. A stamp of 7 read at tick 5 gives 0xFFFFFFFE, which this test turns into
  // 0.
  if (age_ms > 0x7FFFFFFFu) age_ms = 0;  // stamped "in the future": now
  int s, us;
  clock_now(&s, &us);
  // At 12.345678 s on our clock, an event 20 ms old is stamped 12.325678 s.
  int64_t t = stamp_us(s, us) - (int64_t)age_ms * 1000;
  // An event older than the first use of our clock would get a negative stamp.
  if (t < 0) t = 0;
  // The age counts in whole milliseconds of SDL's clock while ours counts microseconds:
  // an event handled just after SDL's clock ticked over would be stamped up to a
  // millisecond before one handled just before it (a button's release before its
  // press). Events are handled in the order they happened, so their stamps never
  // go back.
  if (w) {
    if (t < w->last_stamp_us) t = w->last_stamp_us;
    w->last_stamp_us = t;
  }
  *seconds = (int)(t / 1000000);
  *microseconds = (int)(t % 1000000);
}

void input_post_sdl(window* w, int code, int pressed, uint32_t sdl_timestamp) {
  int s, us;
  input_stamp(w, sdl_timestamp, &s, &us);
  post_event(w, code, pressed, s, us);
}

// ---- key names

namespace {

struct named_code {
  int code;
  const char* name;
};

// These hold complete event codes, while the codes in key_rows are relative to event_key_base.
const named_code builtin_names[] = {
    {event_close, "Close"},
    {event_mouse_left, "Mouse Left"},
    {event_mouse_middle, "Mouse Middle"},
    {event_mouse_right, "Mouse Right"},
};

// Names of keys for which the system has none; k is the scan code.
const named_code key_rows[] = {
    {0x01, "Esc"},
    {0x02, "1"}, {0x03, "2"}, {0x04, "3"}, {0x05, "4"}, {0x06, "5"},
    {0x07, "6"}, {0x08, "7"}, {0x09, "8"}, {0x0A, "9"}, {0x0B, "0"},
    {0x1E, "A"}, {0x30, "B"}, {0x2E, "C"}, {0x20, "D"}, {0x12, "E"}, {0x21, "F"}, {0x22, "G"},
    {0x23, "H"}, {0x17, "I"}, {0x24, "J"}, {0x25, "K"}, {0x26, "L"}, {0x32, "M"}, {0x31, "N"},
    {0x18, "O"}, {0x19, "P"}, {0x10, "Q"}, {0x13, "R"}, {0x1F, "S"}, {0x14, "T"}, {0x16, "U"},
    {0x2F, "V"}, {0x11, "W"}, {0x2D, "X"}, {0x15, "Y"}, {0x2C, "Z"},
    {0x0C, "-"}, {0x0D, "="}, {0x1A, "["}, {0x1B, "]"}, {0x27, ";"}, {0x28, "'"},
    {0x29, "`"}, {0x2B, "\\"}, {0x33, ","}, {0x34, "."}, {0x35, "/"},
    {0x0E, "Backspace"}, {0x0F, "Tab"}, {0x1C, "Enter"}, {0x1D, "Left Ctrl"},
    {0x2A, "Left Shift"}, {0x36, "Right Shift"}, {0x39, "Space"}, {0x39, " "},
    {0x3A, "Caps Lock"}, {0x11D, "Right Ctrl"},
    {0x152, "Insert"}, {0x153, "Delete"}, {0x147, "Home"}, {0x14F, "End"},
    {0x149, "Page Up"}, {0x151, "Page Down"}, {0x148, "Up"}, {0x150, "Down"},
    {0x14B, "Left"}, {0x14D, "Right"},
    {0x3B, "F1"}, {0x3C, "F2"}, {0x3D, "F3"}, {0x3E, "F4"}, {0x3F, "F5"}, {0x40, "F6"},
    {0x41, "F7"}, {0x42, "F8"}, {0x43, "F9"}, {0x44, "F10"}, {0x57, "F11"}, {0x58, "F12"},
    {0x45, "Pause"}, {0x145, "Num Lock"},
    {0x135, "Keypad /"}, {0x37, "Keypad *"}, {0x4A, "Keypad -"}, {0x4E, "Keypad +"},
    {0x11C, "Keypad Enter"}, {0x52, "Keypad 0"}, {0x4F, "Keypad 1"}, {0x50, "Keypad 2"},
    {0x51, "Keypad 3"}, {0x4B, "Keypad 4"}, {0x4C, "Keypad 5"}, {0x4D, "Keypad 6"},
    {0x47, "Keypad 7"}, {0x48, "Keypad 8"}, {0x49, "Keypad 9"}, {0x53, "Keypad ."},
};
// Change this count together with the table. There is one row more than there are keys, because
// scan code 0x39 is listed as both "Space" and a single blank; key_name returns the first of a
// pair.
static_assert(sizeof key_rows / sizeof key_rows[0] == 98);

// Scan codes run from 0 to 0x1FF, which is also the range match_hex accepts.
constexpr int key_count = 512;
const char* system_names[key_count];  // interned, "" where the system has none
bool system_names_built = false;

// Runs on the first lookup of a name or a code; later calls return at once. match_names reads the
// table without a null check, so this has to come before it.
void build_system_names() {
  if (system_names_built) return;
  for (int k = 0; k < key_count; k++) {
    int sc = key_to_scancode(k);
    const char* name = sc != SDL_SCANCODE_UNKNOWN ? SDL_GetScancodeName((SDL_Scancode)sc) : "";
    system_names[k] = intern_name(name ? name : "");
    // Out of memory counts as having no name, so that readers can test the first character without
    // checking for null.
    if (!system_names[k]) system_names[k] = "";
  }
  system_names_built = true;
}

// Letter case ignored, every white-space character and "_" counted as a blank.
int relaxed_char(unsigned char c) {
  if (isspace(c) || c == '_') return ' ';
  return tolower(c);
}

// Compares character by character, so "page_up" equals "Page Up", but two blanks never equal one.
// The end needs testing in one string only: the terminator matches nothing but another terminator.
bool relaxed_equal(const char* a, const char* b) {
  for (;; a++, b++) {
    if (relaxed_char((unsigned char)*a) != relaxed_char((unsigned char)*b)) return false;
    if (!*a) return true;
  }
}

bool exact_equal(const char* a, const char* b) { return strcmp(a, b) == 0; }

// Steps 2 and 3 of key_code: one comparison over the three name tables.
int match_names(const char* name, bool (*equal)(const char*, const char*), int* code) {
  for (const named_code& n : builtin_names)
    if (equal(name, n.name)) return *code = n.code, 1;
  // Keys without a system name are skipped, or an empty name would match the first of them.
  for (int k = 0; k < key_count; k++)
    if (system_names[k][0] && equal(name, system_names[k])) return *code = event_key_base + k, 1;
  for (const named_code& n : key_rows)
    if (equal(name, n.name)) return *code = event_key_base + n.code, 1;
  return 0;
}

// "0x" and a hexadecimal number up to 0x1FF.
int match_hex(const char* name, int* code) {
  // Each test runs only if the one before it passed, so a short string is not read past its end.
  // Requiring a digit after the prefix shuts out the blanks and signs that strtol would accept.
  if (name[0] != '0' || name[1] != 'x' || !isxdigit((unsigned char)name[2])) return 0;
  char* end = nullptr;
  long k = strtol(name + 2, &end, 16);
  // Trailing text is refused, and so is a number too large for a long, since strtol then returns
  // the largest long. "0x1C" gives 28, the scan code for Enter.
  if (*end || k < 0 || k >= key_count) return 0;
  *code = event_key_base + (int)k;
  return 1;
}

// ---- aliases

struct alias_entry {
  alias_entry* next;
  const char* name;
  const char* target;
};
alias_entry* aliases = nullptr;  // newest first; game thread only

// Matches the exact spelling, letter case included, and resolves one step only: a target that is
// itself an alias is not looked up again.
const char* resolve_alias(const char* name) {
  for (alias_entry* a = aliases; a; a = a->next)
    if (strcmp(a->name, name) == 0) return a->target;
  return name;
}

input_device* find_device(window* w, const char* name) {
  for (input_device* d = w->devices; d; d = d->next)
    if (strcmp(d->name, name) == 0) return d;
  return nullptr;
}

// Reads "<device>.key[<n>]" / "<device> button <n>" (or the axis forms) in full; n
// may be any int.
bool parse_device_item(const char* name, bool axis_form, char device[64], int* number) {
  // The count from sscanf doesn't show whether the text after the number matched, but used is
  // written only when it did. Comparing it with the end of the string then refuses trailing text.
  // "Joystick1.key[3]" gives "Joystick1" and 3.
  int used = -1;
  int got = axis_form ? sscanf(name, "%63[^.].axis[%d]%n", device, number, &used)
                      : sscanf(name, "%63[^.].key[%d]%n", device, number, &used);
  if (got == 2 && used >= 0 && name[used] == 0) return true;
  // The first form may have matched with text left over and set used, so it is reset before the
  // second try.
  used = -1;
  got = axis_form ? sscanf(name, "%63s axis %d%n", device, number, &used)
                  : sscanf(name, "%63s button %d%n", device, number, &used);
  return got == 2 && used >= 0 && name[used] == 0;
}

}  // namespace

// The first definition of a name stands; a second one is logged and refused with 0. Names and
// targets are interned, so the caller's strings need not outlive the call.
int input_alias(const char* name, const char* target) {
  for (alias_entry* a = aliases; a; a = a->next)
    if (strcmp(a->name, name) == 0) {
      log_printf("Second alias for '%s' ('%s') ignored\n", name, target);
      return 0;
    }
  alias_entry* a = (alias_entry*)malloc(sizeof(alias_entry));
  const char* n = intern_name(name);
  const char* t = intern_name(target);
  // The three results are tested together, and freeing a null entry is harmless, so one branch
  // handles every failure.
  if (!a || !n || !t) {
    free(a);
    log_printf("Can't alias %s to %s -- out of memory\n", name, target);
    return 0;
  }
  a->name = n;
  a->target = t;
  a->next = aliases;
  aliases = a;
  return 1;
}

int key_code(window* w, int* code, const char* name) {
  if (!name) return 0;
  build_system_names();
  name = resolve_alias(name);
  // The exact comparison goes through all the tables before the relaxed one starts, so an exact
  // name in a later table wins over a near match in an earlier one.
  if (match_names(name, exact_equal, code)) return 1;
  if (match_names(name, relaxed_equal, code)) return 1;
  if (match_hex(name, code)) return 1;
  char device_name[64];
  int number = -1;
  // A device code keeps the button in its low byte, which is why numbers above 255 are refused
  // here.
  if (w && parse_device_item(name, false, device_name, &number) && number >= 0 &&
      number <= 255) {
    input_device* d = find_device(w, device_name);
    if (d && number < d->button_count) {
      // Looking up a button has a side effect: it switches on the device's button events. Until
      // then device_button records the state but queues nothing.
      d->keys_enabled = d->ops->enable_keys ? d->ops->enable_keys(d) : 1;
      *code = d->id + number;
      return 1;
    }
  }
  return 0;
}

const char* key_name(window* w, int code) {
  for (const named_code& n : builtin_names)
    if (n.code == code) return n.name;
  if (code >= event_key_base && code < event_key_base + key_count) {
    build_system_names();
    int k = code - event_key_base;
    if (system_names[k][0]) return system_names[k];
    for (const named_code& n : key_rows)
      if (n.code == k) return n.name;
    char text[16];
    // This form can be read back by match_hex, so a key without a name still makes the round trip
    // through key_code.
    snprintf(text, sizeof text, "0x%x", k);
    // Interned because text is a local array and the caller keeps the pointer.
    return intern_name(text);
  }
  // Device ids are multiples of 65536 and never 0, so a smaller code can't belong to a device.
  if (!w || code < 65536) return nullptr;
  for (input_device* d = w->devices; d; d = d->next)
    if (d->id == (code & 0x7FFF0000)) {
      char text[1100];
      snprintf(text, sizeof text, "%.1000s button %d", d->name, code & 0xFF);
      return intern_name(text);
    }
  return nullptr;
}

// ---- devices

namespace {

// Derives the id from the name, so that a device gets the same id in every run unless it collides.
// For "cursor" the even characters add up to 324 and the odd ones to 346, cut to 90; 324 + 256 *
// 90 = 23364 = 0x5B44, and the id is 0x5B440000. The low 16 bits stay free for the button number.
int device_id_from_name(const char* name) {
  unsigned s1 = 0, s2 = 0;
  for (size_t i = 0; name[i]; i++) {
    if (i % 2 == 0)
      s1 = (s1 + (unsigned char)name[i]) & 0xFFFF;
    else
      s2 = (s2 + (unsigned char)name[i]) & 0xFF;
  }
  return (int)(((s1 + 256 * s2) & 0x7FFF) * 65536u);
}

bool device_id_used(window* w, int id) {
  for (input_device* d = w->devices; d; d = d->next)
    if (d->id == id) return true;
  return false;
}

bool device_name_used(window* w, const char* name) { return find_device(w, name) != nullptr; }

// Adds a device named after instance_name (blanks and dots removed, "#n" appended
// until unique) with its id; the caller fills the rest.
input_device* device_add(window* w, const char* instance_name, const input_device_ops* ops) {
  // parse_device_item ends a device name at a dot or a blank, so neither may be part of it:
  // "Joystick 1" becomes "Joystick1".
  std::string base;
  for (const char* p = instance_name; *p; p++)
    if (*p != ' ' && *p != '.') base += *p;
  std::string name = base;
  // A second device called "Mouse" becomes "Mouse#2", the next "Mouse#3".
  for (int n = 2; device_name_used(w, name.c_str()); n++) name = base + "#" + std::to_string(n);
  input_device* d = (input_device*)calloc(1, sizeof(input_device));
  if (!d) return nullptr;
  d->name = intern_name(name.c_str());
  if (!d->name) {
    free(d);
    return nullptr;
  }
  // A sum of 0 or an id already in use moves on to the next multiple of 65536, and past 0x7FFF0000
  // the search starts over at 65536.
  int id = device_id_from_name(d->name);
  while (id == 0 || device_id_used(w, id)) id = id >= 0x7FFF0000 ? 65536 : id + 65536;
  d->id = id;
  d->owner = w;
  d->ops = ops;
  // No joystick event carries the instance -1, so a record without an open joystick never matches
  // one.
  d->instance = -1;
  // Appended: the cursor device comes after the others.
  input_device** link = &w->devices;
  while (*link) link = &(*link)->next;
  *link = d;
  return d;
}

void add_device_axis_names(window* w, input_device* d) {
  // Callers must have set relative and the counts already; a relative device is left out of the
  // list of axis names.
  if (d->relative) return;
  for (int i = 0; i < d->axis_count; i++) {
    char text[256];
    snprintf(text, sizeof text, "%.200s axis %d", d->name, i);
    log_printf("Adding axis \"%s\"\n", text);
    const char* name = intern_name(text);
    // The list ends in a null pointer that has to stay last, so names go in just before it. This
    // needs a list that input_devices_open has already set up.
    if (name) w->device_names.insert(w->device_names.end() - 1, name);
  }
}

int ok_op(input_device*) { return 1; }
void no_op(input_device*) {}

// The cursor: axis 0 and 1 are the last mouse position in window pixels.
int cursor_axis(input_device* d, int index) {
  // Any index other than 0 reads y; the cursor device has two axes, and axis_open admits no index
  // beyond them.
  return index == 0 ? d->owner->mouse_x.load() : d->owner->mouse_y.load();
}
const input_device_ops cursor_ops = {ok_op, ok_op, no_op, cursor_axis, nullptr, no_op};

// Joysticks, the mouse and test devices keep their state in the record; relative
// axes read the movement since the previous read.
int state_axis(input_device* d, int index) {
  window* w = d->owner;
  mutex_lock(w->ring_mutex);
  int value = d->axes[index];
  // The value is read and cleared under one lock, so movement arriving in between isn't lost.
  // Movements of 3 and 4 read as 7, and the next read gives 0. Several axes opened on the same
  // relative index share this one sum.
  if (d->relative) d->axes[index] = 0;
  mutex_unlock(w->ring_mutex);
  return value;
}

void joystick_destroy(input_device* d) {
  log_printf("Killing %s\n", d->name);
  if (d->joystick) SDL_JoystickClose(d->joystick);
  d->joystick = nullptr;
}
const input_device_ops joystick_ops = {ok_op, ok_op, no_op, state_axis, nullptr, joystick_destroy};

void plain_destroy(input_device* d) { log_printf("Killing %s\n", d->name); }
const input_device_ops mouse_ops = {ok_op, ok_op, no_op, state_axis, nullptr, plain_destroy};
// The same operations as the mouse's, but in a table of its own: the address of the table tells
// what kind a device is, and lookups compare it.
const input_device_ops virtual_ops = {ok_op, ok_op, no_op, state_axis, nullptr, plain_destroy};

// A button change of a stateful device: queued once its buttons are watched.
void device_button(input_device* d, int button, int pressed, int seconds, int microseconds) {
  if (button < 0 || button >= d->button_count || button >= device_max_buttons) return;
  window* w = d->owner;
  // Held across post_event, so the recorded state and the queued event change together.
  mutex_lock(w->ring_mutex);
  unsigned char state = pressed ? 1 : 0;
  // Only a change is queued, so a second press without a release adds no event. The state is
  // recorded even while the buttons are not watched.
  bool changed = d->buttons[button] != state;
  d->buttons[button] = state;
  // Codes only have room for buttons 0..255.
  if (changed && d->keys_enabled && button <= 255) post_event(w, d->id + button, pressed, seconds, microseconds);
  mutex_unlock(w->ring_mutex);
}

// Limits the counts to the arrays in the record. Numbering starts at 0, so the first ignored item
// bears the number of the limit itself. The negative count SDL returns on an error becomes 0.
void set_counts(input_device* d, int axes, int buttons) {
  if (axes > device_max_axes) {
    log_printf("Wow! This thing has a lot of axes!\nThe first ignored axis is called \"%s axis %d\"\n",
               d->name, device_max_axes);
    axes = device_max_axes;
  }
  if (buttons > device_max_buttons) {
    log_printf("Wow! This thing has a lot of buttons!\nThe first ignored button is called \"%s button %d\"\n",
               d->name, device_max_buttons);
    buttons = device_max_buttons;
  }
  d->axis_count = axes < 0 ? 0 : axes;
  d->button_count = buttons < 0 ? 0 : buttons;
}

input_device* find_device_by_id(window* w, int id) {
  for (input_device* d = w->devices; d; d = d->next)
    if (d->id == id) return d;
  return nullptr;
}

// Takes the device out of the list without freeing it. Walking over the links rather than the
// devices makes the head of the list no special case.
void unlink_device(window* w, input_device* gone) {
  for (input_device** link = &w->devices; *link; link = &(*link)->next)
    if (*link == gone) {
      *link = gone->next;
      return;
    }
}

void open_joystick(window* w, int index) {
  // SDL counts from 0 and the names from 1: index 0 becomes "Joystick1", the name the joystick-a
  // aliases refer to.
  char instance[32];
  snprintf(instance, sizeof instance, "Joystick %d", index + 1);
  const char* product = SDL_JoystickNameForIndex(index);
  log_printf("%s (%s)\n", instance, product ? product : "");
  input_device* d = device_add(w, instance, &joystick_ops);
  if (!d) return;
  d->joystick = SDL_JoystickOpen(index);
  if (!d->joystick) {
    log_printf("Can't create \"%s\"\n", instance);
    unlink_device(w, d);
    free(d);
    return;
  }
  // Later events identify the joystick by its instance id, not by the index it was opened with.
  d->instance = SDL_JoystickInstanceID(d->joystick);
  int axes = SDL_JoystickNumAxes(d->joystick), buttons = SDL_JoystickNumButtons(d->joystick);
  if (axes <= 0 && buttons <= 0) {
    log_printf("Ignoring Dunsel device\n");
    SDL_JoystickClose(d->joystick);
    unlink_device(w, d);
    free(d);
    return;
  }
  log_printf("%d axes, %d keys\n", axes < 0 ? 0 : axes, buttons < 0 ? 0 : buttons);
  set_counts(d, axes, buttons);
  for (int i = 0; i < d->axis_count; i++) log_printf("axis %d is %s\n", i, "absolute");
  for (int i = 0; i < d->axis_count; i++) {
    int v = SDL_JoystickGetAxis(d->joystick, i);
    // SDL's range reaches one further on the negative side; cutting it makes both directions equal
    // at 32767. Reading the axes now gives them a true value before the first motion event.
    d->axes[i] = v < -32767 ? -32767 : v;
  }
  add_device_axis_names(w, d);
}

void open_mouse(window* w) {
  log_printf("%s (%s)\n", "Mouse", "Mouse");
  input_device* d = device_add(w, "Mouse", &mouse_ops);
  if (!d) return;
  // Makes state_axis return movement since the last read instead of a position.
  d->relative = 1;
  log_printf("%d axes, %d keys\n", 3, 5);
  set_counts(d, 3, 5);  // x, y, wheel; left, right, middle, two side buttons
  for (int i = 0; i < d->axis_count; i++) log_printf("axis %d is %s\n", i, "relative");
}

input_device* find_device_of_kind(window* w, const input_device_ops* ops) {
  for (input_device* d = w->devices; d; d = d->next)
    if (d->ops == ops) return d;
  return nullptr;
}

}  // namespace

void input_devices_open(window* w) {
  // An empty list consists of its null terminator alone; add_device_axis_names relies on finding
  // it.
  w->device_names.assign(1, nullptr);
  if (!w->is_virtual) {
    if (!option_flag("dinput", 1)) {
      log_printf("DirectInput disabled\n");
    } else if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
      log_printf("Can't open direct input library\n");
    } else {
      // Records that a reference to the joystick subsystem was taken, so that closing gives back
      // exactly that one.
      w->devices_opened = 1;
      log_printf("DirectInput roll call...\n");
      // The option is on by default, so the mouse becomes a device of its own only when it is
      // switched off.
      if (!option_flag("dinputsticksonly", 1)) open_mouse(w);
      int count = SDL_NumJoysticks();
      for (int i = 0; i < count; i++) open_joystick(w, i);
      log_printf("End of DirectInput roll call\n");
    }
  }
  input_device* cursor = device_add(w, "cursor", &cursor_ops);
  if (cursor) set_counts(cursor, 2, 0);
}

// Every axis must be closed before this, since it points to a device freed here.
void input_devices_close(window* w) {
  while (input_device* d = w->devices) {
    w->devices = d->next;
    if (d->ops->destroy) d->ops->destroy(d);
    free(d);
  }
  w->device_names.assign(1, nullptr);
  // The joysticks were closed by their destroy operation above, which has to happen while the
  // subsystem is still up.
  if (w->devices_opened) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  w->devices_opened = 0;
}

void input_define_aliases(window* w) {
  // Aliases belong to the program and not to a window, so each group is defined once; repeating it
  // for a second window would only log refusals. The groups have separate flags so that a later
  // window with devices can still add the second one.
  static bool base_defined = false, device_defined = false;
  if (!base_defined) {
    base_defined = true;
    input_alias("cursor-left", "Mouse Left");
    input_alias("cursor-middle", "Mouse Middle");
    input_alias("cursor-right", "Mouse Right");
    input_alias("cursor-x", "cursor.axis[0]");
    input_alias("cursor-y", "cursor.axis[1]");
  }
  // A test window stands for one with the device library, so its devices can be named
  // through the aliases too.
  if ((w->devices_opened || w->is_virtual) && !device_defined) {
    device_defined = true;
    static const char* const pairs[][2] = {
        {"mouse-x", "Mouse.axis[0]"},          {"mouse-y", "Mouse.axis[1]"},
        {"mouse-left", "Mouse.key[0]"},        {"mouse-right", "Mouse.key[1]"},
        {"mouse-middle", "Mouse.key[2]"},      {"joystick-a-x", "Joystick1.axis[0]"},
        {"joystick-a-y", "Joystick1.axis[1]"}, {"joystick-a-1", "Joystick1.key[0]"},
        {"joystick-a-2", "Joystick1.key[1]"},  {"joystick-b-x", "Joystick2.axis[0]"},
        {"joystick-b-y", "Joystick2.axis[1]"}, {"joystick-b-1", "Joystick2.key[0]"},
        {"joystick-b-2", "Joystick2.key[1]"},
    };
    for (const auto& p : pairs) input_alias(p[0], p[1]);
  }
}

void input_handle_device_event(window* w, const SDL_Event* ev) {
  switch (ev->type) {
    case SDL_JOYAXISMOTION:
      for (input_device* d = w->devices; d; d = d->next)
        if (d->ops == &joystick_ops && d->instance == ev->jaxis.which && ev->jaxis.axis < d->axis_count) {
          int v = ev->jaxis.value;
          mutex_lock(w->ring_mutex);
          // Written under the mutex because state_axis reads the value under it.
          d->axes[ev->jaxis.axis] = v < -32767 ? -32767 : v;
          mutex_unlock(w->ring_mutex);
        }
      break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
      for (input_device* d = w->devices; d; d = d->next)
        if (d->ops == &joystick_ops && d->instance == ev->jbutton.which) {
          int s, us;
          input_stamp(w, ev->jbutton.timestamp, &s, &us);
          device_button(d, ev->jbutton.button, ev->type == SDL_JOYBUTTONDOWN, s, us);
        }
      break;
    case SDL_MOUSEMOTION:
      w->mouse_x = ev->motion.x;
      w->mouse_y = ev->motion.y;
      if (input_device* d = find_device_of_kind(w, &mouse_ops)) {
        mutex_lock(w->ring_mutex);
        // Movement adds up until the axis is read, so several events between two reads are all
        // counted.
        d->axes[0] += ev->motion.xrel;
        d->axes[1] += ev->motion.yrel;
        mutex_unlock(w->ring_mutex);
      }
      break;
    case SDL_MOUSEWHEEL:
      if (input_device* d = find_device_of_kind(w, &mouse_ops)) {
        mutex_lock(w->ring_mutex);
        // Two notches in one event add 240.
        d->axes[2] += ev->wheel.y * 120;  // one notch is 120 units
        mutex_unlock(w->ring_mutex);
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      w->mouse_x = ev->button.x;
      w->mouse_y = ev->button.y;
      if (input_device* d = find_device_of_kind(w, &mouse_ops)) {
        // Stays -1 for a button the device doesn't have, which is then ignored. SDL puts the
        // middle button before the right one, while the device has left, right, middle, as the
        // mouse aliases expect.
        int b = -1;
        switch (ev->button.button) {
          case SDL_BUTTON_LEFT: b = 0; break;
          case SDL_BUTTON_RIGHT: b = 1; break;
          case SDL_BUTTON_MIDDLE: b = 2; break;
          case SDL_BUTTON_X1: b = 3; break;
          case SDL_BUTTON_X2: b = 4; break;
        }
        if (b >= 0) {
          int s, us;
          input_stamp(w, ev->button.timestamp, &s, &us);
          device_button(d, b, ev->type == SDL_MOUSEBUTTONDOWN, s, us);
        }
      }
      break;
  }
}

const char* const* input_device_names(window* w) {
  static const char* const none[1] = {nullptr};
  if (!w || w->device_names.empty()) return none;
  // This points into the window's own list, so adding a device with named axes or closing the
  // devices can make it invalid.
  return w->device_names.data();
}

const char* input_device_name(window* w, int device_id) {
  if (!w) return nullptr;
  input_device* d = find_device_by_id(w, device_id);
  return d ? d->name : nullptr;
}

int virtual_device_add(window* w, const char* instance_name, int axis_count, int button_count, int relative) {
  if (!w || !instance_name) return 0;
  input_device* d = device_add(w, instance_name, &virtual_ops);
  if (!d) return 0;
  // Set before the axis names are added, because that step skips relative devices.
  d->relative = relative ? 1 : 0;
  set_counts(d, axis_count, button_count);
  add_device_axis_names(w, d);
  return d->id;
}

void virtual_device_axis(window* w, int device_id, int axis_index, int value) {
  if (!w) return;
  input_device* d = find_device_by_id(w, device_id);
  if (!d || d->ops != &virtual_ops || axis_index < 0 || axis_index >= d->axis_count) return;
  mutex_lock(w->ring_mutex);
  // A relative axis collects movement until it is read; an absolute one takes the new value as it
  // is.
  if (d->relative)
    d->axes[axis_index] += value;
  else
    d->axes[axis_index] = value;
  mutex_unlock(w->ring_mutex);
}

void virtual_device_button(window* w, int device_id, int button, int pressed) {
  if (!w) return;
  input_device* d = find_device_by_id(w, device_id);
  if (!d || d->ops != &virtual_ops) return;
  int s, us;
  clock_now(&s, &us);
  device_button(d, button, pressed, s, us);
}

// ---- axes

struct axis {
  // Not owned: the axis only counts as a user of the device.
  input_device* device;
  int index;
};

axis* axis_open(window* w, const char* name) {
  if (!w || !name) return nullptr;
  name = resolve_alias(name);
  char device_name[64];
  int number = -1;
  if (!parse_device_item(name, true, device_name, &number) || number < 0) return nullptr;
  input_device* d = find_device(w, device_name);
  if (!d || number >= d->axis_count) return nullptr;
  // The device's axes are opened for the first user only; axis_close closes them again with the
  // last.
  if (d->axis_users == 0 && d->ops->open_axes && !d->ops->open_axes(d)) return nullptr;
  axis* a = (axis*)malloc(sizeof(axis));
  if (!a) {
    // Undoes the opening above if this would have been the first user; otherwise the others still
    // need it.
    if (d->axis_users == 0 && d->ops->close_axes) d->ops->close_axes(d);
    return nullptr;
  }
  d->axis_users++;
  a->device = d;
  a->index = number;
  return a;
}

int axis_value(axis* a) {
  if (!a) return 0;
  input_device* d = a->device;
  // Gives a device that has a poll operation the chance to refresh its state before it is read.
  if (d->ops->poll) d->ops->poll(d);
  return d->ops->axis_value(d, a->index);
}

void axis_close(axis* a) {
  if (!a) return;
  input_device* d = a->device;
  if (--d->axis_users == 0 && d->ops->close_axes) d->ops->close_axes(d);
  free(a);
}

// ---- SDL virtual joysticks (tests)

int virtual_joystick_attach(int axis_count, int button_count) {
  // The reference taken here keeps the joysticks attached while windows come and go.
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return 0;
  // SDL returns the index of the new joystick, where 0 is valid, or a negative number on failure.
  return SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, axis_count, button_count, 0) >= 0 ? 1 : 0;
}

namespace {
SDL_Joystick* joystick_of(window* w, int device_id) {
  if (!w) return nullptr;
  input_device* d = find_device_by_id(w, device_id);
  // Other kinds of device give null, which turns the two functions below into no-ops.
  return d && d->ops == &joystick_ops ? d->joystick : nullptr;
}
}  // namespace

void virtual_joystick_axis(window* w, int device_id, int axis_index, int value) {
  if (SDL_Joystick* j = joystick_of(w, device_id)) {
    // Limited first, because the cast to 16 bits would turn 40000 into a negative value. The
    // device record itself changes only when the resulting motion event reaches
    // input_handle_device_event.
    if (value < -32768) value = -32768;
    if (value > 32767) value = 32767;
    SDL_JoystickSetVirtualAxis(j, axis_index, (Sint16)value);
  }
}

void virtual_joystick_button(window* w, int device_id, int button, int pressed) {
  if (SDL_Joystick* j = joystick_of(w, device_id)) SDL_JoystickSetVirtualButton(j, button, pressed ? 1 : 0);
}
