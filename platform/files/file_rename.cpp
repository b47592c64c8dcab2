// Renames, with the test API's other file system and faults.
#include "platform/files/file_rename.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/kernel/call_trace.h"
#include "platform/path.h"
#include "platform/test_api.h"

namespace {

std::mutex g_mutex;
std::string g_otherFileSystem;  // resolved; empty: one file system

std::string realDirectory(const std::string& dir) {
  char* real = ::realpath(dir.c_str(), nullptr);
  if (!real) return dir;
  std::string out = real;
  std::free(real);
  return out;
}

bool below(const std::string& path, const std::string& dir) {
  return path.compare(0, dir.size(), dir) == 0 && (path.size() == dir.size() || path[dir.size()] == '/');
}

// Whether the test API's other file system holds one of the two names and
// not the other.
bool acrossFileSystems(const std::string& from, const std::string& to) {
  std::lock_guard<std::mutex> hold(g_mutex);
  if (g_otherFileSystem.empty()) return false;
  return below(realDirectory(plat::directoryOf(from)), g_otherFileSystem) !=
         below(realDirectory(plat::directoryOf(to)), g_otherFileSystem);
}

}  // namespace

namespace plat {

int renameFile(const std::string& from, const std::string& to, bool replace) {
  HRESULT injected;
  if (detail::injected("", "rename", &injected)) {
    errno = static_cast<int>(injected);
    return -1;
  }
  if (acrossFileSystems(from, to)) {
    errno = EXDEV;
    return -1;
  }
  if (replace) return ::rename(from.c_str(), to.c_str());
  int rc = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
    // A file system without the one-step refusal: look first.
    struct stat st;
    if (::lstat(to.c_str(), &st) == 0) {
      errno = EEXIST;
      return -1;
    }
    rc = ::rename(from.c_str(), to.c_str());
  }
  return rc;
}

}  // namespace plat

namespace plat::test {

void setOtherFileSystem(const char* dir) {
  std::string real = dir ? realDirectory(dir) : std::string();
  while (real.size() > 1 && real.back() == '/') real.pop_back();
  std::lock_guard<std::mutex> hold(g_mutex);
  g_otherFileSystem = real;
}

}  // namespace plat::test
