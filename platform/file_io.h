// Bytes and names brought to disk through descriptors.
#pragma once

#include <cstddef>
#include <string>

namespace plat {

// Writes all `count` bytes to the descriptor, through interrupted and short
// writes. False with errno when a write fails, EIO when one writes nothing.
bool writeAll(int fd, const void* bytes, size_t count);

// Brings a directory's names to disk, as far as the file system allows (some
// refuse to sync a directory).
void syncDirectory(const std::string& dir);

}  // namespace plat
