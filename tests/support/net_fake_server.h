// A small race server for the client tests: one UDP socket bound to 127.0.0.1 on a
// port the system picks, the server-side messages built byte by byte, and the client's
// messages read back. Only loopback is ever used.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bike/state_frame.h"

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
