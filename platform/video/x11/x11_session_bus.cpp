// A session bus announced on an X display (see x11_session_bus.h), where
// dbus-launch --autolaunch puts it for the programs of the display's session
// that come after it.
#include "platform/video/x11/x11_session_bus.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "platform/video/x11/x11_protocol_errors.h"

namespace plat::x11 {

namespace {

// The longest address read; dbus-launch's own limit.
constexpr long kMostLongs = 1024;

}  // namespace

std::string sessionBusAnnounced(const char* display, const std::string& user, const std::string& machineId) {
  if (!display || user.empty() || machineId.empty()) return "";
  Display* x = XOpenDisplay(display);
  if (!x) return "";
  quietOn(x);
  std::string address;
  // Atoms that are not there yet name no selection and no property: none is
  // made on the player's display.
  std::string selectionName = "_DBUS_SESSION_BUS_SELECTION_" + user + "_" + machineId;
  char addressText[] = "_DBUS_SESSION_BUS_ADDRESS";
  char* names[] = {selectionName.data(), addressText};
  Atom atoms[2] = {None, None};
  XInternAtoms(x, names, 2, True, atoms);  // one round trip
  const Atom selection = atoms[0], addressName = atoms[1];
  const ::Window owner = selection != None && addressName != None ? XGetSelectionOwner(x, selection) : None;
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  if (owner != None &&
      XGetWindowProperty(x, owner, addressName, 0, kMostLongs, False, XA_STRING, &type, &format, &items, &after,
                         &data) == Success &&
      data) {
    if (type == XA_STRING && format == 8 && after == 0) address.assign(reinterpret_cast<const char*>(data), items);
    XFree(data);
  }
  XCloseDisplay(x);
  // The property's text may end in its terminator.
  const size_t end = address.find('\0');
  if (end != std::string::npos) address.resize(end);
  return address;
}

}  // namespace plat::x11
