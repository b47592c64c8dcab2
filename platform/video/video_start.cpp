// Starting SDL's video on the display the environment names. SDL falls back
// to its offscreen or dummy driver, which shows nothing and never gives
// focus, when no display answers: those count only when SDL_VIDEODRIVER asks
// for them (as the tests do). A display that answers but refuses the
// connection (busy, or still starting) is tried again for a while, one that
// does not answer is looked for a little while without asking SDL again, one
// whose X server takes the connection but does not reply to it (frozen) is
// given up after a few seconds without handing it to SDL at all, and
// what SDL and its libraries print on the standard error while they try is
// said once. When no display can be had, why is kept for FormatMessageA
// (ERROR_NO_DISPLAY), and the same environment is not tried again: every
// later window of the process is refused at once for the same reason.
#include <SDL.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "platform/kernel/message_text.h"
#include "platform/video/detail.h"
#include "platform/video/session_bus.h"
#include "platform/video/x11/window_x11.h"
#include "platform/video/x11/x11_display_loss.h"
#include "platform/video/x11/x11_protocol_errors.h"

namespace {

using plat::detail::Answer;
using plat::detail::waylandAnswers;
using plat::detail::xAnswers;
using plat::detail::XProbe;

// A display that answers may refuse for a while: it is tried this long.
constexpr Uint32 kAnsweringMs = 5000;
// A display that does not answer is looked for this long.
constexpr Uint32 kSilentMs = 1000;
constexpr Uint32 kRetryMs = 100;
// An X server that takes the connection is given this long to reply to it.
constexpr Uint32 kReplyMs = 5000;

std::mutex g_mutex;
std::string g_failure;  // why the last start found no display ("" after one that did)
bool g_noDisplay = false;
std::string g_failedIn;  // the environment the last start found no display in
std::string g_shownOn;   // where the windows show, once a start found a display

const char* env(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

// The variables that choose the display, as one text.
std::string displayEnvironment() {
  std::string key;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XDG_RUNTIME_DIR"}) {
    const char* value = env(name);
    key += std::string(value ? value : "") + '\0';
  }
  return key;
}

// Where the windows of a started driver show, in words.
std::string shownOn(const char* driver) {
  if (driver && std::strcmp(driver, "x11") == 0 && env("DISPLAY"))
    return "the display \"" + std::string(env("DISPLAY")) + "\"";
  if (driver && std::strcmp(driver, "wayland") == 0)
    return "the Wayland display \"" + std::string(env("WAYLAND_DISPLAY") ? env("WAYLAND_DISPLAY") : "wayland-0") + "\"";
  return "SDL's \"" + std::string(driver ? driver : "") + "\" video driver";
}

// Whether SDL_VIDEODRIVER names the driver (it may name several, with commas).
bool asked(const char* driver) {
  const char* list = env("SDL_VIDEODRIVER");
  if (!list || !driver) return false;
  std::string names = list;
  for (size_t start = 0; start <= names.size();) {
    const size_t end = std::min(names.find(',', start), names.size());
    if (strcasecmp(names.substr(start, end - start).c_str(), driver) == 0) return true;
    start = end + 1;
  }
  return false;
}

// The screen an X display name chooses ("host:0.1" chooses 1), as Xlib
// reads it; 0 where it chooses none.
long xScreenOf(const char* name) {
  const char* colon = std::strrchr(name, ':');
  const char* dot = colon ? std::strchr(colon, '.') : nullptr;
  return dot ? std::strtol(dot + 1, nullptr, 10) : 0;
}

// SDL's stand-ins that show nothing.
bool showsNothing(const char* driver) {
  return driver && (strcasecmp(driver, "offscreen") == 0 || strcasecmp(driver, "dummy") == 0);
}

// Whether a display the environment names answers now.
Answer namedDisplayAnswers() {
  Answer answer = Answer::No;
  if (const char* x = env("DISPLAY")) answer = xAnswers(x);
  if (answer == Answer::Yes) return answer;
  if (const char* wayland = env("WAYLAND_DISPLAY"); wayland && waylandAnswers(wayland) == Answer::Yes)
    return Answer::Yes;
  return answer;
}

// Lines written to the standard error while a function runs, each passed on
// only the first time it comes.
class SaidOnce {
 public:
  template <class F>
  bool run(F f) {
    std::fflush(stderr);
    const int scratch = memfd_create("talvo-video-start", MFD_CLOEXEC);
    const int saved = scratch >= 0 ? fcntl(2, F_DUPFD_CLOEXEC, 3) : -1;
    if (saved < 0 || dup2(scratch, 2) < 0) {
      if (saved >= 0) close(saved);
      if (scratch >= 0) close(scratch);
      return f();
    }
    const bool result = f();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    passOn(scratch);
    close(scratch);
    return result;
  }

 private:
  void passOn(int scratch) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    lseek(scratch, 0, SEEK_SET);
    while ((n = read(scratch, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    for (size_t start = 0; start < text.size();) {
      size_t end = text.find('\n', start);
      end = end == std::string::npos ? text.size() : end + 1;
      const std::string line = text.substr(start, end - start);
      if (said_.insert(line).second) {
        std::fputs(line.c_str(), stderr);
        if (line.back() != '\n') std::fputc('\n', stderr);
      }
      start = end;
    }
    std::fflush(stderr);
  }

  std::set<std::string> said_;
};

// One start of SDL's video; false (SDL's video stopped again) when it could
// not start or started on a driver that shows nothing and was not asked for.
bool startOnce(std::string* sdlError) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    *sdlError = SDL_GetError();
    return false;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!showsNothing(driver) || asked(driver)) return true;
  sdlError->clear();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return false;
}

// The words for a start that found no display: which display was tried, why
// it failed, and what to do.
std::string failureText(bool answered, const std::string& why) {
  const char* x = env("DISPLAY");
  const char* wayland = env("WAYLAND_DISPLAY");
  const char* driver = env("SDL_VIDEODRIVER");
  std::string text;
  if (!x && !wayland) {
    text = "No display to show the window on: DISPLAY and WAYLAND_DISPLAY are not set (as in a text console, an "
           "SSH shell or a service)";
  } else {
    std::string named;
    if (x) named = "the display \"" + std::string(x) + "\" (DISPLAY)";
    if (wayland) named += std::string(x ? " or " : "") + "the display \"" + wayland + "\" (WAYLAND_DISPLAY)";
    text = answered ? "Could not open " + named : "No answer from " + named;
  }
  if (driver) text += std::string(", with the video driver \"") + driver + "\" (SDL_VIDEODRIVER)";
  if (!why.empty()) text += ": " + why;
  text += ". Start the program from a desktop session, or set DISPLAY to a display that runs (DISPLAY=:0, say).";
  return text;
}

// Why the last start of the video found no display, naming the display it
// tried and what to do ("" after a start that found one): FormatMessageA's
// text for ERROR_NO_DISPLAY (a window's, refused for want of a display).
std::string noDisplayText() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_failure;
}

const bool g_noDisplaySaid = plat::detail::addMessageText(ERROR_NO_DISPLAY, noDisplayText);

}  // namespace

namespace plat::detail {

bool initVideo() {
  const std::string environment = displayEnvironment();
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_noDisplay && g_failedIn == environment) return false;
  }
  // SDL's quit event then comes only from the desktop's request to end the
  // program, never from closing the last window, which already gives that
  // window its WM_CLOSE. The signals that ask the program to end are this
  // layer's (quit_signals.cpp).
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A click on an inactive window activates it and reaches it too, as on
  // the desktops the programs were written for: SDL's X driver would drop
  // the press that gives its window the focus.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // SDL's X driver opens its windows on the first screen it lists, and lists
  // the screens of an X display in their order (through XRandR): with
  // DISPLAY naming another screen (":0.1") the window would show on screen 0
  // while the pointer is placed and read on the named one. Without XRandR it
  // knows the named screen alone. The environment's SDL_VIDEO_X11_XRANDR
  // still decides.
  const char* xDisplay = env("DISPLAY");
  SDL_SetHint(SDL_HINT_VIDEO_X11_XRANDR, xDisplay && xScreenOf(xDisplay) != 0 ? "0" : nullptr);
  catchQuitSignals();
  // Before SDL's X11 driver puts its handler in front of it.
  plat::x11::catchProtocolErrors();
  plat::x11::catchDisplayLoss();
  SaidOnce said;
  std::string why;  // SDL's error, or the probe's
  const Uint32 start = SDL_GetTicks();
  const bool named = env("DISPLAY") || env("WAYLAND_DISPLAY");
  // SDL tries its Wayland driver also where no compositor can be reached
  // (none named, none at libwayland's default socket), and libwayland then
  // prints why. Where none can be, SDL is kept to X, and not started at all
  // without an X display named, unless SDL_VIDEODRIVER chooses.
  const bool chosen = env("SDL_VIDEODRIVER") != nullptr;
  const bool wayland = env("WAYLAND_DISPLAY") || waylandAnswers("wayland-0") == Answer::Yes;
  SDL_SetHint(SDL_HINT_VIDEODRIVER, chosen || wayland ? nullptr : "x11");
  const bool tried = chosen || wayland || env("DISPLAY");
  // Xlib waits for ever for an X server that takes the connection and never
  // replies (a frozen one): SDL's X driver gets the display only after its
  // server has answered a connection of ours.
  const bool probed = env("DISPLAY") && (!chosen || asked("x11"));
  // Whether the display answered at all (a server of another host may).
  bool answered = named && namedDisplayAnswers() != Answer::No;
  bool up = false;
  // SDL's video start asks libdbus for the session bus (session_bus.h): the
  // player's is chosen before, looked for on the X display only once its
  // server has answered (a frozen one would hold the question for ever).
  bool busChosen = false;
  while (tried) {
    if (probed) {
      const XProbe probe = probeXServer(env("DISPLAY"), kReplyMs);
      if (probe != XProbe::GoOn) {
        answered = false;
        why = probe == XProbe::Silent ? "no reply within " + std::to_string(kReplyMs / 1000) + " seconds"
                                      : "the program was asked to end before it replied";
        break;
      }
    }
    if (!busChosen) {
      said.run([&] {
        chooseSessionBus(probed ? env("DISPLAY") : nullptr);
        return true;
      });
      busChosen = true;
    }
    if (said.run([&] { return startOnce(&why); })) {
      up = true;
      break;
    }
    if (!named) break;
    // Asked again once the display answers, until it is given up.
    bool again = false;
    while (!again && SDL_GetTicks() - start < (answered ? kAnsweringMs : kSilentMs)) {
      SDL_Delay(kRetryMs);
      again = namedDisplayAnswers() != Answer::No;
    }
    if (!again) break;
    answered = true;
  }
  // Where SDL's video did not start: what the program starts later (a box's
  // zenity) finds the player's bus, or none, just the same.
  if (!busChosen) chooseSessionBus(nullptr);
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_noDisplay = !up;
    g_failure = up ? std::string() : failureText(answered, why);
    g_failedIn = up ? std::string() : environment;
    g_shownOn = up ? shownOn(SDL_GetCurrentVideoDriver()) : std::string();
  }
  if (!up) return false;
  // On X11 a window surface is the window's own (shared-memory) image. SDL
  // would otherwise put it behind an OpenGL renderer: the first present then
  // replaces the window with an OpenGL one (seconds under load, black where
  // OpenGL is software), and every present draws the whole window. The
  // environment's SDL_FRAMEBUFFER_ACCELERATION still decides.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && std::strcmp(driver, "x11") == 0) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    plat::x11::forgiveVanishedWindows();
  }
  return true;
}

bool noDisplay() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_noDisplay;
}

std::string videoShownOn() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_shownOn;
}

}  // namespace plat::detail
