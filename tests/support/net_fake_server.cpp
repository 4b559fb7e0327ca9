// The fake race server of the client tests (see net_fake_server.h).
#include "support/net_fake_server.h"

#include <arpa/inet.h>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "files/search.h"
#include "support/files_roots.h"
#include "support/platform_child.h"
#include "track/track.h"

int fake_server_open(fake_server* s) {
  s->sock = socket(AF_INET, SOCK_DGRAM, 0);
  if (s->sock < 0) return 0;
  sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port, which getsockname then reads back; tests running
  // side by side cannot collide.
  a.sin_port = 0;
  socklen_t len = sizeof a;
  if (bind(s->sock, (sockaddr*)&a, sizeof a) < 0 || getsockname(s->sock, (sockaddr*)&a, &len) < 0) {
    close(s->sock);
    s->sock = -1;
    return 0;
  }
  // fake_server_drain relies on this: a blocking socket would hang it once the queue is empty.
  fcntl(s->sock, F_SETFL, fcntl(s->sock, F_GETFL, 0) | O_NONBLOCK);
  s->port = ntohs(a.sin_port);
  return 1;
}

void fake_server_close(fake_server* s) {
  if (s->sock >= 0) close(s->sock);
  s->sock = -1;
}

void fake_server_send(fake_server* s, const std::vector<uint8_t>& bytes) {
  // The client's address is learned only in fake_server_drain, so anything sent before the first
  // drained datagram is silently dropped.
  if (!s->have_client) return;
  sockaddr_in a;
  memcpy(&a, s->client_addr, sizeof a);
  // Loopback only: the client socket the server heard from.
  if (a.sin_addr.s_addr != htonl(INADDR_LOOPBACK)) return;
  sendto(s->sock, bytes.data(), bytes.size(), 0, (sockaddr*)&a, sizeof a);
}

// Reads until recvfrom fails, normally because nothing is waiting. An empty datagram still yields
// an empty entry, one over 2048 bytes is cut to that size, and the last sender becomes the client
// for later sends.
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
  // Going through unsigned gives negative values a defined byte pattern, low byte first: -2
  // becomes FE FF FF FF and 300 becomes 2C 01 00 00.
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
  // The type byte is at 0, the ints at 1, 5, 9 and 13, the digest at 17 to 36 and the folder from
  // 37. The folder has no length or terminator, so it runs to the end of the message.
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
  // The records start at offset 17, each 8 bytes of ints followed by the frame, and the count
  // comes from the vector so the two agree.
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
  // Too short a message gives this value instead of a read past the end. Offsets count the type
  // byte, so the first int is at 1.
  if (offset < 0 || offset + 4 > (int)m.size()) return -0x7fffffff;
  return (int)((uint32_t)m[offset] | (uint32_t)m[offset + 1] << 8 | (uint32_t)m[offset + 2] << 16 |
               (uint32_t)m[offset + 3] << 24);
}

// Keeps no state, so a repeated request gets the same answer again. A result of 1 means the type
// was recognised, not that the reply was delivered.
int fs_answer_join(fake_server* s, const std::vector<uint8_t>& m, const fs_join& j) {
  if (m.empty()) return 0;
  switch (m[0]) {
    case 0: fake_server_send(s, fs_int_message(2, {j.slot, j.token, 4})); return 1;
    case 3: fake_server_send(s, fs_race(j.race_id, j.length, j.laps, j.start_tick, j.digest, j.folder)); return 1;
    case 5: fake_server_send(s, fs_text_message(6, j.race_id, j.remote_slot, j.remote_text)); return 1;
    case 7: fake_server_send(s, fs_text_message(8, j.race_id, j.race_slot, j.own_text)); return 1;
    default: return 0;
  }
}

bool fs_track_digest(const files_temp_roots& roots, const char* folder, uint8_t out[20]) {
  std::string path = roots.base + "/digest.bin";
  std::string name = folder;
  // The track is loaded in a child so that this process keeps its own track globals. What the
  // child computes stays in its memory, hence the file that carries the digest back.
  int code = platform_run_child([&] {
    file_layer_reset();
    collect_tracks();
    snprintf(track.folder, sizeof track.folder, "%s", name.c_str());
    if (!load_track()) return 1;
    return files_write(path, std::string((const char*)track_digest, 20)) ? 0 : 2;
  });
  std::string d = files_slurp(path);
  // Both the exit code and the exact length must fit before out is written; on failure it stays
  // untouched.
  if (code != 0 || d.size() != 20) return false;
  memcpy(out, d.data(), 20);
  return true;
}
