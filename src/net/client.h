// The multiplayer client: one step per fixed tick, and what the race reads of it.
#pragma once

extern int client_socket_open;     // 1 while a socket to a server is open
extern int client_race_slot;       // 40 = not racing (warm-up)
extern int client_last_server_tick;

void update_client();
// Sends the disconnect message when connected, closes the socket, resets the client.
void client_disconnect();
// Releases the sockets library at shutdown.
void sockets_release();
