// The D-Bus session bus that SDL's video start (and what the program starts)
// is to use (session_bus.cpp).
#pragma once

#include <cstdint>
#include <string>

namespace plat::detail {

// Before SDL's video starts: the player's own session bus, wherever libdbus
// would find one without starting one, or none at all. libdbus looks where
// DBUS_SESSION_BUS_ADDRESS says, then at the user's bus socket
// ($XDG_RUNTIME_DIR/bus), and otherwise asks dbus-launch --autolaunch, which
// hands back a bus an earlier autolaunch announced on the X display and
// starts one (a dbus-daemon, and a dbus-launch that keeps the display open)
// where there is none: it would outlive the program, and an ssh session
// that forwards the display would never end. So where the environment names
// no bus and the user's socket is not there, the bus announced on the X
// display `xDisplay` (null: none is looked at; a display whose server has
// answered), or else the one dbus-launch's file for this machine and display
// (~/.dbus/session-bus/<machine id>-<display number>) names, is named in
// DBUS_SESSION_BUS_ADDRESS if it answers (busAnswers); else the variable is
// set to an address that connects nowhere, and libdbus (and GLib's D-Bus in a
// program started from here) goes without a bus at once.
void chooseSessionBus(const char* xDisplay);

// Whether a D-Bus server listens at one of the unix entries of an address
// ("unix:path=..." or "unix:abstract=...", entries between semicolons; no
// other transport is tried) and lets the user in: its answer to the
// authentication of the user's own id (EXTERNAL) is OK, with the guid the
// entry names, where it names one. Waits at most `ms` milliseconds in all.
bool busAnswers(const std::string& address, uint32_t ms);

// The bus address that a file dbus-launch wrote for a display names
// (DBUS_SESSION_BUS_ADDRESS=..., quoted or not); "" where it names none.
std::string busOfLaunchFile(const std::string& text);

}  // namespace plat::detail
