// Share modes between processes. An open with read or write access marks its
// file with open-file-description locks on a few bytes far past any data
// (byte locks neither change the file nor stop its reads and writes): one
// byte for each access it uses and one for each access it does not share.
// Another process's open tests the bytes that clash with its own access and
// sharing; a byte someone else holds is a mark of theirs. The marks are
// taken through a descriptor of their own, so they last as long as the claim
// that owns it, and end with the process whatever way it ends.
//
// Marking is best effort: a file that is not a regular one, or that cannot
// be opened again for reading (a write-only file), or a file system without
// byte locks, gets no marks and is shared as far as this process knows.
#pragma once

#include <string>

#include "platform/win_types.h"

namespace plat {

// Marks the file open on fd for an open with `access` (GENERIC_READ and/or
// GENERIC_WRITE) that shares `share`. False when a mark of another open
// clashes: then nothing stays marked. Otherwise *marks is the descriptor
// that holds the marks (close it to give them up), or -1 when none could be
// made or the open has no access.
bool markAcross(int fd, DWORD access, DWORD share, int* marks);

// True when an open with read or write access marks the file at the
// (resolved) path, whichever process holds it (a link is not followed).
bool markedAcross(const std::string& path);

}  // namespace plat
