// UDP sockets over POSIX: getaddrinfo for names, fcntl(O_NONBLOCK), sendto/recvfrom.
// Error names follow the WinSock constants the client's messages show; a call that
// would block or was interrupted leaves the error text empty.
#include "net/socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Resolves names and moves datagrams for sockets whose descriptors the caller holds; the only
// state shared here is the error text and a started flag. Resolving and opening run the one-time
// start, and they, sending and receiving all clear the text first, so it never carries over from
// an earlier call. Addresses travel as net_address records, filled from a sockaddr_in and copied
// back into one before use.
char net_error_text[64];
static int net_started;

// The signal setting applies to the whole process, so once is enough until net_cleanup clears the
// flag.
static void net_start() {
  if (net_started) return;
  net_started = 1;
  signal(SIGPIPE, SIG_IGN);
}

static void net_set_error(int e) {
  const char* name;
  switch (e) {
    case 0:
    case EINTR:
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // Two case labels of equal value do not compile, so this one exists only where the values
    // differ.
    case EWOULDBLOCK:
#endif
      net_error_text[0] = 0;
      return;
    case EFAULT: name = "WSAEFAULT"; break;
    case EINVAL: name = "WSAEINVAL"; break;
    case EINPROGRESS: name = "WSAEINPROGRESS"; break;
    case EBADF:
    case ENOTSOCK: name = "WSAENOTSOCK"; break;
    case EMSGSIZE: name = "WSAEMSGSIZE"; break;
    case EOPNOTSUPP: name = "WSAEOPNOTSUPP"; break;
    case ENETDOWN: name = "WSAENETDOWN"; break;
    case ENETRESET: name = "WSAENETRESET"; break;
    case ECONNREFUSED:
    case ECONNRESET: name = "WSAECONNRESET"; break;
    case EISCONN: name = "WSAEISCONN"; break;
    case ESHUTDOWN: name = "WSAESHUTDOWN"; break;
    case ETIMEDOUT: name = "WSAETIMEDOUT"; break;
    default: name = "Programmer too lazy error"; break;
  }
  snprintf(net_error_text, sizeof net_error_text, "%s", name);
}

void net_address_make(net_address* out, uint32_t ipv4, int port) {
  memset(out, 0, sizeof *out);
  sockaddr_in sin;
  memset(&sin, 0, sizeof sin);
  sin.sin_family = AF_INET;
  sin.sin_port = htons((uint16_t)port);
  sin.sin_addr.s_addr = htonl(ipv4);
  out->length = 16;
  memcpy(out->data, &sin, sizeof sin);
}

// Copies the bytes out because the aliasing rules forbid reading a byte array through a
// sockaddr_in pointer.
static sockaddr_in net_sockaddr(const net_address* a) {
  sockaddr_in sin;
  memcpy(&sin, a->data, sizeof sin);
  return sin;
}

// Compares fields, not raw bytes, so padding in the socket address cannot make equal peers differ.
int net_address_equal(const net_address* a, const net_address* b) {
  sockaddr_in x = net_sockaddr(a), y = net_sockaddr(b);
  return x.sin_family == y.sin_family && x.sin_port == y.sin_port && x.sin_addr.s_addr == y.sin_addr.s_addr;
}

void net_address_text(const net_address* a, char* out, int size) {
  sockaddr_in sin = net_sockaddr(a);
  uint32_t ip = ntohl(sin.sin_addr.s_addr);
  snprintf(out, (size_t)size, "%u.%u.%u.%u:%d", ip >> 24, (ip >> 16) & 255, (ip >> 8) & 255, ip & 255,
           (int)ntohs(sin.sin_port));
}

void net_split_name(const char* name, int default_port, char* host, int host_size, int* port) {
  snprintf(host, (size_t)host_size, "%s", name ? name : "");
  *port = default_port;
  // "host:7000" gives "host" and 7000; "host:x" and "host:70000" stay whole with the default port.
  char* colon = strrchr(host, ':');
  if (!colon) return;
  int p;
  // Read as "%d"; a number outside 0..65535 is no port (it would wrap).
  if (sscanf(colon + 1, "%d", &p) == 1 && p >= 0 && p <= 65535) {
    *port = p;
    *colon = 0;
  }
}

int net_resolve(net_address* out, const char* name, int default_port) {
  net_start();
  net_error_text[0] = 0;
  if (!out || !name) return 0;
  char host[512];
  int port;
  net_split_name(name, default_port, host, sizeof host, &port);
  addrinfo hints;
  memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* res = nullptr;
  // No service is passed, so the port comes from net_split_name instead of the results.
  if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) return 0;
  int ok = 0;
  for (addrinfo* r = res; r; r = r->ai_next)
    if (r->ai_family == AF_INET && r->ai_addrlen >= sizeof(sockaddr_in)) {
      sockaddr_in sin;
      memcpy(&sin, r->ai_addr, sizeof sin);
      net_address_make(out, ntohl(sin.sin_addr.s_addr), port);
      ok = 1;
      break;
    }
  freeaddrinfo(res);
  return ok;
}

int net_open() {
  net_start();
  net_error_text[0] = 0;
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) {
    net_set_error(errno);
    return -1;
  }
  // The current flags are read first so that adding O_NONBLOCK keeps the others.
  int flags = fcntl(s, F_GETFL, 0);
  if (flags < 0 || fcntl(s, F_SETFL, flags | O_NONBLOCK) < 0) {
    // Must come before close, which may overwrite errno.
    net_set_error(errno);
    close(s);
    return -1;
  }
  return s;
}

int net_send(int sock, const void* bytes, int length, const net_address* to) {
  net_error_text[0] = 0;
  if (!to || length < 0) {
    net_set_error(EINVAL);
    return -1;
  }
  sockaddr_in sin = net_sockaddr(to);
  ssize_t n = sendto(sock, bytes, (size_t)length, MSG_NOSIGNAL, (const sockaddr*)&sin, sizeof sin);
  if (n < 0) {
    net_set_error(errno);
    return -1;
  }
  return (int)n;
}

int net_receive(int sock, void* buffer, int size, net_address* from) {
  net_error_text[0] = 0;
  sockaddr_in sin;
  memset(&sin, 0, sizeof sin);
  socklen_t len = sizeof sin;
  // A negative size becomes 0; cast directly to size_t it would turn into a huge length.
  ssize_t n = recvfrom(sock, buffer, (size_t)(size > 0 ? size : 0), 0, (sockaddr*)&sin, &len);
  // Zero is not a failure: an empty datagram returns 0 and still fills in the sender.
  if (n < 0) {
    net_set_error(errno);
    return -1;
  }
  if (from) {
    memset(from, 0, sizeof *from);
    from->length = 16;
    memcpy(from->data, &sin, sizeof sin);
  }
  return (int)n;
}

void net_close(int sock) {
  if (sock >= 0) close(sock);
}

// Closes no socket; it only lets the next net_resolve or net_open run the start again.
void net_cleanup() { net_started = 0; }
