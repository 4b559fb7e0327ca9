// Multiplayer screen: "Connect" hands the server name to the client and keeps the
// history of names, page up and page down walk that history in the "Server" field,
// "Disconnect" leaves the server (at once while still contacting it, through the
// client's goodbye otherwise), and "Request Restart" sends the request only while
// racing. The client runs for real against a fake server on loopback.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/cmdline.h"
#include "game/mainloop.h"
#include "game/race.h"
#include "game/settings.h"
#include "game/util.h"
#include "net/client.h"
#include "net/protocol.h"
#include "support/files_roots.h"
#include "support/hud_frame.h"
#include "support/menus_keys.h"
#include "support/net_fake_server.h"
#include "support/render_fixtures.h"
#include "support/settings_reset.h"
#include "ui/menu.h"
#include "ui/menu_multiplayer.h"

namespace {

// Works the multiplayer screen by key presses while the client talks to a fake server in the same
// process, so results show both in the client's globals and in the packets received. A Connect
// press only leaves a name in server_address; the socket opens on the next update_client, so tests
// that need a connection must run that step. The heard helper then collects what the server got.
// The drawing test at the end reuses the same fixture but needs a display, and compares pictures
// drawn in two client states.
constexpr int page_up = event_key_base + 0x149;
constexpr int page_down = event_key_base + 0x151;

typedef std::vector<uint8_t> bytes;

class MultiplayerMenu : public ::testing::Test {
 protected:
  std::unique_ptr<files_temp_roots> roots;  // removed with the fixture
  fake_server fs;
  void SetUp() override {
    roots = std::make_unique<files_temp_roots>();
    settings_restore_defaults();
    menus_install_keys();
    menu_keys[menu_key_page_up] = page_up;
    menu_keys[menu_key_page_down] = page_down;
    memset(server_name_history, 0, sizeof server_name_history);
    // -1 means that no history entry has been walked to yet; entry 0 is the newest.
    server_history_cursor = -1;
    client_reset();
    render_console_clear();
    // The clock starts at a fixed value, and a test that needs time to pass moves it by hand.
    game_clock = 100;
    ASSERT_TRUE(fake_server_open(&fs));
    menu_screen = menu_multiplayer;
    menu_row = 0;
    menu_changed = 0;
  }
  void TearDown() override {
    client_reset();
    fake_server_close(&fs);
    memset(server_name_history, 0, sizeof server_name_history);
    memset(online_gate_assignments, 0, sizeof online_gate_assignments);
    menu_screen = -1;
    roots.reset();
  }
  static void press(int code) {
    menu_changed = 0;
    menu_key(code);
  }
  void set_history(std::initializer_list<const char*> names) {
    memset(server_name_history, 0, sizeof server_name_history);
    int i = 0;
    for (const char* n : names) snprintf(server_name_history[i++], server_history_size, "%s", n);
  }
  std::string server_text() const { return setting_server_name.text; }
  // Everything the fake server heard after a short wait.
  std::vector<bytes> heard() {
    // Two milliseconds let packets sent over loopback arrive before the server's queue is emptied.
    usleep(2000);
    return fake_server_drain(&fs);
  }
  // Connects the client to the fake server (one step: the socket opens, contact sent).
  void open_client() {
    snprintf(server_address, sizeof server_address, "127.0.0.1:%d", fs.port);
    update_client();
    ASSERT_EQ(client_socket_open, 1);
    // This check also takes the contact packet out of the server's queue, so later calls of heard
    // see only what was sent after connecting.
    ASSERT_FALSE(heard().empty());
  }
};

// The cases cover a name already in front, which is not stored twice, a new name, which pushes the
// others down, and an empty one, which is not stored but still goes to the client.
TEST_F(MultiplayerMenu, ConnectKeepsTheHistoryAndHandsTheNameToTheClient) {
  struct {
    const char* text;
    std::vector<const char*> before;
    std::vector<const char*> after;  // entries 0.. (the rest empty)
  } cases[] = {
      {"same.example", {"same.example", "b"}, {"same.example", "b"}},
      {"new.example", {"a", "b"}, {"new.example", "a", "b"}},
      {"", {"a"}, {"a"}},
  };
  for (auto& c : cases) {
    memset(server_name_history, 0, sizeof server_name_history);
    for (size_t i = 0; i < c.before.size(); i++) snprintf(server_name_history[i], 128, "%s", c.before[i]);
    // Any value other than -1 would do: it makes the reset of the walk visible when a name is
    // added.
    server_history_cursor = 4;
    text_field_set(&setting_server_name, c.text);
    menu_screen = menu_multiplayer;
    menu_row = 1;
    press(menus_enter);
    EXPECT_EQ(menu_screen, menu_none) << c.text;
    EXPECT_EQ(menu_row, 0);
    EXPECT_STREQ(server_address, c.text);
    for (int i = 0; i < server_history_count; i++)
      EXPECT_STREQ(server_name_history[i], i < (int)c.after.size() ? c.after[(size_t)i] : "") << c.text << " " << i;
    if (c.after.size() > c.before.size()) {
      EXPECT_EQ(server_history_cursor, -1);
    }
    // No client step has run, so the address is still waiting; it is cleared so that the next case
    // starts without one.
    server_address[0] = 0;
  }

  // A full history drops its oldest entry.
  for (int i = 0; i < server_history_count; i++) snprintf(server_name_history[i], 128, "h%d", i);
  text_field_set(&setting_server_name, "newest");
  menu_screen = menu_multiplayer;
  menu_row = 1;
  press(' ');
  EXPECT_STREQ(server_name_history[0], "newest");
  EXPECT_STREQ(server_name_history[1], "h0");
  EXPECT_STREQ(server_name_history[15], "h14");

  // The client takes the address on its next step and contacts the server.
  char address[64];
  snprintf(address, sizeof address, "127.0.0.1:%d", fs.port);
  text_field_set(&setting_server_name, address);
  menu_screen = menu_multiplayer;
  menu_row = 1;
  press(menus_enter);
  // The press alone opens nothing; the socket and the first packet come from this step.
  update_client();
  EXPECT_EQ(client_socket_open, 1);
  std::vector<bytes> got = heard();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0][0], msg_connect);
}

// Page up goes to older entries with higher indexes, page down to newer ones. With cursor -1 and
// "alpha" already in the field, page up passes entry 0 and shows "beta" at 1. The walk stops at
// the last filled entry, and page down from 0 returns to -1 without changing the text.
TEST_F(MultiplayerMenu, PageUpAndDownWalkTheHistory) {
  struct {
    std::vector<const char*> history;
    int cursor;
    const char* text;
    int key;
    int cursor_after;
    const char* text_after;
  } cases[] = {
      {{"alpha", "beta", "gamma", "delta"}, -1, "typed", page_up, 0, "alpha"},
      {{"alpha", "beta", "gamma", "delta"}, -1, "alpha", page_up, 1, "beta"},  // the shown entry is passed
      {{"alpha"}, -1, "alpha", page_up, 0, "alpha"},                            // nothing older
      {{"alpha", "beta", "gamma", "delta"}, 3, "delta", page_up, 3, "delta"},
      {{"alpha", "beta", "gamma", "delta"}, 3, "delta", page_down, 2, "gamma"},
      {{"alpha", "beta", "gamma", "delta"}, 0, "alpha", page_down, -1, "alpha"},
      {{"alpha", "beta"}, -1, "typed", page_down, -1, "typed"},
      {{}, -1, "typed", page_up, -1, "typed"},
  };
  for (auto& c : cases) {
    memset(server_name_history, 0, sizeof server_name_history);
    for (size_t i = 0; i < c.history.size(); i++) snprintf(server_name_history[i], 128, "%s", c.history[i]);
    server_history_cursor = c.cursor;
    text_field_set(&setting_server_name, c.text);
    // The text cursor stands at the end of the old text, which matters when the new one is
    // shorter: going from "alpha" to "beta" it must come down from 5 to at most 4.
    setting_server_name.cursor = (int)strlen(c.text);
    menu_row = 3;
    press(c.key);
    EXPECT_EQ(server_history_cursor, c.cursor_after) << c.text << " cursor " << c.cursor;
    EXPECT_EQ(server_text(), c.text_after) << c.text << " cursor " << c.cursor;
    EXPECT_LE(setting_server_name.cursor, (int)strlen(setting_server_name.text));
    EXPECT_EQ(menu_screen, menu_multiplayer);
  }

  // The oldest entry is the end of the walk.
  for (int i = 0; i < server_history_count; i++) snprintf(server_name_history[i], 128, "h%d", i);
  // The first press reaches 15; the second must stay there, since 15 is the last index of the
  // array.
  server_history_cursor = 14;
  menu_row = 3;
  press(page_up);
  press(page_up);
  EXPECT_EQ(server_history_cursor, 15);
  EXPECT_EQ(server_text(), "h15");

  // Other presses edit the text.
  text_field_set(&setting_server_name, "ab");
  setting_server_name.cursor = 2;
  press('c');
  EXPECT_EQ(server_text(), "abc");
}

TEST_F(MultiplayerMenu, DisconnectLeavesAtOnceWhileContactingElseThroughTheGoodbye) {
  open_client();
  ASSERT_EQ(client_state, client_connecting);
  menu_row = 1;
  press(menus_enter);
  // The socket is closed by the press itself, with no client step in between.
  EXPECT_EQ(client_socket_open, 0);
  EXPECT_LT(client_socket, 0);
  EXPECT_TRUE(render_console_contains("Disconnected"));
  EXPECT_EQ(menu_screen, menu_multiplayer) << "the screen stays open";
  EXPECT_TRUE(heard().empty()) << "nothing said while only contacting";

  open_client();
  // The state, slot and token are set by hand to stand for a client the server has accepted. The
  // menu row is still 1, because the first press left the screen open.
  client_state = client_introduced;
  client_slot = 3;
  client_token = 0x5555;
  press(menus_enter);
  EXPECT_EQ(client_state, client_leaving);
  EXPECT_EQ(client_socket_open, 1);
  EXPECT_EQ(menu_screen, menu_multiplayer);
  // The press only moves the client to leaving and keeps the socket open; after this step the
  // goodbye must be the last packet the server received.
  game_clock += 2;
  update_client();
  std::vector<bytes> got = heard();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back()[0], msg_disconnect);
}

TEST_F(MultiplayerMenu, RequestRestartOnlyWhileRacingAndAlwaysClosesTheMenu) {
  struct {
    int open, state;
    int sent;
  } cases[] = {
      {0, client_connecting, 0},
      {1, client_introduced, 0},
      {1, client_waiting_clock, 0},
      {1, client_racing, 1},
  };
  for (auto& c : cases) {
    // Each case begins with a closed client, so neither a socket nor a console line from the case
    // before can affect it.
    client_reset();
    render_console_clear();
    if (c.open) open_client();
    // Set after open_client, because that runs a client step which starts from the connecting
    // state.
    client_state = c.state;
    client_slot = 7;
    client_token = 0x1234;
    menu_screen = menu_multiplayer;
    menu_row = 2;
    press(menus_enter);
    EXPECT_EQ(menu_screen, menu_none) << c.state;
    EXPECT_EQ(menu_row, 0);
    std::vector<bytes> got = heard();
    if (!c.sent) {
      EXPECT_TRUE(got.empty()) << c.state;
      EXPECT_FALSE(render_console_contains("Requesting restart"));
      continue;
    }
    ASSERT_EQ(got.size(), 1u);
    // One type byte and three 4-byte integers make 13 bytes: the slot at offset 1, the token at 5
    // and the value 1 at 9.
    ASSERT_EQ(got[0].size(), 13u);
    EXPECT_EQ(got[0][0], msg_restart_request);
    EXPECT_EQ(fs_int_at(got[0], 1), 7);
    EXPECT_EQ(fs_int_at(got[0], 5), 0x1234);
    EXPECT_EQ(fs_int_at(got[0], 9), 1);
    EXPECT_TRUE(render_console_contains("Requesting restart"));
  }
}

TEST_F(MultiplayerMenu, BackReturnsToTheMainMenu) {
  menu_row = 1;
  // From row 1 this moves to row 0, the Back button.
  press(menus_up);
  press(menus_enter);
  EXPECT_EQ(menu_screen, menu_main);
}

// ---- Drawing -----------------------------------------------------------------------------

class MultiplayerDraw : public MultiplayerMenu {
 protected:
  void SetUp() override {
    // The skip returns before the base SetUp, so no folders are made and no server is opened when
    // nothing can be drawn.
    if (!hud_gl_ready()) GTEST_SKIP() << "no display or no built game";
    MultiplayerMenu::SetUp();
  }
};

TEST_F(MultiplayerDraw, RiderTableOnlyWhileRacing) {
  text_field_set(&setting_server_name, "race.example");
  memset(online_gate_assignments, 0, sizeof online_gate_assignments);
  online_gate_assignments[0] = gate_human;
  online_gate_assignments[4] = gate_network;
  online_gate_assignments[9] = gate_network;
  online_gate_assignments[12] = gate_robot;  // not listed
  snprintf(client_rider_infos[0].name, sizeof client_rider_infos[0].name, "Me");
  snprintf(client_rider_infos[0].number, sizeof client_rider_infos[0].number, "1");
  snprintf(client_rider_infos[0].bike, sizeof client_rider_infos[0].bike, "kx250f");
  snprintf(client_rider_infos[4].name, sizeof client_rider_infos[4].name, "Other Rider");
  snprintf(client_rider_infos[4].number, sizeof client_rider_infos[4].number, "55");
  snprintf(client_rider_infos[9].name, sizeof client_rider_infos[9].name, "Third");
  client_slot_ping[0] = 0;
  client_slot_ping[4] = 3;
  client_slot_ping[9] = 20;

  // Draws the menu in the given client state and counts the sampled pixels below the Server field
  // that differ from the background, taking every second pixel both ways.
  auto painted_below_field = [&](int state, const char* png) {
    client_state = state;
    hud_frame frame(800, 600);
    // The menu's window size must match the frame, or the widgets would be laid out for another
    // picture.
    window_size[0] = 800;
    window_size[1] = 600;
    menu_row = 3;
    draw_menu();
    frame.read();
    if (const char* dir = getenv("KV_MENU_PNG_DIR")) frame.write_png(std::string(dir) + "/" + png);
    // The background sample lies at x 790, to the right of the scanned columns, which end before
    // 760.
    const unsigned char* bg = frame.at(790, 300);
    int differing = 0;
    // The field's rectangle is read after draw_menu has laid it out; starting 20 pixels lower
    // keeps the field itself out of the count.
    for (int y = setting_server_name.rect.y1 + 20; y < 580; y += 2)
      for (int x = 40; x < 760; x += 2) {
        const unsigned char* p = frame.at(x, y);
        differing += p[0] != bg[0] || p[1] != bg[1] || p[2] != bg[2];
      }
    return differing;
  };
  open_client();
  int racing = painted_below_field(client_racing, "multiplayer_racing.png");
  int waiting = painted_below_field(client_waiting_clock, "multiplayer_waiting.png");
  EXPECT_GT(racing, 1000);
  // Exactly zero: while waiting for the clock, nothing at all may be painted where the table goes.
  EXPECT_EQ(waiting, 0);
  // The rectangles used from here on come from the drawing above, so this part has to follow it.
  // The list holds four widgets and ends with a null pointer.
  widget_list list = menu_widget_list(menu_multiplayer);
  ASSERT_NE(list, nullptr);
  for (int i = 0; i < 4; i++) EXPECT_LT(list[i]->x0, list[i]->x1) << i;
  EXPECT_EQ(list[4], nullptr);
  for (int i = 0; list[i]; i++) {
    // Starting from -1 means the hover itself must set the row, even for widget 0.
    menu_row = -1;
    menus_mouse((list[i]->x0 + list[i]->x1) / 2, (list[i]->y0 + list[i]->y1) / 2);
    update_menu_hover();
    EXPECT_EQ(menu_row, i);
  }
}

}  // namespace
