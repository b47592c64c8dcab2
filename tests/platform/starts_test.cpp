// A program's start, with processes of the window peer: the window where no
// display can be had, one running copy of two started at the same moment,
// the claim on a window's name that a search leaves, and the raise requests
// that only the user's own processes may make.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "peer_process.h"
#include "platform/test_api.h"
#include "platform/win32.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using peer_test::EnvChange;
using peer_test::PeerProcess;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A display number with no X server (its sockets free), high enough that no
// test's Xvfb takes it meanwhile.
int freeDisplayNumber() {
  std::mt19937 random(std::random_device{}());
  for (;;) {
    const int n = std::uniform_int_distribution<int>(2000, 30000)(random);
    if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) && !fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
      return n;
  }
}

// An X display that answers and drops every connection at once (as one that
// is too busy or refuses the client), until it is destroyed.
class DroppingDisplay {
 public:
  DroppingDisplay() {
    for (;;) {
      number_ = freeDisplayNumber();
      fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un a{};
      a.sun_family = AF_UNIX;
      const std::string name = "/tmp/.X11-unix/X" + std::to_string(number_);
      std::memcpy(a.sun_path + 1, name.data(), name.size());  // where X clients knock first
      const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
      if (bind(fd_, reinterpret_cast<sockaddr*>(&a), length) == 0 && listen(fd_, 16) == 0) break;
      close(fd_);
    }
    thread_ = std::thread([this] {
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 20) == 1) close(accept(fd_, nullptr, nullptr));
      }
    });
  }
  ~DroppingDisplay() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  std::string name() const { return ":" + std::to_string(number_); }

 private:
  int number_ = 0;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The lines of a text that come more than once.
std::vector<std::string> repeatedLines(const std::string& text) {
  std::map<std::string, int> count;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) ++count[line];
  std::vector<std::string> repeated;
  for (const auto& [line, n] : count)
    if (n > 1) repeated.push_back(line);
  return repeated;
}

const EnvChange kNoDriver{"SDL_VIDEODRIVER", nullptr};
const EnvChange kX11Leaks{"LSAN_OPTIONS", X11_LSAN_SUPPRESSIONS};

}  // namespace

// Without a display that answers, SDL's offscreen driver (which shows
// nothing) is not taken: the window is refused within a second or so, with
// a reason that names the display tried and what to do. A display that
// answers but refuses the connection is tried again for a few seconds.
// What SDL's libraries print while they try comes once; where no Wayland
// compositor can be reached (no XDG_RUNTIME_DIR, as in a service), libwayland
// is not asked and says nothing.
TEST(Start, WithoutADisplayTheWindowIsRefusedAndWhyIsSaid) {
  TempDir tmp;
  const std::string deadX = ":" + std::to_string(freeDisplayNumber());
  DroppingDisplay dropping;
  const std::string droppingX = dropping.name();
  struct Case {
    const char* what;
    std::vector<EnvChange> env;
    std::string said;
    double atLeast, atMost;  // seconds to the refusal
  } cases[] = {
      {"no display named",
       {kNoDriver, kX11Leaks, {"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}, {"XDG_RUNTIME_DIR", nullptr}},
       "DISPLAY and WAYLAND_DISPLAY are not set",
       0,
       3},
      {"an X display that does not answer",
       {kNoDriver, kX11Leaks, {"DISPLAY", deadX.c_str()}, {"WAYLAND_DISPLAY", nullptr}, {"XDG_RUNTIME_DIR", nullptr}},
       "No answer from the display \"" + deadX + "\" (DISPLAY)",
       0,
       3},
      {"a Wayland display that does not answer",
       {kNoDriver, kX11Leaks, {"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", "talvo-nobody"}, {"XDG_RUNTIME_DIR", tmp.path.c_str()}},
       "No answer from the display \"talvo-nobody\" (WAYLAND_DISPLAY)",
       0,
       3},
      {"an X display that drops every connection",
       {kNoDriver, kX11Leaks, {"DISPLAY", droppingX.c_str()}, {"WAYLAND_DISPLAY", nullptr}, {"XDG_RUNTIME_DIR", nullptr}},
       "Could not open the display \"" + droppingX + "\" (DISPLAY)",
       4,
       10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PeerProcess peer;
    const auto start = Clock::now();
    ASSERT_TRUE(peer.start(tmp.path.string(), "StartClass", "Start", "nowindow", c.env));
    const std::string line = peer.line(15000);
    const double seconds = secondsSince(start);
    EXPECT_EQ(line.rfind("no window: ", 0), 0u) << line;
    EXPECT_NE(line.find(c.said), std::string::npos) << line;
    EXPECT_NE(line.find("Start the program from a desktop session, or set DISPLAY"), std::string::npos) << line;
    EXPECT_GE(seconds, c.atLeast);
    EXPECT_LE(seconds, c.atMost);
    peer.endInput();
    EXPECT_EQ(peer.wait(), 0);
    EXPECT_EQ(repeatedLines(peer.errors()), std::vector<std::string>{}) << peer.errors();
    EXPECT_EQ(peer.errors().find("XDG_RUNTIME_DIR"), std::string::npos) << peer.errors();
  }
}

// Two copies started at the same moment: one makes its window, the other
// finds it and raises it, however their searches and windows interleave.
TEST(RunningCopy, OfTwoStartedAtOnceOneRunsAndTheOtherRaisesIt) {
  constexpr int kPairs = 25;
  TempDir tmp;
  for (int i = 0; i < kPairs; ++i) {
    SCOPED_TRACE("pair " + std::to_string(i));
    const std::string dir = tmp.file(std::to_string(i));
    fs::create_directories(dir);
    PeerProcess a, b;
    ASSERT_TRUE(a.start(dir, "GameAppWndClass", "Ball Maze", "pair"));
    ASSERT_TRUE(b.start(dir, "GameAppWndClass", "Ball Maze", "pair"));
    a.endInput();
    b.endInput();
    std::multiset<std::string> said;
    for (PeerProcess* p : {&a, &b}) {
      const std::string first = p->line();
      said.insert(first);
      if (first == "ready") said.insert(p->line());
    }
    EXPECT_EQ(said, (std::multiset<std::string>{"deferred", "raised", "ready"}));
    for (PeerProcess* p : {&a, &b}) {
      const int status = p->wait();
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    if (HasFailure()) break;  // each failed pair waits out its peers
  }
}

// A search that finds nothing claims the name: a second start waits for the
// claimant's window, and goes on as the running copy once the claimant ends,
// or fails to make its window, without waiting out its time.
TEST(RunningCopy, AClaimEndsWithItsProcessOrItsFailedWindow) {
  TempDir tmp;
  const std::string dir = tmp.path.string();
  {
    SCOPED_TRACE("the claimant ends");
    PeerProcess claimant, next;
    ASSERT_TRUE(claimant.start(dir, "GameAppWndClass", "Claimed", "claim"));
    ASSERT_EQ(claimant.line(), "claimed");
    ASSERT_TRUE(next.start(dir, "GameAppWndClass", "Claimed"));
    EXPECT_EQ(next.line(700), "");  // waits
    claimant.endInput();
    EXPECT_EQ(claimant.wait(), 0);
    const auto ended = Clock::now();
    EXPECT_EQ(next.line(), "ready");
    EXPECT_LT(secondsSince(ended), 3);
  }
  {
    SCOPED_TRACE("the claimant's window cannot be made");
    PeerProcess claimant, next;
    ASSERT_TRUE(claimant.start(dir, "GameAppWndClass", "Claimed", "nowindow",
                               {kNoDriver, kX11Leaks, {"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}}));
    ASSERT_EQ(claimant.line().rfind("no window: ", 0), 0u);
    const auto failed = Clock::now();
    ASSERT_TRUE(next.start(dir, "GameAppWndClass", "Claimed"));
    EXPECT_EQ(next.line(), "ready");
    EXPECT_LT(secondsSince(failed), 3);
    EXPECT_FALSE(claimant.ended());
  }
}

namespace {

// A window of this process, minimised, found by other processes.
class RaiseRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    // The user's own lock directory, made too open beforehand.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime) savedRuntime_ = runtime;
    hadRuntime_ = runtime != nullptr;
    fs::create_directories(tmp_.file("run/talvo"));
    fs::permissions(tmp_.file("run/talvo"), fs::perms(0755));
    setenv("XDG_RUNTIME_DIR", tmp_.file("run").c_str(), 1);
    plat::test::setInstanceDir(nullptr);
    static const bool registered = [] {
      WNDCLASSEXA wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = DefWindowProcA;
      wc.lpszClassName = "RaisedClass";
      return RegisterClassExA(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    window_ = CreateWindowExA(0, "RaisedClass", "Raised", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                              nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    minimise();
  }
  void TearDown() override {
    if (window_) DestroyWindow(window_);
    if (hadRuntime_) setenv("XDG_RUNTIME_DIR", savedRuntime_.c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
  }
  void minimise() {
    ShowWindow(window_, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(window_));
  }
  // The window's lock file's fields: pid, window id, socket, class, title.
  std::vector<std::string> record() {
    for (const auto& e : fs::directory_iterator(tmp_.file("run/talvo"))) {
      if (e.path().extension() != ".lock") continue;
      std::vector<std::string> fields;
      std::string text = readBytes(e.path().string());
      for (size_t start = 0, end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
        fields.push_back(text.substr(start, end - start));
      return fields;
    }
    return {};
  }
  // Whether a pump restores the window.
  bool raisedByPump() {
    for (int i = 0; i < 20; ++i) {
      MSG m;
      while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
      if (!IsIconic(window_)) return true;
      Sleep(5);
    }
    return false;
  }

  TempDir tmp_;
  HWND window_ = nullptr;
  std::string savedRuntime_;
  bool hadRuntime_ = false;
};

// Sends a raise request for the window; with `uid` >= 0, with those
// credentials instead of the sender's own (only root may claim another's).
bool sendRequest(const std::string& socketPath, const std::string& id, int uid = -1) {
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::memcpy(a.sun_path, socketPath.data(), socketPath.size());
  iovec data{const_cast<char*>(id.data()), id.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))] = {};
  msghdr message{};
  message.msg_name = &a;
  message.msg_namelen = socklen_t(offsetof(sockaddr_un, sun_path) + socketPath.size() + 1);
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  if (uid >= 0) {
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&message);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_CREDENTIALS;
    c->cmsg_len = CMSG_LEN(sizeof(ucred));
    const ucred faked{getpid(), uid_t(uid), gid_t(uid)};
    std::memcpy(CMSG_DATA(c), &faked, sizeof faked);
  }
  const bool sent = sendmsg(fd, &message, 0) == ssize_t(id.size());
  close(fd);
  return sent;
}

}  // namespace

// The request socket lies in the user's private lock directory, reachable by
// nobody else; a request that comes with another user's credentials is
// dropped; the user's own raises the window.
TEST_F(RaiseRequests, OnlyTheUsersOwnProcessesRaiseTheWindow) {
  EXPECT_EQ(fs::status(tmp_.file("run/talvo")).permissions() & fs::perms::all, fs::perms(0700));
  const std::vector<std::string> fields = record();
  ASSERT_EQ(fields.size(), 5u);
  const std::string& socketPath = fields[2];
  EXPECT_EQ(fs::path(socketPath).parent_path(), fs::path(tmp_.file("run/talvo")));
  struct stat st;
  ASSERT_EQ(lstat(socketPath.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 077, 0u);

  if (geteuid() == 0) {
    constexpr int kNobody = 65534;
    ASSERT_TRUE(sendRequest(socketPath, fields[1], kNobody));
    EXPECT_FALSE(raisedByPump()) << "a request with another user's credentials";
    // Another user's process cannot reach the socket at all.
    minimise();
    const pid_t child = fork();
    if (child == 0) {
      if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
      _exit(sendRequest(socketPath, fields[1]) ? 1 : 0);
    }
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(raisedByPump()) << "a request of another user's process";
    minimise();
  }
  ASSERT_TRUE(sendRequest(socketPath, fields[1]));
  EXPECT_TRUE(raisedByPump());
  // The socket goes with the process's last window.
  DestroyWindow(window_);
  window_ = nullptr;
  EXPECT_FALSE(fs::exists(socketPath));
  if (geteuid() != 0) GTEST_SKIP() << "requests of another user need root to be made";
}
