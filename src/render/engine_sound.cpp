// Engine sound: the default pipe models, .pipeinfo files, the per-rider synthesis of
// firing pulses through the 16-tap pipe model into a 32768-sample ring, and the
// Doppler rate, distance volume and pan of each rider's looping platform sound. Race
// restarts call engine_sound_init, the main loop engine_sound_update once per frame
// per occupied slot, the console's "pipe" command pipe_set_taps. Game thread only; the
// platform mixer reads the sound on its own thread, always behind the synthesis.
#include "render/engine_sound.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bike/bike.h"
#include "files/stream.h"
#include "game/mainloop.h"
#include "game/race.h"
#include "platform/audio.h"
#include "render/camera.h"

// From the drivetrain (rpm and the torque at the current rpm and throttle).
float bike_get_rpm(const bike* b);
float bike_engine_torque(const bike* b);

namespace {

constexpr float speed_of_sound = 1140.63f;  // ft/s
constexpr int synthesis_rate = 44100;
constexpr int ring_mask = engine_ring_size - 1;
constexpr int ahead_samples = 4410;  // 0.1 s
constexpr int max_samples_per_call = 8820;
constexpr int phase_cycle = 1 << 24;

pipe_model default_pipes[2];  // four-stroke, two-stroke
int defaults_built = 0;

// The 8-bit conversion buffer (no allocation per frame).
unsigned char converted[engine_ring_size];

void build_defaults() {
  if (defaults_built) return;
  const double pi = 3.14159265358979323846;
  pipe_model& four = default_pipes[0];
  pipe_model& two = default_pipes[1];
  for (int i = 0; i < engine_waveform_size; i++) {
    double x = i / 1023.0;
    double w4 = 0.5 * (std::fabs(std::sin(3 * pi * x + 0.5246)) - 0.5);
    double w2 = 0.0;
    if (x < 0.25) {
      w4 += std::sin(16 * pi * x) * (1 - 4 * x);
      w2 = std::sin(8 * pi * x) * (1 - 4 * x);
    }
    four.waveform[i] = (float)w4;
    two.waveform[i] = (float)w2;
  }
  four.firings_per_revolution = 0.5f;
  four.misfire_low = -2.5f;
  four.misfire_high = 2.5f;
  four.pulse_closed = 0.5f;
  four.pulse_open = 1.0f;
  two.firings_per_revolution = 1.0f;
  two.misfire_low = -3.5f;
  two.misfire_high = 3.5f;
  two.pulse_closed = 0.75f;
  two.pulse_open = 1.0f;
  const pipe_defaults& d4 = pipe_defaults_four_stroke;
  const pipe_defaults& d2 = pipe_defaults_two_stroke;
  pipe_set_taps(&four, d4.length, d4.second_length, d4.gain, d4.first_tap, d4.last_tap);
  pipe_set_taps(&two, d2.length, d2.second_length, d2.gain, d2.first_tap, d2.last_tap);
  defaults_built = 1;
}

// Round trip of a pipe of that length, in samples, kept inside the ring (at least one
// sample back, at most the whole ring less one).
int tap_delay(double length) {
  double d = std::floor(2.0 * synthesis_rate * length / speed_of_sound);
  if (!(d >= 1.0)) d = 1.0;  // also NaN
  if (d > engine_ring_size - 1) d = engine_ring_size - 1;
  return (int)d;
}

inline int ring_index(int i) { return ((i % engine_ring_size) + engine_ring_size) % engine_ring_size; }

// Reads the numbers of a "pipe" statement the way scanf would: up to three floats and
// two ints, stopping at the first that does not scan; the rest keep their defaults.
// Returns 0 when a number is not finite.
int parse_pipe_statement(const char* p, float* values, int* taps) {
  for (int k = 0; k < 3; k++) {
    char* end;
    float v = strtof(p, &end);
    if (end == p) return 1;
    if (!std::isfinite(v)) return 0;
    values[k] = v;
    p = end;
  }
  for (int k = 0; k < 2; k++) {
    char* end;
    long v = strtol(p, &end, 10);
    if (end == p) return 1;
    taps[k] = v < -1000 ? -1000 : v > 1000 ? 1000 : (int)v;
    p = end;
  }
  return 1;
}

// Only names inside the search roots ("@" names) are tried.
stream* open_pipe_file(const std::string& name) {
  if (name.size() < 2 || name[0] != '@') return nullptr;
  return stream_open(name.c_str(), "rb");
}

// The pipe file for a skin name: the skin's extension replaced with ".pipeinfo", then
// the name cut at each last "-" in turn; null when none opens.
stream* find_pipe_file(const char* skin) {
  if (!skin || !*skin) return nullptr;
  std::string name = skin;
  size_t slash = name.rfind('/');
  size_t base = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = name.rfind('.');
  std::string stem = dot != std::string::npos && dot >= base ? name.substr(0, dot) : name;
  for (;;) {
    if (stream* s = open_pipe_file(stem + ".pipeinfo")) return s;
    size_t hyphen = stem.rfind('-');
    if (hyphen == std::string::npos || hyphen < base) return nullptr;
    stem.erase(hyphen);
  }
}

struct listener {
  float position[3];
  float velocity[3];
  float right[3];
};

// The camera once a view has set it up; until then the viewed rider.
listener current_listener() {
  listener l;
  bool camera_set = false;
  for (float r : camera.rotation) camera_set = camera_set || r != 0.0f;
  if (camera_set) {
    for (int k = 0; k < 3; k++) {
      l.position[k] = camera.position[k];
      l.velocity[k] = camera.listener_velocity[k];
      l.right[k] = camera.rotation[3 * k];
    }
    return l;
  }
  memset(&l, 0, sizeof l);
  l.right[0] = 1.0f;
  bike* viewed = viewed_slot >= 0 && viewed_slot < max_riders ? rider_slots[viewed_slot] : nullptr;
  dBodyID body = viewed ? bike_get_frame_body(viewed) : nullptr;
  if (body) {
    const dReal* p = dBodyGetPosition(body);
    const dReal* v = dBodyGetLinearVel(body);
    for (int k = 0; k < 3; k++) {
      l.position[k] = (float)p[k];
      l.velocity[k] = (float)v[k];
    }
  }
  return l;
}

}  // namespace

void pipe_set_taps(pipe_model* pipe, float length, float second_length, float gain, int first_tap,
                   int last_tap) {
  if (!pipe) return;
  int first = first_tap < 0 ? 0 : first_tap > 15 ? 15 : first_tap;
  int last = last_tap < first ? first : last_tap > 15 ? 15 : last_tap;
  float m = length < second_length ? length : second_length;
  int n = last - first;
  if (n == 0) {
    pipe->tap_offsets[first] = engine_ring_size - tap_delay(length);
    pipe->tap_gains[first] = gain;
    return;
  }
  for (int k = 0; k <= n; k++) {
    float q = (float)k / (float)n;
    float l = length - m * ((float)k + q * q) / (float)(n + 1);
    pipe->tap_offsets[first + k] = engine_ring_size - tap_delay(l);
    pipe->tap_gains[first + k] = gain / (float)(n + 1);
  }
}

const pipe_model* engine_pipe_default(int two_stroke) {
  build_defaults();
  return &default_pipes[two_stroke ? 1 : 0];
}

int engine_pipe_load(pipe_model* pipe, stream* s) {
  if (!pipe || !s) return 0;
  pipe_set_taps(pipe, 1.0f, 1.0f, 0.0f, 0, 15);
  char line[1024];
  while (stream_gets(s, line, sizeof line)) {
    size_t len = strlen(line);
    if (len > 0 && line[len - 1] != '\n') {
      // A longer line: the rest of it is not a statement of its own.
      int c;
      while ((c = stream_getc(s)) != -1 && c != '\n') {
      }
    }
    if (char* hash = strchr(line, '#')) *hash = 0;
    if (strncmp(line, "pipe", 4) != 0) continue;
    const pipe_defaults& d = pipe_defaults_four_stroke;
    float values[3] = {d.length, d.second_length, d.gain};
    int taps[2] = {d.first_tap, d.last_tap};
    if (!parse_pipe_statement(line + 4, values, taps)) continue;
    pipe_set_taps(pipe, values[0], values[1], values[2], taps[0], taps[1]);
  }
  return 1;
}

void engine_sound_setup(engine_sound* record, int two_stroke, const char* skin) {
  build_defaults();
  record->snd = nullptr;
  if (audio_context* ctx = audio_current()) {
    memset(converted, 128, sizeof converted);
    record->snd = sound_create(ctx, engine_ring_size, converted, 0);
    if (record->snd) {
      sound_set_loop(record->snd, 1);
      sound_set_volume(record->snd, 0);
      sound_play(record->snd);
    }
  }
  memset(record->ring, 0, sizeof record->ring);
  record->pulse_amplitude = 0.0f;
  record->frequency = 10.0f;
  record->volume_factor = 1.0f;
  record->write_position = 11025;
  record->phase = 0;
  record->firing_count = 0;
  record->misfire = 0;
  record->pipe = default_pipes[two_stroke ? 1 : 0];

  stream* s = find_pipe_file(skin);
  if (!s) s = stream_open(two_stroke ? "@default125.pipeinfo" : "@default250f.pipeinfo", "rb");
  if (s) {
    engine_pipe_load(&record->pipe, s);
    stream_close(s);
  }
}

void engine_sound_init(engine_sound* record, bike* b, const char* skin) {
  if (!record) return;
  int two_stroke = b ? bike_is_two_stroke(b) : 0;
  if (!skin && b) skin = bike_get_bike_skin(b);
  engine_sound_setup(record, two_stroke, skin);
}

int engine_sound_synthesise(engine_sound* record, float rpm, float throttle, float torque) {
  if (!record->snd) return 0;
  if (!std::isfinite(rpm)) rpm = 0.0f;
  if (!std::isfinite(throttle)) throttle = 0.0f;
  if (!std::isfinite(torque)) torque = 0.0f;
  const pipe_model& p = record->pipe;
  int n = ring_index(sound_position(record->snd) + ahead_samples - record->write_position);
  if (n > max_samples_per_call) n = max_samples_per_call;
  int offsets[engine_pipe_taps];
  for (int t = 0; t < engine_pipe_taps; t++) offsets[t] = ring_index(p.tap_offsets[t]);
  float misfire_span = p.misfire_high - p.misfire_low;

  for (int k = 0; k < n; k++) {
    int i = record->write_position;
    float s = 0.0f;
    for (int t = 0; t < engine_pipe_taps; t++)
      s += p.tap_gains[t] * record->ring[(i + offsets[t]) & ring_mask];
    float limit = record->misfire ? 0.25f : 1.0f;
    float amplitude = record->pulse_amplitude < limit ? record->pulse_amplitude : limit;
    s += amplitude * p.waveform[(record->phase >> 14) & (engine_waveform_size - 1)];
    record->ring[i] = s < -16.0f ? -16.0f : s > 16.0f ? 16.0f : s;

    float f = record->frequency < (float)synthesis_rate ? record->frequency : (float)synthesis_rate;
    record->phase += (int)std::lround(f / (float)synthesis_rate * (float)phase_cycle);
    if (record->phase >= phase_cycle) {
      record->phase -= phase_cycle;
      record->pulse_amplitude = p.pulse_closed + (p.pulse_open - p.pulse_closed) * throttle;
      record->firing_count++;
      float strength = misfire_span != 0.0f ? (torque - p.misfire_low) / misfire_span : 1.0f;
      strength = strength < 0.0f ? 0.0f : strength > 1.0f ? 1.0f : strength;
      int r = rand() >> 16;  // 15 bits
      record->misfire = strength < (float)r / 32767.0f;
      int r2 = rand() >> 16;
      float freq = rpm * (32.0f + (float)r2 / 32767.0f) / 32.0f * p.firings_per_revolution / 60.0f;
      record->frequency = freq < 20.0f ? 20.0f : freq;
    }
    record->write_position = (i + 1) & ring_mask;
  }

  if (n > 0) {
    int start = ring_index(record->write_position - n);
    for (int k = 0; k < n; k++) {
      float x = record->ring[(start + k) & ring_mask];
      long v = std::lround(x * 127.0f + 127.0f);
      converted[k] = (unsigned char)(v < 0 ? 0 : v > 255 ? 255 : v);
    }
    sound_write(record->snd, n, converted, start);
  }
  return n;
}

void engine_sound_place(engine_sound* record, const float source[3], const float source_velocity[3],
                        float volume) {
  if (!record->snd) return;
  listener l = current_listener();
  float d[3], dist2 = 0.0f;
  for (int k = 0; k < 3; k++) {
    d[k] = l.position[k] - source[k];
    dist2 += d[k] * d[k];
  }
  float factor = 1.0f, dist = std::sqrt(dist2), pan = 0.0f;
  if (dist2 >= 1.0f / 1024.0f) {
    float u[3] = {d[0] / dist, d[1] / dist, d[2] / dist};
    float a = 1.0f - (l.velocity[0] * u[0] + l.velocity[1] * u[1] + l.velocity[2] * u[2]) / speed_of_sound;
    float b = 1.0f - (source_velocity[0] * u[0] + source_velocity[1] * u[1] + source_velocity[2] * u[2]) /
                         speed_of_sound;
    factor = a <= 8.0f * b ? a / b : 0.125f;
    if (!std::isfinite(factor)) factor = 0.125f;
    pan = -(u[0] * l.right[0] + u[1] * l.right[1] + u[2] * l.right[2]) * 32767.0f;
  }
  float rate = (float)synthesis_rate * factor;
  rate = rate < 100.0f ? 100.0f : rate > 1000000.0f ? 1000000.0f : rate;
  sound_set_rate(record->snd, (int)std::lround(rate));

  float g = 1.0f + (dist - 1.0f) / 48.0f;
  if (!(g >= 1.0f)) g = 1.0f;
  float v = volume * record->volume_factor * 32767.0f / g;
  v = v < 0.0f ? 0.0f : v > 32767.0f ? 32767.0f : v;
  if (!std::isfinite(v)) v = 0.0f;
  sound_set_volume(record->snd, (int)std::lround(v));
  if (!std::isfinite(pan)) pan = 0.0f;
  sound_set_pan(record->snd, (int)std::lround(pan));
}

void engine_sound_update(bike* b, engine_sound* record, int, float volume) {
  if (!b || !record || !record->snd) return;
  engine_sound_synthesise(record, bike_get_rpm(b), bike_get_throttle(b), bike_engine_torque(b));
  float position[3] = {0, 0, 0}, velocity[3] = {0, 0, 0};
  if (dBodyID body = bike_get_frame_body(b)) {
    const dReal* p = dBodyGetPosition(body);
    const dReal* v = dBodyGetLinearVel(body);
    for (int k = 0; k < 3; k++) {
      position[k] = (float)p[k];
      velocity[k] = (float)v[k];
    }
  }
  engine_sound_place(record, position, velocity, volume);
}
