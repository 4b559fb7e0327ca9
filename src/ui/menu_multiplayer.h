// The Multiplayer screen (screen 12): connecting to and leaving a race server, asking
// it to restart the race, the history of server names entered, and the riders of the
// online race with their pings. menu.cpp dispatches to it.
#pragma once

#include "ui/widgets.h"

// -1 while not browsing the history, else the entry shown (0 the newest .. 15).
extern int server_history_cursor;

void draw_multiplayer_menu();
void multiplayer_menu_key(int code);
widget_list multiplayer_widgets();
