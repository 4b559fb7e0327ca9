// The control table and the mapping from channel sums to the local bike's inputs.
// Called by the main loop once per tick, by start-up to resolve the bindings and by
// shutdown to close their axes.
#include "game/controls.h"

#include <cstring>

// Gathers key and axis states into one value per table row, adds the scaled values up by channel
// and turns the sums into bike inputs. controls_init has to fill the table before controls_resolve
// looks up codes and handles. In a tick, events and axes set the row values, then controls_sum,
// controls_compute and controls_apply follow in that order. controls_sum adds to what is already
// there, so the sums need clearing before each new total. Loops over the table stop at the first
// null binding.
control_entry control_table[control_rows + 1];
float channel_sums[channel_count];
control_binding* extra_bindings[extra_binding_count];
sticky_sit_t sticky_sit;

struct control_template {
  const char* label;
  int channel;
  float scale;
};

// Opposite actions share a channel with opposite signs, so Left and Right held together cancel to
// 0. The labels are also the lookup keys for the settings.
static const control_template builtin_controls[control_rows] = {
    {"Left", channel_steer, +1},          {"Right", channel_steer, -1},
    {"Throttle", channel_throttle, +1},   {"Front Brake", channel_front_brake, +1},
    {"Rear Brake", channel_rear_brake, +1}, {"Upshift", channel_shift, +1},
    {"Downshift", channel_shift, -1},     {"Clutch", channel_clutch, +1},
    {"Sit/Dab", channel_sit_dab, +1},     {"Back up", channel_back_up, +1},
    {"Lean Forward", channel_lean, -1},   {"Lean Backward", channel_lean, +1},
};

// Must keep the order of enum extra_binding, which indexes the resulting array.
static const char* const extra_labels[extra_binding_count] = {
    "Pause", "Step", "Rewind", "Skip", "Next Bike", "Previous Bike", "Chat", "Screenshot"};

void controls_init() {
  int n = 0;
  for (int i = 0; i < control_rows; i++) {
    control_binding* b = setting_binding(builtin_controls[i].label);
    if (!b) continue;  // a row without its settings record stays unbound
    // Found rows are packed at n, because a gap with a null binding would end the table and hide
    // the rows after it.
    control_table[n].binding = b;
    control_table[n].channel = builtin_controls[i].channel;
    control_table[n].scale = builtin_controls[i].scale;
    control_table[n].value = 0;
    n++;
  }
  for (int i = n; i <= control_rows; i++) control_table[i] = control_entry{};
  for (int i = 0; i < extra_binding_count; i++) extra_bindings[i] = setting_binding(extra_labels[i]);
  sticky_sit = sticky_sit_t{};
  controls_clear_sums();
}

static void resolve_binding(window* w, control_binding* b) {
  if (!b) return;
  // Cleared first so that a failed lookup leaves 0, which binding_matches rejects. A key name
  // takes precedence over an axis name.
  b->bound_code = 0;
  if (b->bound_key) {
    int code = 0;
    if (key_code(w, &code, b->bound_key)) b->bound_code = code;
  } else if (b->axis_name) {
    b->axis = axis_open(w, b->axis_name);
  }
}

void controls_resolve(window* w) {
  for (control_entry* e = control_table; e->binding; e++) {
    resolve_binding(w, e->binding);
    e->value = 0;
  }
  for (control_binding* b : extra_bindings) resolve_binding(w, b);
}

static void release_binding(control_binding* b) {
  if (b && b->axis) {
    axis_close(b->axis);
    // Nulling the handle keeps a second release, or another row with the same binding, from
    // closing it twice.
    b->axis = nullptr;
  }
}

void controls_release() {
  for (control_binding* b : extra_bindings) release_binding(b);
  for (control_entry* e = control_table; e->binding; e++) release_binding(e->binding);
}

int binding_matches(const control_binding* b, int code) {
  return b && b->bound_key && b->bound_code != 0 && b->bound_code == code;
}

void controls_clear_sums() {
  for (float& s : channel_sums) s = 0;
}

void controls_key_event(int code, int pressed) {
  // The value holds until the release event, so a held key counts in each tick's sum. One key may
  // drive several rows.
  for (control_entry* e = control_table; e->binding; e++)
    if (binding_matches(e->binding, code)) e->value = pressed ? 1.0f : 0.0f;
}

static float clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

void controls_read_axes() {
  for (control_entry* e = control_table; e->binding; e++) {
    control_binding* b = e->binding;
    if (!b->axis) continue;
    float range = b->axis_high - b->axis_low;
    float v = axis_value(b->axis) / 32768.0f;
    // A low above high reverses the axis: for (1,0) a reading of 0.25 gives -0.75 / -1 = 0.75.
    // Equal ends give 0 instead of a division by zero.
    e->value = range != 0 ? clamp01((v - b->axis_low) / range) : 0.0f;
  }
}

void controls_sum() {
  for (control_entry* e = control_table; e->binding; e++)
    if (e->channel >= 0 && e->channel < channel_count) channel_sums[e->channel] += e->value * e->scale;
}

control_outputs controls_compute(const float* sums, float current_clutch, int reversed_steering,
                                 int sticky_sit_dab) {
  control_outputs out{};
  out.steer = reversed_steering ? -sums[channel_steer] : sums[channel_steer];
  out.front_brake = sums[channel_front_brake];
  out.rear_brake = sums[channel_rear_brake];
  out.throttle = sums[channel_throttle];

  float sit = sums[channel_sit_dab];
  // Flips only when the sum rises through 0.5, so holding the control does not toggle again. This
  // needs last tick's value, hence previous is updated afterwards.
  if (sit >= 0.5f && sticky_sit.previous < 0.5f) sticky_sit.state = !sticky_sit.state;
  sticky_sit.previous = sit;
  out.sit_dab = sticky_sit_dab ? (sticky_sit.state ? 1.0f : 0.0f) : sit;

  out.back_up = sums[channel_back_up];
  out.lean = sums[channel_lean];

  // Pulling the lever engages at once; letting it out ramps in 4/128 per tick.
  float target = clamp01(1.0f - sums[channel_clutch] * 8.0f / 7.0f);
  // The target reaches 0 at a lever sum of 7/8, so the last eighth changes nothing. A full release
  // from 0 takes 32 ticks.
  out.clutch = target > current_clutch ? current_clutch + 4.0f / 128.0f : target;

  float shift = sums[channel_shift];
  out.shift = shift > 0.5f ? 1 : shift < -0.5f ? -1 : 0;
  return out;
}

void controls_apply(bike* b, const control_outputs* out) {
  bike_set_steer(b, out->steer);
  bike_set_front_brake(b, out->front_brake);
  bike_set_rear_brake(b, out->rear_brake);
  bike_set_throttle(b, out->throttle);
  bike_set_sit_dab(b, out->sit_dab);
  bike_set_back_up(b, out->back_up);
  bike_set_lean(b, out->lean);
  bike_set_clutch(b, out->clutch);
  bike_set_shift(b, out->shift);
}
