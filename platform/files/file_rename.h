// The rename the layer's file calls end with.
#pragma once

#include <string>

namespace plat {

// rename(2) of two resolved names; without `replace` an existing new name is
// kept (EEXIST). Fails as between two file systems (EXDEV) where the test
// API puts one between the names, and with a pending fault named "rename".
// 0, or -1 with errno.
int renameFile(const std::string& from, const std::string& to, bool replace);

}  // namespace plat
