// The session bus the video start chooses for SDL: a bus counts where it
// answers the user (a server of the test's own stands for dbus-daemon), the
// one dbus-launch's file names, the one announced on an X display (an Xvfb of
// the test's own, the announcement made as dbus-launch makes it), and none
// where none answers: never a stale one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/video/session_bus.h"
#include "platform/video/x11/x11_protocol_errors.h"
#include "platform/video/x11/x11_session_bus.h"
#include "support/scoped_env.h"
#include "support/socket_file.h"
#include "support/temp_dir.h"
#include "xvfb_server.h"

// Last: Xlib's macros (None, Bool, Status) would rename what the others
// declare.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

const std::string kGuid = "0123456789abcdef0123456789abcdef";
constexpr uint32_t kAnswerMs = 20000;  // only a hang runs into it

// A D-Bus server of the test's own at a unix socket (a path, or an abstract
// name): it reads each client's first line, keeps it, and answers it as its
// kind says (an answer that lets the user in with its guid, a refusal, or
// none: the connection held open unanswered).
class FakeBus {
 public:
  enum Kind { Answers, Refuses, Silent };

  FakeBus(Kind kind, const std::string& name, bool abstract) : kind_(kind) {
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    std::memcpy(where.sun_path + (abstract ? 1 : 0), name.data(), name.size());
    const socklen_t length =
        socklen_t(offsetof(sockaddr_un, sun_path) + (abstract ? 1 : 0) + name.size() + (abstract ? 0 : 1));
    listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_ < 0 || pipe2(stop_, O_CLOEXEC) != 0 ||
        ::bind(listen_, reinterpret_cast<const sockaddr*>(&where), length) != 0 || ::listen(listen_, 8) != 0)
      return;
    serving_ = true;
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeBus() {
    if (thread_.joinable()) {
      ::close(stop_[1]);
      stop_[1] = -1;
      thread_.join();
    }
    for (int fd : {listen_, stop_[0], stop_[1]})
      if (fd >= 0) ::close(fd);
  }
  FakeBus(const FakeBus&) = delete;
  FakeBus& operator=(const FakeBus&) = delete;

  bool serving() const { return serving_; }
  std::vector<std::string> heard() {
    std::lock_guard<std::mutex> hold(lock_);
    return heard_;
  }

 private:
  // Waits for `fd` or the end; false at the end.
  bool await(int fd) {
    pollfd p[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    return ::poll(p, 2, -1) > 0 && !(p[1].revents & (POLLIN | POLLHUP));
  }
  void serve() {
    std::vector<int> held;
    while (await(listen_)) {
      const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      std::string line;
      char c;
      while (line.size() < 512 && (line.size() < 2 || line.compare(line.size() - 2, 2, "\r\n") != 0) &&
             await(client) && ::read(client, &c, 1) == 1)
        line += c;
      {
        std::lock_guard<std::mutex> hold(lock_);
        heard_.push_back(line);
      }
      const std::string answer = kind_ == Answers ? "OK " + kGuid + "\r\n" : "REJECTED EXTERNAL\r\n";
      if (kind_ == Silent) {
        held.push_back(client);
        continue;
      }
      (void)!::write(client, answer.data(), answer.size());
      ::close(client);
    }
    for (int fd : held) ::close(fd);
  }

  Kind kind_;
  int listen_ = -1;
  int stop_[2] = {-1, -1};
  bool serving_ = false;
  std::thread thread_;
  std::mutex lock_;
  std::vector<std::string> heard_;
};

// The machine's id where libdbus reads it; "" where there is none.
std::string machineId() {
  for (const char* path : {"/var/lib/dbus/machine-id", "/etc/machine-id"}) {
    std::ifstream file(path);
    std::string id;
    if (file >> id && id.size() == 32) return id;
  }
  return "";
}

std::string userName() {
  const passwd* user = getpwuid(getuid());
  return user ? user->pw_name : "";
}

std::string busNow() {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return bus ? bus : "<unset>";
}

// The file dbus-launch writes for a display, naming a bus.
void writeLaunchFile(const std::filesystem::path& home, const std::string& machine, int display,
                     const std::string& address) {
  std::filesystem::create_directories(home / ".dbus" / "session-bus");
  std::ofstream(home / ".dbus" / "session-bus" / (machine + "-" + std::to_string(display)))
      << "# This file allows processes on the machine with id " << machine << " using \n"
      << "# display :" << display << " to find the D-Bus session bus with the below address.\n"
      << "DBUS_SESSION_BUS_ADDRESS='" << address << "'\n"
      << "DBUS_SESSION_BUS_PID=4242\n"
      << "DBUS_SESSION_BUS_WINDOWID=2097153\n";
}

// The environment chooseSessionBus reads, the test's own: no bus named, a
// runtime directory without the user's bus, a home of the test's, DISPLAY.
struct BusEnvironment {
  explicit BusEnvironment(const TempDir& tmp)
      : runtime(tmp.path / "runtime"), home(tmp.path / "home") {
    std::filesystem::create_directories(runtime);
    std::filesystem::create_directories(home);
  }
  std::filesystem::path runtime, home;
  ScopedEnv noBus{"DBUS_SESSION_BUS_ADDRESS", nullptr};
  ScopedEnv runtimeEnv{"XDG_RUNTIME_DIR", runtime.string()};
  ScopedEnv homeEnv{"HOME", home.string()};
};

}  // namespace

// A bus counts where one of its address's unix entries leads to a server
// that lets the user in (with the guid the entry names, if it names one):
// not a socket left by a bus that ended, nor one that refuses the user, nor
// another transport. The server hears the user's own id, as EXTERNAL
// authentication gives it, after a nul byte.
TEST(SessionBus, CountsWhereItAnswersTheUser) {
  TempDir tmp;
  const std::filesystem::path spaced = tmp.path / "with space";
  std::filesystem::create_directories(spaced);
  const std::string live = (tmp.path / "live").string(), stale = (tmp.path / "stale").string(),
                    refusing = (tmp.path / "refusing").string(), abstractName = "talvo-bus-" + std::to_string(getpid());
  FakeBus bus(FakeBus::Answers, live, false), refuses(FakeBus::Refuses, refusing, false),
      abstract(FakeBus::Answers, abstractName, true), inSpaced(FakeBus::Answers, (spaced / "bus").string(), false);
  ASSERT_TRUE(bus.serving() && refuses.serving() && abstract.serving() && inSpaced.serving());
  bindSocket(stale);
  const std::string escaped = tmp.path.string() + "/with%20space/bus";
  const struct {
    const char* what;
    std::string address;
    bool answers;
  } cases[] = {
      {"its socket's path", "unix:path=" + live, true},
      {"with its guid", "unix:path=" + live + ",guid=" + kGuid, true},
      {"with another bus's guid", "unix:path=" + live + ",guid=ffffffffffffffffffffffffffffffff", false},
      {"an abstract name", "unix:abstract=" + abstractName + ",guid=" + kGuid, true},
      {"an escaped path", "unix:path=" + escaped, true},
      {"a socket a bus left as it ended", "unix:path=" + stale + ",guid=" + kGuid, false},
      {"nothing at the path", "unix:path=" + (tmp.path / "none").string(), false},
      {"a bus that refuses the user", "unix:path=" + refusing, false},
      {"a later entry that answers", "unix:path=" + stale + ";unix:path=" + live, true},
      {"an escape cut short", "unix:path=" + live + "%2", false},
      {"both a path and a name", "unix:path=" + live + ",abstract=" + abstractName, false},
      {"another transport", "tcp:host=127.0.0.1,port=9", false},
      {"no transport", "disabled:", false},
      {"no address", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::detail::busAnswers(c.address, kAnswerMs), c.answers) << c.what;

  std::string id;
  for (const char digit : std::to_string(getuid())) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", digit);
    id += hex;
  }
  const std::vector<std::string> heard = bus.heard();
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.front(), std::string(1, '\0') + "AUTH EXTERNAL " + id + "\r\n");
}

// A bus that takes the connection and never answers (stopped, hung) is
// given up when the time is out, and does not count.
TEST(SessionBus, ABusThatDoesNotAnswerIsGivenUp) {
  TempDir tmp;
  const std::string path = (tmp.path / "silent").string();
  FakeBus silent(FakeBus::Silent, path, false);
  ASSERT_TRUE(silent.serving());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(plat::detail::busAnswers("unix:path=" + path, 300));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(seconds, 0.29);
  EXPECT_LT(seconds, 20.0);  // only a hang
}

// The address in the file dbus-launch writes, quoted as it writes it now or
// bare as it did before; none in a file without it.
TEST(SessionBus, TheLaunchFilesAddress) {
  const struct {
    const char* text;
    const char* address;
  } cases[] = {
      {"# comment\nDBUS_SESSION_BUS_ADDRESS='unix:path=/tmp/dbus-x,guid=12'\nDBUS_SESSION_BUS_PID=7\n",
       "unix:path=/tmp/dbus-x,guid=12"},
      {"DBUS_SESSION_BUS_ADDRESS=unix:abstract=/tmp/dbus-y,guid=34\n", "unix:abstract=/tmp/dbus-y,guid=34"},
      {"# DBUS_SESSION_BUS_ADDRESS='unix:path=/a'\nDBUS_SESSION_BUS_PID=7\n", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::detail::busOfLaunchFile(c.text), c.address) << c.text;
}

// Without an X display to look on: the bus the environment names, or the
// user's socket, stays libdbus's to find; the bus that dbus-launch's file for
// this machine and display names is named where it answers; else none.
TEST(SessionBus, WithoutTheDisplayTheFileOrNone) {
  const std::string machine = machineId();
  TempDir tmp;
  const std::string live = (tmp.path / "live").string(), stale = (tmp.path / "stale").string();
  FakeBus bus(FakeBus::Answers, live, false);
  ASSERT_TRUE(bus.serving());
  bindSocket(stale);
  constexpr int kDisplay = 73;
  const ScopedEnv display("DISPLAY", ":" + std::to_string(kDisplay) + ".0");
  {
    const BusEnvironment env(tmp);
    plat::detail::chooseSessionBus(nullptr);
    EXPECT_EQ(busNow(), "disabled:") << "no file";
  }
  if (!machine.empty()) {
    const BusEnvironment env(tmp);
    writeLaunchFile(env.home, machine, kDisplay, "unix:path=" + live + ",guid=" + kGuid);
    plat::detail::chooseSessionBus(nullptr);
    EXPECT_EQ(busNow(), "unix:path=" + live + ",guid=" + kGuid) << "a file naming a bus that answers";
    writeLaunchFile(env.home, machine, kDisplay, "unix:path=" + stale);
    const ScopedEnv again("DBUS_SESSION_BUS_ADDRESS", nullptr);
    plat::detail::chooseSessionBus(nullptr);
    EXPECT_EQ(busNow(), "disabled:") << "a file naming a bus that ended";
    std::filesystem::remove(env.home / ".dbus" / "session-bus" / (machine + "-" + std::to_string(kDisplay)));
    writeLaunchFile(env.home, machine, kDisplay + 1, "unix:path=" + live);
    const ScopedEnv third("DBUS_SESSION_BUS_ADDRESS", nullptr);
    plat::detail::chooseSessionBus(nullptr);
    EXPECT_EQ(busNow(), "disabled:") << "another display's file";
  }
  {
    const BusEnvironment env(tmp);
    const ScopedEnv named("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nowhere");
    plat::detail::chooseSessionBus(nullptr);
    EXPECT_EQ(busNow(), "unix:path=/nowhere") << "a bus the environment names";
  }
  {
    const BusEnvironment env(tmp);
    bindSocket(env.runtime / "bus");
    plat::detail::chooseSessionBus(nullptr);
    EXPECT_EQ(busNow(), "<unset>") << "the user's bus socket";
  }
}

// On an X display: the bus dbus-launch announced there for this user and
// machine (the address on the window that owns the selection) is named
// where it answers; a stale announcement, another user's, or none, name no
// bus; the display keeps no atom of the question's.
TEST(SessionBus, AnnouncedOnTheDisplay) {
  const std::string machine = machineId(), user = userName();
  if (machine.empty() || user.empty()) GTEST_SKIP() << "no machine id, or no name for the user";
  Xvfb server;
  if (!server.started()) GTEST_SKIP() << "Xvfb cannot be started";
  ASSERT_FALSE(server.name().empty()) << "Xvfb gave no display number";
  TempDir tmp;
  const std::string live = (tmp.path / "live").string(), stale = (tmp.path / "stale").string();
  FakeBus bus(FakeBus::Answers, live, false);
  ASSERT_TRUE(bus.serving());
  bindSocket(stale);
  const ScopedEnv display("DISPLAY", server.name());

  Display* x = XOpenDisplay(server.name().c_str());
  ASSERT_NE(x, nullptr);
  const std::string selectionName = "_DBUS_SESSION_BUS_SELECTION_" + user + "_" + machine;
  EXPECT_EQ(plat::x11::sessionBusAnnounced(server.name().c_str(), user, machine), "") << "nothing announced";
  EXPECT_EQ(XInternAtom(x, selectionName.c_str(), True), static_cast<Atom>(None)) << "an atom made by the question";

  const ::Window owner = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1, 1, 0, 0, 0);
  const Atom selection = XInternAtom(x, selectionName.c_str(), False);
  const Atom addressName = XInternAtom(x, "_DBUS_SESSION_BUS_ADDRESS", False);
  const auto announce = [&](const std::string& address) {
    XChangeProperty(x, owner, addressName, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(address.c_str()), int(address.size()));
    XSetSelectionOwner(x, selection, owner, CurrentTime);
    XSync(x, False);
  };
  const struct {
    const char* what;
    std::string announced;
    std::string chosen;
  } cases[] = {
      {"a bus that answers", "unix:path=" + live + ",guid=" + kGuid, "unix:path=" + live + ",guid=" + kGuid},
      {"a bus that ended", "unix:path=" + stale + ",guid=" + kGuid, "disabled:"},
  };
  for (const auto& c : cases) {
    announce(c.announced);
    EXPECT_EQ(plat::x11::sessionBusAnnounced(server.name().c_str(), user, machine), c.announced) << c.what;
    EXPECT_EQ(plat::x11::sessionBusAnnounced(server.name().c_str(), user + "x", machine), "") << c.what;
    const BusEnvironment env(tmp);
    plat::detail::chooseSessionBus(server.name().c_str());
    EXPECT_EQ(busNow(), c.chosen) << c.what;
  }
  // The owner gone: its selection with it.
  XDestroyWindow(x, owner);
  XSync(x, False);
  EXPECT_EQ(plat::x11::sessionBusAnnounced(server.name().c_str(), user, machine), "");
  XCloseDisplay(x);
}

// A question the server refuses on a connection of the program's own is
// answered "none" and goes on: Xlib's own handler (in place in this test)
// would end the process at the first error.
TEST(SessionBus, RefusedQuestionsOnItsOwnConnectionAreNone) {
  Xvfb server;
  if (!server.started()) GTEST_SKIP() << "Xvfb cannot be started";
  ASSERT_FALSE(server.name().empty()) << "Xvfb gave no display number";
  Display* x = XOpenDisplay(server.name().c_str());
  ASSERT_NE(x, nullptr);
  plat::x11::quietOn(x);
  constexpr ::Window kGone = 0x3ffffff;  // no window of anyone's
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  EXPECT_NE(XGetWindowProperty(x, kGone, XA_WM_NAME, 0, 16, False, XA_STRING, &type, &format, &items, &after, &data),
            Success);
  EXPECT_EQ(data, nullptr);
  XDestroyWindow(x, kGone);
  XSync(x, False);
  XCloseDisplay(x);
}
