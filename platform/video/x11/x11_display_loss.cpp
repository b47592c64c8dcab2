// The display going away under the program (see x11_display_loss.h).
#include "platform/video/x11/x11_display_loss.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/notice_line.h"
#include "platform/files/file_io.h"
#include "platform/path.h"
#include "platform/video/detail.h"

namespace plat::x11 {
namespace {

std::atomic<pid_t> g_program{0};
std::atomic<bool> g_gone{false};
std::atomic<bool> g_taken{false};
std::atomic<bool> g_exitHandlerHidden{false};  // the test API's libX11 without it

// "write of '<file>'" or "writes of '<file>' and '<file>'", the files of
// whole-file writes under way ("" for one not named yet).
std::string filesOf(const std::vector<std::string>& paths) {
  std::string said = paths.size() == 1 ? "write of " : "writes of ";
  for (size_t i = 0; i < paths.size(); ++i) {
    if (i > 0) said += i + 1 == paths.size() ? " and " : ", ";
    if (paths[i].empty()) {
      said += "a file";
    } else {
      said += "'";
      said += plat::shownPath(paths[i]);
      said += "'";
    }
  }
  return said;
}

// The program thread's own time from the moment the clock is made: the wall
// clock's less what the thread waited, runnable, for a processor while other
// work had them (the second count of its schedstat), so that a busy machine
// does not cut its way out short; what it waits for besides a processor
// counts in full. Where the system keeps no such count, the wall clock's;
// never more than kWriteWithinMs on the wall clock.
class OwnClock {
 public:
  OwnClock() : at_(std::chrono::steady_clock::now()), waited_(waitedNs()) {}
  unsigned millis() const {
    const auto wall = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - at_);
    if (wall >= std::chrono::milliseconds(kWriteWithinMs)) return kWriteWithinMs;
    const int64_t own = wall.count() - std::max<int64_t>(0, waitedNs() - waited_);
    return unsigned(std::max<int64_t>(0, own) / 1000000);
  }
  // The wall clock's time since the clock was made.
  std::chrono::milliseconds wall() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - at_);
  }

 private:
  static int64_t waitedNs() {
    const std::string path = "/proc/self/task/" + std::to_string(g_program.load()) + "/schedstat";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[128];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return 0;
    text[n] = '\0';
    unsigned long long running = 0, waiting = 0;
    return std::sscanf(text, "%llu %llu", &running, &waiting) == 2 ? int64_t(waiting) : 0;
  }

  std::chrono::steady_clock::time_point at_;
  int64_t waited_;
};

// Registered at exit once the display is gone, so it runs before what was
// registered earlier: the program's own way out has written what it keeps at
// exit; the process ends with 1 without asking the lost display anything
// (what is left of SDL's video and the libraries' own exit work would).
// The program's thread and the one that ends it in time may both come here:
// the first says what is left to say and ends the process, the other waits
// for that end (its own _exit could cut the first one's line short).
[[noreturn]] void endWithOne() {
  static std::mutex ending;
  ending.lock();  // never given back: the process ends
  plat::tellWholeWriteEnds();
  std::fflush(nullptr);
  _exit(1);
}

int lost(Display* display) {
  const char* name = display ? XDisplayString(display) : nullptr;
  const std::string shown = name ? name : "";
  if (getpid() != g_program.load()) {
    // A process a box forked, with a connection of its own: its box ends as
    // a request to end closes it. The process ends without the program's
    // exit work, which is the program's own.
    plat::detail::boxLostItsDisplay();
    _exit(1);
  }
  // Nobody sees its windows any more: a start meanwhile runs rather than
  // defer to them, also while this process writes what it keeps at exit.
  // (Both steps are done first, whichever thread meets the loss first.)
  plat::detail::instanceGiveUp();
  plat::sayWholeWriteEnds();
  if (g_gone.exchange(true)) return 0;
  plat::detail::notice("The display \"" + shown +
                       "\" went away (its server ended, or it closed this program's connection): the program "
                       "ends.");
  std::atexit(endWithOne);
  std::thread([] {
    const OwnClock since;
    while (since.millis() < kEndWithinMs) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string late = "The program did not end within " + std::to_string(kEndWithinMs) +
                             " ms of its display's loss";
    const std::vector<std::string> writing = plat::stopWholeWrites();
    if (writing.empty()) {
      // The last line says again how its writes since the loss ended.
      std::string said = late + ": it ends now.";
      for (const std::string& end : plat::wholeWriteEnds()) said += " " + end;
      plat::detail::notice(said);
      endWithOne();
    }
    // Each write says how it ended (sayWholeWriteEnds): the last line the
    // player reads says whether the files were written.
    const std::string files = filesOf(writing);
    plat::detail::notice(late + ": it waits for its " + files + " to end, until " +
                         std::to_string(kWriteWithinMs) + " ms after the loss at most.");
    const auto left = std::chrono::milliseconds(kWriteWithinMs) - since.wall();
    if (!plat::waitWholeWrites(std::max(left, std::chrono::milliseconds(0)))) {
      plat::detail::notice("The " + files + " did not end within " + std::to_string(kWriteWithinMs) +
                           " ms of the display's loss: the program ends now, cutting it short.");
    }
    endWithOne();
  }).detach();
  return 0;
}

// Xlib calls this after `lost`: returning takes the program back to the
// call that met the loss, which fails.
void goOn(Display*, void*) {}

// XSetIOErrorExitHandler came with libX11 1.7: it is looked up when the
// program runs, so that a build runs with an older libX11 too. There Xlib
// ends the program itself once `lost` returned, inside the call that met
// the loss (status 1, through the exit function `lost` registered), before
// the program's way out could write what it keeps at exit.
using ExitHandler = void (*)(Display*, void*);
using SetExitHandler = void (*)(Display*, ExitHandler, void*);

SetExitHandler exitHandlerSetter() {
  static const auto set = reinterpret_cast<SetExitHandler>(dlsym(RTLD_DEFAULT, "XSetIOErrorExitHandler"));
  return g_exitHandlerHidden.load() ? nullptr : set;
}

}  // namespace

void catchDisplayLoss() {
  g_program.store(getpid());
  XSetIOErrorHandler(lost);
}

void goOnAfterDisplayLoss(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  const SetExitHandler set = exitHandlerSetter();
  if (Display* display = info.info.x11.display; display && set) set(display, goOn, nullptr);
}

bool displayGone() { return g_gone.load(std::memory_order_relaxed); }

bool takeDisplayLoss() { return g_gone.load() && !g_taken.exchange(true); }

}  // namespace plat::x11

// Of the test API (test_api.h, whose names Xlib's macros would rename here).
namespace plat::test {

void hideXIOErrorExitHandler(bool hidden) { plat::x11::g_exitHandlerHidden.store(hidden); }

}  // namespace plat::test
