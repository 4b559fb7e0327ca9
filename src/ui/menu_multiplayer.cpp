// The Multiplayer screen (screen 12): "Connect" hands the "Server" text to the client
// (which connects on its next step) and remembers it in the server name history,
// "Disconnect" leaves the server, "Request Restart" asks a racing server to restart,
// page up and page down in the "Server" field walk the history, and while racing
// online a table lists the riders with their pings. The password given with
// --password is the client's alone: this screen never shows or stores it.
// menu.cpp calls the draw and key functions.
#include "ui/menu_multiplayer.h"

#include <GL/gl.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "game/cmdline.h"
#include "game/mainloop.h"
#include "game/race.h"
#include "game/settings.h"
#include "game/util.h"
#include "net/client.h"
#include "net/protocol.h"
#include "net/socket.h"
#include "render/font.h"
#include "ui/menu.h"
#include "ui/widget_input.h"

int server_history_cursor = -1;

namespace {

widget_button mp_back = {"Back to Main Menu", {}};
widget_button mp_connect = {"Connect", {}};
widget_button mp_restart = {"Request Restart", {}};
widget_rect* mp_rects[5] = {&mp_back.rect, &mp_connect.rect, &mp_restart.rect, &setting_server_name.rect, nullptr};

const float white[4] = {1, 1, 1, 1};

void history_push(const char* text) {
  if (!text[0] || strcmp(text, server_name_history[0]) == 0) return;
  memmove(server_name_history[1], server_name_history[0], (server_history_count - 1) * sizeof server_name_history[0]);
  snprintf(server_name_history[0], sizeof server_name_history[0], "%s", text);
  server_history_cursor = -1;
}

void connect_pressed() {
  const char* text = setting_server_name.text ? setting_server_name.text : "";
  history_push(text);
  // The client reads server_address on its next step; an empty text connects nowhere.
  snprintf(server_address, sizeof server_address, "%.127s", text);
  menu_go(menu_none);
}

void disconnect_pressed() {
  if (client_state != client_connecting) {
    client_state = client_leaving;  // the client says goodbye and goes offline
    return;
  }
  console_print("Disconnected\n");
  client_reset();  // closes the socket
}

void restart_pressed() {
  if (client_socket_open && client_socket >= 0 && client_state == client_racing) {
    uint8_t m[16];
    int n = proto_build_ids(m, msg_restart_request, client_slot, client_token, 1);
    if (net_send(client_socket, m, n, &client_server) >= 0) console_print("Requesting restart\n");
    else if (net_error_text[0]) console_printf("sendto error (%.100s)", net_error_text);
  }
  menu_go(menu_none);
}

void history_show(int entry) {
  text_field_set(&setting_server_name, server_name_history[entry]);
}

void server_field_key(int code) {
  widget_text_field* field = &setting_server_name;
  const char* text = field->text ? field->text : "";
  if (menu_is_key(code, menu_key_page_up)) {
    int c = server_history_cursor + 1 > server_history_count - 1 ? server_history_count - 1 : server_history_cursor + 1;
    if (c == 0 && server_name_history[0][0] && strcmp(server_name_history[0], text) == 0) c = 1;
    if (!server_name_history[c][0]) {
      server_history_cursor = c - 1;
    } else {
      server_history_cursor = c;
      history_show(c);
    }
  } else if (menu_is_key(code, menu_key_page_down)) {
    if (server_history_cursor == 0) {
      server_history_cursor = -1;
    } else if (server_history_cursor > 0) {
      server_history_cursor--;
      history_show(server_history_cursor);
    }
  } else {
    text_field_input(field, code);
    return;
  }
  if (field->text) {
    int len = (int)strlen(field->text);
    if (field->cursor > len) field->cursor = len;
    if (field->cursor < 0) field->cursor = 0;
  }
  text_field_input(field, code);
}

// The riders of the online race: slot, ping, plate, bike and name.
void draw_rider_table() {
  const float head[4] = {0, 0, 0, 0.25f};
  const float stripe[4] = {1, 1, 1, 0.25f};
  draw_rect(head, 0, 0, 39.5f, 1);
  text_draw_centered_shadow_rgba(1, 1, 1, 1, 0.5f, 4, "Slot");
  text_draw_centered_shadow_rgba(1, 1, 1, 1, 4, 8, "Ping");
  text_draw_centered_shadow_rgba(1, 1, 1, 1, 8, 12, "No.");
  text_draw_centered_shadow_rgba(1, 1, 1, 1, 12, 20, "Bike");
  text_draw_centered_shadow_rgba(1, 1, 1, 1, 20, 39.5f, "Name");
  glTranslatef(0, -1, 0);
  int k = 0;
  for (int i = 0; i < max_riders; i++) {
    int a = online_gate_assignments[i];
    if (a != gate_human && a != gate_network) continue;
    if (k++ & 1) draw_rect(stripe, 0, 0, 39.5f, 1);
    const rider_info& r = client_rider_infos[i];
    char text[32];
    snprintf(text, sizeof text, "%d", i);
    text_draw_centered_shadow_rgba(white[0], white[1], white[2], white[3], 0.5f, 4, text);
    snprintf(text, sizeof text, "%d", (int)(client_slot_ping[i] * (1.0 / 128) * 1000));
    text_draw_centered_shadow_rgba(1, 1, 1, 1, 4, 8, text);
    text_draw_centered_shadow_rgba(1, 1, 1, 1, 8, 12, r.number);
    text_draw_centered_shadow_rgba(1, 1, 1, 1, 12, 20, r.bike);
    glTranslatef(20, 0, 0);
    text_draw_shadow_rgba(1, 1, 1, 1, r.name);
    glTranslatef(-20, -1, 0);
  }
}

}  // namespace

widget_list multiplayer_widgets() { return mp_rects; }

void draw_multiplayer_menu() {
  menu_frame f;
  menu_screen_begin(&f, "Multiplayer", &mp_back);
  mp_connect.text = client_socket_open ? "Disconnect" : "Connect";
  menu_at(&f, 0, -3.375f);
  draw_button(&mp_connect, menu_row == 1, &f.cursor, &f.scale, menu_narrow, 0);
  menu_at(&f, 0, -4.75f);
  draw_button(&mp_restart, menu_row == 2, &f.cursor, &f.scale, menu_narrow, 0);
  menu_at(&f, 5.3333335f, -7.625f);
  draw_text_field(&setting_server_name, menu_row == 3, &f.cursor, &f.scale, 32, 0, 0.1875f);
  if (client_socket_open && client_state == client_racing) {
    menu_at(&f, 1.3333335f, -10);
    glPushMatrix();
    draw_rider_table();
    glPopMatrix();
  }
  ui_end();
}

void multiplayer_menu_key(int code) {
  menu_step_row(code, 3);
  switch (menu_row) {
    case 0:
      if (button_pressed(&mp_back, code)) menu_go(menu_main);
      break;
    case 1:
      if (!button_pressed(&mp_connect, code)) break;
      if (client_socket_open) disconnect_pressed();
      else connect_pressed();
      break;
    case 2:
      if (button_pressed(&mp_restart, code)) restart_pressed();
      break;
    case 3: server_field_key(code); break;
    default: break;
  }
}
