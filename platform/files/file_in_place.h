// An existing file written over in place, where its directory takes no new
// file or its new file cannot take its place, but the file itself may be
// written (a shared install, another user's file in a sticky directory, a
// file mounted over the directory's, a full disk), and for a text of other
// hard links: the whole-file writer's way when it cannot or should not
// replace the file (file_whole.cpp).
#pragma once

#include <cstddef>

namespace plat {

// Writes the bytes over the file open on fd (for writing, and for reading
// where the process may), whose writers' turn (file_turn.h) the caller
// holds. Room for everything written is taken first, so that a full disk
// leaves the old bytes as they were. 0 or errno.
//
// Any file but a text is written over and then cut to its length: it reads
// half written meanwhile, also after a power cut.
//
// A text (`comment` the start of a comment line in its format, null for any
// other file) of a format where a later line wins over an earlier one of the
// same name, a comment runs to the line's end and a zero byte ends what a
// line says, reads at every moment as the old text or the new one: to a
// process cut short at any step, and after a power cut at any instant
// (which may leave each 512-byte sector written since the last sync as it
// was or as it was to be, and a file's new end without its bytes, read as
// zeros). Readers of this system are held off meanwhile (file_turn.h).
//   1. The lines that change (`changes`: after the old text, they read as
//      the new one; null where unknown) are appended past the old end and
//      brought to disk: where they fit in one sector, the file reads from
//      then on as the new text in one step.
//   2. The new text is appended after them and brought to disk: the file
//      holds every line of it after the old one.
//   3. The new text is written over the old one from the start and brought
//      to disk, in pieces where an old line crosses a sector's end (one
//      cut there would read shorter). A failure from here on leaves a file
//      that reads as the new text: the text counts as written.
//   4. The file is cut after the new text (a truncation that fails, or a
//      process cut short before it, leaves the file longer, reading as the
//      new text).
// What is written is laid out so that no line crosses a sector's end: a
// sector ends with a comment line of blanks, the next one begins a line,
// so that whatever another sector holds after a power cut, each line read
// is one of the old text's or the new one's. Lines too long for a sector
// (some 500 bytes) cross it and have no such guarantee; more changes than
// a sector holds may read part old, part new (each line whole) after a
// power cut in step 1; and names only the old text holds leave it line by
// line in step 3. The file keeps the new text as laid out: a comment line
// of blanks where its lines meet a sector's end.
//
// Its other hard links take the new bytes too. The test API's trace
// (platform/test_api.h) records the steps of a text: "pwrite" (its offset,
// and the bytes), "fsync", "ftruncate" (the length); its fault "write over"
// fails step 3.
int writeInPlace(int fd, const void* data, size_t count, const char* comment, const void* changes,
                 size_t changesCount);

}  // namespace plat
