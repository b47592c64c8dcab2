// Windows-style paths on a case-sensitive file system.
#include "platform/path.h"

#include "platform/win_kernel.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>
#include <vector>

namespace plat {
namespace {

bool exists(const std::string& p) {
  struct stat st;
  // An empty path stands for the current directory.
  return ::stat(p.empty() ? "." : p.c_str(), &st) == 0;
}

// Only ASCII letters fold; every other byte must match exactly.
bool sameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The entry of dir that matches name without case (the first in byte order),
// or an empty string.
std::string matchNoCase(const std::string& dir, std::string_view name) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return std::string();
  std::vector<std::string> hits;
  while (dirent* e = ::readdir(d)) {
    if (sameNoCase(e->d_name, name)) hits.emplace_back(e->d_name);
  }
  ::closedir(d);
  if (hits.empty()) return std::string();
  // When entries differ only in case, such as "A" and "a", the smallest in byte order ("A") wins,
  // so the result does not depend on readdir order.
  return *std::min_element(hits.begin(), hits.end());
}

}  // namespace

std::string resolvePath(std::string_view path) {
  std::string slashed(path);
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  // If the path exists as written after backslashes become '/', it is returned unchanged.
  if (slashed.empty() || exists(slashed)) return slashed;

  // Walk the components; once one matches nothing, the rest stay as written.
  std::string out;
  size_t pos = 0;
  if (slashed[0] == '/') {
    out = "/";
    pos = 1;
  }
  bool lost = false;
  // The <= lets a last empty component after a trailing '/' be visited so the slash can be kept.
  while (pos <= slashed.size()) {
    size_t next = slashed.find('/', pos);
    if (next == std::string::npos) next = slashed.size();
    std::string_view comp(slashed.data() + pos, next - pos);
    bool last = next == slashed.size();
    // Empty components from doubled slashes are dropped.
    if (!comp.empty()) {
      std::string dir = out;
      std::string candidate = out;
      if (!candidate.empty() && candidate.back() != '/') candidate += '/';
      candidate += comp;
      // "." and ".." stay as written, and after one lost component no more lookups run. Example:
      // "Src/MAIN.c" on disk as "src/main.c" resolves "Src" to "src", then "MAIN.c" to "main.c".
      if (!lost && comp != "." && comp != ".." && !exists(candidate)) {
        std::string hit = matchNoCase(dir, comp);
        if (!hit.empty()) {
          candidate = dir;
          if (!candidate.empty() && candidate.back() != '/') candidate += '/';
          candidate += hit;
        } else {
          lost = true;
        }
      }
      out = candidate;
    }
    if (last) {
      if (!comp.empty()) break;
      // A trailing separator stays.
      if (!out.empty() && out.back() != '/') out += '/';
      break;
    }
    pos = next + 1;
  }
  return out;
}

bool pathExists(std::string_view path, PathKind kind) {
  std::string p = resolvePath(path);
  if (p.empty()) return false;
  struct stat st;
  if (::stat(p.c_str(), &st) != 0) return false;
  switch (kind) {
    // File means anything that is not a directory.
    case PathKind::File: return !S_ISDIR(st.st_mode);
    case PathKind::Directory: return S_ISDIR(st.st_mode);
    default: return true;
  }
}

std::string directoryOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  // "a/b" gives "a", "/a" gives "/", and "a" gives ".".
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string shownPath(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (!::getcwd(cwd, sizeof cwd)) return path;
  std::string out = cwd;
  if (path == ".") return out;
  if (out != "/") out += '/';
  // With a working directory of "/home", "./x" becomes "/home/x"; if getcwd fails, the path comes
  // back unchanged.
  return out + (path.starts_with("./") ? path.substr(2) : path);
}

int openResolved(std::string_view path, int flags, int mode) {
  std::string p = resolvePath(path);
  if (p.empty()) {
    errno = ENOENT;
    return -1;
  }
  // Without O_NONBLOCK a named pipe's open waits for the other end, for
  // ever where none comes. Once open, the descriptor waits as any other.
  int fd = ::open(p.c_str(), flags | O_CLOEXEC | O_NONBLOCK, mode);
  if (fd < 0) return -1;
  struct stat st;
  // Directories can open read-only, so they are refused after the open with EISDIR.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return -1;
  }
  const int status = ::fcntl(fd, F_GETFL);
  // If F_GETFL fails, the descriptor stays non-blocking.
  if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  return fd;
}

}  // namespace plat

BOOL SetCurrentDirectoryA(LPCSTR path) {
  // A null path and an unresolvable one both give ERROR_FILE_NOT_FOUND; chdir failures pass errno
  // through.
  std::string p = path ? plat::resolvePath(path) : std::string();
  if (p.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (::chdir(p.c_str()) != 0) {
    SetLastError(static_cast<DWORD>(errno));
    return FALSE;
  }
  return TRUE;
}
