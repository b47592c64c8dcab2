// A session bus announced on an X display (x11_session_bus.cpp).
#pragma once

#include <string>

namespace plat::x11 {

// The address of the session bus that dbus-launch announced on an X display
// for a user of a machine: the property _DBUS_SESSION_BUS_ADDRESS on the
// window that owns the selection _DBUS_SESSION_BUS_SELECTION_<user>_<machine
// id>; "" where there is none. Asked on a connection of its own, closed again,
// that creates nothing on the display; an answer the server refuses (the
// owner gone meanwhile, or kept from a client it does not trust, as through
// ssh -X) is none, and not said. Whether the bus still runs is not known
// here: the property outlives a bus that ended.
std::string sessionBusAnnounced(const char* display, const std::string& user, const std::string& machineId);

}  // namespace plat::x11
