// The signals that ask a program to end, sent twice to a peer process: the
// first asks (the program ends its own way when it gets to it), a second
// while that request is pending ends the program at once.
#include <gtest/gtest.h>

#include <cstring>

#include "peer_process.h"
#include "support/temp_dir.h"

namespace {

using peer_test::PeerProcess;

// Whether the peer is still running `ms` milliseconds on.
bool runsOn(PeerProcess& peer, int ms) {
  for (int i = 0; i < ms; ++i, usleep(1000))
    if (peer.ended()) return false;
  return true;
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
