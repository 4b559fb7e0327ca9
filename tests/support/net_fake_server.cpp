// The fake race server of the client tests (see net_fake_server.h).
#include "support/net_fake_server.h"

#include <arpa/inet.h>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

int fake_server_open(fake_server* s) {
  s->sock = socket(AF_INET, SOCK_DGRAM, 0);
  if (s->sock < 0) return 0;
  sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t len = sizeof a;
  if (bind(s->sock, (sockaddr*)&a, sizeof a) < 0 || getsockname(s->sock, (sockaddr*)&a, &len) < 0) {
    close(s->sock);
    s->sock = -1;
    return 0;
  }
  fcntl(s->sock, F_SETFL, fcntl(s->sock, F_GETFL, 0) | O_NONBLOCK);
  s->port = ntohs(a.sin_port);
  return 1;
}

void fake_server_close(fake_server* s) {
  if (s->sock >= 0) close(s->sock);
  s->sock = -1;
}

void fake_server_send(fake_server* s, const std::vector<uint8_t>& bytes) {
  if (!s->have_client) return;
  sockaddr_in a;
  memcpy(&a, s->client_addr, sizeof a);
  // Loopback only: the client socket the server heard from.
  if (a.sin_addr.s_addr != htonl(INADDR_LOOPBACK)) return;
  sendto(s->sock, bytes.data(), bytes.size(), 0, (sockaddr*)&a, sizeof a);
}

std::vector<std::vector<uint8_t>> fake_server_drain(fake_server* s) {
  std::vector<std::vector<uint8_t>> out;
  for (;;) {
    uint8_t buf[2048];
    sockaddr_in a;
    socklen_t len = sizeof a;
    ssize_t n = recvfrom(s->sock, buf, sizeof buf, 0, (sockaddr*)&a, &len);
    if (n < 0) break;
    memcpy(s->client_addr, &a, sizeof a);
    s->have_client = 1;
    out.emplace_back(buf, buf + n);
  }
  return out;
}

static void put(std::vector<uint8_t>& m, int v) {
  uint32_t u = (uint32_t)v;
  for (int i = 0; i < 4; i++) m.push_back((uint8_t)(u >> (8 * i)));
}

std::vector<uint8_t> fs_int_message(int type, std::initializer_list<int> ints) {
  std::vector<uint8_t> m{(uint8_t)type};
  for (int v : ints) put(m, v);
  return m;
}

std::vector<uint8_t> fs_race(int race_id, int length, int laps, int start_tick, const uint8_t digest[20],
                             const std::string& folder) {
  std::vector<uint8_t> m = fs_int_message(4, {race_id, length, laps, start_tick});
  m.insert(m.end(), digest, digest + 20);
  m.insert(m.end(), folder.begin(), folder.end());
  return m;
}

std::vector<uint8_t> fs_text_message(int type, int a, int b, const std::string& text) {
  std::vector<uint8_t> m = fs_int_message(type, {a, b});
  m.insert(m.end(), text.begin(), text.end());
  return m;
}

std::vector<uint8_t> fs_states(int race_id, int server_tick, int echo, const std::vector<fs_state_record>& records) {
  std::vector<uint8_t> m = fs_int_message(11, {race_id, server_tick, echo, (int)records.size()});
  for (const fs_state_record& r : records) {
    put(m, r.w);
    put(m, r.tick);
    m.insert(m.end(), r.frame, r.frame + rider_state_frame_size);
  }
  return m;
}

std::vector<uint8_t> fs_reliable(int sequence, int sub_type, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> m = fs_int_message(17, {sequence});
  m.push_back((uint8_t)sub_type);
  m.insert(m.end(), payload.begin(), payload.end());
  return m;
}

std::vector<uint8_t> fs_bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

int fs_int_at(const std::vector<uint8_t>& m, int offset) {
  if (offset < 0 || offset + 4 > (int)m.size()) return -0x7fffffff;
  return (int)((uint32_t)m[offset] | (uint32_t)m[offset + 1] << 8 | (uint32_t)m[offset + 2] << 16 |
               (uint32_t)m[offset + 3] << 24);
}
