// Building and parsing the race server messages (see net/protocol.h for the layout
// rules). Everything here is pure: no socket, no globals.
#include "net/protocol.h"

#include <cstdio>
#include <cstring>

#include "files/rmd160.h"
#include "track/track.h"

// Turns messages into bytes and back, with each integer written as four bytes, lowest first,
// whatever the machine's own order. Client messages begin with a type byte, and after the connect
// message also carry slot and token at offsets 1 and 5; builders return the length written and
// rely on the caller for a large enough buffer. Parsers return 0 for a wrong type, a short
// datagram or a value they refuse, and write their outputs only after these checks. Rider info
// travels as text inside several messages and has its own pair of functions.
void proto_put_int(uint8_t* p, int v) {
  uint32_t u = (uint32_t)v;
  p[0] = (uint8_t)u;
  p[1] = (uint8_t)(u >> 8);
  p[2] = (uint8_t)(u >> 16);
  p[3] = (uint8_t)(u >> 24);
}

// Each byte is widened to unsigned before the shift; a high byte of 128 or more shifted as a plain
// int would run into the sign bit. The bytes 40, 1, 0, 0 give 40 + 256 = 296.
int proto_get_int(const uint8_t* p) {
  return (int)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
}

// One type byte plus the fixed fields: msg_race has four integers and a 20-byte digest, 1 + 16 +
// 20 = 37. The parsers read these offsets without further checks, so a new fixed field has to
// raise the number here. Unknown types give -1.
int proto_min_length(int type) {
  switch (type) {
    case msg_server_full: return 1;
    case msg_accepted: return 13;
    case msg_race: return 37;
    case msg_rider_info: return 9;
    case msg_your_slot: return 9;
    case msg_tick: return 13;
    case msg_states: return 17;
    case msg_reserved: return 5;
    case msg_new_race: return 5;
    case msg_disconnected: return 1;
    case msg_message: return 1;
    case msg_reliable: return 6;
    case msg_reliable_ack: return 5;
    default: return -1;
  }
}

static int valid(const uint8_t* p, int n, int type) {
  int m = proto_min_length(type);
  return p && m >= 0 && n >= m && p[0] == type;
}

// ---- Rider info text ---------------------------------------------------------------

int proto_rider_info_text(char* out, int max_chars, const rider_info* r) {
  // The caller's buffer must hold max_chars + 1 bytes, as the terminating zero comes on top.
  if (max_chars < 0) max_chars = 0;
  int n = snprintf(out, (size_t)max_chars + 1, "%s|%s|%s|%s|%s\n%s\n%s", r->bike, r->gear, r->bike_skin,
                   r->wheels, r->helmet, r->number, r->name);
  // snprintf returns the length the whole text would need, so a larger value means it was cut. The
  // short form then leaves out the four skin names to keep bike, number and name.
  if (n >= 0 && n <= max_chars) return n;
  n = snprintf(out, (size_t)max_chars + 1, "%s\n%s\n%s", r->bike, r->number, r->name);
  // If even the short form was cut, the length actually written is returned, not the length
  // wanted.
  return n < 0 ? 0 : n > max_chars ? max_chars : n;
}

// Cuts the text to the field and always terminates it; a negative length gives an empty text.
static void copy_part(char* dst, int size, const uint8_t* s, int n) {
  if (n > size - 1) n = size - 1;
  if (n < 0) n = 0;
  memcpy(dst, s, (size_t)n);
  dst[n] = 0;
}

// A skin name that fails the file name check is emptied on its own, and the rest of the info stays
// usable.
static void keep_safe_name(char* name) {
  if (name[0] && !track_file_name_ok(name)) name[0] = 0;
}

void proto_parse_rider_info_text(const uint8_t* text, int n, rider_info* r) {
  memset(r, 0, sizeof *r);
  if (!text || n <= 0) return;
  // Finds the first two line breaks. In "a|b|c|d|e", "12", "Jo" on three lines they are at 9 and
  // 12, so the number is the 2 characters from 10 and the name the 2 from 13. Later line breaks
  // belong to the name.
  int nl1 = -1, nl2 = -1;
  for (int i = 0; i < n; i++)
    if (text[i] == '\n') {
      if (nl1 < 0) nl1 = i;
      else {
        nl2 = i;
        break;
      }
    }
  int first_end = nl1 < 0 ? n : nl1;
  if (nl1 >= 0) {
    int num_end = nl2 < 0 ? n : nl2;
    copy_part(r->number, sizeof r->number, text + nl1 + 1, num_end - nl1 - 1);
    if (nl2 >= 0) copy_part(r->name, sizeof r->name, text + nl2 + 1, n - nl2 - 1);
  }
  char* parts[5] = {r->bike, r->gear, r->bike_skin, r->wheels, r->helmet};
  int sizes[5] = {sizeof r->bike, sizeof r->gear, sizeof r->bike_skin, sizeof r->wheels, sizeof r->helmet};
  int part = 0, start = 0;
  // Runs up to and including first_end so that the last part, which has no bar after it, is copied
  // too. The short form has one part only, and the other four stay empty from the memset.
  for (int i = 0; i <= first_end && part < 5; i++)
    if (i == first_end || text[i] == '|') {
      copy_part(parts[part], sizes[part], text + start, i - start);
      part++;
      start = i + 1;
    }
  for (int k = 1; k < 5; k++) keep_safe_name(parts[k]);
}

// ---- Login proof -------------------------------------------------------------------

void proto_login_proof(const char* password, int token, uint8_t proof[4]) {
  // Without a password the proof stays four zero bytes.
  memset(proof, 0, 4);
  if (!password) return;
  rmd160_context c;
  rmd160_init(&c);
  rmd160_update(&c, password, strlen(password));
  uint8_t t[4];
  proto_put_int(t, token);
  // The token is hashed after the password in the byte order of the wire, so both sides compute
  // the same value on any machine.
  rmd160_update(&c, t, 4);
  rmd160_final(&c);
  // The proof is the first four digest bytes in reverse order.
  for (int i = 0; i < 4; i++) proof[i] = c.digest[3 - i];
  memset(&c, 0, sizeof c);
}

// ---- Client messages ---------------------------------------------------------------

int proto_build_connect(uint8_t* out, int has_password) {
  // No slot or token here, because the server hasn't given them yet.
  out[0] = msg_connect;
  proto_put_int(out + 1, has_password ? 1 : 0);
  proto_put_int(out + 5, 0);
  proto_put_int(out + 9, net_protocol_version);
  return 13;
}

int proto_build_client_info(uint8_t* out, int slot, int token, const uint8_t proof[4], const char* text, int text_len) {
  out[0] = msg_client_info;
  proto_put_int(out + 1, slot);
  proto_put_int(out + 5, token);
  memcpy(out + 9, proof, 4);
  memset(out + 13, 0, 28);
  if (text_len < 0) text_len = 0;
  // The text starts at 41, after ids, proof and 28 zero bytes, and is cut to the maximum rather
  // than refused.
  if (text_len > net_client_info_text_max) text_len = net_client_info_text_max;
  memcpy(out + 41, text, (size_t)text_len);
  return 41 + text_len;
}

// The common head of most client messages: 13 bytes, after which other builders append from offset
// 13.
int proto_build_ids(uint8_t* out, int type, int slot, int token, int value) {
  out[0] = (uint8_t)type;
  proto_put_int(out + 1, slot);
  proto_put_int(out + 5, token);
  proto_put_int(out + 9, value);
  return 13;
}

int proto_build_bike_ack(uint8_t* out, int slot, int token, int race_id, int highest_info_slot) {
  proto_build_ids(out, msg_bike_ack, slot, token, race_id);
  proto_put_int(out + 13, highest_info_slot);
  return 17;
}

int proto_build_state(uint8_t* out, int slot, int token, int race_id, int highest_server_tick, int tick,
                      const uint8_t frame[rider_state_frame_size]) {
  proto_build_ids(out, msg_state, slot, token, race_id);
  proto_put_int(out + 13, highest_server_tick);
  proto_put_int(out + 17, tick);
  memcpy(out + 21, frame, rider_state_frame_size);
  // The frame starts at 21: the 13-byte head and two ticks of 4 bytes each.
  return 21 + rider_state_frame_size;
}

int proto_build_disconnect(uint8_t* out, int slot, int token) {
  out[0] = msg_disconnect;
  proto_put_int(out + 1, slot);
  proto_put_int(out + 5, token);
  return 9;
}

int proto_build_reliable(uint8_t* out, int slot, int token, int sequence, int sub_type, const void* payload,
                         int length) {
  // Refused, not cut: 0 tells client_queue_reliable that nothing was built. The 14 bytes are the
  // head and the sub-type.
  if (length < 0 || 14 + length > net_reliable_size) return 0;
  proto_build_ids(out, msg_reliable, slot, token, sequence);
  out[13] = (uint8_t)sub_type;
  if (length) memcpy(out + 14, payload, (size_t)length);
  return 14 + length;
}

int proto_build_reliable_ack(uint8_t* out, int slot, int token, int sequence) {
  return proto_build_ids(out, msg_reliable_ack, slot, token, sequence);
}

// Builds only a payload, without type, slot or token; proto_build_reliable puts those in front.
int proto_build_gate_passed(uint8_t* out, int race_id, int position, int tick) {
  proto_put_int(out, race_id);
  proto_put_int(out + 4, position);
  proto_put_int(out + 8, tick);
  return 12;
}

// ---- Server messages ---------------------------------------------------------------

int proto_parse_accepted(const uint8_t* p, int n, int* slot, int* token, int* version) {
  if (!valid(p, n, msg_accepted)) return 0;
  int s = proto_get_int(p + 1);
  // The caller uses the slot as an array index, so a value outside 0..39 refuses the whole
  // message.
  if (s < 0 || s >= net_client_slots) return 0;
  *slot = s;
  *token = proto_get_int(p + 5);
  *version = proto_get_int(p + 9);
  return 1;
}

static int clamp_int(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

int proto_parse_race(const uint8_t* p, int n, race_announcement* out) {
  if (!valid(p, n, msg_race)) return 0;
  // The folder is the unterminated rest of the datagram: 45 bytes leave a name of 8.
  int len = n - 37;
  const uint8_t* zero = (const uint8_t*)memchr(p + 37, 0, (size_t)len);
  // An empty, overlong or zero-containing name is marked here but still copied in shortened form,
  // so that the caller can print it.
  out->folder_ok = len >= 1 && len < (int)sizeof out->folder && !zero;
  int kept = zero ? (int)(zero - (p + 37)) : len;
  if (kept > (int)sizeof out->folder - 1) kept = (int)sizeof out->folder - 1;
  out->race_id = proto_get_int(p + 1);
  // Negative values become 0 and huge ones the maximum, which keeps later tick arithmetic within
  // range.
  out->length = clamp_int(proto_get_int(p + 5), 0, net_tick_max);
  out->laps = clamp_int(proto_get_int(p + 9), 0, net_laps_max);
  out->start_tick = clamp_int(proto_get_int(p + 13), 0, net_tick_max);
  memcpy(out->digest, p + 17, 20);
  memcpy(out->folder, p + 37, (size_t)kept);
  out->folder[kept] = 0;
  return 1;
}

int proto_parse_rider_info(const uint8_t* p, int n, int* race_id, int* slot, rider_info* r) {
  if (!valid(p, n, msg_rider_info)) return 0;
  int s = proto_get_int(p + 5);
  if (s < 0 || s >= net_client_slots) return 0;
  *race_id = proto_get_int(p + 1);
  *slot = s;
  proto_parse_rider_info_text(p + 9, n - 9, r);
  return 1;
}

int proto_parse_your_slot(const uint8_t* p, int n, int* race_id, int* race_slot, rider_info* r) {
  if (!valid(p, n, msg_your_slot)) return 0;
  int s = proto_get_int(p + 5);
  // Here 40 is allowed, unlike in proto_parse_rider_info: it tells the client that it is watching,
  // not racing.
  if (s < 0 || s > net_client_slots) return 0;
  *race_id = proto_get_int(p + 1);
  *race_slot = s;
  proto_parse_rider_info_text(p + 9, n - 9, r);
  return 1;
}

int proto_parse_tick(const uint8_t* p, int n, int* race_id, int* server_tick, int* echo) {
  if (!valid(p, n, msg_tick)) return 0;
  *race_id = proto_get_int(p + 1);
  *server_tick = proto_get_int(p + 5);
  *echo = proto_get_int(p + 9);
  return 1;
}

int proto_parse_states(const uint8_t* p, int n, int* race_id, int* server_tick, int* echo, int* count) {
  if (!valid(p, n, msg_states)) return 0;
  // Passed on unchecked; handle_states decides what to do with a count out of range.
  int c = proto_get_int(p + 13);
  *race_id = proto_get_int(p + 1);
  *server_tick = proto_get_int(p + 5);
  *echo = proto_get_int(p + 9);
  *count = c;
  return 1;
}

int proto_parse_state_record(const uint8_t* p, int n, int i, state_record* out) {
  // Counts whole records only, so one cut off at the end of the datagram is never read.
  if (i < 0 || n < 17 || i >= (n - 17) / net_state_record_size) return 0;
  int at = 17 + i * net_state_record_size;
  int w = proto_get_int(p + at);
  // Slot and ping share one integer, the slot in the low six bits: 645 = 10 * 64 + 5 is slot 5
  // with ping 10. The slot can be up to 63, so the caller has to check it.
  out->slot = w & 63;
  out->ping = w >> 6;
  out->tick = proto_get_int(p + at + 4);
  memcpy(out->frame, p + at + 8, rider_state_frame_size);
  return 1;
}

int proto_parse_new_race(const uint8_t* p, int n, int* race_id) {
  if (!valid(p, n, msg_new_race)) return 0;
  *race_id = proto_get_int(p + 1);
  return 1;
}

int proto_parse_reliable(const uint8_t* p, int n, int* sequence, int* sub_type, const uint8_t** payload,
                         int* length) {
  // The payload is not copied: the pointer leads into the datagram and is good only as long as
  // that buffer.
  if (!valid(p, n, msg_reliable)) return 0;
  *sequence = proto_get_int(p + 1);
  *sub_type = p[5];
  *payload = p + 6;
  *length = n - 6;
  return 1;
}

int proto_parse_reliable_ack(const uint8_t* p, int n, int* sequence) {
  if (!valid(p, n, msg_reliable_ack)) return 0;
  *sequence = proto_get_int(p + 1);
  return 1;
}

int proto_parse_gate_events(const uint8_t* payload, int n, int* race_id, int* count, gate_event* out, int max) {
  if (!payload || n < 8) return 0;
  int c = proto_get_int(payload + 4);
  // Dividing the bytes present, instead of multiplying the count, can't overflow. With 32 bytes,
  // (32 - 8) / 12 allows 2 events, and a count of 3 refuses them all.
  if (c < 0 || c > (n - 8) / 12 || c > net_gate_events_max) return 0;
  *race_id = proto_get_int(payload);
  *count = c;
  // At most max events are written, while count holds the number sent, so a caller with a smaller
  // array must limit its own loop.
  for (int i = 0; i < c && i < max; i++) {
    out[i].slot = proto_get_int(payload + 8 + 12 * i);
    out[i].position = proto_get_int(payload + 12 + 12 * i);
    out[i].tick = proto_get_int(payload + 16 + 12 * i);
  }
  return 1;
}
