// The other process of the single-instance and start-up tests. It starts as
// a program does: when a window of the given class and title is running
// already it says "running" and ends; else it opens a minimised window of
// that class and title and says "ready". Then, by default, it says "raised"
// once a request has restored the window and made it the foreground window.
// Other modes:
// - box: it shows an Abort/Retry/Ignore box instead, in a process of its own
//   as SDL's X11 box is, which says "box <pid>" and stays up until it is
//   ended; once the box is down the peer says "answer <n>" with the box's
//   answer, and "closed" when its window has been closed (the default
//   handling of WM_CLOSE destroys it), which ends it with status 0.
// - pair: it starts once its standard input ends (so that two start at the
//   same moment), and takes 30 ms between the search and its window (as a
//   program's start-up does); a running window is raised ("deferred", status
//   0), else its own is made and waits to be raised as by default.
// - claim: it finds no window, says "claimed", makes none, and ends when its
//   standard input ends.
// - nowindow: its window cannot be made: it says "no window: " and the
//   reason's text, and ends when its standard input ends. So do noclass,
//   whose class is not registered, and badparent, whose parent is no window.
// - stuck: it makes its window, says "ready" and never pumps again.
// - slowexit: its window's close hides it and ends the loop, as the game's
//   does; it says "ending", and its exit goes on once its standard input
//   ends: it writes "on its way out" to its standard error, says "written",
//   destroys the window and ends with status 0.
// - slowsave: as slowexit, but its exit goes on at once: it writes the file
//   that PEER_SAVE names whole (WriteWholeFileA), its sync slowed by
//   PEER_SYNC_MS milliseconds (the test API's "fsync delay"), says
//   "written", destroys the window and ends with status 0.
// Its standard error is the file that PEER_STDERR names, if set (a terminal
// is opened without becoming the peer's). With PEER_BACKGROUND set as well
// the peer runs as a background job of a shell on that terminal, which stops
// a background job's writes to it (tostop): the peer starts a session there
// and goes on in a child in a process group of its own, which says
// "job <pid>"; the peer ends as that child does.
// Usage: test_window_peer <instance dir> <class> <title> [mode]
// (instance dir "-": the user's own lock directory, as a program finds it)
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "platform/test_api.h"
#include "platform/win32.h"
#include "support/child_process.h"

namespace {

bool g_closed = false;

int forkedBox(const char*, const char*) {
  ChildProcess box;
  const bool up = box.run(
      []() -> int {
        if (!ChildProcess::say("box " + std::to_string(getpid()))) return 1;
        for (;;) pause();
      },
      ChildProcess::ownErrors());
  if (!up) return 0;
  box.wait(INT_MAX);
  return IDOK;
}

// The game's way with a close: the window is hidden and the loop ends.
LRESULT CALLBACK hidingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_CLOSE) return DefWindowProcA(window, message, wParam, lParam);
  ShowWindow(window, SW_HIDE);
  g_closed = true;
  return 0;
}

void say(const std::string& line) {
  std::puts(line.c_str());
  std::fflush(stdout);
}

void untilInputEnds() {
  for (;;) {
    char byte;
    const ssize_t n = read(0, &byte, 1);
    if (n == 0 || (n < 0 && errno != EINTR)) return;
  }
}

void pumpAll() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
}

// Waits (10 s at most) to be restored and raised.
int untilRaised(HWND window) {
  for (int i = 0; i < 2000; ++i) {
    pumpAll();
    if (!IsIconic(window) && GetForegroundWindow() == window) {
      say("raised");
      DestroyWindow(window);
      return 0;
    }
    Sleep(5);
  }
  return 1;
}

// PEER_STDERR and PEER_BACKGROUND (see the top): runs the peer's `body` as
// they say, and returns what it returns; the shell's part ends as the job
// does.
int placeStandardError(const std::function<int()>& body) {
  const char* path = std::getenv("PEER_STDERR");
  if (!path) return body();
  const int fd = open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 || dup2(fd, 2) != 2) return 7;
  close(fd);
  if (!std::getenv("PEER_BACKGROUND")) return body();
  termios modes;
  if (setsid() < 0 || ioctl(2, TIOCSCTTY, 0) != 0 || tcgetattr(2, &modes) != 0) return 7;
  modes.c_lflag |= TOSTOP;
  if (tcsetattr(2, TCSANOW, &modes) != 0) return 7;
  ChildProcess job;
  const bool started = job.run(
      [&]() -> int {
        setpgid(0, 0);
        say("job " + std::to_string(getpid()));
        std::exit(body());  // with the program's exit work
      },
      ChildProcess::ownErrors());
  if (!started) return 7;
  setpgid(job.pid(), job.pid());
  const int status = job.wait(INT_MAX);
  if (WIFSIGNALED(status)) {
    signal(WTERMSIG(status), SIG_DFL);
    raise(WTERMSIG(status));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int peer(int argc, char** argv) {
  const std::string mode = argc == 5 ? argv[4] : "";
  if (std::strcmp(argv[1], "-") != 0) plat::test::setInstanceDir(argv[1]);
  if (mode == "pair") untilInputEnds();
  if (HWND running = FindWindowA(argv[2], argv[3])) {
    if (mode != "pair") {
      say("running");
      return 5;
    }
    if (!SetForegroundWindow(running)) return 6;
    say("deferred");
    return 0;
  }
  if (mode == "claim") {
    say("claimed");
    untilInputEnds();
    return 0;
  }
  if (mode == "pair") Sleep(30);
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = mode == "slowexit" || mode == "slowsave" ? hidingProc : DefWindowProcA;
  wc.lpszClassName = argv[2];
  if (mode != "noclass" && !RegisterClassExA(&wc)) return 3;
  HWND parent = mode == "badparent" ? reinterpret_cast<HWND>(0x7ff0) : nullptr;
  HWND window = CreateWindowExA(0, argv[2], argv[3], WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, parent, nullptr,
                                nullptr, nullptr);
  if (mode == "nowindow" || mode == "noclass" || mode == "badparent") {
    char reason[1024] = "";
    if (!window) FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, GetLastError(), 0, reason, sizeof reason, nullptr);
    say(window ? "ready" : std::string("no window: ") + reason);
    untilInputEnds();
    return 0;
  }
  if (!window) return 4;
  ShowWindow(window, SW_MINIMIZE);
  say("ready");
  if (mode == "stuck") {
    for (;;) pause();
  }
  if (mode == "slowexit" || mode == "slowsave") {
    while (!g_closed) {
      pumpAll();
      Sleep(5);
    }
    say("ending");
    if (mode == "slowsave") {
      const char* path = std::getenv("PEER_SAVE");
      const char* syncMs = std::getenv("PEER_SYNC_MS");
      if (!path || !syncMs) return 8;
      plat::test::failNext("fsync delay", 1, std::atoi(syncMs));
      static const char kSaved[] = "saved\n";
      if (!WriteWholeFileA(path, kSaved, sizeof kSaved - 1)) return 9;
      say("written");
      DestroyWindow(window);
      return 0;
    }
    untilInputEnds();
    std::fputs("on its way out\n", stderr);
    std::fflush(stderr);
    say("written");
    DestroyWindow(window);
    return 0;
  }
  if (mode == "box") {
    plat::test::setMessageBoxShower(forkedBox);
    std::printf("answer %d\n", MessageBoxA(window, "A question", "Peer", MB_ABORTRETRYIGNORE));
    std::fflush(stdout);
    RECT r;
    for (int i = 0; i < 2000 && GetWindowRect(window, &r); ++i) {
      pumpAll();
      Sleep(5);
    }
    if (GetWindowRect(window, &r)) return 1;
    say("closed");
    return 0;
  }
  return untilRaised(window);
}

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) return 2;
  return placeStandardError([&] { return peer(argc, argv); });
}
