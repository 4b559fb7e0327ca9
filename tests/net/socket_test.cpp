// UDP sockets on loopback only: name splitting, numeric resolving, an empty socket,
// a datagram there and back with the sender's address, and error names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>

#include "net/socket.h"
#include "support/net_fake_server.h"

// The name is split at its last colon, and only if the rest is a number that a port can hold.
// Otherwise the whole name stays the host and the default port is used, so "host:70000" keeps its
// tail, while port 0 is taken as given.
TEST(Socket, NamesSplitIntoHostAndPort) {
  struct row {
    const char* name;
    const char* host;
    int port;
  } rows[] = {
      {"host:2000", "host", 2000},
      {"host", "host", net_default_port},
      {"host:abc", "host:abc", net_default_port},
      {"host:", "host:", net_default_port},
      {"fe80::1", "fe80:", 1},  // the last colon's tail is a number
      {"fe80::abcd", "fe80::abcd", net_default_port},
      {"a:b:300", "a:b", 300},
      {"host:70000", "host:70000", net_default_port},
      {"host:-1", "host:-1", net_default_port},
      {"127.0.0.1:0", "127.0.0.1", 0},
  };
  for (const row& r : rows) {
    char host[64];
    // No row expects -1, so a port that is never written cannot pass.
    int port = -1;
    net_split_name(r.name, net_default_port, host, sizeof host, &port);
    EXPECT_STREQ(host, r.host) << r.name;
    EXPECT_EQ(port, r.port) << r.name;
  }
}

TEST(Socket, NumericAddressesResolveWithTheirPort) {
  net_address a, b;
  ASSERT_TRUE(net_resolve(&a, "127.0.0.1:2000", net_default_port));
  EXPECT_EQ(a.length, 16);
  EXPECT_EQ(sizeof a, 36u);
  char text[64];
  net_address_text(&a, text, sizeof text);
  EXPECT_STREQ(text, "127.0.0.1:2000");
  ASSERT_TRUE(net_resolve(&b, "127.0.0.1", net_default_port));
  net_address_text(&b, text, sizeof text);
  EXPECT_STREQ(text, "127.0.0.1:19800");
  // The host is the same but the ports are 2000 and 19800, so equality must include the port.
  EXPECT_FALSE(net_address_equal(&a, &b));
  net_address c;
  // The address is given as a plain number with its first part highest: 0x7f000001 is 127.0.0.1.
  net_address_make(&c, 0x7f000001u, 2000);
  EXPECT_TRUE(net_address_equal(&a, &c));
  // The bytes after the socket address stay zero.
  for (int i = 16; i < 32; i++) EXPECT_EQ(a.data[i], 0) << i;
}

TEST(Socket, EmptySocketReceivesNothingWithoutAnError) {
  int s = net_open();
  ASSERT_GE(s, 0);
  char buf[64];
  net_address from;
  // The planted text proves that the receive clears it. Both an empty socket and a failure return
  // -1, and only the error text tells them apart.
  snprintf(net_error_text, sizeof net_error_text, "stale");
  EXPECT_EQ(net_receive(s, buf, sizeof buf, &from), -1);
  EXPECT_STREQ(net_error_text, "");
  net_close(s);
}

TEST(Socket, DatagramThereAndBackOnLoopback) {
  fake_server fs;
  ASSERT_TRUE(fake_server_open(&fs));
  net_address server;
  ASSERT_TRUE(net_resolve(&server, ("127.0.0.1:" + std::to_string(fs.port)).c_str(), net_default_port));
  int s = net_open();
  ASSERT_GE(s, 0);
  ASSERT_EQ(net_send(s, "hello", 5, &server), 5);
  std::vector<std::vector<uint8_t>> got;
  // The receive does not wait, so the test polls, sleeping a millisecond after each empty try and
  // giving up after 200.
  for (int i = 0; i < 200 && got.empty(); i++) {
    got = fake_server_drain(&fs);
    if (got.empty()) usleep(1000);
  }
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(std::string(got[0].begin(), got[0].end()), "hello");
  // At 2000 bytes the datagram is longer than the 1023-byte buffer below, and the receive must
  // return the part that fits instead of an error.
  fake_server_send(&fs, std::vector<uint8_t>(2000, 'x'));
  char buf[1023];
  net_address from;
  int n = -1;
  for (int i = 0; i < 200 && n < 0; i++) {
    n = net_receive(s, buf, sizeof buf, &from);
    if (n < 0) usleep(1000);
  }
  EXPECT_EQ(n, 1023);  // cut to the buffer
  EXPECT_TRUE(net_address_equal(&from, &server));
  EXPECT_EQ(from.length, 16);
  net_close(s);
  fake_server_close(&fs);
}

TEST(Socket, FailuresNameTheirError) {
  int s = net_open();
  ASSERT_GE(s, 0);
  // The closed handle makes the following send and receive fail at once, without depending on the
  // network.
  net_close(s);
  net_address a;
  net_address_make(&a, 0x7f000001u, 9);
  EXPECT_EQ(net_send(s, "x", 1, &a), -1);
  EXPECT_STREQ(net_error_text, "WSAENOTSOCK");
  char buf[8];
  EXPECT_EQ(net_receive(s, buf, sizeof buf, &a), -1);
  EXPECT_STREQ(net_error_text, "WSAENOTSOCK");
  // The next call that works clears it.
  s = net_open();
  ASSERT_GE(s, 0);
  EXPECT_STREQ(net_error_text, "");
  net_close(s);
}
