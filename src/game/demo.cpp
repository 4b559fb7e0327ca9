// Demo files: header writing and reading, frame recording and playback reading, the
// rename of a finished recording, and seeking. The race restart opens recording and
// playback, the race tick writes and reads one tick of frames, the main loop seeks,
// the console names the next recording, start-up opens a demo given on the command
// line to find its track.
#include "game/demo.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "bike/bike.h"
#include "bike/state_frame.h"
#include "bike/state_history.h"
#include "files/search.h"
#include "files/stream.h"
#include "game/cmdline.h"
#include "game/race.h"
#include "game/results.h"
#include "game/startup.h"
#include "game/util.h"
#include "net/client.h"
#include "platform/sys.h"
#include "track/track.h"

// Keeps race recordings as a short text header followed by fixed-size rider frames that carry no
// slot or tick number, so frames have to be read in the rider order they were written. Starting a
// recording leaves its stream in demo_state, each later tick appends frames, and stopping closes
// the stream and may move the file to the pending demo_name. Opening a playback checks the header,
// fills demo_riders and the race's start values, and remembers where the frames begin. Seeking
// works out its byte offset from that position, the rider count and the version.
demo_state_t demo_state = {nullptr, nullptr, 0, 5, nullptr, 0};
demo_rider demo_riders[demo_max_riders];
char demo_name[1024];

static const char default_demo[] = "@demos/default.qzdemo";

int demo_frame_size(int version) {
  if (version == 4) return rider_state_frame_v4_size;
  if (version == 5) return rider_state_frame_size;
  return 0;
}

// The riders a demo records, the same rule for the header and every tick.
static int recorded(int slot) {
  if (!rider_slots[slot]) return 0;
  int kind = slot_kind[slot];
  // Offline, slot_outside riders are left out: those are the slots a playback drives.
  if (!client_socket_open) return kind == slot_local || kind == slot_robot;
  // With client_race_slot at 40 the local rider is left out; any other value records every
  // occupied slot.
  if (client_race_slot != 40) return 1;
  return kind == slot_outside || kind == slot_robot;
}

static std::string time_trial_file(const char* file) { return std::string("@") + track.folder + "/" + file; }

// A separator or line end inside a field would shift every field after it, so "a|b" is stored as
// "ab". A null text counts as empty, and size must be at least 1 because the terminator is written
// in every case.
void demo_clean_field(char* out, int size, const char* text) {
  int n = 0;
  for (const char* p = text ? text : ""; *p && n < size - 1; p++)
    if (*p != '|' && *p != '\r' && *p != '\n') out[n++] = *p;
  out[n] = 0;
}

static void put_field(stream* s, const char* text, const char* after) {
  char clean[512];
  demo_clean_field(clean, sizeof clean, text);
  stream_printf(s, "%s%s", clean, after);
}

void demo_record_start() {
  std::string name = race_state.time_trial ? time_trial_file("lastlap.qzdemo") : default_demo;
  stream* s = stream_open(name.c_str(), "wb");
  if (!s) {
    log_printf("Can't record demo %s\n", name.c_str());
    return;
  }
  // The count stands in the first header line, ahead of the rider lines, so it takes a pass of its
  // own. Both passes use recorded() and so agree.
  int riders = 0;
  for (int i = 0; i < max_riders; i++) riders += recorded(i);
  stream_printf(s, "QZ05 %d %d %d %d\n", riders, race_state.time_limit, race_state.laps, race_state.start_tick);
  put_field(s, track.folder, "\n");
  for (int i = 0; i < max_riders; i++) {
    if (!recorded(i)) continue;
    const bike* b = rider_slots[i];
    // The order model, body, bike, wheels, head is the one demo_read_header splits by; the plate
    // has a line to itself.
    put_field(s, bike_get_model_name(b), "|");
    put_field(s, bike_get_rider_body_skin(b), "|");
    put_field(s, bike_get_bike_skin(b), "|");
    put_field(s, bike_get_wheels_skin(b), "|");
    put_field(s, bike_get_rider_head_skin(b), "\n");
    put_field(s, bike_get_plate_number(b), "\n");
  }
  // Set only once the header is complete, so that the first frame follows it directly.
  demo_state.recording = s;
  // The Playback Race list was made at start-up: a race demo written since joins it
  // (one to be renamed joins under its new name when it stops).
  if (!race_state.time_trial && !demo_name[0]) demo_list_add(name.c_str() + 1);
}

// Each tick must add as many frames as the header has riders, because demo_seek finds a tick by
// multiplying.
void demo_record_frame() {
  stream* s = demo_state.recording;
  if (!s) return;
  uint8_t frame[rider_state_frame_size];
  if (!client_socket_open) {
    for (int i = 0; i < max_riders; i++) {
      if (!recorded(i)) continue;
      bike_pack_state(rider_slots[i], frame);
      stream_write(s, frame, rider_state_frame_size);
    }
  } else {
    // Online, the states written are 127 ticks old: at tick 200 the frames of tick 73 go out.
    // Nothing is written before tick 127, so the file still begins with tick 0.
    int t = race_state.tick - 127;
    if (t >= 0)
      for (int i = 0; i < max_riders; i++) {
        if (!recorded(i)) continue;
        rider_state_at(i, t, frame);
        stream_write(s, frame, rider_state_frame_size);
      }
  }
  stream_flush(s);
}

// The name is later joined to "demos/", so it has to be a plain file name. A refused name leaves
// the earlier demo_name in place.
int demo_set_name(const char* name) {
  if (!name || !name[0]) {
    demo_name[0] = 0;
    return 1;
  }
  if (name[0] == '.' || strchr(name, '/') || strchr(name, '\\') || strlen(name) >= sizeof demo_name) {
    console_printf("Bad demo name '%.200s'\n", name);
    return 0;
  }
  snprintf(demo_name, sizeof demo_name, "%s", name);
  return 1;
}

// Renames the finished recording to "@demos/" + name without replacing a file that
// is already there. 1 when renamed.
static int rename_recording(const char* name) {
  const char* root = search_root(0);
  if (!root) return 0;
  std::string from = std::string(root) + "demos/default.qzdemo";
  std::string to = std::string(root) + "demos/" + name;
  // link fails when the target exists, so the check and the creation are one step and no other
  // file can slip in between and be overwritten.
  if (link(from.c_str(), to.c_str()) == 0) {
    unlink(from.c_str());
    return 1;
  }
  if (errno == EEXIST) {
    console_printf("Demo '%.200s' already exists; the recording stays in default.qzdemo\n", name);
    return 0;
  }
  // A file system without hard links: rename, but only onto a free name.
  if (access(to.c_str(), F_OK) == 0) {
    console_printf("Demo '%.200s' already exists; the recording stays in default.qzdemo\n", name);
    return 0;
  }
  return rename(from.c_str(), to.c_str()) == 0;
}

void demo_record_stop() {
  if (!demo_state.recording) return;
  stream_close(demo_state.recording);
  demo_state.recording = nullptr;
  if (demo_name[0]) {
    // The name is copied and cleared first, so it serves one recording only, whether or not the
    // rename works.
    char name[sizeof demo_name];
    snprintf(name, sizeof name, "%s", demo_name);
    demo_name[0] = 0;
    if (name[0] != '.' && !strchr(name, '/') && !strchr(name, '\\') && !race_state.time_trial) {
      if (rename_recording(name)) {
        // The list holds names without the leading "@", hence the + 1. After the rename the
        // default file is gone, so its entry goes too.
        demo_list_remove(default_demo + 1);
        demo_list_add((std::string("demos/") + name).c_str());
        return;
      }
      log_printf("Demo not renamed to %s\n", name);
    }
  }
  // A recording that began with a name pending was not listed then; if it kept the default name,
  // it is listed here.
  if (!race_state.time_trial) demo_list_add(default_demo + 1);
}

// One header line into buf (at most size - 1 bytes); 1 only when it ends with "\n"
// (which is removed, with a CR before it).
static int read_line(stream* s, char* buf, int size) {
  if (!stream_gets(s, buf, size)) return 0;
  size_t n = strlen(buf);
  // A line too long for buf arrives without its newline, as does a last line cut off by the end of
  // the file; both are refused.
  if (n == 0 || buf[n - 1] != '\n') return 0;
  buf[--n] = 0;
  if (n > 0 && buf[n - 1] == '\r') buf[--n] = 0;
  return 1;
}

static const char* field_or_none(const char* text) { return text && text[0] ? intern_string(text) : nullptr; }

int demo_read_header(stream* s, demo_header* h, demo_rider* riders) {
  char line[demo_line_size];
  memset(h, 0, sizeof *h);
  // sscanf leaves fields it does not reach untouched, so these defaults survive a short first
  // line: "QZ04 8 7680" gives three fields, the race's current laps and start tick 1792.
  h->start_tick = demo_default_start_tick;
  h->laps = race_state.laps;
  if (!read_line(s, line, sizeof line)) return 0;
  h->fields = sscanf(line, "QZ%d %d %d %d %d", &h->version, &h->riders, &h->time_limit, &h->laps, &h->start_tick);
  if (h->fields < 3 || (h->version != 4 && h->version != 5)) return 0;
  // The caller's table must hold demo_max_riders entries; this bound keeps the loop below inside
  // it.
  if (h->riders < 0 || h->riders > demo_max_riders) return 0;
  if (!read_line(s, line, sizeof line)) return 0;
  if (strlen(line) >= sizeof h->track) return 0;
  snprintf(h->track, sizeof h->track, "%s", line);
  for (int i = 0; i < h->riders; i++) {
    demo_rider* r = &riders[i];
    memset(r, 0, sizeof *r);
    if (!read_line(s, line, sizeof line)) return 0;
    const char* part[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    char* p = line;
    // Each bar becomes a terminator and p turns null after the last part. "a|b||d" gives model a,
    // body b, no bike skin, wheels d and no helmet.
    for (int k = 0; k < 5 && p; k++) {
      part[k] = p;
      char* bar = strchr(p, '|');
      if (bar) *bar++ = 0;
      p = bar;
    }
    r->model = intern_string(part[0] ? part[0] : "");
    r->body = field_or_none(part[1]);
    r->bike = field_or_none(part[2]);
    r->wheels = field_or_none(part[3]);
    r->helmet = field_or_none(part[4]);
    if (!read_line(s, line, sizeof line)) return 0;
    snprintf(r->plate, sizeof r->plate, "%.3s", line);
  }
  return 1;
}

void demo_playback_close() {
  if (demo_state.playback) stream_close(demo_state.playback);
  demo_state.playback = nullptr;
  demo_state.riders = 0;
}

const char* demo_playback_track() { return demo_state.track ? demo_state.track : ""; }

int demo_playback_open() {
  // The old playback is dropped before anything can fail, so a failed open leaves none running.
  memset(demo_riders, 0, sizeof demo_riders);
  demo_state.track = nullptr;
  demo_state.riders = 0;
  if (demo_state.playback) stream_close(demo_state.playback);
  demo_state.playback = nullptr;
  std::string name = demo_file_arg[0] ? demo_file_arg
                     : race_state.time_trial ? time_trial_file("fastlap.qzdemo")
                                             : default_demo;
  stream* s = stream_open(name.c_str(), "rb");
  if (!s) return 0;
  demo_header h;
  int ok = demo_read_header(s, &h, demo_riders);
  if (ok && track_list_find(h.track) < 0) {
    console_printf("Demo %.200s is of a track that is not installed\n", name.c_str());
    ok = 0;
  }
  // The header may have failed halfway through the riders, so the partly filled table is cleared.
  if (!ok) {
    memset(demo_riders, 0, sizeof demo_riders);
    stream_close(s);
    return 0;
  }
  demo_state.playback = s;
  demo_state.riders = h.riders;
  demo_state.version = h.version;
  demo_state.track = intern_string(h.track);
  demo_state.first_frame = stream_position(s);
  race_state.start_tick = h.start_tick;
  race_state.time_limit = h.time_limit;
  race_state.laps = h.laps;
  return 1;
}

void demo_read_frames() {
  stream* s = demo_state.playback;
  if (!s) return;
  int size = demo_frame_size(demo_state.version);
  if (size <= 0) return;
  uint8_t frame[rider_state_frame_size];
  int used = 0;
  // Slots are taken in rising order, as demo_record_frame wrote them.
  for (int i = 0; i < max_riders && used < demo_state.riders; i++) {
    if (!rider_slots[i] || slot_kind[i] != slot_outside) continue;
    used++;
    if (stream_read(s, frame, size) == size) {
      bike_unpack_state(rider_slots[i], frame, size, demo_state.version, 1);
      playback_present[i] = 1;
    } else {
      playback_present[i] = 0;
    }
  }
  // Keeps the stream at a tick boundary, so the next call starts with the first rider again.
  for (; used < demo_state.riders; used++) stream_read(s, frame, size);
}

void demo_seek(int seconds) {
  if (!demo_state.playback || demo_state.recording) return;
  for (int i = 0; i < max_riders; i++)
    if (rider_slots[i] && slot_kind[i] != slot_outside) return;
  if (accurate_skip && seconds > 0) {
    long long target = (long long)race_state.tick + (long long)seconds * 128;
    int saved = roost_frequency;
    roost_frequency = 0;
    while (race_state.tick < target) race_tick();
    roost_frequency = saved;
    return;
  }
  // Lands two ticks early because the two reads at the end take frames b and b + 1. From tick
  // 1000, one second back gives b = 870 and T = 872.
  long long b = (long long)race_state.tick + (long long)seconds * 128 - 2;
  if (b < 0) b = 0;
  // With 4 riders in version 5, b = 870 lies 870 * 4 * 39 = 135720 bytes past the first frame.
  long long offset = (long long)demo_state.first_frame +
                     b * demo_state.riders * demo_frame_size(demo_state.version);
  if (offset > 0xffffffffLL || b > 0x3fffffff) return;
  if (!stream_seek(demo_state.playback, (unsigned)offset)) return;
  int T = (int)b + 2;
  if (T < race_state.tick) {
    for (int i = 0; i < max_riders; i++) {
      bike* bk = rider_slots[i];
      if (!bk) continue;
      // Going back, gates passed after T are undone from the newest. With T = 872, a gate passed
      // at 900 is taken back and one passed at 850 ends the loop.
      for (;;) {
        int g = bike_get_next_gate(bk);
        if (g <= 0) break;
        int t = bike_get_gate_tick(bk, g - 1);
        if (t >= 0 && t <= T) break;
        bike_reset_progress(bk, g - 1);
        race_state.finished = 0;
      }
    }
    update_results();
  }
  race_state.tick = T;
  demo_read_frames();
  demo_read_frames();
}
