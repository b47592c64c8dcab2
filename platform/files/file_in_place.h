// An existing file written over in place, where its directory takes no new
// file but the file itself may be written (a shared install): the whole-file
// writer's way when it cannot replace the file (file_whole.cpp).
#pragma once

#include <cstddef>

#include "platform/files/file_replace.h"

namespace plat {

// Writes the bytes over the file. Room for them is taken first, so that a
// full disk leaves the old bytes as they were. A text file (`comment` the
// start of a comment line in its format, null for any other file) reads at
// every moment as one whole text, old or new, also to a process cut short
// between the steps: the new text is padded to the old length with a
// comment line, brought to disk, then cut to its own length (a truncation
// that fails leaves the padded text, which reads as the new one). Other
// files are cut first and may read half written meanwhile. The writers of
// this system take turns at the file: each holds a lock on one byte past its
// share marks (file_share_across.h) for the whole write, waited for
// kInPlaceTurnMs at most; another program's lock over that byte is not
// waited for. Its other hard links take the new bytes too. 0 or errno.
int writeInPlace(const ReplacedFile& file, const void* data, size_t count, const char* comment);

inline constexpr unsigned kInPlaceTurnMs = 10000;

}  // namespace plat
