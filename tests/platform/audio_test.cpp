// The audio drivers: the choice of driver by the options, the mixer driver's fragments
// and queue under SDL's dummy audio driver, the readback driver's blocks, and the
// dispatch of sound operations. Every case runs in a child process of its own, since
// options and the log file are chosen once per process.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/audio.h"
#include "platform/audio_driver.h"
#include "platform/sys.h"
#include "support/sound_child.h"

namespace {

// Opens audio, logs what the driver chose and closes again.
int open_probe_close() {
  audio_context* c = audio_open(nullptr);
  if (!c) {
    log_printf("probe: closed current=%d\n", audio_current() != nullptr);
    return 0;
  }
  log_printf("probe: driver=%s fragment=%d queued=%d bytes=%d rate=%d\n", c->driver->name,
             c->fragment_samples, c->fragments_queued, c->fragment_bytes, c->mixer.rate);
  audio_close(c);
  log_printf("probe: after close current=%d\n", audio_current() != nullptr);
  return 0;
}

TEST(AudioOpen, DsndOffOpensTheMixerDriver) {
  auto r = sound_run_child("[dsnd:off]", open_probe_close);
  ASSERT_EQ(r.exit_code, 0) << r.log;
  for (const char* line : {"Opening waveOut audio...", "Waveout rate: 22050", "Waveout channels: 16",
                           "Waveout mixahead: 125", "Audio opened!", "Audio thread begin",
                           "Closing audio", "Audio thread end", "probe: after close current=0"})
    EXPECT_TRUE(sound_log_has(r.log, line)) << line << "\n" << r.log;
  EXPECT_EQ(r.log.find("DirectSound"), std::string::npos) << r.log;
  // 22050 / 64 samples per fragment, 125 ms × 64 / 1000 fragments queued.
  EXPECT_NE(r.log.find("probe: driver=waveout fragment=344 queued=8"), std::string::npos) << r.log;
}

TEST(AudioOpen, DefaultOpensThePerSoundBufferDriverAndItsBuffersPlay) {
  auto r = sound_run_child("", [] {
    audio_context* c = audio_open(nullptr);
    if (!c) return 2;
    log_printf("probe: driver=%s\n", c->driver->name);
    std::vector<unsigned char> wave(22050);
    for (size_t i = 0; i < wave.size(); i++) wave[i] = (unsigned char)(i % 20 < 10 ? 200 : 56);
    sound* s = sound_create(c, (int)wave.size(), wave.data(), 0);
    if (!s) return 3;
    sound_set_loop(s, 1);
    sound_play(s);
    // The device callback moves the buffer on; wait for it (bounded only against a hang).
    int position = 0;
    for (int i = 0; i < 3000 && position == 0; i++) {
      sleep_for(0, 1000);
      position = sound_position(s);
    }
    sound_stop(s);
    int stopped = sound_position(s);
    sound_free(s);
    audio_close(c);
    log_printf("probe: position=%d stopped=%d current=%d\n", position, stopped, audio_current() != nullptr);
    return position > 0 && stopped == 0 && !audio_current() ? 0 : 1;
  });
  EXPECT_EQ(r.exit_code, 0) << r.log;
  for (const char* line : {"Opening dsnd audio...", "Audio opened!", "probe: driver=dsnd", "Closing audio"})
    EXPECT_TRUE(sound_log_has(r.log, line)) << line << "\n" << r.log;
  EXPECT_EQ(r.log.find("Opening waveOut"), std::string::npos) << r.log;
}

TEST(AudioOpen, DsndAndWaveoutOffStaysSilent) {
  auto r = sound_run_child("[dsnd:off][waveout:off]", [] {
    open_probe_close();
    // Silent game: sound operations without a context do nothing.
    unsigned char s[4] = {1, 2, 3, 4};
    sound* snd = sound_create(nullptr, 4, s, 0);
    sound_play(snd);
    sound_set_volume(snd, 100);
    sound_free(snd);
    return snd == nullptr && sound_position(snd) == 0 ? 0 : 1;
  });
  EXPECT_EQ(r.exit_code, 0) << r.log;
  EXPECT_TRUE(sound_log_has(r.log, "probe: closed current=0")) << r.log;
  EXPECT_EQ(r.log.find("Opening waveOut"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("Audio opened!"), std::string::npos) << r.log;
}

TEST(AudioOpen, SecondOpenFailsAndLeavesTheFirstOpen) {
  auto r = sound_run_child("[dsnd:off]", [] {
    audio_context* first = audio_open(nullptr);
    if (!first) return 2;
    audio_context* second = audio_open(nullptr);
    audio_context* readback = audio_open_readback(nullptr, 88320, 690);
    int ok = !second && !readback && audio_current() == first;
    unsigned char s[8] = {128, 200, 128, 60, 128, 200, 128, 60};
    sound* snd = sound_create(first, 8, s, 0);  // the first still works
    ok = ok && snd;
    sound_free(snd);
    audio_close(first);
    audio_close(first);  // no longer open
    return ok ? 0 : 1;
  });
  EXPECT_EQ(r.exit_code, 0) << r.log;
  EXPECT_TRUE(sound_log_has(r.log, "Audio already open")) << r.log;
  EXPECT_TRUE(sound_log_has(r.log, "Can't close audio, not open")) << r.log;
}

TEST(AudioOpen, OptionsSetRateFragmentsAndQueue) {
  struct row {
    const char* options;
    const char* expect;  // the probe line
    const char* logged;
  } rows[] = {
      {"[dsnd:off][sound-mixahead:0]", "fragment=344 queued=1 ", "Waveout mixahead: 15"},
      {"[dsnd:off][sound-mixahead:1000]", "fragment=344 queued=32 ", "Waveout mixahead: 500"},
      {"[dsnd:off][sound-mixahead:-40]", "fragment=344 queued=1 ", "Waveout mixahead: 15"},
      {"[dsnd:off][sound-mixahead:2147483647]", "fragment=344 queued=32 ", "Waveout mixahead: 500"},
      {"[dsnd:off][sound-rate:44100]", "fragment=689 queued=8 ", "Waveout rate: 44100"},
      {"[dsnd:off][sound-rate:11025][sound-channels:4]", "fragment=172 queued=8 ", "Waveout channels: 4"},
      // Fewer than one sample per fragment: unrecognised, the default rate.
      {"[dsnd:off][sound-rate:63]", "fragment=344 queued=8 ", "unrecognized setting for sound-rate"},
      {"[dsnd:off][sound-rate:0]", "fragment=344 queued=8 ", "Waveout rate: 22050"},
      {"[dsnd:off][sound-rate:-22050]", "fragment=344 queued=8 ", "unrecognized setting for sound-rate"},
      {"[dsnd:off][sound-rate:abc]", "fragment=344 queued=8 ", "unrecognized setting for sound-rate"},
  };
  for (const row& w : rows) {
    auto r = sound_run_child(w.options, open_probe_close);
    EXPECT_EQ(r.exit_code, 0) << w.options << "\n" << r.log;
    EXPECT_NE(r.log.find(std::string("probe: driver=waveout ") + w.expect), std::string::npos)
        << w.options << "\n" << r.log;
    EXPECT_TRUE(sound_log_has(r.log, w.logged)) << w.options << "\n" << r.log;
    EXPECT_TRUE(sound_log_has(r.log, "Audio thread end")) << w.options << "\n" << r.log;
  }
}

TEST(AudioMixerDriver, ThreadKeepsTheDeviceFedAndSoundsAdvance) {
  auto r = sound_run_child("[dsnd:off][sound-mixahead:100]", [] {
    audio_context* c = audio_open(nullptr);
    if (!c) return 2;
    std::vector<unsigned char> wave(2205);
    for (size_t i = 0; i < wave.size(); i++) wave[i] = (unsigned char)(i % 20 < 10 ? 200 : 56);
    sound* s = sound_create(c, (int)wave.size(), wave.data(), 0);
    if (!s) return 3;
    sound_set_loop(s, 1);
    sound_play(s);
    // The device drains the queue in real time; wait until it has taken a few fragments
    // beyond the queue (bounded only against a hang, so a busy machine merely waits).
    int submitted = 0, position = 0;
    for (int i = 0; i < 10000; i++) {
      submitted = __atomic_load_n(&c->fragments_submitted, __ATOMIC_RELAXED);  // the audio thread counts
      position = sound_position(s);
      if (submitted > c->fragments_queued + 2 && position > 0) break;
      sleep_for(0, 1000);
    }
    log_printf("probe: submitted=%d queued=%d position=%d\n", submitted, c->fragments_queued, position);
    // Fragments keep flowing beyond what is kept queued, and the sound moves on.
    int ok = submitted > c->fragments_queued + 2 && position > 0;
    sound_set_rate(s, 11025);
    sound_set_pan(s, -20000);
    sound_set_volume(s, 20000);
    sound_write(s, 10, wave.data(), -5);
    sound_stop(s);
    sleep_for(0, 100000);
    ok = ok && sound_position(s) == 0;
    sound_free(s);
    audio_close(c);
    return ok ? 0 : 1;
  });
  EXPECT_EQ(r.exit_code, 0) << r.log;
  EXPECT_TRUE(sound_log_has(r.log, "Audio thread end")) << r.log;
  EXPECT_EQ(r.log.find("Timeout"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("Write error"), std::string::npos) << r.log;
}

TEST(AudioMixerDriver, CloseFreesSoundsTheGameLeftAndTheThreadEnds) {
  auto r = sound_run_child("[dsnd:off]", [] {
    for (int round = 0; round < 2; round++) {
      audio_context* c = audio_open(nullptr);
      if (!c) return 2;
      unsigned char s[100];
      memset(s, 180, sizeof s);
      sound* snd = sound_create(c, 100, s, 0);
      sound_set_loop(snd, 1);
      sound_play(snd);
      sleep_for(0, 50000);
      audio_close(c);
      sound_play(snd);  // closed: does nothing
      sound_free(snd);
    }
    return 0;
  });
  EXPECT_EQ(r.exit_code, 0) << r.log;
  size_t first = r.log.find("Audio thread end");
  ASSERT_NE(first, std::string::npos) << r.log;
  EXPECT_NE(r.log.find("Audio thread end", first + 1), std::string::npos) << r.log;
}

TEST(AudioReadback, BlocksOf690At88320HzAre1380Bytes) {
  auto r = sound_run_child("[dsnd:off]", [] {
    audio_context* c = audio_open_readback(nullptr, 88320, 690);
    if (!c) return 2;
    const unsigned char* block = audio_readback(c);
    if (!block || c->mixer.block_length * 2 != 1380) return 3;
    for (int i = 0; i < 1380; i++)
      if (block[i] != 128) return 4;
    // A centred sound at full volume plays at level 15 on both sides.
    std::vector<unsigned char> high(4000, 255);
    sound* s = sound_create(c, (int)high.size(), high.data(), 0);
    if (!s) return 5;
    sound_play(s);
    block = audio_readback(c);
    int want = 128 + mixer_level_value(15, 255);
    for (int i = 0; i < 1380; i++)
      if (block[i] != want) return 6;
    if (sound_position(s) != 690) return 7;
    sound_set_pan(s, 32767);
    block = audio_readback(c);
    // The level change waits for a zero crossing, which this sound never makes.
    if (block[0] != want || block[1] != want) return 8;
    sound_free(s);
    if (audio_frame(c) != 1) return 9;
    audio_close(c);
    return audio_readback(c) == nullptr && audio_current() == nullptr ? 0 : 10;
  });
  EXPECT_EQ(r.exit_code, 0) << r.log;
  EXPECT_TRUE(sound_log_has(r.log, "Opening readback audio...")) << r.log;
  EXPECT_TRUE(sound_log_has(r.log, "Audio opened!")) << r.log;
}

TEST(AudioReadback, MixerDriverHasNoReadbackAndBadSizesFail) {
  auto r = sound_run_child("[dsnd:off]", [] {
    if (audio_open_readback(nullptr, 0, 690) || audio_open_readback(nullptr, 88320, 0)) return 2;
    audio_context* c = audio_open(nullptr);
    if (!c) return 3;
    int ok = audio_readback(c) == nullptr;
    audio_close(c);
    return ok ? 0 : 1;
  });
  EXPECT_EQ(r.exit_code, 0) << r.log;
}

}  // namespace
