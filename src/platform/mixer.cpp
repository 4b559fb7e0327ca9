// The software mixer: sound storage at the output rate, volume and pan as levels,
// voice lists per level, the block mix with zero-crossing level changes, and the
// 8-bit output. Called by the mixer and readback audio drivers (audio_mixer.cpp,
// audio_readback.cpp), which serialise every call.
#include "platform/mixer.h"

#include <cstdlib>
#include <cstring>

namespace {

// Level tables: the sample byte scaled to each of the 32 levels (level 0 is silence).
int8_t level_tables[mixer_levels][256];
int tables_built = 0;

void build_level_tables() {
  if (tables_built) return;
  for (int level = 0; level < mixer_levels; level++) {
    for (int s = 0; s < 256; s++) {
      int d = s - 128;
      int v;
      if (level == 0 || d == 0) v = 0;
      else if (s == 0) v = -(127 * level / 32);
      else if (d > 0) v = (d - 1) * level / 32;
      else v = -((-d - 1) * level / 32);
      level_tables[level][s] = (int8_t)v;
    }
  }
  tables_built = 1;
}

// A playback rate of 0 or below would never move the voice on, and one far above the
// output rate would step past whole sounds without producing output.
int64_t effective_rate(const mixer_sound* s) {
  int64_t out = s->output_rate;
  int64_t rate = s->rate;
  if (rate < 1) rate = 1;
  if (rate > out * 1024) rate = out * 1024;
  return rate;
}

void voice_link(mixer_output* m, int side, mixer_voice* v) {
  mixer_voice** head = &m->lists[side][v->level];
  v->prev = nullptr;
  v->next = *head;
  if (*head) (*head)->prev = v;
  *head = v;
}

void voice_unlink(mixer_output* m, int side, mixer_voice* v) {
  if (v->prev) v->prev->next = v->next;
  else if (m->lists[side][v->level] == v) m->lists[side][v->level] = v->next;
  if (v->next) v->next->prev = v->prev;
  v->next = v->prev = nullptr;
}

void sound_link(mixer_sound* s) {
  voice_link(s->mixer, 0, &s->voices[0]);
  if (s->flags & mixer_flag_stereo) voice_link(s->mixer, 1, &s->voices[1]);
}

void sound_unlink(mixer_sound* s) {
  voice_unlink(s->mixer, 0, &s->voices[0]);
  if (s->flags & mixer_flag_stereo) voice_unlink(s->mixer, 1, &s->voices[1]);
}

void compute_levels(mixer_sound* s) {
  // 32-bit arithmetic: (32767 - pan) and (pan + 32768) are at most 65535.
  s->voices[0].level = ((32767 - s->pan) * s->volume) >> 26;
  s->voices[1].level = (s->volume * (s->pan + 32768)) >> 26;
}

// Changes levels: a playing sound moves to the lists of its new levels at once; the
// change becomes audible at its next zero crossing.
void set_levels(mixer_sound* s) {
  int playing = s->flags & mixer_flag_playing;
  if (playing) sound_unlink(s);
  compute_levels(s);
  if (playing) sound_link(s);
}

void all_link(mixer_output* m, mixer_sound* s) {
  s->all_prev = nullptr;
  s->all_next = m->sounds;
  if (m->sounds) m->sounds->all_prev = s;
  m->sounds = s;
}

void all_unlink(mixer_output* m, mixer_sound* s) {
  if (s->all_prev) s->all_prev->all_next = s->all_next;
  else if (m->sounds == s) m->sounds = s->all_next;
  if (s->all_next) s->all_next->all_prev = s->all_prev;
  s->all_next = s->all_prev = nullptr;
}

// Output samples that can be mixed from the voice's position before the end of the
// data must be handled: floor((R - 1) × output rate / rate) with R stored samples left.
int64_t samples_before_end(const mixer_voice* v, int64_t length, int64_t out, int64_t rate) {
  int64_t left = length - v->position;
  if (left <= 0) return 0;
  return (left - 1) * out / rate;
}

struct stepper {
  int64_t whole;      // stored samples per output sample
  uint32_t fraction;  // and 31-bit fraction
};

inline void advance(mixer_voice* v, const stepper& st) {
  v->position += st.whole;
  v->fraction += st.fraction;
  if (v->fraction >= 0x80000000u) {
    v->fraction -= 0x80000000u;
    v->position++;
  }
}

// Mixes n output samples at a level from the voice's position (all inside the data).
void mix_run(mixer_voice* v, const stepper& st, const unsigned char* data, const int8_t* table,
             int32_t* acc, int64_t n) {
  if (st.whole == 1 && st.fraction == 0) {
    const unsigned char* p = data + v->position;
    for (int64_t i = 0; i < n; i++) acc[i] += table[p[i]];
    v->position += n;
    return;
  }
  for (int64_t i = 0; i < n; i++) {
    acc[i] += table[data[v->position]];
    advance(v, st);
  }
}

// One voice's block (steps a to f of the mix).
void voice_step(mixer_output* m, mixer_voice* v, int32_t* acc, int audible) {
  mixer_sound* s = v->owner;
  const int64_t block = m->block_length;
  const int64_t out = m->rate;
  const int64_t rate = effective_rate(s);
  const int64_t length = s->buffer->length;
  const unsigned char* data = s->buffer->samples;
  const int loop = s->flags & mixer_flag_loop;
  const int stopped = s->flags & mixer_flag_ended;
  const int restart = s->flags & mixer_flag_restart;
  stepper st;
  st.whole = rate / out;
  st.fraction = (uint32_t)(((rate % out) << 31) / out);

  v->ended = 0;
  int new_level = (audible && !stopped) ? v->level : 0;
  int old_level = v->previous_level;
  int64_t done = 0;

  // b: finish the old level up to the next zero crossing.
  if (old_level != 0 && (new_level != old_level || restart)) {
    const int8_t* table = level_tables[old_level];
    int64_t limit = samples_before_end(v, length, out, rate);
    int top = v->position < length ? data[v->position] >> 7 : 0;
    for (int64_t k = 0;; k++) {
      if (k == limit) {
        v->position = 0;
        v->fraction = 0;
        if (!loop) v->ended = 1;
        break;
      }
      if (done == block) break;
      int sample = data[v->position];
      if ((sample >> 7) != top) break;
      acc[done++] += table[sample];
      advance(v, st);
    }
  }

  // c
  v->previous_level = new_level;
  if (restart) {
    v->position = 0;
    v->fraction = 0;
  }
  // d
  if (v->ended || stopped || done == block) return;

  if (new_level != 0) {
    // e: the rest of the block at the new level.
    const int8_t* table = level_tables[new_level];
    int wrapped = 0;
    while (done < block) {
      int64_t room = block - done;
      int64_t before_end = samples_before_end(v, length, out, rate);
      if (before_end == 0 && wrapped) {
        // A sound shorter than one step: play its first sample so that every pass
        // moves the block on.
        mix_run(v, st, data, table, acc + done, 1);
        done++;
        wrapped = 0;
        continue;
      }
      int at_end = before_end <= room;
      int64_t n = at_end ? before_end : room;
      mix_run(v, st, data, table, acc + done, n);
      done += n;
      wrapped = 0;
      if (!at_end) break;
      v->position = 0;
      v->fraction = 0;
      if (!loop) {
        v->ended = 1;
        break;
      }
      wrapped = 1;
    }
  } else {
    // f: silent, only the position moves on.
    v->position += (block - done) * rate / out;
    v->fraction = 0;
    if (v->position >= length) {
      if (loop) {
        v->position %= length;
      } else {
        v->ended = 1;
        v->position = 0;
      }
    }
  }
}

}  // namespace

int mixer_level_value(int level, int sample) {
  build_level_tables();
  if (level < 0 || level >= mixer_levels) return 0;
  return level_tables[level][sample & 255];
}

void mixer_init(mixer_output* m, unsigned char* output, int32_t* left, int32_t* right, int rate,
                int block_length, int stereo, int voice_budget) {
  memset(m, 0, sizeof *m);
  m->output = output;
  m->left = left;
  m->right = stereo ? right : nullptr;
  m->rate = rate;
  m->block_length = block_length;
  m->stereo = stereo ? 1 : 0;
  m->voice_budget = voice_budget;
}

mixer_sound* mixer_sound_create(mixer_output* m, int n, const unsigned char* samples, int rate) {
  if (!m || n <= 0 || !samples || m->rate <= 0) return nullptr;
  build_level_tables();
  int64_t length = rate <= 0 ? (int64_t)n : (int64_t)n * m->rate / rate;
  if (length <= 0 || length > 0x7fffffff) return nullptr;

  mixer_sound* s = (mixer_sound*)calloc(1, sizeof *s);
  sample_buffer* b = (sample_buffer*)calloc(1, sizeof *b);
  unsigned char* data = (unsigned char*)malloc((size_t)length);
  if (!s || !b || !data) {
    free(s);
    free(b);
    free(data);
    return nullptr;
  }
  for (int64_t k = 0; k < length; k++) data[k] = samples[k * n / length];
  b->references = 1;
  b->length = length;
  b->samples = data;

  s->buffer = b;
  s->mixer = m;
  s->output_rate = m->rate;
  s->rate = m->rate;
  s->volume = 32767;
  s->pan = 0;
  s->flags = m->stereo ? mixer_flag_stereo : 0;
  for (int side = 0; side < 2; side++) s->voices[side].owner = s;
  // A new sound already has the levels of its volume and pan (15 and 15).
  compute_levels(s);
  all_link(m, s);
  return s;
}

mixer_sound* mixer_sound_clone(mixer_sound* src) {
  if (!src) return nullptr;
  mixer_sound* s = (mixer_sound*)calloc(1, sizeof *s);
  if (!s) return nullptr;
  s->mixer = src->mixer;
  s->output_rate = src->output_rate;
  s->rate = src->rate;
  s->volume = src->volume;
  s->pan = src->pan;
  s->flags = src->flags & (mixer_flag_loop | mixer_flag_stereo);
  s->buffer = src->buffer;
  s->buffer->references++;
  for (int side = 0; side < 2; side++) {
    s->voices[side].owner = s;
    s->voices[side].level = src->voices[side].level;
  }
  all_link(s->mixer, s);
  return s;
}

void mixer_sound_free(mixer_sound* s) {
  if (!s) return;
  if (s->flags & mixer_flag_playing) sound_unlink(s);
  all_unlink(s->mixer, s);
  if (--s->buffer->references <= 0) {
    free(s->buffer->samples);
    free(s->buffer);
  }
  free(s);
}

void mixer_free_all(mixer_output* m) {
  while (m->sounds) mixer_sound_free(m->sounds);
}

void mixer_sound_play(mixer_sound* s) {
  if (!s) return;
  s->flags |= mixer_flag_restart;
  s->flags &= ~mixer_flag_ended;
  if (!(s->flags & mixer_flag_playing)) {
    sound_link(s);
    s->flags |= mixer_flag_playing;
  }
}

void mixer_sound_stop(mixer_sound* s) {
  if (s) s->flags |= mixer_flag_ended;
}

void mixer_sound_set_rate(mixer_sound* s, int hz) {
  if (s) s->rate = hz;
}

void mixer_sound_set_volume(mixer_sound* s, int volume) {
  if (!s) return;
  if (volume < 0) volume = 0;
  if (volume > 32767) volume = 32767;
  s->volume = volume;
  set_levels(s);
}

void mixer_sound_set_pan(mixer_sound* s, int pan) {
  if (!s) return;
  if (!(s->flags & mixer_flag_stereo)) pan = -32768;
  if (pan < -32768) pan = -32768;
  if (pan > 32767) pan = 32767;
  s->pan = pan;
  set_levels(s);
}

void mixer_sound_set_loop(mixer_sound* s, int loop) {
  if (!s) return;
  if (loop) s->flags |= mixer_flag_loop;
  else s->flags &= ~mixer_flag_loop;
}

int mixer_sound_position(const mixer_sound* s) {
  if (!s || !(s->flags & mixer_flag_playing) || (s->flags & mixer_flag_restart)) return 0;
  return (int)s->voices[0].position;
}

void mixer_sound_write(mixer_sound* s, int n, const unsigned char* samples, int position) {
  if (!s || n <= 0 || !samples) return;
  int64_t length = s->buffer->length;
  int64_t count = n;
  int64_t pos = position;
  if (count > length) {
    samples += count - length;
    pos += count - length;
    count = length;
  }
  pos %= length;
  if (pos < 0) pos += length;
  unsigned char* data = s->buffer->samples;
  int64_t first = length - pos < count ? length - pos : count;
  memcpy(data + pos, samples, (size_t)first);
  if (count > first) memcpy(data, samples + first, (size_t)(count - first));
}

void mixer_mix(mixer_output* m) {
  const int block = m->block_length;
  memset(m->left, 0, sizeof(int32_t) * block);
  if (m->stereo) memset(m->right, 0, sizeof(int32_t) * block);

  int budget = m->voice_budget;
  for (int level = mixer_levels - 1; level >= 0; level--) {
    mixer_voice* l = m->lists[0][level];
    mixer_voice* r = m->stereo ? m->lists[1][level] : nullptr;
    while (l || r) {
      if (l) {
        mixer_voice* next = l->next;
        int audible = budget > 0 && level > 0;
        if (audible) budget--;
        voice_step(m, l, m->left, audible);
        l = next;
      }
      if (r) {
        mixer_voice* next = r->next;
        int audible = budget > 0 && level > 0;
        if (audible) budget--;
        voice_step(m, r, m->right, audible);
        r = next;
      }
    }
  }

  // Every playing sound is in a left list. The left voice leads: the right voice takes
  // its position, and the sound ends when its left voice reached the end.
  for (int level = 0; level < mixer_levels; level++) {
    mixer_voice* v = m->lists[0][level];
    while (v) {
      mixer_voice* next = v->next;
      mixer_sound* s = v->owner;
      s->flags &= ~mixer_flag_restart;
      s->voices[1].position = s->voices[0].position;
      s->voices[1].fraction = s->voices[0].fraction;
      if ((s->flags & mixer_flag_ended) || s->voices[0].ended) {
        sound_unlink(s);
        s->flags &= ~(mixer_flag_ended | mixer_flag_playing);
      }
      s->voices[0].ended = s->voices[1].ended = 0;
      v = next;
    }
  }

  for (int i = 0; i < block; i++) {
    int32_t a = m->left[i];
    a = a < -128 ? -128 : a > 127 ? 127 : a;
    if (m->stereo) {
      int32_t b = m->right[i];
      b = b < -128 ? -128 : b > 127 ? 127 : b;
      m->output[2 * i] = (unsigned char)(a + 128);
      m->output[2 * i + 1] = (unsigned char)(b + 128);
    } else {
      m->output[i] = (unsigned char)(a + 128);
    }
  }
}
