// X protocol errors (see x11_protocol_errors.h).
#include "platform/video/x11/x11_protocol_errors.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "platform/kernel/notice_line.h"

// Xlib's hook that turns an error off the wire into the event its handler
// gets (<X11/Xlibint.h>): it may change the event, and false drops it.
extern "C" {
using WireToError = Bool (*)(Display*, XErrorEvent*, void* wire);
WireToError XESetWireToError(Display* display, int errorNumber, WireToError proc);
}

namespace plat::x11 {
namespace {

constexpr int kShmAttach = 1;  // MIT-SHM's X_ShmAttach

// Lives for the process: an error may come on any thread, also at exit.
struct Said {
  std::mutex lock;
  std::set<uint32_t> kinds;  // error << 16 | request << 8 | minor
  bool sharedMemory = false;
};

Said& said() {
  static auto* s = new Said;
  return *s;
}

// Whether this is the first time a thing is said.
bool first(uint32_t kind) {
  std::lock_guard<std::mutex> hold(said().lock);
  return said().kinds.insert(kind).second;
}

std::string nameOf(Display* display) {
  const char* name = XDisplayString(display);
  return name ? name : "";
}

int saidAndGoneWithout(Display* display, XErrorEvent* e) {
  if (!first(uint32_t(e->error_code) << 16 | uint32_t(e->request_code) << 8 | e->minor_code)) return 0;
  char error[160] = "";
  XGetErrorText(display, e->error_code, error, sizeof error);
  // Core requests have names in Xlib's database; an extension's only its
  // major code, which the server gave it.
  std::string request = std::to_string(e->request_code);
  if (e->request_code < 128) {
    char name[80] = "";
    XGetErrorDatabaseText(display, "XRequest", request.c_str(), "", name, sizeof name);
    if (*name) request += " (" + std::string(name) + ")";
  }
  request += ", minor " + std::to_string(e->minor_code);
  plat::detail::notice("X error: the display \"" + nameOf(display) + "\" refused request " + request + ": " + error +
                       ". The program goes on without it.");
  return 0;
}

// MIT-SHM's major code on each display the fallback is set on, and the hook
// that was there before.
struct SharedMemory {
  int major = 0;
  WireToError before = nullptr;
};
std::mutex g_shmLock;
std::map<Display*, SharedMemory>& shmDisplays() {
  static auto* m = new std::map<Display*, SharedMemory>;
  return *m;
}

// Called by Xlib with the display locked: nothing here asks the display.
Bool refusedAttachIsBadAccess(Display* display, XErrorEvent* e, void* wire) {
  SharedMemory shm;
  {
    std::lock_guard<std::mutex> hold(g_shmLock);
    auto it = shmDisplays().find(display);
    if (it != shmDisplays().end()) shm = it->second;
  }
  if (shm.before && !shm.before(display, e, wire)) return False;
  if (shm.major == 0 || e->request_code != shm.major || e->minor_code != kShmAttach) return True;
  e->error_code = BadAccess;
  bool sayIt;
  {
    std::lock_guard<std::mutex> hold(said().lock);
    sayIt = !said().sharedMemory;
    said().sharedMemory = true;
  }
  if (sayIt)
    plat::detail::notice("The display \"" + nameOf(display) +
                         "\" refuses shared memory to this program (as an X server does through ssh's X11 "
                         "forwarding): its pictures go to the display without it.");
  return True;
}

Bool dropped(Display*, XErrorEvent*, void*) { return False; }

}  // namespace

void catchProtocolErrors() { XSetErrorHandler(saidAndGoneWithout); }

void quietOn(Display* display) {
  for (int error = BadRequest; error <= BadImplementation; ++error)
    XESetWireToError(display, error, dropped);
}

void fallBackFromRefusedSharedMemory(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  Display* display = info.info.x11.display;
  int major = 0, firstEvent = 0, firstError = 0;
  if (!display || !XQueryExtension(display, "MIT-SHM", &major, &firstEvent, &firstError)) return;
  // A display already set keeps its hook; one SDL opened anew (perhaps where
  // a closed one was) has Xlib's. The hook takes g_shmLock inside the
  // display's lock: it is never held around a call of Xlib.
  const WireToError before = XESetWireToError(display, BadRequest, refusedAttachIsBadAccess);
  if (before == refusedAttachIsBadAccess) return;
  std::lock_guard<std::mutex> hold(g_shmLock);
  shmDisplays()[display] = {major, before};
}

}  // namespace plat::x11
