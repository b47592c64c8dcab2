// The signals that ask a program to end, sent to a peer process: the first
// asks (the program ends its own way when it gets to it); the same request
// made again while that one is pending ends the program at once, and what a
// terminal or a desktop sends in a burst does not.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "peer_process.h"
#include "platform/win32.h"
#include "support/temp_dir.h"

namespace {

using peer_test::PeerProcess;

// Whether the peer is still running `ms` milliseconds on.
bool runsOn(PeerProcess& peer, int ms) {
  for (int i = 0; i < ms; ++i, usleep(1000))
    if (peer.ended()) return false;
  return true;
}

// Whether process `pid` has ended (a zombie counts: its parent may be
// stopped), within `ms` milliseconds.
bool endsWithin(pid_t pid, int ms) {
  for (int i = 0; i < ms; ++i, usleep(1000)) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const size_t paren = text.rfind(')');
    if (!stat || paren == std::string::npos || text.compare(paren, 3, ") Z") == 0) return true;
  }
  return false;
}

// Whether process `pid` has taken the signal sent to it (it waits no more
// among the process's pending ones), within `ms` milliseconds: one sent again
// after that is another, not the same one twice.
bool taken(pid_t pid, int signal, int ms) {
  const uint64_t bit = uint64_t(1) << (signal - 1);
  for (int i = 0; i < ms; ++i, usleep(1000)) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    uint64_t pending = bit;
    for (std::string line; std::getline(status, line);)
      if (line.rfind("ShdPnd:", 0) == 0) pending = std::stoull(line.substr(7), nullptr, 16);
    if (!(pending & bit)) return true;
  }
  return false;
}

std::string names(const std::vector<int>& signals) {
  std::string text;
  for (int s : signals) text += (text.empty() ? "" : ", ") + std::string(sigabbrev_np(s));
  return text;
}

// A wait status as words.
std::string described(int status) {
  if (status == -1) return "still running";
  if (WIFSIGNALED(status)) return std::string("ended by SIG") + sigabbrev_np(WTERMSIG(status));
  return "status " + std::to_string(WEXITSTATUS(status));
}

// The rest of a slow exit, let go on: it ends its own way, with status 0,
// having written what its exit writes.
void endsItsOwnWay(PeerProcess& peer) {
  peer.endInput();
  EXPECT_EQ(peer.line(), "written");
  const int status = peer.wait(30000);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << described(status);
}

}  // namespace

// Signals to a program whose main thread never comes back to its pump (the
// request is never taken; each signal sent once the one before it was
// taken), and to one in its exit path (the
// request taken: its window hidden but not yet gone; the rest sent then). A
// second interrupt, or a second termination, ends it by that signal's
// default action, whatever came between; hang-ups (a terminal closing, a
// session ending after its termination) and an interrupt and a termination
// together leave it to end its own way.
TEST(QuitSignals, OnlyTheSameRequestMadeAgainEndsTheProgramAtOnce) {
  TempDir tmp;
  struct Case {
    const char* mode;
    std::vector<int> signals;
    int endedBy;  // 0: it ends its own way (stuck: still runs)
  } cases[] = {
      {"stuck", {SIGTERM, SIGTERM}, SIGTERM},
      {"stuck", {SIGINT, SIGINT}, SIGINT},
      {"stuck", {SIGHUP, SIGINT, SIGHUP, SIGINT}, SIGINT},
      {"stuck", {SIGHUP, SIGHUP}, 0},
      {"stuck", {SIGTERM, SIGHUP}, 0},
      {"stuck", {SIGINT, SIGTERM, SIGHUP}, 0},
      {"slowexit", {SIGTERM, SIGTERM}, SIGTERM},
      {"slowexit", {SIGINT, SIGINT}, SIGINT},
      {"slowexit", {SIGINT, SIGHUP, SIGINT}, SIGINT},
      {"slowexit", {SIGHUP, SIGHUP}, 0},
      {"slowexit", {SIGTERM, SIGHUP}, 0},
      {"slowexit", {SIGHUP, SIGTERM, SIGHUP}, 0},
      {"slowexit", {SIGTERM, SIGINT}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + ": " + names(c.signals));
    const bool stuck = std::strcmp(c.mode, "stuck") == 0;
    PeerProcess peer;
    ASSERT_TRUE(peer.start(tmp.path.string(), "QuitClass", "Quit", c.mode));
    ASSERT_EQ(peer.line(), "ready");
    for (size_t i = 0; i < c.signals.size(); ++i) {
      if (i == 1 && !stuck) {
        EXPECT_EQ(peer.line(), "ending");
      }
      if (i > 0 && stuck) {
        ASSERT_TRUE(taken(peer.pid(), c.signals[i - 1], 30000));
      }
      ASSERT_EQ(kill(peer.pid(), c.signals[i]), 0);
    }
    if (c.endedBy) {
      const int status = peer.wait(30000);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.endedBy) << described(status);
    } else if (stuck) {
      EXPECT_TRUE(runsOn(peer, 300));
    } else {
      endsItsOwnWay(peer);
    }
  }
}

// A terminal that closes under the program (the shell's hang-up and the
// kernel's), and a session that ends, while the program's standard error is
// a terminal that hung up, a pipe whose reader is gone (a pager closed with
// the terminal), or a terminal that stops a background job's writes: the
// program's exit writes to it and goes on (the write fails with EIO, fails
// with EPIPE, is written) and ends its own way.
TEST(QuitSignals, MessagesOnTheWayOutNeitherStopNorEndTheProgram) {
  TempDir tmp;
  enum class Err { HungUp, NoReader, Background };
  struct Case {
    const char* what;
    Err err;
    std::vector<int> signals;
  } cases[] = {
      {"a terminal that hung up", Err::HungUp, {SIGHUP, SIGHUP}},
      {"a pipe whose reader is gone", Err::NoReader, {SIGTERM, SIGHUP}},
      {"a terminal that stops a background job's writes", Err::Background, {SIGTERM}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int reader = -1;  // the terminal's master, or the pipe's reading end
    std::string path;
    if (c.err == Err::NoReader) {
      path = tmp.file("stderr.fifo");
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
      reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } else {
      reader = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      ASSERT_GE(reader, 0);
      ASSERT_EQ(grantpt(reader), 0);
      ASSERT_EQ(unlockpt(reader), 0);
      path = ptsname(reader);
    }
    ASSERT_GE(reader, 0);
    std::vector<peer_test::EnvChange> env = {{"PEER_STDERR", path.c_str()}};
    if (c.err == Err::Background) env.push_back({"PEER_BACKGROUND", "1"});
    PeerProcess peer;
    ASSERT_TRUE(peer.start(tmp.path.string(), "QuitClass", "Quit", "slowexit", env));
    pid_t target = peer.pid();
    if (c.err == Err::Background) {
      const std::string job = peer.line();
      ASSERT_EQ(job.rfind("job ", 0), 0u) << job;
      target = std::stoi(job.substr(4));
    }
    ASSERT_EQ(peer.line(), "ready");
    if (c.err != Err::Background) {
      close(reader);
      reader = -1;
    }
    for (int s : c.signals) ASSERT_EQ(kill(target, s), 0);
    EXPECT_EQ(peer.line(), "ending");
    endsItsOwnWay(peer);
    if (c.err == Err::Background) {
      char said[256] = "";
      const ssize_t n = read(reader, said, sizeof said - 1);
      EXPECT_NE(std::string(said, size_t(std::max<ssize_t>(n, 0))).find("on its way out"), std::string::npos);
    }
    if (!peer.ended()) kill(target, SIGKILL);  // a job held stopped
    if (reader >= 0) close(reader);
  }
}

// A terminal's Ctrl-C reaches the program and its box's process (SDL's X11
// box is a process the program forks, in its process group), in either
// order. Where the box's process takes it first, the program's own signal
// is still the first: the box closes as without a button, then the window,
// and the program ends its own way.
TEST(QuitSignals, ACtrlCThatReachesTheBoxFirstIsStillTheFirst) {
  TempDir tmp;
  PeerProcess peer;
  ASSERT_TRUE(peer.start(tmp.path.string(), "QuitClass", "Boxed", "box"));
  ASSERT_EQ(peer.line(), "ready");
  const std::string box = peer.line();
  ASSERT_EQ(box.rfind("box ", 0), 0u) << box;
  const pid_t boxPid = std::stoi(box.substr(4));
  // The program held back until the box's process has taken its signal.
  ASSERT_EQ(kill(peer.pid(), SIGSTOP), 0);
  ASSERT_EQ(kill(boxPid, SIGINT), 0);
  EXPECT_TRUE(endsWithin(boxPid, 30000));
  ASSERT_EQ(kill(peer.pid(), SIGINT), 0);
  ASSERT_EQ(kill(peer.pid(), SIGCONT), 0);
  EXPECT_EQ(peer.line(), "answer " + std::to_string(IDIGNORE));
  EXPECT_EQ(peer.line(), "closed");
  const int status = peer.wait(30000);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << described(status);
}
