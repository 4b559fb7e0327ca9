// The multiplayer client: connects to the race server named by server_address, follows
// its races and clock, sends the local rider's state every fourth tick, places the
// other riders from theirs, and carries chat, gate events and rider info over a
// reliable channel. update_client runs once per fixed tick from the main loop; the
// console queues chat through client_queue_reliable; start-up and the menus disconnect.
// Every datagram is checked: it must come from the server's address and have its
// type's minimum length, and every slot, count, tick, echo and gate position in it
// must be in range before it enters any arithmetic. A reliable message is
// acknowledged only once it is kept (taken or held back), so none is ever lost.
#include "net/client.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bike/bike.h"
#include "bike/state_frame.h"
#include "bike/state_history.h"
#include "game/cmdline.h"
#include "game/race.h"
#include "game/race_online.h"
#include "game/results.h"
#include "game/settings.h"
#include "game/util.h"
#include "platform/sys.h"
#include "track/track.h"
#include "ui/menu.h"
#include "ui/skins.h"

// Runs the connection as a state machine: outside racing, client_state decides which message
// update_client repeats once a second until an answer from the server moves the state on. Contact,
// acceptance, client info, race announcement, rider infos, own slot and first server tick follow
// in that order, and a new race returns to the announcement over the same socket. Datagrams pass
// from client_receive through handle_datagram to a handler, which changes the shared state; the
// sending follows later in the same update_client. Slot 40 stands for "none", so code that indexes
// by slot has to rule it out first.
int client_socket_open;
int client_race_slot = 40;
int client_last_server_tick;

int client_socket = -1;
net_address client_server;
int client_state;
double client_send_time;
int client_slot = 40;
// Taken from msg_accepted together with the slot; both go into the messages built after that, and
// the login proof is computed over the token too.
int client_token;
int client_race_id;
int client_race_length;
int client_laps;
int client_start_tick;
char client_track_folder[256];
uint8_t client_track_digest[20];
int client_highest_info_slot = 40;
// The newest tick the server itself has reported, sent back to it in send_state.
// client_last_server_tick is set from the same messages but also counts up locally between them.
int client_highest_server_tick;
int client_last_gate;
// The number the next queued message gets. It advances only when a message really was queued, so
// the numbers have no gaps.
int client_out_sequence;
// The number of the next server message to process; everything below it has been taken already.
int client_in_sequence;
int client_rider_info_changed;
int client_arcade_not_allowed;
rider_info client_rider_infos[40];
int client_slot_last_tick[40];
int client_slot_ping[40];

namespace {

// A message of ours waiting for its acknowledgment, stored fully built so that a repeat is byte
// for byte the same. send_time is the game clock after which it may go out (again); 0 sends it at
// the next chance.
struct reliable_record {
  double send_time;
  int sequence;
  int length;
  uint8_t bytes[net_reliable_size];
};

// A server reliable message that arrived before its turn. It is kept whole: it has
// been acknowledged already, so the server never sends it again.
struct held_message {
  int sequence;
  int length;
  uint8_t bytes[net_receive_size];
};

// A received datagram kept back by the simulated lag; stamp is the game clock at which it was read
// from the socket.
struct lagged_datagram {
  double stamp;
  int length;
  net_address from;
  uint8_t bytes[net_receive_size];
};

// Oldest first. Only the front record is sent, and only an acknowledgment of the front record
// removes one.
std::vector<reliable_record> reliable_queue;
std::vector<held_message> hold_back_list;
// Messages are held back only this far ahead of the expected sequence number, which
// bounds the list; one further ahead is not acknowledged and comes again.
constexpr int hold_back_window = 1024;
// In order of arrival, so the front is the first to come due. When lag_queue_max are waiting,
// further datagrams are dropped like lost ones.
std::vector<lagged_datagram> lag_queue;
constexpr size_t lag_queue_max = 1024;
// Far-ahead server ticks in a row, and the last one's distance ahead of the estimate
// (see server_tick_acceptable).
int far_tick_streak;
int far_tick_offset;

// restart_race takes the server's track, start tick and rider infos of an online race.
void start_online_race() {
  restart_race(online_gate_assignments, 0, setting_record.index == 1, client_race_length, client_laps, 0);
}

void send_bytes(const uint8_t* bytes, int length) {
  if (client_socket < 0) return;
  if (net_send(client_socket, bytes, length, &client_server) < 0)
    console_printf("sendto error (%.100s)\n", net_error_text);
}

// The local rider's info from the settings.
void own_rider_info(rider_info* r) {
  // Starting from zeros leaves no stale bytes behind the texts. Values that don't fit are cut by
  // snprintf, and a missing skin or setting becomes an empty text.
  memset(r, 0, sizeof *r);
  const char* bike = setting_bike.options && setting_bike.index >= 0 && setting_bike.index < setting_bike.count
                         ? setting_bike.options[setting_bike.index]
                         : nullptr;
  const char* gear = skin_path(&skins_rider_body, setting_rider_texture.index);
  const char* bike_skin = skin_path(&skins_bike, setting_bike_texture.index);
  const char* wheels = skin_path(&skins_wheels, setting_wheel_texture.index);
  const char* helmet = skin_path(&skins_rider_head, setting_head_texture.index);
  snprintf(r->bike, sizeof r->bike, "%s", bike ? bike : "");
  snprintf(r->gear, sizeof r->gear, "%s", gear ? gear : "");
  snprintf(r->bike_skin, sizeof r->bike_skin, "%s", bike_skin ? bike_skin : "");
  snprintf(r->wheels, sizeof r->wheels, "%s", wheels ? wheels : "");
  snprintf(r->helmet, sizeof r->helmet, "%s", helmet ? helmet : "");
  snprintf(r->number, sizeof r->number, "%s", setting_number.text ? setting_number.text : "");
  snprintf(r->name, sizeof r->name, "%s", setting_name.text ? setting_name.text : "");
}

// Null before the server has given a slot, and also when no bike stands in that slot yet; callers
// test for it.
bike* own_bike() { return client_slot >= 0 && client_slot < 40 ? rider_slots[client_slot] : nullptr; }

// For the messages that consist of just type, slot, token and one value: 13 bytes, so the buffer
// of 16 is enough.
void send_simple(int type, int value) {
  uint8_t m[16];
  send_bytes(m, proto_build_ids(m, type, client_slot, client_token, value));
}

// A new race: every rider's info, assignment, frame tick and ping emptied.
void take_race(const race_announcement& a) {
  client_race_id = a.race_id;
  client_race_length = a.length;
  client_laps = a.laps;
  client_start_tick = a.start_tick;
  memcpy(client_track_digest, a.digest, 20);
  snprintf(client_track_folder, sizeof client_track_folder, "%s", a.folder);
  client_state = client_track_known;
  // Zero makes the one-second wait in update_client count as over, so the track acknowledgment
  // goes out in this same update instead of up to a second later.
  client_send_time = 0;
  memset(client_rider_infos, 0, sizeof client_rider_infos);
  memset(online_gate_assignments, 0, sizeof(int) * max_riders);
  // Ticks of the old race must go: handle_states drops records not newer than the last one, and a
  // race that starts from a lower tick would have its frames refused.
  memset(client_slot_last_tick, 0, sizeof client_slot_last_tick);
  memset(client_slot_ping, 0, sizeof client_slot_ping);
  client_race_slot = 40;
  client_highest_info_slot = 40;
  // Zero here makes the next accepted server tick set race_state.tick anew, and a zero estimate
  // lets tick_plausible take a tick from anywhere in its range.
  client_highest_server_tick = 0;
  client_last_server_tick = 0;
  far_tick_streak = 0;
  client_last_gate = 0;
  rider_state_history_reset();
}

void handle_race(const uint8_t* p, int n) {
  race_announcement a;
  // The announcement counts only while one is awaited, so a repeated one can't empty the infos of
  // a race already being set up.
  if (client_state != client_introduced && client_state != client_restarting) return;
  if (!proto_parse_race(p, n, &a)) return;
  // After msg_new_race the id is already that of the coming race, so a late announcement of the
  // old one is dropped. On a fresh connection the id is 0 and any race is taken.
  if (client_race_id != 0 && a.race_id != client_race_id) return;
  int found = 0;
  // Only a folder that the local track list holds is accepted. With folder_ok 0 the loop doesn't
  // run at all, and the race counts as not found.
  for (int k = 0; a.folder_ok && k < track_list.count && !found; k++)
    if (track_list.folders && track_list.folders[k] && strcmp(track_list.folders[k], a.folder) == 0) found = 1;
  if (!found || !track_file_name_ok(a.folder)) {
    console_printf("Can't find track '%.150s'\n", a.folder);
    client_state = client_leaving;
    return;
  }
  take_race(a);
}

void handle_rider_info(const uint8_t* p, int n) {
  if (client_state != client_track_known && client_state != client_receiving_riders) return;
  int race, slot;
  rider_info r;
  if (!proto_parse_rider_info(p, n, &race, &slot, &r) || race != client_race_id) return;
  // Infos are taken in rising slot order, and bike acknowledgments report the highest one. After
  // slot 3, a repeated 3 or a late 2 is ignored, while 5 is taken; gaps are fine because slots may
  // be empty.
  if (client_highest_info_slot != 40 && slot <= client_highest_info_slot) return;
  client_rider_infos[slot] = r;
  online_gate_assignments[slot] = gate_network;
  client_highest_info_slot = slot;
  client_state = client_receiving_riders;
  // Has the acknowledgment for this slot sent in the current update, so the rider list doesn't
  // advance at one rider a second.
  client_send_time = 0;
}

void handle_your_slot(const uint8_t* p, int n) {
  if (client_state != client_track_known && client_state != client_receiving_riders) return;
  int race, race_slot;
  rider_info r;
  if (!proto_parse_your_slot(p, n, &race, &race_slot, &r) || race != client_race_id) return;
  // client_slot is a valid index here, because handle_datagram drops this message type while the
  // slot is still 40.
  online_gate_assignments[client_slot] = gate_human;
  client_rider_infos[client_slot] = r;
  client_race_slot = race_slot;
  // The starter reads the assignments, infos and race slot, so these have to be filled in before
  // the call.
  if (client_race_starter) client_race_starter();
  client_state = client_waiting_clock;
  client_send_time = 0;
  // The comparison comes after the starter because it concerns the track that is loaded then. A
  // missing track or a different digest overrides the state set above and leaves the server.
  if (!track.folder[0] || memcmp(track_digest, client_track_digest, 20) != 0) {
    console_printf("Client track modified - does not match server's track (%.100s)\n", client_track_folder);
    client_state = client_leaving;
  }
}

// A tick the client may take from the server: above 0, at most net_tick_max and, once
// the clock runs, at most tick_jump_max ahead of the estimate. A running server does
// not jump ten minutes at once; such a value is corrupt and would throw the race
// clock away.
constexpr int tick_jump_max = 10 * 60 * 128;

// With an estimate of 10000, ticks up to 86800 pass (10000 + 76800). Lower ticks pass as well,
// since late datagrams are normal; callers sort those out by comparing with the newest tick they
// hold.
int tick_plausible(int t) {
  if (t <= 0 || t > net_tick_max) return 0;
  return client_last_server_tick <= 0 || t - client_last_server_tick <= tick_jump_max;
}

// Unless the server keeps saying so: when this client stood still (a stopped
// process, a suspended machine) the server's clock really is far ahead. After
// resync_ticks far-ahead ticks in a row that agree with each other to within a
// second, the clock takes them.
constexpr int resync_ticks = 8;

// Counts only ticks that tick_plausible refuses for being too far ahead. The offset to the
// estimate is compared rather than the tick, because the estimate advances with the server:
// offsets 100000, 100020, 99990 and so on form one streak, and the eighth is accepted. A jump of
// more than 128 between two offsets starts again at 1, and a plausible tick ends the streak.
int server_tick_acceptable(int t) {
  if (tick_plausible(t)) {
    far_tick_streak = 0;
    return 1;
  }
  if (t <= 0 || t > net_tick_max) return 0;
  int offset = t - client_last_server_tick;  // both positive: no overflow
  far_tick_streak = far_tick_streak > 0 && std::abs(offset - far_tick_offset) <= 128 ? far_tick_streak + 1 : 1;
  far_tick_offset = offset;
  if (far_tick_streak < resync_ticks) return 0;
  far_tick_streak = 0;
  if (verbose >= 1) log_printf("Following the server clock, %d ticks ahead\n", offset);
  return 1;
}

// Shared by msg_tick and msg_states. It measures the ping from the echo, follows the server clock
// and, on the first accepted tick, turns waiting into racing.
void handle_tick(int server_tick, int echo) {
  // The echo is a race tick of one of our own states: never 0 (none), never ahead.
  if (echo != 0 && client_slot < 40) {
    // The round trip in ticks: an echo of 990 at race tick 1000 gives 10, about 78 ms at 128 ticks
    // a second. It must be worked out before race_state.tick may be replaced below.
    if (echo > 0 && echo <= race_state.tick) client_slot_ping[client_slot] = race_state.tick - echo;
    else if (verbose >= 1) log_printf("Ignoring echo %d at race tick %d\n", echo, race_state.tick);
  }
  if (!server_tick_acceptable(server_tick)) {
    if (verbose >= 1)
      log_printf("Ignoring server tick %d (estimate %d)\n", server_tick, client_last_server_tick);
    return;
  }
  // Only the first tick of a race sets the local race clock; later ones correct the estimate
  // alone.
  if (client_highest_server_tick == 0) race_state.tick = server_tick;
  // Datagrams can arrive out of order, so an older tick changes nothing. A newer one replaces the
  // estimate even if that had run ahead: with highest 1000 and estimate 1010, a 1008 sets it back
  // to 1008.
  if (server_tick > client_highest_server_tick) {
    client_highest_server_tick = server_tick;
    client_last_server_tick = server_tick;
  }
  if (client_state == client_waiting_clock) {
    // Race length is in ticks, 128 a second: 38400 / 128 / 60 gives 5 minutes.
    int minutes = (int)lround(client_race_length / 128.0 / 60.0);
    if (client_laps <= 0) console_printf("%d minutes\n", minutes);
    else if (client_race_length <= 0) console_printf("%d laps\n", client_laps);
    else console_printf("%d minutes + %d laps\n", minutes, client_laps);
    client_state = client_racing;
  }
}

void handle_states(const uint8_t* p, int n) {
  int race, server_tick, echo, count;
  if (!proto_parse_states(p, n, &race, &server_tick, &echo, &count) || race != client_race_id) return;
  // A count outside 0..40 cannot be right: the records present (at most 40) are taken
  // and the datagram is reported like one cut short.
  int wanted = count >= 0 && count <= net_client_slots ? count : net_client_slots + 1;
  for (int i = 0; i < wanted; i++) {
    state_record r;
    if (i == net_client_slots || !proto_parse_state_record(p, n, i, &r)) {
      console_print("State packet too small\n");
      // Records before this point stay applied, but the return skips handle_tick, so neither the
      // tick nor the echo of such a datagram is used.
      return;
    }
    int s = r.slot;
    // The record's slot has six bits and can be up to 63, so the range test must come before the
    // lookups. Local riders and empty slots are passed over, and so is a frame that isn't newer
    // than the last one taken.
    if (s >= 40 || slot_kind[s] != slot_outside || !rider_slots[s] || r.tick <= client_slot_last_tick[s]) continue;
    // Without this check one corrupt high tick would be remembered as the slot's newest, and the
    // real frames after it would be dropped as old.
    if (!tick_plausible(r.tick)) {
      if (verbose >= 1) log_printf("Ignoring state of slot %d at tick %d\n", s, r.tick);
      continue;
    }
    if (client_race_slot != 40) {
      // Ticks between this frame and the slot's previous one, for example 4 after ticks 200 and
      // 204; 0 for the first frame, which has nothing before it.
      int steps = client_slot_last_tick[s] > 0 ? r.tick - client_slot_last_tick[s] : 0;
      bike_unpack_state(rider_slots[s], r.frame, rider_state_frame_size, rider_state_version, steps);
    }
    client_slot_ping[s] = r.ping;
    client_slot_last_tick[s] = r.tick;
    // The frame enters the history even when the client has no race slot and the bike itself isn't
    // updated.
    rider_state_history_append(s, r.tick, r.frame);
  }
  handle_tick(server_tick, echo);
}

void apply_gate_events(const uint8_t* payload, int n) {
  int race, count;
  gate_event events[net_gate_events_max];
  if (!proto_parse_gate_events(payload, n, &race, &count, events, net_gate_events_max) || race != client_race_id)
    return;
  for (int i = 0; i < count && i < net_gate_events_max; i++) {
    const gate_event& e = events[i];
    // Our own gates are left out because this client times them itself.
    if (e.slot < 0 || e.slot >= 40 || e.slot == client_slot || !rider_slots[e.slot]) continue;
    if (e.position < 0 || e.position >= bike_max_gate_positions || e.tick < 0 || e.tick > net_tick_max) {
      if (verbose >= 1) log_printf("Ignoring gate event of slot %d: position %d, tick %d\n", e.slot, e.position, e.tick);
      continue;
    }
    bike_set_gate_tick(rider_slots[e.slot], e.position, e.tick);
    // Having passed position 4 means the rider is now heading for position 5.
    bike_reset_progress(rider_slots[e.slot], e.position + 1);
  }
  // Once after the whole batch, so the results are worked out with all its gate times in place.
  update_results();
}

// Called strictly in sequence order, directly from handle_reliable or for a message held back
// earlier. Unknown sub-types are ignored, though they have still used up their number.
void process_reliable(int sub_type, const uint8_t* payload, int n) {
  switch (sub_type) {
    case rel_chat:
      // The payload has no terminating zero, so its length has to limit the print.
      console_printf("%.*s", n, (const char*)payload);
      break;
    case rel_gate:
      apply_gate_events(payload, n);
      break;
    case rel_rules:
      // Ten bytes: the nine letters and the terminating zero, which must be sent too.
      if (n == 10 && memcmp(payload, "no_arcade", 10) == 0) {
        client_arcade_not_allowed = 1;
        if (setting_arcade.index == 1) console_print("Arcade physics disabled\n");
        for (int s = 0; s < 40; s++)
          if (rider_slots[s] && slot_kind[s] == slot_local) bike_set_arcade_physics(rider_slots[s], 0);
      }
      break;
    default:
      break;
  }
}

void send_reliable_ack(int seq) {
  uint8_t ack[16];
  send_bytes(ack, proto_build_reliable_ack(ack, client_slot, client_token, seq));
}

// Delivers each message once and in order. If 5 is expected and 7 and then 6 arrive, both are held
// in order and acknowledged; when 5 comes it is processed, and 6 and 7 follow in the same call.
void handle_reliable(const uint8_t* p, int n) {
  int seq, sub, len;
  const uint8_t* payload;
  if (!proto_parse_reliable(p, n, &seq, &sub, &payload, &len)) return;
  // A repeat means our acknowledgment may have been lost. Without a new one the server could go on
  // sending it.
  if (seq < client_in_sequence) {  // a repeat: taken already, acknowledged again
    send_reliable_ack(seq);
    return;
  }
  if (seq > client_in_sequence) {
    if (seq - client_in_sequence >= hold_back_window) {
      if (verbose >= 1) log_printf("Not holding reliable message %d (expecting %d)\n", seq, client_in_sequence);
      return;
    }
    // The list is kept in order and without repeats.
    size_t at = 0;
    while (at < hold_back_list.size() && hold_back_list[at].sequence < seq) at++;
    if (at == hold_back_list.size() || hold_back_list[at].sequence != seq) {
      held_message r;
      r.sequence = seq;
      r.length = n;
      memcpy(r.bytes, p, (size_t)n);
      // The whole datagram is stored, header included, as the payload pointer leads into the
      // receive buffer, which the next datagram overwrites.
      hold_back_list.insert(hold_back_list.begin() + (long)at, r);
    }
    send_reliable_ack(seq);
    return;
  }
  // Returning before the acknowledgment keeps the rule that only kept messages are acknowledged;
  // one more increment would overflow.
  if (client_in_sequence == INT_MAX) return;  // the numbers are used up
  send_reliable_ack(seq);
  client_in_sequence++;
  process_reliable(sub, payload, len);
  while (!hold_back_list.empty() && hold_back_list[0].sequence <= client_in_sequence &&
         client_in_sequence < INT_MAX) {
    // A copy, because the erase below destroys the element and processing may empty the list.
    held_message r = hold_back_list[0];
    hold_back_list.erase(hold_back_list.begin());
    if (r.sequence < client_in_sequence) continue;
    client_in_sequence++;
    // Byte 5 is the sub-type and the payload starts at 6, as in proto_parse_reliable. The message
    // passed that check before it was held, so its length is at least 6.
    process_reliable(r.bytes[5], r.bytes + 6, r.length - 6);
    // Processing may have closed the connection. client_reset has then emptied the list and set
    // the numbers back, and the loop must not go on with them.
    if (client_socket < 0) return;
  }
}

// Screens type and minimum length before any handler reads the bytes, then sends the message to
// the handler for its type, where the state is checked if the type depends on it.
void handle_datagram(const uint8_t* p, int n) {
  if (n < 1) return;
  int type = p[0];
  int min = proto_min_length(type);
  if (min < 0 || n < min) return;
  // Until msg_accepted gives a slot, race messages make no sense, and several handlers use
  // client_slot as an index.
  if (client_slot == 40 && (type == msg_race || type == msg_rider_info || type == msg_your_slot ||
                            type == msg_tick || type == msg_states || type == msg_reserved ||
                            type == msg_new_race))
    return;
  switch (type) {
    case msg_server_full:
      console_print("Server is full\n");
      break;
    case msg_accepted: {
      int slot, token, version;
      // Only the first acceptance counts: a repeat arrives in a later state and can't change slot
      // or token in mid-connection.
      if (client_state != client_connecting || !proto_parse_accepted(p, n, &slot, &token, &version)) break;
      client_slot = slot;
      client_token = token;
      if (version != net_server_version) {
        console_print("Server version does not match client version\n");
        client_state = client_leaving;
      } else {
        client_state = client_introduced;
        client_send_time = 0;
      }
      break;
    }
    case msg_race:
      handle_race(p, n);
      break;
    case msg_rider_info:
      handle_rider_info(p, n);
      break;
    case msg_your_slot:
      handle_your_slot(p, n);
      break;
    case msg_tick: {
      int race, server_tick, echo;
      if (client_state != client_waiting_clock && client_state != client_racing) break;
      if (!proto_parse_tick(p, n, &race, &server_tick, &echo) || race != client_race_id) break;
      handle_tick(server_tick, echo);
      break;
    }
    case msg_states:
      if (client_state == client_waiting_clock || client_state == client_racing) handle_states(p, n);
      break;
    case msg_new_race: {
      int id;
      if (client_state != client_waiting_clock && client_state != client_racing) break;
      // Only a higher id starts a new race, so a repeated notice is ignored once its id has been
      // taken.
      if (proto_parse_new_race(p, n, &id) && id > client_race_id) {
        client_race_id = id;
        client_state = client_restarting;
      }
      break;
    }
    case msg_disconnected:
      console_print("Disconnected\n");
      client_reset();
      break;
    case msg_message:
      console_printf("%.*s", n - 1, (const char*)p + 1);
      // The server's text ends the connection: update_client now sends disconnect messages, the
      // first in this update, until msg_disconnected arrives and resets the client.
      client_state = client_leaving;
      client_send_time = 0;
      break;
    case msg_reliable:
      handle_reliable(p, n);
      break;
    case msg_reliable_ack: {
      int seq;
      // Only the front message can be in flight, so another number is a repeated acknowledgment.
      // Once the front is gone the next message has send_time 0 and leaves in this same update.
      if (proto_parse_reliable_ack(p, n, &seq) && !reliable_queue.empty() && reliable_queue[0].sequence == seq)
        reliable_queue.erase(reliable_queue.begin());
      break;
    }
    default:
      break;
  }
}

// One datagram from the socket, through the simulated lag and loss when set.
int receive_one(uint8_t* buffer, net_address* from) {
  if (fake_lag == 0 && fake_loss == 0) return net_receive(client_socket, buffer, net_receive_size, from);
  // Empties the socket into the queue first, stamping each datagram, and then hands out at most
  // one that has waited longer than fake_lag.
  for (;;) {
    lagged_datagram d;
    int n = net_receive(client_socket, d.bytes, net_receive_size, &d.from);
    if (n < 0) {
      if (net_error_text[0]) return -1;
      break;
    }
    // Where rand() has 31 bits, the shift leaves 0..32767, so fake_loss works as a percentage: 10
    // drops values below 3270, about one in ten.
    if ((rand() >> 16) < fake_loss * 327) continue;
    if (lag_queue.size() >= lag_queue_max) continue;
    d.stamp = game_clock;
    d.length = n;
    lag_queue.push_back(d);
  }
  net_error_text[0] = 0;
  // A result of -1 with an empty error text tells client_receive that nothing is due yet, which is
  // not an error to print.
  if (lag_queue.empty() || !(game_clock > lag_queue[0].stamp + fake_lag)) return -1;
  const lagged_datagram& d = lag_queue[0];
  memcpy(buffer, d.bytes, (size_t)d.length);
  *from = d.from;
  // Read before the erase, after which the reference d is no longer valid.
  int n = d.length;
  lag_queue.erase(lag_queue.begin());
  return n;
}

}  // namespace

void (*client_race_starter)() = start_online_race;

// Can run in the middle of client_receive, through msg_disconnected, so callers up the stack look
// at client_socket again before going on. Data of a single race, such as rider infos and gate
// assignments, is emptied by take_race instead.
void client_reset() {
  if (client_socket >= 0) net_close(client_socket);
  client_socket = -1;
  client_socket_open = 0;
  // An empty address is what keeps update_client idle; left in place, it would open a new
  // connection at the next tick.
  server_address[0] = 0;
  memset(server_password, 0, sizeof server_password);
  server_password_set = 0;
  memset(&client_server, 0, sizeof client_server);
  client_token = 0;
  client_slot = 40;
  client_race_slot = 40;
  client_state = client_connecting;
  client_race_id = 0;
  client_race_length = 0;
  client_laps = 0;
  client_start_tick = 0;
  client_highest_server_tick = 0;
  client_last_server_tick = 0;
  far_tick_streak = 0;
  client_out_sequence = 0;
  client_in_sequence = 0;
  client_last_gate = 0;
  client_rider_info_changed = 0;
  client_arcade_not_allowed = 0;
  client_send_time = 0;
  client_highest_info_slot = 40;
  reliable_queue.clear();
  reliable_queue.shrink_to_fit();
  hold_back_list.clear();
  hold_back_list.shrink_to_fit();
  lag_queue.clear();
  lag_queue.shrink_to_fit();
}

void client_receive() {
  uint8_t buffer[net_receive_size + 1];
  // The socket is tested every time round because a handled datagram may have closed it.
  while (client_socket >= 0) {
    net_address from;
    int n = receive_one(buffer, &from);
    if (n < 0) {
      if (net_error_text[0]) console_printf("%s\n", net_error_text);
      return;
    }
    if (!net_address_equal(&from, &client_server)) continue;  // not our server
    handle_datagram(buffer, n);
  }
}

// Goes out once a second while introduced, until the race announcement arrives. The proof needs
// the token, so this can't be sent before msg_accepted.
void send_client_info() {
  rider_info r;
  own_rider_info(&r);
  char text[net_client_info_text_max + 1];
  int len = proto_rider_info_text(text, net_client_info_text_max, &r);
  uint8_t proof[4];
  proto_login_proof(server_password_set ? server_password : nullptr, client_token, proof);
  uint8_t m[net_receive_size + 64];
  int n = proto_build_client_info(m, client_slot, client_token, proof, text, len);
  memset(proof, 0, sizeof proof);
  if (net_send(client_socket, m, n, &client_server) < 0) console_printf("sendto error (%.100s)\n", net_error_text);
  else console_print("Sending client info\n");
}

void send_state() {
  bike* b = own_bike();
  // At 128 ticks a second, every fourth tick makes 32 states a second. Without a race slot there
  // is nothing to send.
  if (client_race_slot == 40 || client_slot == 40 || !b || race_state.tick % 4 != 0) return;
  uint8_t frame[rider_state_frame_size];
  bike_pack_state(b, frame);
  uint8_t m[64];
  send_bytes(m, proto_build_state(m, client_slot, client_token, client_race_id, client_highest_server_tick,
                                  race_state.tick, frame));
}

int client_queue_reliable(int sub_type, const void* payload, int length) {
  if (client_socket < 0) {
    console_print("Not connected to server\n");
    return 0;
  }
  reliable_record r;
  r.send_time = 0;
  r.sequence = client_out_sequence;
  // The slot and token are written in now, so a message queued before the server has accepted us
  // carries slot 40.
  r.length = proto_build_reliable(r.bytes, client_slot, client_token, client_out_sequence, sub_type, payload, length);
  // The payload was too long. Leaving before the increment keeps the sequence without a gap, which
  // an in-order receiver would wait on.
  if (r.length == 0) return 0;
  client_out_sequence++;
  reliable_queue.push_back(r);
  return 1;
}

int client_reliable_pending() { return (int)reliable_queue.size(); }

int client_race_clock_running() { return !client_socket_open || client_last_server_tick > 0; }

void client_request_restart() {
  if (client_socket < 0) return;
  send_simple(msg_restart_request, 1);
  console_print("Requesting restart\n");
}

// Sends one disconnect message without waiting for a reply, since the reset closes the socket
// straight away. client_leaving, in contrast, repeats it until the server answers.
void client_disconnect() {
  if (client_socket >= 0) {
    uint8_t m[16];
    int n = proto_build_disconnect(m, client_slot, client_token);
    if (net_send(client_socket, m, n, &client_server) < 0) console_printf("sendto error (%.100s)\n", net_error_text);
    else console_print("Disconnecting\n");
  }
  client_reset();
}

void sockets_release() { net_cleanup(); }

void update_client() {
  // 1-2.
  if (!server_address[0]) return;
  if (client_socket < 0) {
    if (!net_resolve(&client_server, server_address, net_default_port)) {
      console_print("Can't resolve address\n");
      // Clearing the address gives up on it; otherwise the lookup would be repeated at every tick.
      server_address[0] = 0;
      return;
    }
    client_socket = net_open();
    if (client_socket < 0) {
      console_print("Can't create socket\n");
      return;
    }
    client_socket_open = 1;
    client_state = client_connecting;
    // The connect message goes out right here, so the timer starts now and the repeat further down
    // waits a full second.
    client_send_time = game_clock;
    uint8_t m[16];
    send_bytes(m, proto_build_connect(m, server_password_set));
    console_print("Contacting server\n");
  }

  // 3-5.
  if (client_last_server_tick > 0 && client_last_server_tick < INT_MAX) client_last_server_tick++;
  bike* own = own_bike();
  if (client_race_slot >= 0 && client_race_slot < 40 && own) {
    uint8_t frame[rider_state_frame_size];
    bike_pack_state(own, frame);
    // Our own frames are kept for every tick, though only every fourth is sent. This comes before
    // receiving, which may change the race tick.
    rider_state_history_append(client_slot, race_state.tick, frame);
  }
  client_receive();
  if (client_socket < 0) return;

  // 6. Only the oldest reliable message is ever in flight.
  if (!reliable_queue.empty() && game_clock > reliable_queue[0].send_time) {
    // Sent again every half second until acknowledged.
    reliable_queue[0].send_time = game_clock + 0.5;
    send_bytes(reliable_queue[0].bytes, reliable_queue[0].length);
  }

  // 7-8.
  if (client_state != client_racing && game_clock - client_send_time < 1.0) return;
  client_send_time = game_clock;
  uint8_t m[64];
  switch (client_state) {
    case client_connecting:
      send_bytes(m, proto_build_connect(m, server_password_set));
      console_print("Contacting server\n");
      break;
    case client_introduced:
      send_client_info();
      break;
    case client_track_known:
      send_simple(msg_track_ack, client_race_id);
      console_print("Sending track acknowledgment\n");
      break;
    case client_receiving_riders:
      send_bytes(m, proto_build_bike_ack(m, client_slot, client_token, client_race_id, client_highest_info_slot));
      console_printf("Sending bike acknowledgment %d\n", client_highest_info_slot);
      break;
    case client_waiting_clock:
      send_simple(msg_ready, client_race_id);
      break;
    case client_racing: {
      // Looked up again because the datagrams just received may have brought a new slot or
      // restarted the race with other bikes.
      own = own_bike();
      if (client_slot != 40 && client_race_slot != 40 && own) {
        int next = bike_get_next_gate(own);
        // The next gate changes when one is passed: going from 4 to 5 reports position 4 with its
        // time. At 0 no gate has been passed, so the value is only remembered.
        if (next != client_last_gate) {
          client_last_gate = next;
          if (next >= 1) {
            uint8_t payload[12];
            proto_build_gate_passed(payload, client_race_id, next - 1, bike_get_gate_tick(own, next - 1));
            client_queue_reliable(rel_gate, payload, 12);
          }
        }
        send_state();
        // While the file list or the bike setup is open the rider may still be choosing; the flag
        // stays set and the info goes out after the menu is left.
        if (client_rider_info_changed && menu_screen != menu_file_list && menu_screen != menu_bike_setup) {
          rider_info r;
          own_rider_info(&r);
          char text[net_reliable_info_text_max + 1];
          int len = proto_rider_info_text(text, net_reliable_info_text_max, &r);
          client_queue_reliable(rel_client_info, text, len);
          client_rider_info_changed = 0;
        }
      }
      break;
    }
    case client_restarting:
      send_simple(msg_restart_ack, client_race_id);
      console_print("Sending restart\n");
      break;
    case client_leaving:
      send_bytes(m, proto_build_disconnect(m, client_slot, client_token));
      console_print("Disconnecting\n");
      break;
    default:
      break;
  }
}
