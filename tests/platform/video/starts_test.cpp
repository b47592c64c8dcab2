// A program's start, with processes of the window peer: the window where no
// display can be had, one running copy of two started at the same moment,
// the claim on a window's name that a search leaves, a start that defers to
// a running copy only from a display and says where it runs, the check that
// says why it cannot work, and the raise requests that only the user's own
// processes may make.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "fake_display.h"
#include "peer_process.h"
#include "platform/test_api.h"
#include "platform/win32.h"
#include "support/child_process.h"
#include "support/other_program_locks.h"
#include "support/own_time.h"
#include "support/pid_namespace.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using peer_test::EnvChange;
using peer_test::PeerProcess;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// How often a text comes in another.
size_t countOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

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
const EnvChange kDummyVideo{"SDL_VIDEODRIVER", "dummy"};
// The environment of a start in an SSH shell: no display at all.
const std::vector<EnvChange> kNoDisplay = {
    kNoDriver, kX11Leaks, {"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}, {"XDG_RUNTIME_DIR", nullptr}};

}  // namespace

// Without a display that answers, SDL's offscreen driver (which shows
// nothing) is not taken: the window is refused within a second or so, with
// a reason that names the display tried and what to do. A display that
// answers but refuses the connection is tried again for a few seconds. An X
// server that takes the connection and never replies (Xlib would wait for
// ever) is given a few seconds, and the connection is closed. What SDL's
// libraries print while they try comes once; where no Wayland compositor can
// be reached (no XDG_RUNTIME_DIR, as in a service), libwayland is not asked
// and says nothing. The starts run at once; a busy machine may hold each back
// longer than it takes (what a refusal takes at most is its own time).
TEST(Start, WithoutADisplayTheWindowIsRefusedAndWhyIsSaid) {
  constexpr double kReplySeconds = 5;  // what a silent X server is given
  TempDir tmp;
  const std::string deadX = ":" + std::to_string(freeDisplayNumber());
  FakeDisplay dropping(FakeDisplay::Drops), failing(FakeDisplay::Fails), silent(FakeDisplay::Silent),
      silentTcp(FakeDisplay::Silent, FakeDisplay::Tcp);
  const std::string droppingX = dropping.name(), failingX = failing.name(), silentX = silent.name(),
                    silentTcpX = silentTcp.name();
  const std::string noReply = "\" (DISPLAY): no reply within " + std::to_string(int(kReplySeconds)) + " seconds.";
  struct Case {
    const char* what;
    std::vector<EnvChange> env;
    std::string said;
    double atLeast, atMost;  // seconds to the refusal: at least on the clock, at most its own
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
      {"an X display that refuses the client's setup (Failed)",
       {kNoDriver, kX11Leaks, {"DISPLAY", failingX.c_str()}, {"WAYLAND_DISPLAY", nullptr}, {"XDG_RUNTIME_DIR", nullptr}},
       "Could not open the display \"" + failingX + "\" (DISPLAY)",
       4,
       10},
      {"an X display that takes the connection and never replies",
       {kNoDriver, kX11Leaks, {"DISPLAY", silentX.c_str()}, {"WAYLAND_DISPLAY", nullptr}, {"XDG_RUNTIME_DIR", nullptr}},
       "No answer from the display \"" + silentX + noReply,
       kReplySeconds,
       kReplySeconds + 5},
      {"a host's X display that takes the connection and never replies",
       {kNoDriver, kX11Leaks, {"DISPLAY", silentTcpX.c_str()}, {"WAYLAND_DISPLAY", nullptr}, {"XDG_RUNTIME_DIR", nullptr}},
       "No answer from the display \"" + silentTcpX + noReply,
       kReplySeconds,
       kReplySeconds + 5},
  };
  constexpr size_t kCases = std::size(cases);
  PeerProcess peers[kCases];
  Clock::time_point starts[kCases];
  for (size_t i = 0; i < kCases; ++i) {
    starts[i] = Clock::now();
    ASSERT_TRUE(peers[i].start(tmp.path.string(), "StartClass", "Start", "nowindow", cases[i].env)) << cases[i].what;
  }
  std::string lines[kCases];
  double seconds[kCases] = {}, own[kCases] = {};
  std::vector<std::thread> waits;
  for (size_t i = 0; i < kCases; ++i)
    waits.emplace_back([&, i] {
      lines[i] = peers[i].line(60000);
      seconds[i] = secondsSince(starts[i]);
      own[i] = peers[i].ownSeconds();
    });
  for (std::thread& t : waits) t.join();
  EXPECT_TRUE(silent.allClosed(10000));
  EXPECT_TRUE(silentTcp.allClosed(10000));
  for (size_t i = 0; i < kCases; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    PeerProcess& peer = peers[i];
    const std::string& line = lines[i];
    EXPECT_EQ(line.rfind("no window: ", 0), 0u) << line;
    EXPECT_NE(line.find(c.said), std::string::npos) << line;
    EXPECT_NE(line.find("Start the program from a desktop session, or set DISPLAY"), std::string::npos) << line;
    EXPECT_GE(seconds[i], c.atLeast);
    EXPECT_LE(own[i], c.atMost);
    peer.endInput();
    EXPECT_EQ(peer.wait(), 0);
    EXPECT_EQ(repeatedLines(peer.errors()), std::vector<std::string>{}) << peer.errors();
    EXPECT_EQ(peer.errors().find("XDG_RUNTIME_DIR"), std::string::npos) << peer.errors();
  }
}

// A request to end the program (each of the signals that make one) while
// its start waits for an X server that took the connection and does not
// reply ends the wait at once: the window is refused, and why is said.
TEST(Start, ARequestToEndCutsTheWaitForASilentDisplayShort) {
  TempDir tmp;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sigabbrev_np(signal));
    FakeDisplay silent(FakeDisplay::Silent);
    const std::string x = silent.name();
    PeerProcess peer;
    ASSERT_TRUE(peer.start(tmp.path.string(), "StartClass", "Start", "nowindow",
                           {kNoDriver, kX11Leaks, {"DISPLAY", x.c_str()}, {"WAYLAND_DISPLAY", nullptr},
                            {"XDG_RUNTIME_DIR", nullptr}}));
    ASSERT_TRUE(silent.requested(30000));  // the start waits for the reply
    const OwnTime sent = OwnTime::of(peer.pid());
    ASSERT_EQ(kill(peer.pid(), signal), 0);
    const std::string line = peer.line(30000);
    EXPECT_LT(sent.secondsTo(OwnTime::of(peer.pid())), 2);
    EXPECT_NE(line.find("No answer from the display \"" + x +
                        "\" (DISPLAY): the program was asked to end before it replied."),
              std::string::npos)
        << line;
    peer.endInput();
    EXPECT_EQ(peer.wait(), 0);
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
// or fails to make its window (whatever the reason), without waiting out its
// time.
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
    const OwnTime ended = OwnTime::of(next.pid());
    EXPECT_EQ(next.line(30000), "ready");
    EXPECT_LT(ended.secondsTo(OwnTime::of(next.pid())), 3);
  }
  const struct {
    const char* why;
    const char* mode;
    std::vector<EnvChange> env;
  } failures[] = {
      {"no display", "nowindow", {kNoDriver, kX11Leaks, {"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}}},
      {"its class not registered", "noclass", {kDummyVideo}},
      {"its parent no window", "badparent", {kDummyVideo}},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(std::string("the claimant's window cannot be made: ") + f.why);
    PeerProcess claimant, next;
    ASSERT_TRUE(claimant.start(dir, "GameAppWndClass", "Claimed", f.mode, f.env));
    ASSERT_EQ(claimant.line().rfind("no window: ", 0), 0u);
    ASSERT_TRUE(next.start(dir, "GameAppWndClass", "Claimed", "nowindow", {kDummyVideo}));
    EXPECT_EQ(next.line(30000), "ready");
    EXPECT_LT(next.ownSeconds(), 3);
    EXPECT_FALSE(claimant.ended());
    for (PeerProcess* p : {&claimant, &next}) {
      p->endInput();
      EXPECT_EQ(p->wait(), 0);
    }
  }
}

// A running copy's record with fields this build does not know (a newer
// build's, after where the window shows) names the running copy all the
// same; one cut short before the title names none.
TEST(RunningCopy, ARecordOfANewerBuildNamesTheRunningCopy) {
  TempDir tmp;
  const std::string dir = tmp.path.string();
  const struct {
    const char* what;
    size_t fields;
    const char* said;
  } cases[] = {
      {"this build's", 6, "running"},
      {"a newer build's", 7, "running"},
      {"cut short", 4, "ready"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = tmp.file(std::to_string(c.fields) + "-fields.lock");
    writeBytes(path, "");
    // Held as a running copy holds its record.
    OtherProgramLocks copy({path}, kWholeFileLocks[2]);
    ASSERT_TRUE(copy.held());
    const std::string fields[] = {std::to_string(copy.pid()),
                                  "1",
                                  dir + "/" + std::to_string(copy.pid()) + "-1.sock",
                                  "GameAppWndClass",
                                  "Ball Maze",
                                  "SDL's \"dummy\" video driver",
                                  "a field to come"};
    std::string record;
    for (size_t i = 0; i < c.fields; ++i) record += fields[i] + '\0';
    writeBytes(path, record);
    PeerProcess start;
    ASSERT_TRUE(start.start(dir, "GameAppWndClass", "Ball Maze", "nowindow", {kDummyVideo}));
    EXPECT_EQ(start.line(), c.said);
    start.endInput();
    start.wait();
  }
}

// A start defers to the running copy only from a display: one with none (an
// SSH shell beside the desktop) is refused as any start without a display
// is. One that defers says where the copy runs.
TEST(RunningCopy, AStartDefersOnlyFromADisplayAndSaysWhereTheCopyRuns) {
  TempDir tmp;
  const std::string dir = tmp.path.string();
  PeerProcess running;
  ASSERT_TRUE(running.start(dir, "GameAppWndClass", "Ball Maze", nullptr, {kDummyVideo}));
  ASSERT_EQ(running.line(), "ready");
  {
    SCOPED_TRACE("no display");
    PeerProcess start;
    ASSERT_TRUE(start.start(dir, "GameAppWndClass", "Ball Maze", "nowindow", kNoDisplay));
    const std::string line = start.line();
    EXPECT_EQ(line.rfind("no window: ", 0), 0u) << line;
    EXPECT_NE(line.find("DISPLAY and WAYLAND_DISPLAY are not set"), std::string::npos) << line;
    start.endInput();
    EXPECT_EQ(start.wait(), 0);
    EXPECT_EQ(start.errors().find("runs already"), std::string::npos) << start.errors();
  }
  {
    SCOPED_TRACE("a display");
    PeerProcess start;
    ASSERT_TRUE(start.start(dir, "GameAppWndClass", "Ball Maze", "pair", {kDummyVideo}));
    start.endInput();
    EXPECT_EQ(start.line(), "deferred");
    EXPECT_EQ(start.wait(), 0);
    EXPECT_EQ(countOf(start.errors(), "A window \"Ball Maze\" runs already, in process " +
                                          std::to_string(running.pid()) +
                                          " on SDL's \"dummy\" video driver: asked it to come to the front there.\n"),
              1u)
        << start.errors();
  }
  EXPECT_EQ(running.line(), "raised");
}

// A copy started in a PID namespace of its own (as sandboxed launchers start
// programs: its pid is another number there, 1 for the first process), as
// root can make one or inside a user namespace of its own as any user can
// (as bubblewrap does for a plain user), and one started outside it, or in
// another such namespace, see each other, whichever starts first: the later
// one defers and raises the running one through its socket. The later one
// names the running one's process by its number only where it sees that
// process (from outside its namespace), never by a number of another
// namespace.
TEST(RunningCopy, CopiesInPidNamespacesOfTheirOwnSeeEachOther) {
  const std::vector<PidNamespaceLauncher> launchers = pidNamespaceLaunchers();
  if (launchers.empty())
    GTEST_SKIP() << "no PID namespace can be made here (unshare --pid needs root, and user namespaces are off)";
  const std::vector<std::string> outside;
  TempDir tmp;
  int cases = 0;  // a short directory name each: a socket's path is short
  for (const PidNamespaceLauncher& launcher : launchers) {
    const std::vector<std::string>& sandboxed = launcher.words;
    const struct {
      const char* what;
      const std::vector<std::string>& running;
      const std::vector<std::string>& later;
    } orders[] = {
        {"the running copy sandboxed", sandboxed, outside},
        {"the later start sandboxed", outside, sandboxed},
        {"each in a namespace of its own", sandboxed, sandboxed},
    };
    for (const auto& o : orders) {
      SCOPED_TRACE(std::string(launcher.what) + ": " + o.what);
      const std::string dir = tmp.file(std::to_string(++cases));
      fs::create_directories(dir);
      PeerProcess running, later;
      ASSERT_TRUE(running.start(dir, "GameAppWndClass", "Ball Maze", nullptr, {kDummyVideo}, o.running));
      ASSERT_EQ(running.line(), "ready") << running.errors();
      // The peer is the launcher's child ("<pid> " in its list of children).
      std::ifstream children("/proc/" + std::to_string(running.pid()) + "/task/" + std::to_string(running.pid()) +
                             "/children");
      std::string peerPid;
      children >> peerPid;
      ASSERT_TRUE(o.running.empty() || !peerPid.empty());
      ASSERT_TRUE(later.start(dir, "GameAppWndClass", "Ball Maze", "pair", {kDummyVideo}, o.later));
      later.endInput();
      EXPECT_EQ(later.line(), "deferred") << later.errors();
      EXPECT_EQ(later.wait(), 0);
      // Seen from outside, the running copy is the peer the launcher started
      // (the launcher's child); from inside, no number names it.
      const std::string said = later.errors();
      const std::string named = "A window \"Ball Maze\" runs already, in process ";
      if (o.later.empty()) {
        EXPECT_EQ(countOf(said, named + peerPid + " on "), 1u) << said;
      } else {
        EXPECT_EQ(countOf(said, "A window \"Ball Maze\" runs already, in a process outside this sandbox on "), 1u)
            << said;
        EXPECT_EQ(said.find(named), std::string::npos) << said;
      }
      EXPECT_EQ(running.line(), "raised") << running.errors();
      EXPECT_EQ(running.wait(), 0);
    }
  }
}

// Starts whose display does not answer (one that drops every connection is
// waited for longest) hold no claim on the window's name while they wait:
// a start with a display makes its window at once.
TEST(RunningCopy, StartsThatWaitForTheirDisplayKeepNoOtherStartWaiting) {
  TempDir tmp;
  const std::string dir = tmp.path.string();
  FakeDisplay dropping(FakeDisplay::Drops);
  const std::string droppingX = dropping.name();
  std::vector<EnvChange> dead = kNoDisplay;
  dead.push_back({"DISPLAY", droppingX.c_str()});
  PeerProcess waiting[3];
  for (PeerProcess& p : waiting) ASSERT_TRUE(p.start(dir, "GameAppWndClass", "Ball Maze", "nowindow", dead));
  for (PeerProcess& p : waiting) ASSERT_TRUE(dropping.connectedBy(p.pid(), 30000));  // all of them waiting
  PeerProcess good;
  ASSERT_TRUE(good.start(dir, "GameAppWndClass", "Ball Maze", nullptr, {kDummyVideo}));
  EXPECT_EQ(good.line(30000), "ready");
  EXPECT_LT(good.ownSeconds(), 3);
  for (PeerProcess& p : waiting) {
    const std::string line = p.line(60000);
    EXPECT_NE(line.find("Could not open the display \"" + droppingX + "\""), std::string::npos) << line;
    p.endInput();
    EXPECT_EQ(p.wait(), 0);
  }
}

// Where the running-copy check cannot work, each start says so once with
// the reason, and runs without waiting for the one before it: the lock
// directory taken by something else, or its path too long for the address
// of the process's request socket (the window's claim must still end).
TEST(RunningCopy, WhereTheCheckCannotWorkEachStartRunsAndSaysWhyOnce) {
  TempDir tmp;
  fs::create_directories(tmp.file("file/run"));
  writeBytes(tmp.file("file/run/talvo"), "");
  fs::create_directories(tmp.file("other/run/talvo"));
  fs::permissions(tmp.file("other/run/talvo"), fs::perms(0700));
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(tmp.file("other/run/talvo").c_str(), 65534, 65534), 0);
  }
  const std::string longDir = tmp.file(std::string(110, 'd'));
  fs::create_directories(longDir);
  const std::string fileRun = tmp.file("file/run"), otherRun = tmp.file("other/run");
  struct Case {
    const char* what;
    std::string dir;  // "-": the user's, as XDG_RUNTIME_DIR names it
    std::vector<EnvChange> env;
    std::string why;
  } cases[] = {
      {"a file in the lock directory's place", "-", {kDummyVideo, {"XDG_RUNTIME_DIR", fileRun.c_str()}},
       "the lock directory \"" + fileRun + "/talvo\" is not a directory"},
      {"the lock directory made by another user", "-", {kDummyVideo, {"XDG_RUNTIME_DIR", otherRun.c_str()}},
       "the lock directory \"" + otherRun + "/talvo\" belongs to another user (uid 65534)"},
      {"a lock directory too long for a socket's address", longDir, {kDummyVideo},
       "is longer than a socket's address takes (107 bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.why.find("another user") != std::string::npos && !root) continue;  // needs root to make
    PeerProcess first, second;
    ASSERT_TRUE(first.start(c.dir, "GameAppWndClass", "Ball Maze", nullptr, c.env));
    ASSERT_EQ(first.line(), "ready");
    ASSERT_TRUE(second.start(c.dir, "GameAppWndClass", "Ball Maze", nullptr, c.env));
    EXPECT_EQ(second.line(30000), "ready");
    EXPECT_LT(second.ownSeconds(), 3);
    for (PeerProcess* p : {&first, &second}) {
      const std::string said = p->errors();
      EXPECT_EQ(countOf(said, "No check for a running copy of this program: "), 1u) << said;
      EXPECT_EQ(countOf(said, c.why + ". A copy started meanwhile runs beside this one.\n"), 1u) << said;
    }
  }
  if (!root) GTEST_SKIP() << "a lock directory of another user needs root to be made";
}

namespace {

// A window of this process, minimised, found by other processes.
class RaiseRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    // The user's own lock directory, made too open beforehand.
    fs::create_directories(tmp_.file("run/talvo"));
    fs::permissions(tmp_.file("run/talvo"), fs::perms(0755));
    runtime_ = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", tmp_.file("run"));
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
    runtime_.reset();
  }
  void minimise() {
    ShowWindow(window_, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(window_));
  }
  // The window's lock file's fields: pid, window id, socket, class, title,
  // where it shows.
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
  std::unique_ptr<ScopedEnv> runtime_;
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
  ASSERT_EQ(fields.size(), 6u);
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver && std::string(driver) == "dummy") {
    EXPECT_EQ(fields[5], "SDL's \"dummy\" video driver");
  }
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
    ChildProcess other;
    ASSERT_TRUE(other.run(
        [&] {
          if (setgid(kNobody) != 0 || setuid(kNobody) != 0) return 2;
          return sendRequest(socketPath, fields[1]) ? 1 : 0;
        },
        ChildProcess::ownErrors()));
    EXPECT_EQ(other.wait(), 0);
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
