// The session bus for SDL's video (see session_bus.h). A bus counts only
// once it has answered: an address announced on a display or in a file
// outlives the bus it names (the dbus-launch that announced it may still run
// and hold the display's selection, the file stays for ever), and a stale
// one would have libdbus fail where it should go without, or start one.
#include "platform/video/session_bus.h"

#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/video/x11/x11_session_bus.h"

namespace {

// The longest a bus is given to answer: its server answers at once, unless
// it is stopped or hangs (libdbus would then wait for it far longer).
constexpr uint32_t kAnswerMs = 2000;
// Where none is to be used: an address libdbus knows connects nowhere.
constexpr const char* kNoBus = "disabled:";

using Clock = std::chrono::steady_clock;

const char* env(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

// One entry of a D-Bus address: "transport:key=value,key=value".
struct Entry {
  std::string transport;
  std::vector<std::pair<std::string, std::string>> keys;

  std::string value(const std::string& key) const {
    for (const auto& [k, v] : keys)
      if (k == key) return v;
    return "";
  }
  bool has(const std::string& key) const {
    for (const auto& kv : keys)
      if (kv.first == key) return true;
    return false;
  }
};

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A value with its %XX escapes undone; false where an escape is cut short.
bool unescape(const std::string& text, std::string* out) {
  out->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      *out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return false;
    const int high = hexDigit(text[i + 1]), low = hexDigit(text[i + 2]);
    if (high < 0 || low < 0) return false;
    *out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

std::vector<Entry> entriesOf(const std::string& address) {
  std::vector<Entry> entries;
  std::stringstream list(address);
  std::string text;
  while (std::getline(list, text, ';')) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0) continue;
    Entry entry;
    entry.transport = text.substr(0, colon);
    std::stringstream pairs(text.substr(colon + 1));
    std::string pair;
    bool good = true;
    while (good && std::getline(pairs, pair, ',')) {
      const size_t equals = pair.find('=');
      std::string value;
      good = equals != std::string::npos && equals > 0 && unescape(pair.substr(equals + 1), &value);
      if (good) entry.keys.emplace_back(pair.substr(0, equals), value);
    }
    if (good) entries.push_back(std::move(entry));
  }
  return entries;
}

// A connection to a unix entry's socket (its path in the file system, or its
// abstract name); -1 where none takes it at once.
int connectTo(const Entry& entry) {
  if (entry.transport != "unix") return -1;
  const bool abstract = entry.has("abstract");
  if (abstract == entry.has("path")) return -1;  // neither, or both
  const std::string name = entry.value(abstract ? "abstract" : "path");
  sockaddr_un where{};
  where.sun_family = AF_UNIX;
  // A path ends in its terminator, an abstract name begins with a nul.
  if (name.empty() || name.size() > sizeof where.sun_path - 1) return -1;
  std::memcpy(where.sun_path + (abstract ? 1 : 0), name.data(), name.size());
  const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + (abstract ? 1 : 0) + name.size() +
                                     (abstract ? 0 : 1));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&where), length) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Milliseconds left until `deadline` (0 once it passed).
int leftMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? int(left) : 0;
}

bool sendAll(int fd, const std::string& bytes, Clock::time_point deadline) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += size_t(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, leftMs(deadline)) <= 0 && leftMs(deadline) == 0) return false;
  }
  return true;
}

// The server's first line (up to "\r\n"), within the deadline.
bool lineFrom(int fd, Clock::time_point deadline, std::string* line) {
  constexpr size_t kMost = 512;
  line->clear();
  while (line->size() < kMost) {
    char c;
    const ssize_t n = ::recv(fd, &c, 1, 0);
    if (n == 1) {
      if (c == '\n' && !line->empty() && line->back() == '\r') {
        line->pop_back();
        return true;
      }
      *line += c;
      continue;
    }
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, leftMs(deadline)) <= 0 && leftMs(deadline) == 0) return false;
  }
  return false;
}

// The user's own id, as EXTERNAL authentication names it: its decimal
// digits, each as two hex digits.
std::string externalId() {
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (const char c : std::to_string(getuid())) {
    hex += kHex[(unsigned char)c >> 4];
    hex += kHex[(unsigned char)c & 15];
  }
  return hex;
}

bool entryAnswers(const Entry& entry, Clock::time_point deadline) {
  const int fd = connectTo(entry);
  if (fd < 0) return false;
  // A nul byte first (it carries the credentials where the system needs it
  // to), then the authentication: the server answers "OK <its guid>".
  std::string line;
  const bool answered = sendAll(fd, std::string(1, '\0') + "AUTH EXTERNAL " + externalId() + "\r\n", deadline) &&
                        lineFrom(fd, deadline, &line);
  ::close(fd);
  if (!answered || line.rfind("OK ", 0) != 0) return false;
  const std::string guid = entry.value("guid");
  return guid.empty() || line.substr(3) == guid;
}

// The machine's id, where libdbus reads it; "" where there is none.
std::string machineId() {
  for (const char* path : {"/var/lib/dbus/machine-id", "/etc/machine-id"}) {
    std::ifstream file(path);
    std::string id;
    if (!(file >> id) || id.size() != 32) continue;
    bool hex = true;
    for (const char c : id) hex = hex && hexDigit(c) >= 0;
    if (hex) return id;
  }
  return "";
}

// The user's name and home (HOME first, as dbus-launch takes it).
std::string userName() {
  const passwd* user = ::getpwuid(getuid());
  return user && user->pw_name ? user->pw_name : "";
}

std::string homeDirectory() {
  if (const char* home = env("HOME")) return home;
  const passwd* user = ::getpwuid(getuid());
  return user && user->pw_dir ? user->pw_dir : "";
}

// The display number of an X display name ("host:10.0" is 10); "" where
// it names none.
std::string displayNumber(const char* display) {
  const char* colon = display ? std::strrchr(display, ':') : nullptr;
  if (!colon) return "";
  std::string digits;
  for (const char* c = colon + 1; std::isdigit(static_cast<unsigned char>(*c)); ++c) digits += *c;
  return digits;
}

// The bus dbus-launch's file for this machine and display names.
std::string busOfFile(const std::string& machine, const char* display) {
  const std::string home = homeDirectory(), number = displayNumber(display);
  if (home.empty() || number.empty() || machine.empty()) return "";
  std::ifstream file(home + "/.dbus/session-bus/" + machine + "-" + number);
  if (!file) return "";
  std::stringstream text;
  text << file.rdbuf();
  return plat::detail::busOfLaunchFile(text.str());
}

// The user's own bus socket is where libdbus looks before it autolaunches.
bool userBusSocket() {
  const char* runtime = env("XDG_RUNTIME_DIR");
  struct stat bus;
  return runtime && lstat((std::string(runtime) + "/bus").c_str(), &bus) == 0 && S_ISSOCK(bus.st_mode) &&
         bus.st_uid == getuid();
}

}  // namespace

namespace plat::detail {

bool busAnswers(const std::string& address, uint32_t ms) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
  for (const Entry& entry : entriesOf(address))
    if (entryAnswers(entry, deadline)) return true;
  return false;
}

std::string busOfLaunchFile(const std::string& text) {
  static const std::string kKey = "DBUS_SESSION_BUS_ADDRESS=";
  std::stringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(kKey, 0) != 0) continue;
    std::string value = line.substr(kKey.size());
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) value.pop_back();
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') value = value.substr(1, value.size() - 2);
    return value;
  }
  return "";
}

void chooseSessionBus(const char* xDisplay) {
  if (env("DBUS_SESSION_BUS_ADDRESS") || userBusSocket()) return;
  const std::string machine = machineId();
  std::string bus = plat::x11::sessionBusAnnounced(xDisplay, userName(), machine);
  if (bus.empty() || !busAnswers(bus, kAnswerMs)) bus = busOfFile(machine, env("DISPLAY"));
  if (bus.empty() || !busAnswers(bus, kAnswerMs)) bus = kNoBus;
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
}

}  // namespace plat::detail
