// The control table: twelve rows that map a key or axis binding to one of nine
// control channels with a scale, the per-tick channel sums, and how the sums become
// the local bike's inputs (clutch ramp, sticky sit/dab, shift). The main loop feeds
// events and axes in and applies the result once per tick; start-up resolves the
// bindings; shutdown closes their axes.
#pragma once

#include "game/subsystems.h"

enum control_channel {
  channel_steer,
  channel_throttle,
  channel_front_brake,
  channel_rear_brake,
  channel_shift,
  channel_clutch,
  channel_sit_dab,
  channel_back_up,
  channel_lean,
  channel_count
};

struct control_entry {
  control_binding* binding;  // null ends the table
  int channel;
  float scale;
  float value;  // 0..1
};

constexpr int control_rows = 12;
extern control_entry control_table[control_rows + 1];
extern float channel_sums[channel_count];

// The eight further bindings (Pause, Step, Rewind, Skip, Next Bike, Previous Bike,
// Chat, Screenshot), null when the settings have no such record.
enum extra_binding {
  binding_pause,
  binding_step,
  binding_rewind,
  binding_skip,
  binding_next_bike,
  binding_previous_bike,
  binding_chat,
  binding_screenshot,
  extra_binding_count
};
extern control_binding* extra_bindings[extra_binding_count];

struct sticky_sit_t {
  int state;
  float previous;
};
extern sticky_sit_t sticky_sit;

// What one tick gives the local bike.
struct control_outputs {
  float steer, throttle, front_brake, rear_brake, sit_dab, back_up, lean, clutch;
  int shift;
};

// Copies the built-in template (the bindings come from the settings by label).
void controls_init();
// Resolves every row's and every extra binding's key code or axis handle.
void controls_resolve(window* w);
// Closes the axes that controls_resolve opened.
void controls_release();
// 1 when the binding is bound to this event code.
int binding_matches(const control_binding* b, int code);

void controls_clear_sums();
// Every row bound to the code takes 1 when pressed, 0 when released.
void controls_key_event(int code, int pressed);
// Rows with an axis: value = clamp((axis/32768 - low) / (high - low), 0, 1).
void controls_read_axes();
// channel_sums[channel] += value × scale over all rows.
void controls_sum();

// The local bike's inputs from this tick's sums; current_clutch is the bike's clutch.
// Updates sticky_sit.
control_outputs controls_compute(const float* sums, float current_clutch, int reversed_steering,
                                 int sticky_sit_dab);
// Hands the outputs to the bike's setters.
void controls_apply(bike* b, const control_outputs* out);
