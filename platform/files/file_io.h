// Bytes and names brought to disk through descriptors.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace plat {

// Writes all `count` bytes to the descriptor, through interrupted and short
// writes. False with errno when a write fails, EIO when one writes nothing.
bool writeAll(int fd, const void* bytes, size_t count);

// writeAll, where the test API's "WriteFile" faults stand for a full disk or
// a failing device: 0 or errno.
int writeFileBytes(int fd, const void* bytes, size_t count);
// The same at the file's offset `at`, whatever the descriptor's own.
int writeFileBytesAt(int fd, long long at, const void* bytes, size_t count);

// Brings a directory's names to disk: 0, or the errno of a sync that failed
// (the test API's "fsync directory" faults). A directory that cannot be
// opened, and a file system that syncs no directory (EINVAL) or is read-only
// (EROFS), give 0: there is nothing to bring to disk.
int syncDirectory(const std::string& dir);

// Brings a file's bytes to disk: 0, or the errno of a sync that failed. The
// test API's "fsync delay" faults make the sync wait their result in
// milliseconds first, as a slow disk does (a USB stick, a busy disk, a
// network home).
int syncFile(int fd);

// A whole-file write under way (WriteWholeFileA, ReplaceFileA), from the
// guard's making to its end: the process's end at its display's loss waits
// for it (x11_display_loss.h).
class WholeWrite {
 public:
  WholeWrite();
  ~WholeWrite();
  WholeWrite(const WholeWrite&) = delete;
  WholeWrite& operator=(const WholeWrite&) = delete;
};

// For the process's end: waits until no whole-file write is under way, at
// most `most`, and holds back every write that would begin from then on (the
// process ends). True when none is under way.
bool stopWholeWrites(std::chrono::milliseconds most);

// The system's text of an errno ("Permission denied").
std::string errnoText(int error);

// The errno of a fault the test API injected into the file step `op`
// (platform/test_api.h: failNext), used up; 0 when none is pending.
int injectedFault(const char* op);

}  // namespace plat
