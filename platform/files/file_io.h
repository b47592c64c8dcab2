// Bytes and names brought to disk through descriptors.
#pragma once

#include <cstddef>
#include <string>

namespace plat {

// Writes all `count` bytes to the descriptor, through interrupted and short
// writes. False with errno when a write fails, EIO when one writes nothing.
bool writeAll(int fd, const void* bytes, size_t count);

// Brings a directory's names to disk: 0, or the errno of a sync that failed
// (the test API's "fsync directory" faults). A directory that cannot be
// opened, and a file system that syncs no directory (EINVAL) or is read-only
// (EROFS), give 0: there is nothing to bring to disk.
int syncDirectory(const std::string& dir);

// The system's text of an errno ("Permission denied").
std::string errnoText(int error);

// The errno of a fault the test API injected into the file step `op`
// (platform/test_api.h: failNext), used up; 0 when none is pending.
int injectedFault(const char* op);

}  // namespace plat
