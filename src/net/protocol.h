// The race server protocol: building every message the client sends and parsing every
// message it receives. Byte 0 of a datagram is its type; every multi-byte field is a
// 32-bit little-endian integer; a text runs to the end of the datagram. Parsers check
// the minimum length of their type and that slots are in range, and return 0 for a
// message to ignore; values that enter the race's arithmetic are kept to the ranges
// below. The multiplayer client calls these; tests drive them.
#pragma once

#include <cstdint>

#include "bike/state_frame.h"

constexpr int net_protocol_version = 9;  // sent in connect
constexpr int net_server_version = 4;    // expected in accepted
constexpr int net_receive_size = 1023;   // longest datagram kept
constexpr int net_reliable_size = 484;   // longest reliable message kept
constexpr int net_client_slots = 40;
constexpr int net_state_record_size = 47;
constexpr int net_client_info_text_max = 981;  // message 3
constexpr int net_reliable_info_text_max = 464;  // reliable client info
constexpr int net_chat_max = 466;
// The most gate-event records a reliable payload can hold.
constexpr int net_gate_events_max = (net_receive_size - 6 - 8) / 12;
// The highest tick the client takes from a server (over 97 days of racing): every
// tick, start tick and race length stays this far from overflowing an int.
constexpr int net_tick_max = 1 << 30;
constexpr int net_laps_max = 1000;

// Message types, client to server.
enum {
  msg_connect = 0,
  msg_client_info = 3,
  msg_track_ack = 5,
  msg_bike_ack = 7,
  msg_ready = 9,
  msg_state = 11,
  msg_restart_request = 13,
  msg_restart_ack = 14,
  msg_disconnect = 15,
  msg_reliable = 17,
  msg_reliable_ack = 18,
};
// Message types, server to client (11, 17 and 18 as above).
enum {
  msg_server_full = 1,
  msg_accepted = 2,
  msg_race = 4,
  msg_rider_info = 6,
  msg_your_slot = 8,
  msg_tick = 10,
  msg_states = 11,
  msg_reserved = 13,
  msg_new_race = 14,
  msg_disconnected = 15,
  msg_message = 16,
};
// Reliable sub-types.
enum { rel_client_info = 3, rel_chat = 19, rel_gate = 21, rel_rules = 24 };

// Shortest valid datagram of a server message type; -1 for a type the client ignores.
int proto_min_length(int type);

// One rider's info as the rider info text carries it.
struct rider_info {
  char bike[64];
  char gear[128];     // riding gear texture
  char bike_skin[128];
  char wheels[128];
  char helmet[128];
  char number[4];     // at most 3 characters
  char name[64];
};

// Writes "bike|gear|bike skin|wheels|helmet\nnumber\nname" into out when it has at most
// max_chars characters, else the short form "bike\nnumber\nname" (cut to max_chars).
// Returns the length (no terminating zero counted; out holds one).
int proto_rider_info_text(char* out, int max_chars, const rider_info* r);
// Splits a received rider info text (n bytes, not terminated) into r; missing parts
// stay empty, every part is cut to its field. A skin name that is not a safe file name
// (absolute, "..", backslash) is dropped.
void proto_parse_rider_info_text(const uint8_t* text, int n, rider_info* r);

// The login proof: the RIPEMD-160 digest of the password's bytes and the token's four
// little-endian bytes, its first four bytes reversed; four zero bytes without password.
void proto_login_proof(const char* password, int token, uint8_t proof[4]);

void proto_put_int(uint8_t* p, int v);
int proto_get_int(const uint8_t* p);

// Client messages; each returns its length. out must hold net_receive_size + 1 bytes
// for the ones carrying a text.
int proto_build_connect(uint8_t* out, int has_password);
int proto_build_client_info(uint8_t* out, int slot, int token, const uint8_t proof[4], const char* text, int text_len);
// Track acknowledgment (5), ready (9), restart request (13), restart acknowledgment
// (14): type, slot, token, value.
int proto_build_ids(uint8_t* out, int type, int slot, int token, int value);
int proto_build_bike_ack(uint8_t* out, int slot, int token, int race_id, int highest_info_slot);
int proto_build_state(uint8_t* out, int slot, int token, int race_id, int highest_server_tick, int tick,
                      const uint8_t frame[rider_state_frame_size]);
int proto_build_disconnect(uint8_t* out, int slot, int token);
// 0 when the payload does not fit net_reliable_size.
int proto_build_reliable(uint8_t* out, int slot, int token, int sequence, int sub_type, const void* payload,
                         int length);
int proto_build_reliable_ack(uint8_t* out, int slot, int token, int sequence);
// The 12-byte payload of a gate-passed message.
int proto_build_gate_passed(uint8_t* out, int race_id, int position, int tick);

// Server messages. Each returns 1 when the datagram p of n bytes is valid.
int proto_parse_accepted(const uint8_t* p, int n, int* slot, int* token, int* version);  // slot 0..39
struct race_announcement {
  int race_id, length, laps, start_tick;  // length and start tick 0..net_tick_max, laps 0..net_laps_max
  uint8_t digest[20];
  char folder[256];  // the name's bytes up to the first zero byte, cut to 255
  int folder_ok;     // 1 when the name is 1..255 bytes without a zero byte
};
// Every race message of the minimum length parses; a folder name that is not
// folder_ok names no installed track.
int proto_parse_race(const uint8_t* p, int n, race_announcement* out);
int proto_parse_rider_info(const uint8_t* p, int n, int* race_id, int* slot, rider_info* r);  // slot 0..39
int proto_parse_your_slot(const uint8_t* p, int n, int* race_id, int* race_slot, rider_info* r);  // 0..40
int proto_parse_tick(const uint8_t* p, int n, int* race_id, int* server_tick, int* echo);
// The header of message 11; count as the message gives it (the client checks it).
int proto_parse_states(const uint8_t* p, int n, int* race_id, int* server_tick, int* echo, int* count);
struct state_record {
  int slot;  // w & 63
  int ping;  // w >> 6, within +-2^25
  int tick;
  uint8_t frame[rider_state_frame_size];
};
// Record i of message 11: 0 when it would reach past n bytes.
int proto_parse_state_record(const uint8_t* p, int n, int i, state_record* out);
int proto_parse_new_race(const uint8_t* p, int n, int* race_id);
int proto_parse_reliable(const uint8_t* p, int n, int* sequence, int* sub_type, const uint8_t** payload,
                         int* length);
int proto_parse_reliable_ack(const uint8_t* p, int n, int* sequence);
struct gate_event {
  int slot, position, tick;
};
// The gate events payload: race id, count (0..what the payload holds, at most
// net_gate_events_max), records. At most max records are stored in out; count is the
// number in the payload.
int proto_parse_gate_events(const uint8_t* payload, int n, int* race_id, int* count, gate_event* out, int max);
