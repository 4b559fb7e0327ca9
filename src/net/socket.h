// UDP sockets: resolving "host[:port]" into an IPv4 address, one non-blocking datagram
// socket, sending, receiving, closing. Failures leave the name of the last socket error
// (spelled like its WinSock counterpart) in net_error_text for the client's messages;
// nothing is logged here. The multiplayer client and start-up/shutdown call these.
#pragma once

#include <cstdint>

constexpr int net_default_port = 19800;

// A length (16) followed by an IPv4 socket address (family, port in network byte
// order, 4-byte address); 36 bytes in all, the rest zero.
struct net_address {
  int length;
  uint8_t data[32];
};

// Empty, or the error name of the last failed socket call ("WSAECONNRESET", ...).
extern char net_error_text[64];

// 1 when the host of name resolves; the text after the last ':' is the port when it
// reads as a number, otherwise the whole name is the host and default_port is used.
int net_resolve(net_address* out, const char* name, int default_port);
// The host and port net_resolve looks up for name (host cut to host_size - 1).
void net_split_name(const char* name, int default_port, char* host, int host_size, int* port);
// A non-blocking UDP socket, or -1 (error text set).
int net_open();
// Bytes sent, or -1 with the error text set.
int net_send(int sock, const void* bytes, int length, const net_address* to);
// Datagram length, or -1 when nothing is waiting (error text empty) or on an error
// (error text set). A datagram longer than size is cut to size.
int net_receive(int sock, void* buffer, int size, net_address* from);
void net_close(int sock);
// Releases the sockets library if it was started (program end).
void net_cleanup();

// 1 when both hold the same IPv4 address and port.
int net_address_equal(const net_address* a, const net_address* b);
// The address as "a.b.c.d:port" (logs and tests).
void net_address_text(const net_address* a, char* out, int size);
// Builds the address of an IPv4 address in host byte order and a port.
void net_address_make(net_address* out, uint32_t ipv4, int port);
