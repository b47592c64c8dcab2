// Share-mode marks between processes (file_share_across.h).
#include "platform/files/file_share_across.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/win_file.h"

namespace plat {
namespace {

// The marked bytes: the last few a lock may name, far past any file's data.
constexpr off_t kMarks = INT64_MAX - 8;
enum Mark : off_t { kReads = 0, kWrites = 1, kKeepsReads = 2, kKeepsWrites = 3 };
constexpr int kMarkCount = 4;
constexpr off_t kLastMark = kMarks + kKeepsWrites;

// The mark an open's mark clashes with: a use with the refusal to share it.
Mark clashing(Mark m) { return static_cast<Mark>(m ^ 2); }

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

// A lock from first to last (inclusive) is marks: it lies within the marked
// bytes (the adjacent marks of one open make one lock).
bool withinMarks(off_t first, off_t last) { return first >= kMarks && last <= kLastMark && first <= last; }

// One reading of the system's table of locks, whole; false when it cannot
// be read.
bool readLocksTable(std::string* text) {
  const int fd = ::open("/proc/locks", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  text->clear();
  char chunk[16384];
  ssize_t n;
  while ((n = ::read(fd, chunk, sizeof chunk)) > 0) text->append(chunk, size_t(n));
  ::close(fd);
  return n == 0;
}

// The marks on byte `byte` of the file (device, inode) that one reading of
// the table lists, whoever holds them.
int marksIn(const std::string& table, const struct stat& st, off_t byte) {
  int count = 0;
  for (size_t at = 0; at < table.size();) {
    size_t next = table.find('\n', at);
    if (next == std::string::npos) next = table.size();
    const std::string line = table.substr(at, next - at);
    at = next + 1;
    // "7: OFDLCK ADVISORY READ -1 fe:01:1234 9223372036854775799 9223372036854775800":
    // a waiting lock's line has "->" before its kind, and a lock to the end
    // of the file "EOF" for its last byte.
    char kind[16], last[24];
    unsigned major = 0, minor = 0;
    unsigned long long ino = 0;
    long long first = 0, end = 0;
    const int fields = std::sscanf(line.c_str(), "%*d: %15s %*s %*s %*d %x:%x:%llu %lld %23s", kind, &major, &minor,
                                   &ino, &first, last);
    if (fields != 6 || std::strcmp(kind, "OFDLCK") != 0 || makedev(major, minor) != st.st_dev || ino != st.st_ino ||
        std::sscanf(last, "%lld", &end) != 1)
      continue;
    if (withinMarks(first, end) && first <= byte && byte <= end) ++count;
  }
  return count;
}

// The marks on byte m of the file open on fd that the system's table of
// locks lists, whoever holds them; 0 when the table cannot be read. The
// kernel makes the table a page at a time, and a lock taken or dropped
// between two pages shifts the lines after it, so that one reading may list
// a lock twice or miss it (seen with a few processes taking and dropping
// marks). A reading counts once the next two are the same. Where the table
// never holds still, the fewest marks any reading listed count: a mark
// missed lets an open through that it would refuse, a mark counted twice
// would refuse the process its own file.
int marksListed(int fd, Mark m) {
  constexpr int kReadings = 12;
  struct stat st;
  if (::fstat(fd, &st) != 0) return 0;
  const off_t byte = kMarks + m;
  std::string last, text;
  int same = 0, fewest = -1;
  for (int i = 0; i < kReadings; ++i) {
    if (!readLocksTable(&text)) return 0;
    same = i > 0 && text == last ? same + 1 : 0;
    const int count = marksIn(text, st, byte);
    if (same == 2) return count;
    fewest = fewest < 0 ? count : std::min(fewest, count);
    last.swap(text);
  }
  return fewest;
}

// Some other open file description marks byte m; `ownMark`: fd's holds that
// mark too.
bool heldElsewhere(int fd, Mark m, bool ownMark) {
  struct flock l = markLock(m, F_WRLCK);
  if (::fcntl(fd, F_OFD_GETLK, &l) != 0 || l.l_type == F_UNLCK) return false;
  // A lock to the end of the file has length 0; none reaches past the end.
  if (l.l_pid == -1 && l.l_len > 0 && withinMarks(l.l_start, l.l_start + l.l_len - 1)) return true;
  // Another program's lock over the byte, named in place of any mark there.
  return marksListed(fd, m) > (ownMark ? 1 : 0);
}

}  // namespace

bool takeShareMarks(int fd, DWORD access, DWORD share, int* marks) {
  *marks = -1;
  struct stat st;
  if ((access & (GENERIC_READ | GENERIC_WRITE)) == 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    return true;
  }
  // The marks' own descriptor: read locks need one open for reading.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const int own = ::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (own < 0) return true;
  bool uses[kMarkCount] = {};
  uses[kReads] = access & GENERIC_READ;
  uses[kWrites] = access & GENERIC_WRITE;
  uses[kKeepsReads] = !(share & FILE_SHARE_READ);
  uses[kKeepsWrites] = !(share & FILE_SHARE_WRITE);
  // Marks first, then the test: of two clashing opens made at once, one at
  // least sees the other's marks. Both may be refused, never both allowed.
  for (int m = 0; m < kMarkCount; ++m) {
    if (uses[m] && !take(own, static_cast<Mark>(m))) {
      ::close(own);
      return true;
    }
  }
  for (int m = 0; m < kMarkCount; ++m) {
    const Mark other = clashing(static_cast<Mark>(m));
    if (uses[m] && heldElsewhere(own, other, uses[other])) {
      ::close(own);
      return false;
    }
  }
  *marks = own;
  return true;
}

bool shareMarksHeld(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return false;
  const bool held = heldElsewhere(fd, kReads, false) || heldElsewhere(fd, kWrites, false);
  ::close(fd);
  return held;
}

}  // namespace plat
