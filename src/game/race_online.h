// What the race reads of the multiplayer client beyond net/client.h: the local
// client's slot and, per slot, the race tick of the last packet heard from it. Weak
// stand-ins live in net/placeholders_race.cpp until the client defines them.
#pragma once

extern int client_slot;                    // the local client's slot, 40 for none
extern int client_slot_last_tick[40];      // race tick of the slot's last packet
