// The texts of the layer's own last-error codes (the application-defined
// ones, bit 29: ERROR_NO_DISPLAY, ERROR_FILE_NOT_SYNCED, ...), which
// FormatMessageA (format_message.cpp) gives. The kernel knows none of them:
// the room that raises a code says why, and adds the function that says it.
#pragma once

#include <string>

#include "platform/win_types.h"

namespace plat::detail {

// The text of a code as it stands now, often for the calling thread's last
// failure; "" when there is none to say (FormatMessageA then finds none).
using MessageText = std::string (*)();

// FormatMessageA gives `text`'s answer for `code` from now on. Each room adds
// its texts from the file that raises the code, as that file's objects are
// initialised (`const bool added = addMessageText(...)` at namespace scope):
// the addition is linked in wherever the code can be raised, and made before
// main, so before any text is asked. Safe on any thread, at any time (the
// table is made at its first use and lives for the process). False, and
// nothing changed, when the code has a text already: a code is one room's.
bool addMessageText(DWORD code, MessageText text);

}  // namespace plat::detail
