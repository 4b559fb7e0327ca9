// Engine sound: pipe taps, .pipeinfo files and their lookup by skin name, the
// synthesis schedule and firing frequency, misfires, and the Doppler rate, distance
// volume and pan; the firing frequency is also measured in samples captured through
// the readback driver.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "files/stream.h"
#include "platform/audio.h"
#include "platform/audio_driver.h"
#include "render/camera.h"
#include "render/engine_sound.h"
#include "support/files_roots.h"

namespace {

int delay_of(const pipe_model& p, int tap) { return engine_ring_size - p.tap_offsets[tap]; }

TEST(EnginePipe, TapsFromLengths) {
  const pipe_model& four = *engine_pipe_default(0);
  const pipe_model& two = *engine_pipe_default(1);
  // The round trip of 5 ft at 44100 Hz: floor(2 × 44100 × 5 / 1140.63) = 386.
  EXPECT_EQ(delay_of(four, 0), 386);
  EXPECT_EQ(delay_of(four, 15), 315);  // 5 - 0.9182072 ft
  EXPECT_FLOAT_EQ(four.tap_gains[0], -0.85f / 16);
  EXPECT_EQ(delay_of(two, 0), 135);    // 1.75 ft
  EXPECT_EQ(delay_of(two, 15), 112);   // 1.45 ft
  EXPECT_FLOAT_EQ(two.tap_gains[7], -0.75f / 16);
  for (int t = 1; t < 16; t++) EXPECT_LE(delay_of(four, t), delay_of(four, t - 1)) << t;
  EXPECT_FLOAT_EQ(four.firings_per_revolution, 0.5f);
  EXPECT_FLOAT_EQ(two.firings_per_revolution, 1.0f);

  struct row {
    float length, second, gain;
    int first, last;
    int tap, delay;
    float tap_gain;
  } rows[] = {
      {5.0f, 1.0f, -0.5f, 3, 3, 3, 386, -0.5f},       // a single tap gets the whole gain
      {2.0f, 1.0f, 0.8f, 10, 5, 10, 154, 0.8f},       // last below first: the single tap first
      {2.0f, 1.0f, 0.8f, -3, 40, 0, 154, 0.05f},      // clamped to 0..15
      {2.0f, 1.0f, 0.8f, -3, 40, 15, 77, 0.05f},
      {2.0f, 0.5f, 0.4f, 2, 3, 3, 115, 0.2f},         // the smaller length is the span
      {1000.0f, 1.0f, 1.0f, 4, 4, 4, 32767, 1.0f},    // delays stay inside the ring
      {-2.0f, 1.0f, 1.0f, 4, 4, 4, 1, 1.0f},
      {NAN, 1.0f, 1.0f, 4, 4, 4, 1, 1.0f},
  };
  for (const row& r : rows) {
    pipe_model p = four;
    pipe_set_taps(&p, r.length, r.second, r.gain, r.first, r.last);
    EXPECT_EQ(delay_of(p, r.tap), r.delay) << r.length << " " << r.first << ".." << r.last;
    EXPECT_FLOAT_EQ(p.tap_gains[r.tap], r.tap_gain) << r.length << " " << r.first << ".." << r.last;
  }
  // Taps outside first..last keep their values.
  pipe_model p = four;
  pipe_set_taps(&p, 2.0f, 1.0f, 0.8f, 4, 6);
  EXPECT_EQ(p.tap_offsets[3], four.tap_offsets[3]);
  EXPECT_EQ(p.tap_offsets[7], four.tap_offsets[7]);
  EXPECT_NE(p.tap_offsets[4], four.tap_offsets[4]);
}

TEST(EnginePipe, FilesClearTheTapsThenApplyStatements) {
  files_temp_roots roots;
  files_write(roots.install + "a.pipeinfo",
              "# a test pipe\n"
              "pipe 2.0 0.5 -0.5 2 5   # four taps\n"
              "xpipe 1 1 1 0 15\n"
              "  pipe 3 1 1 0 15\n"
              "pipe 3.0 1.0 nan 0 15\n"
              "pipe 4.0 1.0 0.3 9\n"
              "#" + std::string(1100, ' ') + "pipe 1 1 1 0 15\n");
  stream* s = stream_open("@a.pipeinfo", "rb");
  ASSERT_NE(s, nullptr);
  pipe_model p = *engine_pipe_default(0);
  EXPECT_EQ(engine_pipe_load(&p, s), 1);
  stream_close(s);
  // Cleared: lengths of 1 ft and no gain.
  EXPECT_EQ(delay_of(p, 0), 77);
  EXPECT_EQ(p.tap_gains[0], 0.0f);
  EXPECT_EQ(p.tap_gains[1], 0.0f);
  // "pipe 2.0 0.5 -0.5 2 5": taps 2..5 from 2 ft down to 1.5 ft.
  EXPECT_EQ(delay_of(p, 2), 154);
  EXPECT_EQ(delay_of(p, 5), 115);
  EXPECT_FLOAT_EQ(p.tap_gains[3], -0.125f);
  // "pipe 4.0 1.0 0.3 9": the last tap left out takes 15.
  EXPECT_EQ(delay_of(p, 9), 309);
  EXPECT_FLOAT_EQ(p.tap_gains[15], 0.3f / 7);
  // Neither the indented line, the one with a NaN, nor the statement past the first
  // 1023 characters of a long comment line changed anything: tap 0 is still cleared.
  EXPECT_EQ(p.tap_gains[0], 0.0f);
  EXPECT_EQ(engine_pipe_load(&p, nullptr), 0);
}

// The pipe file a skin finds, told apart by the gain of tap 0.
float found_gain(const char* skin, int two_stroke) {
  auto record = std::make_unique<engine_sound>();
  engine_sound_setup(record.get(), two_stroke, skin);
  return record->pipe.tap_gains[0];
}

TEST(EnginePipe, LookupBySkinName) {
  files_temp_roots roots;
  auto pipe = [&](const std::string& name, float gain) {
    files_write(roots.install + name, "pipe 2 1 " + std::to_string(gain) + " 0 0\n");
  };
  pipe("default250f.pipeinfo", 0.25f);
  pipe("default125.pipeinfo", 0.125f);
  pipe("skins/cr125.pipeinfo", 0.5f);
  EXPECT_FLOAT_EQ(found_gain("@skins/cr125-red-2.png", 1), 0.5f) << "both suffixes removed";
  pipe("skins/cr125-red.pipeinfo", 0.75f);
  EXPECT_FLOAT_EQ(found_gain("@skins/cr125-red-2.png", 1), 0.75f) << "the last suffix removed";
  pipe("skins/cr125-red-2.pipeinfo", 1.0f);
  EXPECT_FLOAT_EQ(found_gain("@skins/cr125-red-2.png", 1), 1.0f) << "the extension replaced";
  EXPECT_FLOAT_EQ(found_gain("@skins/yz250f-blue.png", 0), 0.25f);
  EXPECT_FLOAT_EQ(found_gain("@skins/yz250f-blue.png", 1), 0.125f);
  EXPECT_FLOAT_EQ(found_gain(nullptr, 1), 0.125f);
  // Hyphens of the folder are not cut.
  pipe("my.pipeinfo", 2.0f);
  EXPECT_FLOAT_EQ(found_gain("@my-skins/cr125.png", 0), 0.25f);
  // Only names inside the search roots are tried.
  EXPECT_FLOAT_EQ(found_gain((roots.install + "skins/cr125.png").c_str(), 0), 0.25f);
}

TEST(EnginePipe, BuiltInModelWithoutFiles) {
  files_temp_roots roots;
  auto record = std::make_unique<engine_sound>();
  engine_sound_setup(record.get(), 1, nullptr);
  EXPECT_EQ(0, memcmp(&record->pipe, engine_pipe_default(1), sizeof(pipe_model)));
  EXPECT_EQ(record->snd, nullptr) << "no audio open: no sound";
  EXPECT_EQ(engine_sound_synthesise(record.get(), 6000, 1, 0), 0);
  EXPECT_EQ(record->write_position, 11025);
  EXPECT_FLOAT_EQ(record->frequency, 10.0f);
  EXPECT_FLOAT_EQ(record->volume_factor, 1.0f);
}

// Audio through the readback driver, one race tick per block.
struct readback_audio {
  audio_context* ctx;
  readback_audio() { ctx = audio_open_readback(nullptr, 88320, 690); }
  ~readback_audio() { audio_close(ctx); }
};

void listener_at_origin() {
  memset(&camera, 0, sizeof camera);
  camera.rotation[0] = camera.rotation[4] = camera.rotation[8] = 1.0f;
}

TEST(EngineSynthesis, StaysOneTenthOfASecondAhead) {
  files_temp_roots roots;
  readback_audio audio;
  ASSERT_NE(audio.ctx, nullptr);
  auto record = std::make_unique<engine_sound>();
  engine_sound_setup(record.get(), 0, nullptr);
  ASSERT_NE(record->snd, nullptr);
  // Right after set-up: 8820 per call until once round the ring to 4410 ahead of 0.
  EXPECT_EQ(engine_sound_synthesise(record.get(), 3000, 0.5f, 5), 8820);
  EXPECT_EQ(engine_sound_synthesise(record.get(), 3000, 0.5f, 5), 8820);
  EXPECT_EQ(engine_sound_synthesise(record.get(), 3000, 0.5f, 5), 8513);
  EXPECT_EQ(record->write_position, 4410);
  EXPECT_EQ(engine_sound_synthesise(record.get(), 3000, 0.5f, 5), 0) << "play position has not moved";
  // Each block of 690 at 88320 Hz plays 345 samples of the 44100 Hz sound.
  listener_at_origin();
  float here[3] = {0, 0, 0}, still[3] = {0, 0, 0};
  engine_sound_place(record.get(), here, still, 1.0f);
  audio_readback(audio.ctx);
  EXPECT_EQ(sound_position(record->snd), 344);  // 690 × 44100 / 88320 = 344.5
  EXPECT_EQ(engine_sound_synthesise(record.get(), 3000, 0.5f, 5), 344);
  sound_free(record->snd);
}

TEST(EngineSynthesis, FiringFrequencyFollowsRpm) {
  files_temp_roots roots;
  readback_audio audio;
  struct row { int two_stroke; float rpm; float low, high; } rows[] = {
      {0, 6000, 50.0f, 50.0f * 33 / 32},
      {1, 12000, 200.0f, 200.0f * 33 / 32},
      {1, 6000, 100.0f, 100.0f * 33 / 32},
      {0, 0, 20.0f, 20.0f},
      {1, 300, 20.0f, 20.0f},
  };
  for (const row& r : rows) {
    auto record = std::make_unique<engine_sound>();
    engine_sound_setup(record.get(), r.two_stroke, nullptr);
    int firings = record->firing_count;
    for (int k = 0; k < 3; k++) engine_sound_synthesise(record.get(), r.rpm, 1, 10);
    EXPECT_GT(record->firing_count, firings);
    EXPECT_GE(record->frequency, r.low) << r.rpm;
    EXPECT_LE(record->frequency, r.high) << r.rpm;
    sound_free(record->snd);
  }
}

TEST(EngineSynthesis, LowTorqueMisfires) {
  files_temp_roots roots;
  readback_audio audio;
  srand(1);
  struct row { float torque; double low, high; } rows[] = {{0, 0.4, 0.6}, {3, 0, 0}, {-3, 1, 1}};
  for (const row& r : rows) {
    auto record = std::make_unique<engine_sound>();
    engine_sound_setup(record.get(), 0, nullptr);
    engine_sound_synthesise(record.get(), 12000, 1, r.torque);
    int samples = 0, misfires = 0;
    // One block plays 345 samples; at 100 Hz fewer than one firing falls into it.
    for (int k = 0; k < 3000; k++) {
      audio_readback(audio.ctx);
      engine_sound_synthesise(record.get(), 12000, 1, r.torque);
      samples++;
      misfires += record->misfire;
    }
    double fraction = (double)misfires / samples;
    EXPECT_GE(fraction, r.low) << r.torque;
    EXPECT_LE(fraction, r.high) << r.torque;
    sound_free(record->snd);
  }
}

// Rate, volume and pan the mixer got, for a source relative to the listener.
struct placed { int rate, volume, pan; };
placed place(const float source[3], const float velocity[3], float volume = 1.0f) {
  engine_sound record_storage;  // only the sound and the volume factor are used
  record_storage.snd = sound_create(audio_current(), 16, std::vector<unsigned char>(16, 128).data(), 0);
  record_storage.volume_factor = 1.0f;
  engine_sound_place(&record_storage, source, velocity, volume);
  mixer_sound* m = audio_mixer_sound(record_storage.snd);
  placed p{m->rate, m->volume, m->pan};
  sound_free(record_storage.snd);
  return p;
}

TEST(EnginePlacement, DopplerDistanceAndPan) {
  readback_audio audio;
  ASSERT_NE(audio.ctx, nullptr);
  listener_at_origin();
  struct row {
    float source[3], velocity[3];
    placed want;
  } rows[] = {
      {{0, 0, -1}, {0, 0, 0}, {44100, 32767, 0}},           // straight ahead
      {{10, 0, 0}, {0, 0, 0}, {44100, 27593, 32767}},        // to the right, 10 ft
      {{-49, 0, 0}, {0, 0, 0}, {44100, 16384, -32767}},      // 49 ft: half the volume
      {{0, 0, 0.01f}, {0, 0, 0}, {44100, 32767, 0}},         // at the listener
      {{0, 0, -100}, {0, 0, 100}, {48338, 10699, 0}},        // approaching at 100 ft/s
      {{0, 0, -100}, {0, 0, -100}, {40545, 10699, 0}},       // receding
      {{0, 0, -100}, {0, 0, 2000}, {5513, 10699, 0}},        // faster than sound: one eighth
  };
  for (const row& r : rows) {
    placed p = place(r.source, r.velocity);
    EXPECT_EQ(p.rate, r.want.rate) << r.source[0] << "," << r.source[2];
    EXPECT_NEAR(p.volume, r.want.volume, 1) << r.source[0] << "," << r.source[2];
    EXPECT_EQ(p.pan, r.want.pan) << r.source[0] << "," << r.source[2];
  }
  // The listener's own motion counts, and the caller's volume scales.
  camera.listener_velocity[2] = 100;  // backing away from a source ahead
  float ahead[3] = {0, 0, -100}, still[3] = {0, 0, 0};
  EXPECT_EQ(place(ahead, still).rate, (int)std::lround(44100 * (1 - 100 / 1140.63f)));
  camera.listener_velocity[2] = 0;
  EXPECT_NEAR(place(ahead, still, 0.5f).volume, 5350, 1);
  // The pan follows the camera's right axis: turned so that right is -z.
  float turned[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
  memcpy(camera.rotation, turned, sizeof turned);
  EXPECT_EQ(place(ahead, still).pan, 32767);
}

// Magnitude spectrum of the first 2^k samples (radix-2 FFT).
std::vector<double> spectrum(const std::vector<float>& x, int log2n) {
  const size_t n = (size_t)1 << log2n;
  std::vector<double> re(n, 0.0), im(n, 0.0);
  for (size_t i = 0; i < n && i < x.size(); i++) re[i] = x[i];
  for (size_t i = 1, j = 0; i < n; i++) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      std::swap(re[i], re[j]);
      std::swap(im[i], im[j]);
    }
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    double a = -2 * M_PI / (double)len;
    for (size_t i = 0; i < n; i += len)
      for (size_t k = 0; k < len / 2; k++) {
        double wr = std::cos(a * k), wi = std::sin(a * k);
        double xr = re[i + k + len / 2] * wr - im[i + k + len / 2] * wi;
        double xi = re[i + k + len / 2] * wi + im[i + k + len / 2] * wr;
        re[i + k + len / 2] = re[i + k] - xr;
        im[i + k + len / 2] = im[i + k] - xi;
        re[i + k] += xr;
        im[i + k] += xi;
      }
  }
  std::vector<double> m(n / 2);
  for (size_t i = 0; i < n / 2; i++) m[i] = std::hypot(re[i], im[i]);
  return m;
}

// The largest magnitude within a bin of frequency f.
double peak(const std::vector<double>& m, double bin_hz, double f) {
  long c = std::lround(f / bin_hz);
  double best = 0;
  for (long b = c - 1; b <= c + 1; b++)
    if (b >= 0 && b < (long)m.size()) best = std::max(best, m[b]);
  return best;
}

// The pulse rate between 20 and 400 Hz: the comb of eight harmonics that rises most
// above the points half-way between them.
double fundamental(const std::vector<double>& m, double bin_hz) {
  double best = -1, best_f = 0;
  for (double f = 20; f <= 400; f += 0.25) {
    double score = 0;
    for (int k = 1; k <= 8; k++) score += peak(m, bin_hz, k * f) - peak(m, bin_hz, (k - 0.5) * f);
    if (score > best) {
      best = score;
      best_f = f;
    }
  }
  return best_f;
}

// Captures seconds of the left channel through the readback driver at a fixed rpm,
// decimated by 8 (11040 Hz), after half a second of settling.
std::vector<float> capture(int two_stroke, float rpm, float seconds, pipe_model* used = nullptr) {
  readback_audio audio;
  auto record = std::make_unique<engine_sound>();
  engine_sound_setup(record.get(), two_stroke, nullptr);
  if (used) *used = record->pipe;
  listener_at_origin();
  float here[3] = {0, 0, 0}, still[3] = {0, 0, 0};
  std::vector<float> left;
  int blocks = (int)((seconds + 0.5f) * 128);
  for (int k = 0; k < blocks; k++) {
    engine_sound_synthesise(record.get(), rpm, 1, 10);
    engine_sound_place(record.get(), here, still, 1.0f);
    const unsigned char* b = audio_readback(audio.ctx);
    if (k < 64) continue;
    for (int i = 0; i < 690; i++) left.push_back(b[2 * i] - 128.0f);
  }
  sound_free(record->snd);
  std::vector<float> out;
  for (size_t i = 0; i + 8 <= left.size(); i += 8) {
    float sum = 0;
    for (int j = 0; j < 8; j++) sum += left[i + j];
    out.push_back(sum / 8);
  }
  return out;
}

TEST(EngineSpectrum, FourStrokeFiresEveryOtherRevolutionTwoStrokeEveryRevolution) {
  files_temp_roots roots;
  srand(7);
  // 6000 rpm: 50 Hz for the four-stroke, 100 Hz for the two-stroke, both up to 1/32
  // higher from the jitter (1/64 on average).
  struct row { int two_stroke; float rpm; double expect; } rows[] = {
      {0, 6000, 50 * 65.0 / 64}, {1, 6000, 100 * 65.0 / 64}, {0, 9000, 75 * 65.0 / 64},
  };
  for (const row& r : rows) {
    auto x = capture(r.two_stroke, r.rpm, 1.5f);
    ASSERT_GE(x.size(), 16384u);
    auto m = spectrum(x, 14);
    double bin_hz = 88320.0 / 8 / 16384;
    double f = fundamental(m, bin_hz);
    EXPECT_NEAR(f, r.expect, r.expect * 0.04) << (r.two_stroke ? "two" : "four") << "-stroke at " << r.rpm;
  }
}

// Spectral centroid between 20 and 3000 Hz, and the share of energy below 300 Hz.
void brightness(const std::vector<double>& m, double bin_hz, double* centroid, double* low_share) {
  double num = 0, den = 0, low = 0;
  for (size_t b = 0; b < m.size(); b++) {
    double f = b * bin_hz;
    if (f < 20 || f > 3000) continue;
    num += f * m[b] * m[b];
    den += m[b] * m[b];
    if (f < 300) low += m[b] * m[b];
  }
  *centroid = den > 0 ? num / den : 0;
  *low_share = den > 0 ? low / den : 0;
}

// The shipped pipe files: a four-stroke thumps low at rpm / 120, a two-stroke rings
// brighter at rpm / 60.
TEST(EngineSpectrum, ShippedPipesSoundLikeTheirEngines) {
  std::string four = files_slurp(std::string(KV_DATA_DIR) + "/default250f.pipeinfo");
  std::string two = files_slurp(std::string(KV_DATA_DIR) + "/default125.pipeinfo");
  if (four.empty() || two.empty()) GTEST_SKIP() << "no generated data in " << KV_DATA_DIR;
  files_temp_roots roots;
  files_write(roots.install + "default250f.pipeinfo", four);
  files_write(roots.install + "default125.pipeinfo", two);
  srand(11);
  struct row { int two_stroke; float rpm; double firing; double centroid, low_share; } rows[] = {
      {0, 6000, 50, 0, 0}, {0, 9000, 75, 0, 0}, {1, 9000, 150, 0, 0}, {1, 12000, 200, 0, 0},
  };
  for (row& r : rows) {
    pipe_model used;
    auto x = capture(r.two_stroke, r.rpm, 1.5f, &used);
    EXPECT_NE(0, memcmp(&used, engine_pipe_default(r.two_stroke), sizeof used)) << "the file was applied";
    auto m = spectrum(x, 14);
    double bin_hz = 88320.0 / 8 / 16384;
    double f = fundamental(m, bin_hz);
    double expect = r.firing * 65 / 64;
    EXPECT_NEAR(f, expect, expect * 0.04) << (r.two_stroke ? "two" : "four") << "-stroke at " << r.rpm;
    brightness(m, bin_hz, &r.centroid, &r.low_share);
    printf("%s-stroke %5.0f rpm: firing %.1f Hz, centroid %.0f Hz, %.0f%% below 300 Hz\n",
           r.two_stroke ? "two" : "four", r.rpm, f, r.centroid, r.low_share * 100);
  }
  EXPECT_GT(rows[0].low_share, 0.35) << "a four-stroke at 6000 rpm thumps low";
  EXPECT_GT(rows[1].low_share, rows[2].low_share * 2) << "more low end than a two-stroke at the same rpm";
  EXPECT_GT(rows[3].centroid, rows[1].centroid * 1.2) << "a revving two-stroke is brighter than a four-stroke";
  EXPECT_GT(rows[2].centroid, rows[1].centroid) << "at the same rpm too";
}

}  // namespace
