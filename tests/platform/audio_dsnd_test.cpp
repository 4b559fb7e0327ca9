// The per-sound buffer driver without a device: its millibel law for volume and pan,
// its buffers mixed through dsnd_mix (positions, loops, writes, rate control), and the
// same engine-like sound through it and through the software mixer at equal levels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/audio_driver.h"
#include "platform/mixer.h"

namespace {

TEST(DsndLaw, MillibelsOfAmplitudesVolumesAndPans) {
  struct row {
    int amplitude;
    int millibels;
  } amplitudes[] = {
      {-1, -10000}, {0, -10000}, {1, -9876},  // m[0] + (m[1] - m[0]) / 32
      {16383, -603}, {16384, -602}, {32767, 0}, {40000, 0},
  };
  for (const row& r : amplitudes) EXPECT_EQ(dsnd_millibels(r.amplitude), r.millibels) << r.amplitude;

  struct pan_row {
    int volume, pan;
    int buffer_volume, buffer_pan;
  } pans[] = {
      {32767, 0, -603, 0},            // centred: half amplitude
      {32767, -32767, 0, -10000},     // fully left: full amplitude, right silent
      {32767, -32768, 0, -10000},     // clamped to -32767
      {32767, 32767, 0, 10000},       // fully right
      {0, 0, -10000, 0},              // silent
      {32767, -16384, dsnd_millibels((8192 + 16384) * 32767 / 32768), dsnd_millibels(32767 - 16384)},
  };
  for (const pan_row& r : pans) {
    EXPECT_EQ(dsnd_buffer_volume(r.volume, r.pan), r.buffer_volume) << r.volume << " " << r.pan;
    EXPECT_EQ(dsnd_buffer_pan(r.pan), r.buffer_pan) << r.pan;
  }
}

// A context without a device, mixed by hand.
struct dsnd_context {
  audio_context c{};
  explicit dsnd_context(int rate) {
    c.driver = &audio_driver_dsnd;
    c.device_rate = rate;
  }
  ~dsnd_context() {
    while (c.buffers) audio_driver_dsnd.free(reinterpret_cast<sound*>(c.buffers));
  }
  sound* create(const std::vector<unsigned char>& s, int rate) {
    return audio_driver_dsnd.create(&c, (int)s.size(), s.data(), rate);
  }
  std::vector<int16_t> mix(int frames) {
    std::vector<int16_t> out((size_t)frames * 2);
    dsnd_mix(&c, out.data(), frames);
    return out;
  }
};

TEST(DsndBuffers, PlayAtTheirOwnRateLoopOrEndAndTakeWrites) {
  dsnd_context d(22050);
  const audio_driver& a = audio_driver_dsnd;
  std::vector<unsigned char> ramp(100);
  for (int i = 0; i < 100; i++) ramp[i] = (unsigned char)(28 + 2 * i);
  sound* s = d.create(ramp, 0);  // rate 0: 22050 Hz with rate control
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(a.position(s), 0);  // not playing
  a.set_pan(s, -32767);         // left at 0 mB, right silent
  a.play(s);
  std::vector<int16_t> out = d.mix(40);
  for (int i = 0; i < 40; i++) {
    EXPECT_EQ(out[2 * i], (ramp[i] - 128) * 256) << i;
    EXPECT_EQ(out[2 * i + 1], 0) << i;
  }
  EXPECT_EQ(a.position(s), 40);
  // Half the rate: half the progress.
  a.set_rate(s, 11025);
  d.mix(40);
  EXPECT_EQ(a.position(s), 60);
  // Not looping: the buffer ends and stops.
  d.mix(200);
  EXPECT_EQ(a.position(s), 0);
  EXPECT_EQ(d.mix(4)[0], 0);

  // A write longer than the buffer keeps its last 100 samples, starting at
  // position + n - length, wrapping at the end.
  std::vector<unsigned char> long_write(250);
  for (int i = 0; i < 250; i++) long_write[i] = (unsigned char)i;
  a.write(s, 250, long_write.data(), 10);  // sample k of the buffer = 150 + (k - 60) mod 100
  a.set_rate(s, 22050);
  a.set_loop(s, 1);
  a.play(s);
  out = d.mix(150);  // loops round once and a half
  for (int k = 0; k < 150; k++) {
    int stored = 150 + ((k % 100) - 60 + 100) % 100;
    EXPECT_EQ(out[2 * k], (stored - 128) * 256) << k;
  }
  EXPECT_EQ(a.position(s), 50);

  // A buffer made at a fixed rate has no rate control.
  sound* fixed = d.create(ramp, 11025);
  a.play(fixed);
  a.set_rate(fixed, 22050);
  d.mix(20);
  EXPECT_EQ(a.position(fixed), 10);
  // A clone shares the samples and plays on its own.
  sound* twin = a.clone(s);
  ASSERT_NE(twin, nullptr);
  EXPECT_EQ(a.position(twin), 0);
  a.free(s);
  a.stop(fixed);
  a.play(twin);
  EXPECT_EQ(d.mix(1)[0], (150 + 40 - 128) * 256);  // stored sample 0 after the write
}

// RMS of one channel of interleaved stereo, in 8-bit sample steps.
double rms(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x * x;
  return std::sqrt(sum / (double)v.size());
}

TEST(DsndBuffers, TheEngineSoundMatchesTheMixerDriversWithinATolerance) {
  const int rate = 22050, frames = 22050;
  // An engine-like note: a 90 Hz fundamental with harmonics, 8-bit unsigned, looping.
  std::vector<unsigned char> note(2450);
  for (size_t i = 0; i < note.size(); i++) {
    double t = (double)i / rate;
    double v = 0.5 * sin(2 * M_PI * 90 * t) + 0.3 * sin(2 * M_PI * 180 * t) + 0.2 * sin(2 * M_PI * 270 * t);
    note[i] = (unsigned char)std::lround(128 + 100 * v);
  }
  // Centred and fully panned sounds play at the same levels in both drivers. Between
  // those the two pan laws differ (the mixer's levels fall linearly with the pan, the
  // buffers' in millibels), so there only the near side must match and the far side
  // must be the quieter one in both.
  struct setting {
    int volume, pan;
  } settings[] = {{32767, 0}, {16000, 0}, {11000, 0}, {32767, -32767}, {20000, 32767},
                  {20000, -12000}, {12000, 25000}};
  for (const setting& st : settings) {
    // The software mixer, as the mixer and readback drivers use it.
    std::vector<unsigned char> output((size_t)frames * 2);
    std::vector<int32_t> acc((size_t)frames * 2);
    mixer_output m;
    mixer_init(&m, output.data(), acc.data(), acc.data() + frames, rate, frames, 1, 16);
    mixer_sound* ms = mixer_sound_create(&m, (int)note.size(), note.data(), 0);
    ASSERT_NE(ms, nullptr);
    mixer_sound_set_loop(ms, 1);
    mixer_sound_set_volume(ms, st.volume);
    mixer_sound_set_pan(ms, st.pan);
    mixer_sound_play(ms);
    mixer_mix(&m);
    mixer_mix(&m);  // the second block has the levels in force from the start
    std::vector<double> ml, mr;
    for (int i = 0; i < frames; i++) {
      ml.push_back(output[2 * i] - 128.0);
      mr.push_back(output[2 * i + 1] - 128.0);
    }
    mixer_free_all(&m);

    dsnd_context d(rate);
    sound* s = d.create(note, 0);
    audio_driver_dsnd.set_loop(s, 1);
    audio_driver_dsnd.set_volume(s, st.volume);
    audio_driver_dsnd.set_pan(s, st.pan);
    audio_driver_dsnd.play(s);
    std::vector<int16_t> out = d.mix(frames);
    std::vector<double> dl, dr;
    for (int i = 0; i < frames; i++) {
      dl.push_back(out[2 * i] / 256.0);
      dr.push_back(out[2 * i + 1] / 256.0);
    }
    SCOPED_TRACE(testing::Message() << "volume " << st.volume << " pan " << st.pan);
    const int partial = st.pan != 0 && std::abs(st.pan) != 32767;
    const int near_side = st.pan > 0 ? 1 : 0;
    for (int side = 0; side < 2; side++) {
      double a = rms(side ? mr : ml), b = rms(side ? dr : dl);
      if (partial && side != near_side) {
        EXPECT_LT(a, rms(near_side ? mr : ml)) << "mixer far side";
        EXPECT_LT(b, rms(near_side ? dr : dl)) << "buffer far side";
        continue;
      }
      if (a < 0.5 && b < 0.5) continue;  // both silent
      ASSERT_GT(a, 0.0) << side;
      ASSERT_GT(b, 0.0) << side;
      // The mixer's 32 truncated levels are coarser than millibels (at low volumes
      // much coarser): within 2 dB of each other at these volumes.
      EXPECT_LT(std::fabs(20 * std::log10(a / b)), 2.0) << side << ": " << a << " vs " << b;
    }
  }
}

}  // namespace
