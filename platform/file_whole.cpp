// A whole file written in one step: a new file beside the one it replaces,
// made whole and brought to disk before it takes the old one's place.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <string>
#include <string_view>

#include "platform/call_trace.h"
#include "platform/file_io.h"
#include "platform/file_rename.h"
#include "platform/path.h"
#include "platform/win_file.h"
#include "platform/win_kernel.h"

namespace {

// As many links as the kernel follows in one name.
constexpr int kMostLinks = 40;

std::atomic<unsigned> g_nextTemp{0};

// The file a name leads to through every symbolic link, also a file that
// does not exist yet (a dangling link's target); *found tells whether it
// exists, and *st then holds its status. False with errno when a link cannot
// be read or the chain does not end.
bool finalTarget(std::string path, std::string* target, bool* found, struct stat* st) {
  for (int links = 0;; ++links) {
    if (::lstat(path.c_str(), st) != 0) {
      if (errno != ENOENT) return false;
      *found = false;
      break;
    }
    *found = true;
    if (!S_ISLNK(st->st_mode)) break;
    if (links == kMostLinks) {
      errno = ELOOP;
      return false;
    }
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
    if (n <= 0) {
      if (n == 0) errno = ENOENT;
      return false;
    }
    if (static_cast<size_t>(n) == sizeof buffer) {
      errno = ENAMETOOLONG;
      return false;
    }
    const std::string_view to(buffer, static_cast<size_t>(n));
    path = to.front() == '/' ? std::string(to) : plat::directoryOf(path) + "/" + std::string(to);
  }
  *target = std::move(path);
  return true;
}

std::string baseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The new file's name: "<file>.tmp<process id>-<n>".
std::string tempName(const std::string& target, unsigned n) {
  return target + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(n);
}

// The process id in a temporary file's name of the file `base`; 0 for any
// other name.
pid_t writerOf(std::string_view name, std::string_view base) {
  const std::string_view tmp = ".tmp";
  if (name.size() <= base.size() + tmp.size() || name.substr(0, base.size()) != base ||
      name.substr(base.size(), tmp.size()) != tmp)
    return 0;
  name.remove_prefix(base.size() + tmp.size());
  long long pid = 0;
  size_t i = 0;
  for (; i < name.size() && name[i] >= '0' && name[i] <= '9' && i < 10; ++i) pid = pid * 10 + (name[i] - '0');
  if (i == 0 || i == name.size() || name[i] != '-' || i + 1 == name.size() || pid > INT_MAX) return 0;
  for (size_t k = i + 1; k < name.size(); ++k)
    if (name[k] < '0' || name[k] > '9') return 0;
  return static_cast<pid_t>(pid);
}

// Removes the temporary files of the target that writes cut short left: one
// whose process has ended and that no process holds locked (a writer holds
// its own locked while it writes, so a writer of another process namespace
// keeps its file too).
void removeLeftovers(const std::string& target) {
  const std::string dir = plat::directoryOf(target);
  const std::string base = baseName(target);
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  while (const dirent* e = ::readdir(d)) {
    const pid_t pid = writerOf(e->d_name, base);
    if (pid <= 0 || pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
    const std::string path = dir + "/" + e->d_name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(path.c_str());
    ::close(fd);
  }
  ::closedir(d);
}

BOOL failWith(int error) {
  SetLastError(static_cast<DWORD>(error));
  return FALSE;
}

}  // namespace

BOOL WriteWholeFileA(LPCSTR name, LPCVOID data, DWORD count) {
  if (!name || (!data && count > 0)) return failWith(ERROR_INVALID_PARAMETER);
  const std::string resolved = plat::resolvePath(name);
  if (resolved.empty()) return failWith(ERROR_FILE_NOT_FOUND);
  std::string target;
  bool found = false;
  struct stat old;
  if (!finalTarget(resolved, &target, &found, &old)) return failWith(errno);
  if (found && S_ISDIR(old.st_mode)) return failWith(ERROR_DIRECTORY_NOT_SUPPORTED);
  if (found && (!S_ISREG(old.st_mode) || plat::readOnlyMode(old.st_mode))) return failWith(ERROR_ACCESS_DENIED);
  removeLeftovers(target);

  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp = tempName(target, g_nextTemp.fetch_add(1, std::memory_order_relaxed));
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return failWith(errno);
  }
  if (fd < 0) return failWith(EEXIST);
  // Held until the file is closed: a later writer leaves it alone.
  ::flock(fd, LOCK_EX | LOCK_NB);
  bool ok = !found || ::fchmod(fd, old.st_mode & 07777) == 0;
  HRESULT injected;
  if (ok && plat::detail::injected("", "WriteFile", &injected)) {  // a full disk, a failing device
    ok = false;
    errno = static_cast<int>(injected);
  }
  ok = ok && plat::writeAll(fd, data, count);
  ok = ok && ::fsync(fd) == 0;
  int error = ok ? 0 : errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && plat::renameFile(temp, target, true) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    return failWith(error);
  }
  plat::syncDirectory(plat::directoryOf(target));
  return TRUE;
}
