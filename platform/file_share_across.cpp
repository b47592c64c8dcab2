// Share-mode marks between processes (file_share_across.h).
#include "platform/file_share_across.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/win_file.h"

namespace plat {
namespace {

// The marked bytes: the last few a lock may name, far past any file's data.
constexpr off_t kMarks = INT64_MAX - 8;
enum Mark : off_t { kReads = 0, kWrites = 1, kKeepsReads = 2, kKeepsWrites = 3 };

struct flock markLock(Mark m, short type) {
  struct flock l = {};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  l.l_start = kMarks + m;
  l.l_len = 1;
  return l;
}

bool take(int fd, Mark m) {
  struct flock l = markLock(m, F_RDLCK);
  return ::fcntl(fd, F_OFD_SETLK, &l) == 0;
}

// Some other open file description holds the mark.
bool heldElsewhere(int fd, Mark m) {
  struct flock l = markLock(m, F_WRLCK);
  return ::fcntl(fd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
}

}  // namespace

bool markAcross(int fd, DWORD access, DWORD share, int* marks) {
  *marks = -1;
  struct stat st;
  if ((access & (GENERIC_READ | GENERIC_WRITE)) == 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    return true;
  }
  // The marks' own descriptor: read locks need one open for reading.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const int own = ::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (own < 0) return true;
  const bool reads = access & GENERIC_READ, writes = access & GENERIC_WRITE;
  const bool sharesReads = share & FILE_SHARE_READ, sharesWrites = share & FILE_SHARE_WRITE;
  // Marks first, then the test: of two clashing opens made at once, one at
  // least sees the other's marks. Both may be refused, never both allowed.
  if ((reads && !take(own, kReads)) || (writes && !take(own, kWrites)) ||
      (!sharesReads && !take(own, kKeepsReads)) || (!sharesWrites && !take(own, kKeepsWrites))) {
    ::close(own);
    return true;
  }
  if ((reads && heldElsewhere(own, kKeepsReads)) || (writes && heldElsewhere(own, kKeepsWrites)) ||
      (!sharesReads && heldElsewhere(own, kReads)) || (!sharesWrites && heldElsewhere(own, kWrites))) {
    ::close(own);
    return false;
  }
  *marks = own;
  return true;
}

bool markedAcross(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return false;
  const bool held = heldElsewhere(fd, kReads) || heldElsewhere(fd, kWrites);
  ::close(fd);
  return held;
}

}  // namespace plat
