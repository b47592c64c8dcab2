// Share-mode marks between processes (file_share_across.h).
#include "platform/files/file_share_across.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/test_api.h"
#include "platform/win_file.h"

namespace plat {
namespace {

// The marked bytes: the last few a lock may name, far past any file's data.
constexpr off_t kMarks = kFirstMark;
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

// The most of the system's table of locks one reading takes: some 150,000
// locks' lines. A mark listed past it is not seen.
constexpr size_t kTableCap = size_t(10) << 20;
std::atomic<uint64_t> g_tableReadings{0};

// One reading of the system's table of locks, up to the cap; false when it
// cannot be read.
bool readLocksTable(std::string* text) {
  const int fd = ::open("/proc/locks", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ++g_tableReadings;
  text->clear();
  char chunk[65536];
  ssize_t n = 0;
  while (text->size() < kTableCap && (n = ::read(fd, chunk, sizeof chunk)) > 0) text->append(chunk, size_t(n));
  ::close(fd);
  return n >= 0;
}

// A small file of the system (/proc/self/...), whole; "" when unreadable.
std::string readSmallFile(const char* path) {
  std::string text;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char chunk[16384];
  ssize_t n;
  while (text.size() < (size_t(1) << 20) && (n = ::read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, size_t(n));
  ::close(fd);
  return text;
}

// The device the table of locks names the file open on fd by: its file
// system's own (the superblock's), which the system's list of mounts gives
// for the descriptor's mount. Where the file system gives each of its trees
// a device of its own (btrfs, for every file, not only in a subvolume), stat
// gives another; st_dev when the mount cannot be found.
dev_t tableDevice(int fd, dev_t statDevice) {
  const std::string info = readSmallFile(("/proc/self/fdinfo/" + std::to_string(fd)).c_str());
  const size_t at = info.find("mnt_id:");
  if (at == std::string::npos) return statDevice;
  const std::string mount = std::to_string(std::strtoull(info.c_str() + at + 7, nullptr, 10));
  // "36 35 98:0 / /mnt1 rw,noatime master:1 - ext3 /dev/root rw": the mount's
  // id, its parent's, and the device. The mount of an open file stays, but
  // the table is made a page at a time: a mount or unmount elsewhere between
  // two pages may shift its line out of one reading, which is read again.
  for (int reading = 0; reading < 5; ++reading) {
    const std::string mounts = readSmallFile("/proc/self/mountinfo");
    for (size_t line = 0; line < mounts.size();) {
      const size_t next = std::min(mounts.find('\n', line), mounts.size());
      unsigned long long id = 0;
      unsigned major = 0, minor = 0;
      if (std::sscanf(mounts.substr(line, next - line).c_str(), "%llu %*u %u:%u", &id, &major, &minor) == 3 &&
          std::to_string(id) == mount)
        return makedev(major, minor);
      line = next + 1;
    }
  }
  return statDevice;
}

}  // namespace

void marksListed(std::string_view table, dev_t device, dev_t statDevice, ino_t inode, int counts[kMarkCount]) {
  for (size_t at = 0; at < table.size();) {
    const size_t start = at, next = std::min(table.find('\n', at), table.size());
    at = next + 1;
    // "7: OFDLCK ADVISORY READ -1 fe:01:1234 9223372036854775799 9223372036854775800":
    // a waiting lock's line ("7: -> OFDLCK ...") names a lock not yet held,
    // and a lock to the end of the file has "EOF" for its last byte. Lines
    // of other locks are passed by.
    const std::string_view whole(table.data() + start, next - start);
    const size_t kind = whole.find(" OFDLCK ");
    if (kind == std::string_view::npos || whole.size() - kind >= 256) continue;
    if (whole.substr(0, kind).find("->") != std::string_view::npos) continue;
    char line[256], last[24];
    std::memcpy(line, whole.data() + kind, whole.size() - kind);
    line[whole.size() - kind] = '\0';
    unsigned major = 0, minor = 0;
    unsigned long long ino = 0;
    long long first = 0, end = 0;
    if (std::sscanf(line, " OFDLCK %*s %*s %*d %x:%x:%llu %lld %23s", &major, &minor, &ino, &first, last) != 5 ||
        ino != inode || std::sscanf(last, "%lld", &end) != 1 || !withinMarks(first, end))
      continue;
    const dev_t listed = makedev(major, minor);
    if (listed != device && listed != statDevice) continue;
    for (int m = 0; m < kMarkCount; ++m)
      if (first <= kMarks + m && kMarks + m <= end) ++counts[m];
  }
}

std::array<int, 4> marksOfUnsteadyReadings(const std::vector<std::array<int, 4>>& readings) {
  auto marks = [](const std::array<int, 4>& r) { return r[0] + r[1] + r[2] + r[3]; };
  std::array<int, 4> most = {};
  size_t mostTimes = 0;
  for (const std::array<int, 4>& r : readings) {
    const size_t times = size_t(std::count(readings.begin(), readings.end(), r));
    if (times > mostTimes || (times == mostTimes && marks(r) > marks(most))) {
      most = r;
      mostTimes = times;
    }
  }
  return most;
}

namespace {

// The marks the system's table of locks lists on the marked bytes of the
// file open on fd, whoever holds them, read for an open at its first need
// (none when it cannot be read). The kernel makes the table a page at a
// time, and a lock taken or dropped between two pages shifts the lines after
// it, so that one reading may list a lock twice or miss it (seen with a few
// processes taking and dropping marks): a missed mark would let through an
// open it refuses, a mark counted twice would refuse the process its own
// file. The table is read until two readings in a row are the same text (no
// lock came or went between them), twelve readings at most (then the counts
// most of the readings give).
class ListedMarks {
 public:
  explicit ListedMarks(int fd) : fd_(fd) {}
  int count(Mark m) {
    if (readings_ == 0) {
      read();
      bool steady = false;
      while (!steady && readings_ < kMostReadings) steady = read();
      // Two readings alike are the table; else most readings are right.
      if (!steady) {
        const std::array<int, kMarkCount> most = marksOfUnsteadyReadings(seen_);
        std::copy(most.begin(), most.end(), counts_);
      }
    }
    return counts_[m];
  }

 private:
  static constexpr int kMostReadings = 12;

  // One more reading; whether it is the same as the one before.
  bool read() {
    struct stat st;
    std::string table;
    std::fill(counts_, counts_ + kMarkCount, 0);
    if (::fstat(fd_, &st) == 0 && readLocksTable(&table)) {
      if (readings_ == 0) device_ = tableDevice(fd_, st.st_dev);
      marksListed(table, device_, st.st_dev, st.st_ino, counts_);
    }
    seen_.push_back({counts_[0], counts_[1], counts_[2], counts_[3]});
    const bool same = readings_ > 0 && table == last_;
    last_ = std::move(table);
    ++readings_;
    return same;
  }

  int fd_;
  int readings_ = 0;
  dev_t device_ = 0;
  int counts_[kMarkCount] = {};                    // the last reading's, then the answer
  std::vector<std::array<int, kMarkCount>> seen_;  // each reading's
  std::string last_;                               // the last reading
};

// Some other open file description marks byte m; `ownMark`: fd's holds that
// mark too.
bool heldElsewhere(int fd, Mark m, bool ownMark, ListedMarks& listed) {
  struct flock l = markLock(m, F_WRLCK);
  if (::fcntl(fd, F_OFD_GETLK, &l) != 0 || l.l_type == F_UNLCK) return false;
  // A lock to the end of the file has length 0; none reaches past the end.
  if (l.l_pid == -1 && l.l_len > 0 && withinMarks(l.l_start, l.l_start + l.l_len - 1)) return true;
  // Another program's lock over the byte, named in place of any mark there.
  const int own = ownMark ? 1 : 0;
  return listed.count(m) > own;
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
  ListedMarks listed(own);
  for (int m = 0; m < kMarkCount; ++m) {
    const Mark other = clashing(static_cast<Mark>(m));
    if (uses[m] && heldElsewhere(own, other, uses[other], listed)) {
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
  ListedMarks listed(fd);
  const bool held = heldElsewhere(fd, kReads, false, listed) || heldElsewhere(fd, kWrites, false, listed);
  ::close(fd);
  return held;
}

}  // namespace plat

namespace plat::test {

uint64_t locksTableReadings() { return g_tableReadings; }

}  // namespace plat::test
