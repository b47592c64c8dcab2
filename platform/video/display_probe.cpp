// Whether the displays the environment names answer, asked without waiting
// on them for ever. Xlib waits for ever for the reply to a connection's
// setup, and so for an X server that takes connections but is stuck
// (stopped, or hung in a driver): before SDL hands an X display to Xlib,
// probeXServer connects as Xlib would and sends the setup request Xlib opens
// with, with the authorisation Xlib would give (ssh's X11 forwarding checks
// it on every connection, and says so on the terminal when it is wrong). Any
// reply counts (Success, Failed, Authenticate): a server that refuses the
// client answers too. A request to end the program (quit_signals.cpp) ends
// the wait.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/video/detail.h"
#include "platform/video/x11/x_authority.h"

namespace {

using Clock = std::chrono::steady_clock;
using plat::detail::Answer;
using plat::detail::XProbe;

constexpr int kSliceMs = 20;  // how often a wait looks for a request to end
constexpr unsigned kFirstTcpPort = 6000;

// Where an X display name ("[protocol/][host]:number[.screen]") points, as
// Xlib reads it: this machine's socket of the display (no host, or "unix"),
// a host's TCP port, or neither (a name Xlib reads otherwise, or not at all).
struct XAddress {
  enum Kind { Local, Tcp, Other } kind = Other;
  std::string host;
  std::string number;  // digits
  unsigned port = 0;   // Tcp
};

XAddress xAddress(const std::string& name) {
  std::string rest = name;
  if (const size_t slash = rest.find('/'); slash != std::string::npos && slash < rest.find(':'))
    rest = rest.substr(slash + 1);  // "unix/:0", "tcp/host:0"
  const size_t colon = rest.rfind(':');
  if (colon == std::string::npos) return {};
  XAddress a;
  a.host = rest.substr(0, colon);
  a.number = rest.substr(colon + 1, rest.find('.', colon) - colon - 1);
  if (a.number.empty() || a.number.find_first_not_of("0123456789") != std::string::npos) return {};
  if (a.host.empty() || a.host == "unix") {
    a.kind = XAddress::Local;
    return a;
  }
  if (a.host.back() == ':') return {};  // DECnet's "node::0"
  if (a.host.size() > 2 && a.host.front() == '[' && a.host.back() == ']') a.host = a.host.substr(1, a.host.size() - 2);
  if (a.number.size() > 5 || std::stoul(a.number) > 65535 - kFirstTcpPort) return {};
  a.kind = XAddress::Tcp;
  a.port = kFirstTcpPort + static_cast<unsigned>(std::stoul(a.number));
  return a;
}

// A socket, closed when it goes.
class Socket {
 public:
  Socket() = default;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() { reset(); }
  int fd() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// What a step of the probe came to.
enum class Step { Done, Failed, Late, Quit };

// Waits until the socket has one of `events` (or an error); Late once the
// deadline has passed.
Step waitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    if (plat::detail::quitRequested()) return Step::Quit;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return Step::Late;
    pollfd p{fd, events, 0};
    const int n = poll(&p, 1, static_cast<int>(std::min<int64_t>(left, kSliceMs)));
    if (n > 0 || (n < 0 && errno != EINTR)) return Step::Done;
  }
}

// Connects a socket of this machine without blocking: a path, or an abstract
// name. Done, Failed (none listens there), or Late: the listener's queue of
// connections is full (where a blocking connect would wait).
Step connectLocal(Socket* s, const std::string& path, bool abstractName) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  const size_t offset = abstractName ? 1 : 0;
  if (path.size() + offset >= sizeof a.sun_path) return Step::Failed;
  std::memcpy(a.sun_path + offset, path.data(), path.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() + !offset);
  s->reset(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (s->fd() < 0) return Step::Failed;
  if (connect(s->fd(), reinterpret_cast<sockaddr*>(&a), length) == 0) return Step::Done;
  const Step step = errno == EAGAIN ? Step::Late : Step::Failed;
  s->reset();
  return step;
}

// The display's socket of this machine, the abstract name first as Xlib
// tries them; a full queue is tried again until the deadline.
Step connectXLocal(Socket* s, const std::string& number, Clock::time_point deadline) {
  const std::string path = "/tmp/.X11-unix/X" + number;
  for (;;) {
    Step step = connectLocal(s, path, true);
    if (step != Step::Done) {
      const Step byPath = connectLocal(s, path, false);
      step = byPath == Step::Failed ? step : byPath;
    }
    if (step != Step::Late) return step;
    if (plat::detail::quitRequested()) return Step::Quit;
    if (Clock::now() >= deadline) return Step::Late;
    poll(nullptr, 0, kSliceMs);
  }
}

// The display's TCP port of a host, each of its addresses in turn until one
// takes the connection.
Step connectXTcp(Socket* s, const std::string& host, unsigned port, Clock::time_point deadline) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
    return Step::Failed;
  Step step = Step::Failed;
  for (const addrinfo* a = found; a && step == Step::Failed; a = a->ai_next) {
    s->reset(socket(a->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (s->fd() < 0) continue;
    if (connect(s->fd(), a->ai_addr, a->ai_addrlen) == 0) {
      step = Step::Done;
    } else if (errno == EINPROGRESS) {
      step = waitFor(s->fd(), POLLOUT, deadline);
      int error = 0;
      socklen_t size = sizeof error;
      if (step == Step::Done && (getsockopt(s->fd(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0))
        step = Step::Failed;
    }
    if (step != Step::Done) s->reset();
  }
  freeaddrinfo(found);
  return step;
}

// The head of the request that opens an X connection: the client's byte
// order, protocol 11.0, and the lengths of the authorisation's name and data,
// which follow it, each padded to four bytes.
struct SetupHead {
  char byteOrder = std::endian::native == std::endian::little ? 'l' : 'B';
  uint8_t pad = 0;
  uint16_t major = 11, minor = 0;
  uint16_t authNameLength = 0, authDataLength = 0;
  uint16_t pad2 = 0;
};
static_assert(sizeof(SetupHead) == 12);

// Where the authority file's records name the server at the other end of a
// connected socket, as Xlib names it: this machine (a socket of its own, or
// a loopback address) by its host name, another host by its address. False
// where Xlib sends no authorisation.
bool peerOf(int fd, uint16_t* family, std::string* address) {
  sockaddr_storage peer{};
  socklen_t size = sizeof peer;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) return false;
  *family = plat::detail::kXFamilyLocal;
  if (peer.ss_family == AF_INET6) {
    const in6_addr& a = reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr;
    const char* bytes = reinterpret_cast<const char*>(a.s6_addr);
    if (IN6_IS_ADDR_V4MAPPED(&a)) {
      if (!(bytes[12] == 127 && bytes[13] == 0 && bytes[14] == 0 && bytes[15] == 1)) {
        *family = plat::detail::kXFamilyInternet;
        address->assign(bytes + 12, 4);
      }
    } else if (!IN6_IS_ADDR_LOOPBACK(&a)) {
      *family = plat::detail::kXFamilyInternet6;
      address->assign(bytes, 16);
    }
  } else if (peer.ss_family == AF_INET) {
    const in_addr& a = reinterpret_cast<const sockaddr_in&>(peer).sin_addr;
    if (a.s_addr != htonl(INADDR_LOOPBACK)) {
      *family = plat::detail::kXFamilyInternet;
      address->assign(reinterpret_cast<const char*>(&a.s_addr), 4);
    }
  } else if (peer.ss_family != AF_UNIX) {
    return false;
  }
  if (*family != plat::detail::kXFamilyLocal) return true;
  char host[256] = "";
  if (gethostname(host, sizeof host - 1) != 0) return false;
  address->assign(host);
  return true;
}

// The request that opens an X connection on the socket as Xlib opens it:
// with the authorisation the user's authority file gives it there (none
// where it gives none: a server that wants one refuses, as it refuses Xlib).
// False where the probe cannot send what Xlib would (a kind of authorisation
// other than a cookie, or an authority file too large to be one): the
// server's answer is then left to Xlib, which would otherwise see its
// connection refused after the probe's, and a forwarding ssh say so.
bool setupRequest(int fd, const std::string& number, std::string* request) {
  std::string file;
  const plat::detail::XAuthFile read = plat::detail::readXAuthority(&file);
  if (read == plat::detail::XAuthFile::TooLarge) return false;
  const plat::detail::XAuthRecord* auth = nullptr;
  std::vector<plat::detail::XAuthRecord> records;
  uint16_t family = 0;
  std::string address;
  if (read == plat::detail::XAuthFile::Read && peerOf(fd, &family, &address)) {
    records = plat::detail::xAuthRecords(file);
    const size_t digit = number.find_first_not_of('0');  // the number as Xlib writes it
    auth = plat::detail::xAuthFor(records, family, address, digit == std::string::npos ? "0" : number.substr(digit));
    if (auth && auth->name != "MIT-MAGIC-COOKIE-1") return false;
  }
  SetupHead head;
  const auto padded = [](std::string s) { return s.append((4 - s.size() % 4) % 4, '\0'); };
  if (auth) {
    head.authNameLength = uint16_t(auth->name.size());
    head.authDataLength = uint16_t(auth->data.size());
  }
  request->assign(reinterpret_cast<const char*>(&head), sizeof head);
  if (auth) *request += padded(auth->name) + padded(auth->data);
  return true;
}

bool connects(const std::string& path, bool abstractName) {
  Socket s;
  return connectLocal(&s, path, abstractName) != Step::Failed;
}

}  // namespace

namespace plat::detail {

Answer xAnswers(const std::string& name) {
  const XAddress a = xAddress(name);
  if (a.kind != XAddress::Local) return Answer::Unknown;
  const std::string path = "/tmp/.X11-unix/X" + a.number;
  return connects(path, true) || connects(path, false) ? Answer::Yes : Answer::No;
}

Answer waylandAnswers(const std::string& name) {
  std::string path = name;
  if (path[0] != '/') {
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    if (!runtimeDir || !*runtimeDir) return Answer::No;
    path = std::string(runtimeDir) + "/" + name;
  }
  return connects(path, false) ? Answer::Yes : Answer::No;
}

XProbe probeXServer(const std::string& name, uint32_t ms) {
  const XAddress a = xAddress(name);
  if (a.kind == XAddress::Other) return XProbe::GoOn;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
  Socket s;
  Step step = a.kind == XAddress::Local ? connectXLocal(&s, a.number, deadline)
                                        : connectXTcp(&s, a.host, a.port, deadline);
  if (step == Step::Done) {
    std::string request;
    if (!setupRequest(s.fd(), a.number, &request)) return XProbe::GoOn;
    // A server that drops the connection has answered as well.
    if (send(s.fd(), request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) return XProbe::GoOn;
    step = waitFor(s.fd(), POLLIN, deadline);
  }
  // Where no server took the connection, Xlib finds that out at once.
  return step == Step::Late ? XProbe::Silent : step == Step::Quit ? XProbe::Quit : XProbe::GoOn;
}

}  // namespace plat::detail
