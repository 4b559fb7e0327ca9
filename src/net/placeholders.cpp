// Weak placeholders of the multiplayer client (see game/placeholder.h): never online.
#include "game/placeholder.h"
#include "net/client.h"

KV_PLACEHOLDER int client_socket_open = 0;
KV_PLACEHOLDER int client_race_slot = 40;
KV_PLACEHOLDER int client_last_server_tick = 0;
KV_PLACEHOLDER void update_client() {}
KV_PLACEHOLDER void client_disconnect() {}
KV_PLACEHOLDER void sockets_release() {}
