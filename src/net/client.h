// The multiplayer client: one step per fixed tick (update_client, from the main loop),
// the connection values the race, HUD, menus and console read, disconnecting, and the
// reliable channel the console's chat uses.
#pragma once

#include <cstdint>

#include "net/protocol.h"
#include "net/socket.h"

extern int client_socket_open;     // 1 while a socket to a server is open
extern int client_race_slot;       // 40 = not racing (spectator)
extern int client_last_server_tick;  // the estimate of the server's current tick, 0 = none

void update_client();
// Sends the disconnect message when connected, closes the socket, resets the client.
void client_disconnect();
// Releases the sockets library at shutdown.
void sockets_release();

// Connection states.
enum client_states {
  client_connecting = 0,
  client_introduced = 3,
  client_track_known = 5,
  client_receiving_riders = 7,
  client_waiting_clock = 9,
  client_racing = 11,
  client_restarting = 14,
  client_leaving = 15
};

extern int client_socket;            // -1 = none
extern net_address client_server;    // the resolved server address
extern int client_state;
extern double client_send_time;      // game clock of the last timed send
extern int client_slot;              // 40 = none
extern int client_token;
extern int client_race_id;
extern int client_race_length;       // ticks, 0 = laps only
extern int client_laps;
extern int client_start_tick;
extern char client_track_folder[256];
extern uint8_t client_track_digest[20];
extern int client_highest_info_slot;  // 40 = none
extern int client_highest_server_tick;
extern int client_last_gate;          // gate-order position last reported
extern int client_out_sequence;
extern int client_in_sequence;
extern int client_rider_info_changed;  // set by the menus when the rider changes online
extern int client_arcade_not_allowed;  // from the server's rules
extern rider_info client_rider_infos[40];
extern int client_slot_last_tick[40];  // race tick of the slot's last state frame
extern int client_slot_ping[40];       // ticks

// Every connection value back to offline; both queues emptied; the socket closed.
void client_reset();
// Processes every datagram waiting on the socket.
void client_receive();
void send_client_info();
void send_state();
// Queues a reliable message of a sub-type; "Not connected to server" and 0 when no
// socket is open or the payload does not fit. 1 when queued.
int client_queue_reliable(int sub_type, const void* payload, int length);
// Sends the restart request once and prints "Requesting restart".
void client_request_restart();
// Reliable messages waiting for the server's acknowledgment (tests, HUD).
int client_reliable_pending();
// 1 when the race clock may tick: offline, or online once the server's clock is known.
int client_race_clock_running();

// What starts the race when the server gives the client its slot: restart_race on the
// online gate assignments with the server's track, length, laps and start tick.
// Tests replace it.
extern void (*client_race_starter)();
