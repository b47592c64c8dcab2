// The rename the layer's file calls end with, and the names of a directory
// brought to disk.
#pragma once

#include <string>

namespace plat {

// rename(2) of two resolved names; without `replace` an existing new name is
// kept (EEXIST). Fails as between two file systems (EXDEV) where the test
// API puts one between the names, and with a pending fault named "rename".
// 0, or -1 with errno.
int renameFile(const std::string& from, const std::string& to, bool replace);

// The directory part of a name ("." for a bare name, "/" at the root).
std::string directoryOf(const std::string& path);

// Brings a directory's names to disk, as far as the file system allows (some
// refuse to sync a directory).
void syncDirectory(const std::string& dir);

}  // namespace plat
