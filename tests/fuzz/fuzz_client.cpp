// The online client's whole receive path: a small server on 127.0.0.1 sends the
// input's datagrams (split at "\n--\n" lines, at most 64) to a client that has just
// connected to it; the client reads them from its socket, checks the sender and
// handles each, and then runs a few of its ticks. The first byte chooses the state
// the client is put in before the datagrams arrive.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "game/cmdline.h"
#include "game/race.h"
#include "game/util.h"
#include "net/client.h"
#include "support/net_fake_server.h"
#include "track/track.h"

namespace {

void no_race() {}

const int states[] = {client_connecting, client_introduced,     client_track_known, client_receiving_riders,
                      client_waiting_clock, client_racing, client_restarting,  client_leaving};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz_init();
  static fake_server server;
  static bool opened = false;
  if (!opened) {
    if (!fake_server_open(&server)) return 0;
    opened = true;
  }
  fuzz_track_list();
  client_race_starter = no_race;
  client_reset();
  snprintf(server_address, sizeof server_address, "127.0.0.1:%d", server.port);
  game_clock = 100.0;
  race_state = race_state_t{};
  update_client();  // opens the socket and sends the connect message
  for (int wait = 0; wait < 100 && !server.have_client; wait++) {
    fake_server_drain(&server);
    if (!server.have_client) usleep(100);
  }
  if (!server.have_client) {
    client_disconnect();
    return 0;
  }
  const int start = data[0];
  client_state = states[start % 8];
  if (client_state != client_connecting) client_slot = (start >> 3) % 41;
  fuzz_parts parts{data + 1, size - 1};
  std::string part;
  for (int k = 0; k < 64 && parts.next(&part); k++)
    fake_server_send(&server, std::vector<uint8_t>(part.begin(), part.end()));
  client_receive();
  for (int tick = 0; tick < 4 && client_socket >= 0; tick++) {
    game_clock += 1.0;
    update_client();
  }
  client_disconnect();
  fake_server_drain(&server);
  server.have_client = 0;
  track_list.folders = track_list.long_names = nullptr;
  track_list.count = 0;
  fuzz_between_inputs();
  return 0;
}
