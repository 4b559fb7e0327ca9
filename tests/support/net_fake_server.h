// A small race server for the client tests: one UDP socket bound to 127.0.0.1 on a
// port the system picks, the server-side messages built byte by byte, the client's
// messages read back, the answers that walk a client through joining a race, and the
// digest of an installed track as the game computes it. Only loopback is ever used.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bike/state_frame.h"

struct files_temp_roots;

struct fake_server {
  int sock = -1;
  int port = 0;
  // The client's address as last heard (sendto target).
  uint8_t client_addr[16] = {};
  int have_client = 0;
};

// Binds 127.0.0.1:0; 1 when open.
int fake_server_open(fake_server* s);
void fake_server_close(fake_server* s);
// Sends to the client last heard from.
void fake_server_send(fake_server* s, const std::vector<uint8_t>& bytes);
// Every datagram waiting, oldest first.
std::vector<std::vector<uint8_t>> fake_server_drain(fake_server* s);

// Server-to-client messages.
std::vector<uint8_t> fs_int_message(int type, std::initializer_list<int> ints);
std::vector<uint8_t> fs_race(int race_id, int length, int laps, int start_tick, const uint8_t digest[20],
                             const std::string& folder);
std::vector<uint8_t> fs_text_message(int type, int a, int b, const std::string& text);  // 6, 8
struct fs_state_record {
  int w;  // slot | ping << 6
  int tick;
  uint8_t frame[rider_state_frame_size];
};
std::vector<uint8_t> fs_states(int race_id, int server_tick, int echo, const std::vector<fs_state_record>& records);
std::vector<uint8_t> fs_reliable(int sequence, int sub_type, const std::vector<uint8_t>& payload);
std::vector<uint8_t> fs_bytes(const std::string& text);

// Little-endian int at offset of a client message.
int fs_int_at(const std::vector<uint8_t>& m, int offset);

// What the server answers while a client joins: accepted (slot, token, version 4) to
// connect, the race to client info, one remote rider's info to the track
// acknowledgment and the client's own slot to the bike acknowledgment.
struct fs_join {
  int slot = 0, token = 4242;
  int race_id = 1, length = 0, laps = 2, start_tick = 1700;
  uint8_t digest[20] = {};
  std::string folder;
  int remote_slot = 1;
  std::string remote_text = "kx125||||\n77\nRemote";
  int race_slot = 0;
  std::string own_text = "kx250f(2009)||||\n1\nMe";
};
// Answers one client message of the join (types 0, 3, 5 and 7); 1 when it was one.
int fs_answer_join(fake_server* s, const std::vector<uint8_t>& m, const fs_join& j);

// The digest of an installed track folder as the game computes it, from a child
// process that sees the roots' files; false when the track does not load.
bool fs_track_digest(const files_temp_roots& roots, const char* folder, uint8_t out[20]);
