// The software mixer on small blocks: level tables, levels from volume and pan,
// creation's resampling, the voice budget, stepping, the end of data, zero-crossing
// level changes, clamping, position and write.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/mixer.h"

namespace {

struct test_mixer {
  std::vector<unsigned char> out;
  std::vector<int32_t> left, right;
  mixer_output m;
  test_mixer(int rate, int block, int stereo, int budget = 16)
      : out(block * 2), left(block), right(block) {
    mixer_init(&m, out.data(), left.data(), right.data(), rate, block, stereo, budget);
  }
  ~test_mixer() { mixer_free_all(&m); }
  std::vector<int> mix() {
    mixer_mix(&m);
    int n = m.block_length * (m.stereo ? 2 : 1);
    return std::vector<int>(out.begin(), out.begin() + n);
  }
};

// The output byte of one voice at a level playing a sample.
int byte_of(int level, int sample) {
  int v = mixer_level_value(level, sample);
  v = v < -128 ? -128 : v > 127 ? 127 : v;
  return v + 128;
}

// Distinct sample values whose level-31 outputs are distinct too.
std::vector<unsigned char> ramp(int n) {
  std::vector<unsigned char> s(n);
  for (int k = 0; k < n; k++) s[k] = (unsigned char)(140 + (k * 3) % 114);
  return s;
}

// The expected mono block: the samples at the given indices at a level, -1 = silence.
std::vector<int> expected(const std::vector<unsigned char>& data, int level,
                          const std::vector<int>& indices) {
  std::vector<int> e;
  for (int i : indices) e.push_back(i < 0 ? 128 : byte_of(level, data[i]));
  return e;
}

std::vector<int> range(int from, int to) {  // inclusive
  std::vector<int> r;
  for (int i = from; i <= to; i++) r.push_back(i);
  return r;
}

// A mono sound at level 31 (mono pan is full left: volume 32767 gives 31).
mixer_sound* loud_mono(test_mixer& t, const std::vector<unsigned char>& data, int rate = 0) {
  mixer_sound* s = mixer_sound_create(&t.m, (int)data.size(), data.data(), rate);
  mixer_sound_set_pan(s, 0);
  mixer_sound_set_volume(s, 32767);
  return s;
}

TEST(MixerLevels, TablesScaleTheSampleAroundSilence) {
  struct row { int level, sample, value; } rows[] = {
      {31, 255, 122}, {31, 129, 0}, {31, 128, 0}, {31, 127, 0}, {31, 1, -122}, {31, 0, -123},
      {16, 255, 63},  {16, 0, -63}, {1, 255, 3},  {1, 0, -3},   {0, 255, 0},   {0, 0, 0},
  };
  for (const row& r : rows)
    EXPECT_EQ(mixer_level_value(r.level, r.sample), r.value) << "level " << r.level << " sample " << r.sample;
}

TEST(MixerLevels, VolumeAndPanGiveLeftAndRightLevels) {
  struct row { int volume, pan, left, right; } rows[] = {
      {32767, 0, 15, 15},     {16384, 0, 7, 8},     {32767, -32768, 31, 0},
      {32767, 32767, 0, 31},  {0, 0, 0, 0},         {40000, -40000, 31, 0},  // clamped
  };
  test_mixer t(22050, 64, 1);
  unsigned char one = 200;
  for (const row& r : rows) {
    mixer_sound* s = mixer_sound_create(&t.m, 1, &one, 0);
    mixer_sound_set_pan(s, r.pan);
    mixer_sound_set_volume(s, r.volume);
    EXPECT_EQ(s->voices[0].level, r.left) << r.volume << "," << r.pan;
    EXPECT_EQ(s->voices[1].level, r.right) << r.volume << "," << r.pan;
    mixer_sound_free(s);
  }
  // A mono output forces full left: the whole volume goes to the one side.
  test_mixer mono(22050, 64, 0);
  mixer_sound* s = mixer_sound_create(&mono.m, 1, &one, 0);
  EXPECT_EQ(s->voices[0].level, 15) << "a new sound starts at the levels of volume 32767, pan 0";
  mixer_sound_set_pan(s, 32767);
  EXPECT_EQ(s->pan, -32768);
  EXPECT_EQ(s->voices[0].level, 31);
  mixer_sound_set_volume(s, 16384);
  EXPECT_EQ(s->voices[0].level, 15);
}

TEST(MixerCreate, StoresTheSamplesAtTheOutputRate) {
  test_mixer t(22050, 64, 0);
  unsigned char src[4] = {10, 20, 30, 40};
  struct row { int rate; std::vector<int> stored; } rows[] = {
      {11025, {10, 10, 20, 20, 30, 30, 40, 40}},
      {0, {10, 20, 30, 40}},
      {22050, {10, 20, 30, 40}},
      {44100, {10, 30}},
      {14700, {10, 10, 20, 30, 30, 40}},  // 4 × 22050 / 14700 = 6
  };
  for (const row& r : rows) {
    mixer_sound* s = mixer_sound_create(&t.m, 4, src, r.rate);
    ASSERT_NE(s, nullptr);
    std::vector<int> got(s->buffer->samples, s->buffer->samples + s->buffer->length);
    EXPECT_EQ(got, r.stored) << "rate " << r.rate;
    EXPECT_FALSE(s->flags & mixer_flag_playing);
    EXPECT_EQ(s->volume, 32767);
    EXPECT_EQ(s->pan, 0);
    EXPECT_EQ(s->rate, 22050);
    mixer_sound_free(s);
  }
  // A second of 11025 Hz becomes 44100 stored samples, each source sample twice.
  std::vector<unsigned char> second(22050);
  for (int i = 0; i < 22050; i++) second[i] = (unsigned char)(i * 7);
  mixer_sound* s = mixer_sound_create(&t.m, 22050, second.data(), 11025);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->buffer->length, 44100);
  for (int k = 0; k < 44100; k++) ASSERT_EQ(s->buffer->samples[k], second[k / 2]) << k;
  mixer_sound_free(s);
  // Nothing to store: no sound.
  EXPECT_EQ(mixer_sound_create(&t.m, 1, src, 44100), nullptr);
  EXPECT_EQ(mixer_sound_create(&t.m, 0, src, 0), nullptr);
  EXPECT_EQ(mixer_sound_create(&t.m, -5, src, 0), nullptr);
  // 64-bit products: 2^30 samples at 1 Hz would overflow 32 bits and is refused as too long.
  EXPECT_EQ(mixer_sound_create(&t.m, 1 << 30, src, 1), nullptr);
}

TEST(MixerMix, EmptyMixerIsSilent) {
  test_mixer stereo(22050, 8, 1);
  EXPECT_EQ(stereo.mix(), std::vector<int>(16, 128));
  test_mixer mono(22050, 8, 0);
  EXPECT_EQ(mono.mix(), std::vector<int>(8, 128));
}

TEST(MixerMix, LoudestVoicesFirstWithinTheBudget) {
  test_mixer t(1000, 4, 0, 1);
  std::vector<unsigned char> data(40, 255);
  mixer_sound* loud = mixer_sound_create(&t.m, 10, data.data(), 0);
  mixer_sound* quiet = mixer_sound_create(&t.m, 40, data.data(), 0);
  mixer_sound_set_pan(loud, 0);
  mixer_sound_set_pan(quiet, 0);
  mixer_sound_set_volume(loud, 20481);  // level 20 on a mono output
  mixer_sound_set_volume(quiet, 10241); // level 10
  ASSERT_EQ(loud->voices[0].level, 20);
  ASSERT_EQ(quiet->voices[0].level, 10);
  mixer_sound_play(quiet);
  mixer_sound_play(loud);
  int a = byte_of(20, 255), b = byte_of(10, 255);
  EXPECT_EQ(t.mix(), std::vector<int>(4, a));
  EXPECT_EQ(t.mix(), std::vector<int>(4, a));
  // The loud sound ends after 9 samples and is unlinked after this block.
  EXPECT_EQ(t.mix(), (std::vector<int>{a, 128, 128, 128}));
  EXPECT_FALSE(loud->flags & mixer_flag_playing);
  // The quiet one kept its timing silently and is heard from sample 16 on.
  EXPECT_EQ(t.mix(), std::vector<int>(4, b));
  EXPECT_EQ(mixer_sound_position(quiet), 16);

  // A stereo sound spends two units: with a budget of 1 only its left voice is heard.
  test_mixer s(1000, 2, 1, 1);
  mixer_sound* st = mixer_sound_create(&s.m, 10, data.data(), 0);
  mixer_sound_play(st);
  int c = byte_of(15, 255);
  EXPECT_EQ(s.mix(), (std::vector<int>{c, 128, c, 128}));
}

TEST(MixerMix, StepsByTheRateRatio) {
  auto data = ramp(40);
  struct row { int rate; std::vector<int> indices; } rows[] = {
      {1000, range(0, 11)},
      {1500, {0, 1, 3, 4, 6, 7, 9, 10, 12, 13, 15, 16}},
      {500, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5}},
      {2000, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22}},
  };
  for (const row& r : rows) {
    test_mixer t(1000, 6, 0);
    mixer_sound* s = loud_mono(t, data);
    mixer_sound_set_rate(s, r.rate);
    mixer_sound_play(s);
    auto got = t.mix();
    auto more = t.mix();
    got.insert(got.end(), more.begin(), more.end());
    EXPECT_EQ(got, expected(data, 31, r.indices)) << "rate " << r.rate;
  }
}

TEST(MixerMix, EndOfDataOfANonLoopingSound) {
  test_mixer t(22050, 64, 0);
  auto data = ramp(100);
  mixer_sound* s = loud_mono(t, data);
  mixer_sound_play(s);
  EXPECT_EQ(t.mix(), expected(data, 31, range(0, 63)));
  EXPECT_TRUE(s->flags & mixer_flag_playing);
  std::vector<int> tail = range(64, 98);
  tail.resize(64, -1);
  EXPECT_EQ(t.mix(), expected(data, 31, tail)) << "the last stored sample is never played";
  EXPECT_FALSE(s->flags & mixer_flag_playing);
  EXPECT_EQ(mixer_sound_position(s), 0);
  EXPECT_EQ(t.mix(), std::vector<int>(64, 128));
  // Played again, it starts over.
  mixer_sound_play(s);
  EXPECT_EQ(t.mix(), expected(data, 31, range(0, 63)));
}

TEST(MixerMix, StereoSoundEndsWithItsLeftVoice) {
  // Panned fully right the left voice is silent and only advances; both sides still
  // agree on the end of the data.
  test_mixer t(22050, 64, 1);
  auto data = ramp(100);
  mixer_sound* s = mixer_sound_create(&t.m, 100, data.data(), 0);
  mixer_sound_set_pan(s, 32767);
  mixer_sound_play(s);
  auto b1 = t.mix();
  auto b2 = t.mix();
  std::vector<int> right, left;
  for (int i = 0; i < 64; i++) { left.push_back(b1[2 * i]); right.push_back(b1[2 * i + 1]); }
  for (int i = 0; i < 64; i++) { left.push_back(b2[2 * i]); right.push_back(b2[2 * i + 1]); }
  std::vector<int> idx = range(0, 98);
  idx.resize(128, -1);
  EXPECT_EQ(right, expected(data, 31, idx));
  EXPECT_EQ(left, std::vector<int>(128, 128));
  EXPECT_FALSE(s->flags & mixer_flag_playing);
}

TEST(MixerMix, LoopingSoundRepeatsEveryLengthMinusOne) {
  test_mixer t(1000, 10, 0);
  auto data = ramp(4);
  mixer_sound* s = loud_mono(t, data);
  mixer_sound_set_loop(s, 1);
  mixer_sound_play(s);
  EXPECT_EQ(t.mix(), expected(data, 31, {0, 1, 2, 0, 1, 2, 0, 1, 2, 0}));
  EXPECT_EQ(t.mix(), expected(data, 31, {1, 2, 0, 1, 2, 0, 1, 2, 0, 1}));
  // At a loop's wrap the fraction starts again from 0: at 1.3× over 6 samples the
  // first pass ends at 3.9 and the second pass plays 0, 1, 2 again (not 0, 2, 3).
  test_mixer u(1000, 10, 0);
  auto six = ramp(6);
  mixer_sound* f = loud_mono(u, six);
  mixer_sound_set_loop(f, 1);
  mixer_sound_set_rate(f, 1300);
  mixer_sound_play(f);
  EXPECT_EQ(u.mix(), expected(six, 31, {0, 1, 2, 0, 1, 2, 0, 1, 2, 0}));
}

TEST(MixerMix, TinyOrFastLoopsNeverStallTheMix) {
  // A looping sound of one sample (or one far shorter than a step) still fills every
  // block; rates of 0, below 0 and far above the output rate are clamped.
  unsigned char one = 250;
  for (int rate : {1000, 0, -7, 1, 3000, 2000000000}) {
    test_mixer t(1000, 16, 0);
    mixer_sound* s = loud_mono(t, {one});
    mixer_sound_set_loop(s, 1);
    mixer_sound_set_rate(s, rate);
    mixer_sound_play(s);
    EXPECT_EQ(t.mix(), std::vector<int>(16, byte_of(31, one))) << "rate " << rate;
    EXPECT_TRUE(s->flags & mixer_flag_playing);
  }
  // Two samples at 3× the output rate: each pass wraps and plays the first sample.
  test_mixer t(1000, 4, 0);
  auto data = ramp(2);
  mixer_sound* s = loud_mono(t, data);
  mixer_sound_set_loop(s, 1);
  mixer_sound_set_rate(s, 3000);
  mixer_sound_play(s);
  EXPECT_EQ(t.mix(), expected(data, 31, {0, 0, 0, 0}));
  // A silent looping voice far above the rate wraps modulo its length.
  mixer_sound_set_volume(s, 0);
  t.mix();
  EXPECT_LT(s->voices[0].position, 2);
}

TEST(MixerMix, LevelChangesWaitForAZeroCrossing) {
  test_mixer t(1000, 4, 0);
  // A square wave: 4 samples above silence, 4 below.
  std::vector<unsigned char> data;
  for (int k = 0; k < 64; k++) data.push_back((k / 4) % 2 ? 60 : 200);
  mixer_sound* s = loud_mono(t, data);
  mixer_sound_set_loop(s, 1);
  mixer_sound_play(s);
  t.mix();  // samples 0..3
  auto b = t.mix();  // 4..7
  EXPECT_EQ(b, std::vector<int>(4, byte_of(31, 60)));
  // Two samples into the upper half-wave, the volume drops: the old level holds until
  // the wave crosses 128.
  t.m.block_length = 2;
  EXPECT_EQ(t.mix(), std::vector<int>(2, byte_of(31, 200)));  // 8, 9
  // Two samples into the upper half-wave the volume drops: the old level holds until
  // the wave crosses 128.
  t.m.block_length = 4;
  mixer_sound_set_volume(s, 16385);  // level 16 on a mono output
  ASSERT_EQ(s->voices[0].level, 16);
  EXPECT_EQ(t.mix(), (std::vector<int>{byte_of(31, 200), byte_of(31, 200), byte_of(16, 60), byte_of(16, 60)}));
  // Playing again also waits for the crossing before it rewinds.
  mixer_sound_play(s);
  EXPECT_EQ(t.mix(), (std::vector<int>{byte_of(16, 60), byte_of(16, 60), byte_of(16, 200), byte_of(16, 200)}));
}

TEST(MixerMix, OutputIsClamped) {
  test_mixer t(1000, 4, 0);
  std::vector<unsigned char> high(16, 255), low(16, 0);
  std::vector<mixer_sound*> sounds;
  for (int i = 0; i < 9; i++) {
    mixer_sound* s = loud_mono(t, high);
    mixer_sound_play(s);
    sounds.push_back(s);
  }
  EXPECT_EQ(t.mix(), std::vector<int>(4, 255));
  for (mixer_sound* s : sounds) mixer_sound_write(s, 16, low.data(), 0);
  EXPECT_EQ(t.mix(), std::vector<int>(4, 0));
}

TEST(MixerSound, PositionFollowsTheMix) {
  test_mixer t(1000, 64, 0);
  auto data = ramp(200);
  mixer_sound* s = loud_mono(t, data);
  EXPECT_EQ(mixer_sound_position(s), 0);
  mixer_sound_play(s);
  EXPECT_EQ(mixer_sound_position(s), 0) << "nothing played before the next mix";
  t.mix();
  EXPECT_EQ(mixer_sound_position(s), 64);
  mixer_sound_play(s);
  EXPECT_EQ(mixer_sound_position(s), 0) << "a pending restart reads 0";
  // This sound never crosses 128, so the old level plays the block out and the
  // restart lands at its end.
  t.mix();
  EXPECT_EQ(mixer_sound_position(s), 0);
  t.mix();
  EXPECT_EQ(mixer_sound_position(s), 64);
  mixer_sound_stop(s);
  t.mix();
  EXPECT_FALSE(s->flags & mixer_flag_playing);
  EXPECT_EQ(mixer_sound_position(s), 0);
}

TEST(MixerSound, WriteWrapsAtTheEnd) {
  test_mixer t(1000, 4, 0);
  std::vector<unsigned char> zero(6, 0);
  const unsigned char src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  struct row { int n, position; std::vector<int> stored; } rows[] = {
      {2, 1, {0, 1, 2, 0, 0, 0}},
      {3, 5, {2, 3, 0, 0, 0, 1}},   // wraps at the end
      {2, -1, {2, 0, 0, 0, 0, 1}},  // negative positions count from the end
      {1, 13, {0, 1, 0, 0, 0, 0}},  // modulo the length
      {8, 0, {7, 8, 3, 4, 5, 6}},   // only the last 6 of 8, starting at 0 + 8 - 6
      {0, 0, {0, 0, 0, 0, 0, 0}},
      {-3, 0, {0, 0, 0, 0, 0, 0}},
  };
  for (const row& r : rows) {
    mixer_sound* s = mixer_sound_create(&t.m, 6, zero.data(), 0);
    mixer_sound_write(s, r.n, src, r.position);
    std::vector<int> got(s->buffer->samples, s->buffer->samples + 6);
    EXPECT_EQ(got, r.stored) << "n " << r.n << " at " << r.position;
    mixer_sound_free(s);
  }
}

TEST(MixerSound, ClonesShareSamples) {
  test_mixer t(1000, 4, 0);
  auto data = ramp(8);
  mixer_sound* a = loud_mono(t, data);
  mixer_sound_set_loop(a, 1);
  mixer_sound_play(a);
  mixer_sound* b = mixer_sound_clone(a);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->buffer, b->buffer);
  EXPECT_EQ(a->buffer->references, 2);
  EXPECT_FALSE(b->flags & mixer_flag_playing);
  EXPECT_TRUE(b->flags & mixer_flag_loop);
  EXPECT_EQ(b->voices[0].level, 31);
  mixer_sound_free(a);
  EXPECT_EQ(b->buffer->references, 1);
  EXPECT_EQ(t.mix(), std::vector<int>(4, 128)) << "a freed playing sound is unlinked";
  mixer_sound_play(b);
  EXPECT_EQ(t.mix(), expected(data, 31, {0, 1, 2, 3}));
}

}  // namespace
