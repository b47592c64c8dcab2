// The signals that ask a program to end, sent twice to a peer process: the
// first asks (the program ends its own way when it gets to it), a second
// while that request is pending ends the program at once.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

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

}  // namespace

// A program whose main thread never comes back to its pump (the request is
// never taken), and one in its exit path (the request taken, its window
// hidden but not yet gone): the first signal leaves it running, a second of
// any of the three ends it by that signal's default action.
TEST(QuitSignals, ASecondSignalWhileTheFirstIsPendingEndsTheProgram) {
  TempDir tmp;
  struct Case {
    const char* mode;
    int first, second;
  } cases[] = {
      {"stuck", SIGTERM, SIGTERM}, {"stuck", SIGINT, SIGINT},    {"stuck", SIGHUP, SIGINT},
      {"slowexit", SIGTERM, SIGTERM}, {"slowexit", SIGINT, SIGHUP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + ": " + strsignal(c.first) + ", then " + strsignal(c.second));
    PeerProcess peer;
    ASSERT_TRUE(peer.start(tmp.path.string(), "QuitClass", "Quit", c.mode));
    ASSERT_EQ(peer.line(), "ready");
    kill(peer.pid(), c.first);
    if (std::strcmp(c.mode, "slowexit") == 0) {
      EXPECT_EQ(peer.line(), "ending");
    }
    EXPECT_TRUE(runsOn(peer, 300)) << "the first signal only asks";
    kill(peer.pid(), c.second);
    const int status = peer.wait(3000);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.second) << status;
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
  EXPECT_TRUE(endsWithin(boxPid, 3000));
  ASSERT_EQ(kill(peer.pid(), SIGINT), 0);
  ASSERT_EQ(kill(peer.pid(), SIGCONT), 0);
  EXPECT_EQ(peer.line(), "answer " + std::to_string(IDIGNORE));
  EXPECT_EQ(peer.line(), "closed");
  const int status = peer.wait(5000);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}
