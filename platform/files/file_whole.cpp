// A whole file written in one step: a new file beside the one it replaces,
// made whole and brought to disk before it takes the old one's place
// (file_replace.h).
//
// The new file is named ".<file>.tmp<process id>-<16 hex digits>", the
// digits random: no name a user gives a file by chance. Its process holds a
// lock on it while it writes (where the file system has locks), so that the
// next write of the file removes only what a write cut short left (the
// process gone, no lock held). Where the file's name leaves no room for the
// rest, the name in it is cut short. Where the directory takes no new file,
// or the new one cannot take the file's place, a file the process may write
// is written over in place (file_in_place.h), and so is a text of other hard
// links. The writers of one file take turns at it (file_turn.h): each makes
// its text, and writes it, within its turn, and makes it again where the
// file changed before it was written (a writer that takes no turn).
// The file written is held open for writing meanwhile (HeldWhileWritten).
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/kernel/message_text.h"
#include "platform/kernel/notice_line.h"
#include "platform/files/file_in_place.h"
#include "platform/files/file_io.h"
#include "platform/files/file_replace.h"
#include "platform/files/file_share.h"
#include "platform/files/file_turn.h"
#include "platform/path.h"
#include "platform/win_file.h"
#include "platform/win_kernel.h"

namespace {

constexpr std::string_view kTmp = ".tmp";
constexpr size_t kRandomDigits = 16;
// The most the new file's name adds to the file's: the dot before it, ".tmp",
// a process id of up to ten digits, "-" and the random digits.
constexpr size_t kAdded = 1 + kTmp.size() + 10 + 1 + kRandomDigits;

std::atomic<uint64_t> g_counter{0};

// The name of the file in the new files' names: the whole of it, or as much
// as leaves room for the rest (not cut inside a UTF-8 character).
std::string stemOf(const std::string& dir, const std::string& base) {
  const long most = ::pathconf(dir.c_str(), _PC_NAME_MAX);
  const size_t nameMax = most > 0 ? static_cast<size_t>(most) : NAME_MAX;
  if (base.size() + kAdded <= nameMax) return base;
  size_t keep = nameMax > kAdded ? nameMax - kAdded : 0;
  while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) --keep;
  return base.substr(0, keep);
}

uint64_t randomNumber() {
  uint64_t n;
  if (::getrandom(&n, sizeof n, GRND_NONBLOCK) == sizeof n) return n;
  // Entropy not ready yet (early at boot): the names need only differ.
  const uint64_t t = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  return t * 0x9E3779B97F4A7C15ull + g_counter.fetch_add(1, std::memory_order_relaxed);
}

std::string tempName(const std::string& stem) {
  static const char kHex[] = "0123456789abcdef";
  std::string name = "." + stem + std::string(kTmp) + std::to_string(::getpid()) + "-";
  uint64_t n = randomNumber();
  for (size_t i = 0; i < kRandomDigits; ++i, n >>= 4) name += kHex[n & 15];
  return name;
}

// The process id in the name of one of the new files of `stem`; 0 for any
// other name.
pid_t writerOf(std::string_view name, std::string_view stem) {
  if (name.size() <= 1 + stem.size() + kTmp.size() || name[0] != '.' || name.substr(1, stem.size()) != stem ||
      name.substr(1 + stem.size(), kTmp.size()) != kTmp)
    return 0;
  name.remove_prefix(1 + stem.size() + kTmp.size());
  long long pid = 0;
  size_t i = 0;
  for (; i < name.size() && i < 10 && name[i] >= '0' && name[i] <= '9'; ++i) pid = pid * 10 + (name[i] - '0');
  if (i == 0 || pid > INT_MAX || name.size() != i + 1 + kRandomDigits || name[i] != '-') return 0;
  for (const char c : name.substr(i + 1))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return 0;
  return static_cast<pid_t>(pid);
}

// Removes the new files of `stem` in `dir` that writes cut short left: one
// whose process has ended and that no process holds locked (a writer of
// another process namespace holds its own). A leftover is opened for writing
// to test its lock (over NFS an exclusive lock needs that), for reading where
// its bits allow no writing: one of the two opens a leftover of the user's
// own whatever its bits (a write-only file's cannot be read).
void removeLeftovers(const std::string& dir, const std::string& stem) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  while (const dirent* e = ::readdir(d)) {
    const pid_t pid = writerOf(e->d_name, stem);
    if (pid <= 0 || pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
    const std::string path = dir + "/" + e->d_name;
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = ::open(path.c_str(), O_WRONLY | kFlags);
    if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_RDONLY | kFlags);
    if (fd < 0) continue;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(path.c_str());
    ::close(fd);
  }
  ::closedir(d);
}

// Makes the new file, locked where the file system has locks: its
// descriptor, or -1 with errno (the test API's "new file" faults: EACCES, a
// directory the user may not write in). The lock only keeps other writers'
// clean-up off the file, so a file system that refuses it (NFS without its
// lock service: ENOLCK; ENOSYS, EOPNOTSUPP; the test API's "flock" faults)
// makes the file all the same: its clean-up leaves alone what it cannot lock.
int makeTemp(const std::string& dir, const std::string& stem, mode_t bits, std::string* temp) {
  if (const int refused = plat::injectedFault("new file")) {
    errno = refused;
    return -1;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    *temp = dir + "/" + tempName(stem);
    const int fd = ::open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, bits);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return -1;
    // Only a leftover's remover in another process namespace (this process's
    // id unseen there) can come between: it takes the file, try another.
    int error = plat::injectedFault("flock");
    if (error == 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) error = errno;
    struct stat st;
    if (error != EWOULDBLOCK && ::fstat(fd, &st) == 0 && st.st_nlink > 0) return fd;
    ::close(fd);
    ::unlink(temp->c_str());
  }
  errno = EEXIST;
  return -1;
}

thread_local std::string t_refusal;  // ERROR_DIRECTORY_TAKES_NO_FILE's text

// Why the calling thread's last WriteWholeFileA failed with
// ERROR_DIRECTORY_TAKES_NO_FILE, naming the directory: FormatMessageA's text
// for that code.
const bool g_refusalSaid =
    plat::detail::addMessageText(ERROR_DIRECTORY_TAKES_NO_FILE, [] { return std::string(t_refusal); });

BOOL failWith(int error) {
  SetLastError(static_cast<DWORD>(error));
  return FALSE;
}

// The file a write replaces, held open with write access (its share marks,
// file_share.h) from before the new bytes are made until they have taken its
// place: an open that does not share writing is refused meanwhile, as while
// any writer holds a file, so that a reader may wait for the file to be
// whole again (a start of the program that reads what its copy on its way
// out still writes). Such a reader's own open, which shares no writing, may
// stand in the way for a moment: the hold is tried again for a few
// milliseconds. A file that cannot be held so (it cannot be read, or an open
// that shares no writing stays) is written all the same.
class HeldWhileWritten {
 public:
  explicit HeldWhileWritten(const plat::ReplacedFile& file) {
    if (!file.exists) return;
    fd_ = ::open(file.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    for (int attempt = 0; fd_ >= 0 && attempt < kAttempts; ++attempt) {
      claim_ = plat::claimFile(fd_, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, false);
      if (claim_ || errno != ERROR_SHARING_VIOLATION) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ~HeldWhileWritten() {
    claim_.reset();
    if (fd_ >= 0) ::close(fd_);
  }
  HeldWhileWritten(const HeldWhileWritten&) = delete;
  HeldWhileWritten& operator=(const HeldWhileWritten&) = delete;

 private:
  static constexpr int kAttempts = 20;
  int fd_ = -1;
  plat::FileClaimRef claim_;
};

// The writers' turn at the file a name leads to, held through a
// descriptor open for writing (for reading too where the process may),
// which a write in place writes through, or, where the process may not
// write the file, open for reading (file_turn.h); taken at the file's
// successor where another writer put one in its place meanwhile. No
// descriptor where there is no file or the process may not open it; one
// without the turn where the wait ran out or another program's lock lies
// over it.
class WritersTurn {
 public:
  static constexpr int kMostTries = 100;

  WritersTurn() = default;
  WritersTurn(const WritersTurn&) = delete;
  WritersTurn& operator=(const WritersTurn&) = delete;
  ~WritersTurn() { close(); }

  // Takes it at the file that `resolved` leads to: 0, *file what the name
  // leads to within the turn; or findReplaced's errno.
  int take(const std::string& resolved, plat::ReplacedFile* file) {
    const auto until = plat::TurnClock::now() + std::chrono::milliseconds(plat::kTurnWaitMs);
    for (int tries = 0;; ++tries) {
      if (const int error = plat::findReplaced(resolved, file)) return error;
      if (!file->exists || !open(file->path)) return 0;
      plat::takeWritersTurn(fd_, until);
      if (writeError_ != 0) {
        dirFd_ = ::open(plat::directoryOf(file->path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd_ >= 0) plat::takeDirectoryTurn(dirFd_, until);
      }
      // Another writer may have put a new file in its place before the turn:
      // the turn is the new one's.
      struct stat st;
      plat::ReplacedFile now;
      const int error = plat::findReplaced(resolved, &now);
      const bool same = error == 0 && ::fstat(fd_, &st) == 0 && now.exists && now.path == file->path &&
                        now.status.st_dev == st.st_dev && now.status.st_ino == st.st_ino;
      if (same) {
        *file = std::move(now);
        return 0;
      }
      close();
      if (error != 0) return error;
      if (tries == kMostTries) {
        // Replaced again and again by writers that take no turn: none.
        *file = std::move(now);
        writeError_ = EAGAIN;
        return 0;
      }
    }
  }

  // The descriptor where it is open for writing, or -1 with errno set as
  // its open for writing failed.
  int writable() const {
    if (fd_ >= 0 && writeError_ == 0) return fd_;
    errno = writeError_ ? writeError_ : EACCES;
    return -1;
  }

 private:
  // Opens the file for writing, else (the process may not write it) for
  // reading: whether it is open.
  bool open(const std::string& path) {
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    fd_ = ::open(path.c_str(), O_RDWR | kFlags);
    if (fd_ < 0 && errno == EACCES) fd_ = ::open(path.c_str(), O_WRONLY | kFlags);
    writeError_ = fd_ < 0 ? errno : 0;
    if (writeError_ == EACCES) fd_ = ::open(path.c_str(), O_RDONLY | kFlags);
    return fd_ >= 0;
  }

  void close() {
    if (fd_ >= 0) ::close(fd_);
    if (dirFd_ >= 0) ::close(dirFd_);
    fd_ = dirFd_ = -1;
  }

  int fd_ = -1;
  int dirFd_ = -1;      // where the process may not write the file
  int writeError_ = 0;  // why the file is not open for writing
};

// The text written over the file in place, readers held off: 0 or errno.
int writeOver(const WritersTurn& turn, const WHOLE_TEXT& text, const char* comment) {
  const int fd = turn.writable();
  if (fd < 0) return errno;
  plat::holdReadersOff(fd, plat::TurnClock::now() + std::chrono::milliseconds(plat::kTurnWaitMs));
  return plat::writeInPlace(fd, text.text, text.count, comment, text.changes, text.changesCount);
}

// Says that the file was written in place, and why.
void sayInPlace(const plat::ReplacedFile& file, const std::string& why) {
  plat::detail::notice("'" + plat::shownPath(file.path) + "' was written in place: " + why);
}

// Whether a refused new file lets the file be written in place: a directory
// the user may not write in, or one with no room for a new file (out of
// inodes, the blocks free) where the file exists.
bool takesInPlace(int refused, bool exists) {
  if (refused == EACCES || refused == EPERM) return true;
  return exists && (refused == ENOSPC || refused == EDQUOT);
}

// Whether a new file that could not take the old one's place lets the old
// one be written in place: its write found no room (a full disk, the
// user's quota), it could not be given the old one's access list (its file
// system or the process may not set it), or the rename was refused: a
// sticky directory where the file is another user's (EPERM), the file a
// mount point of its own (a bind mount: EBUSY), across file systems
// (EXDEV), a security module's policy (EACCES).
bool refusedReplace(int error) {
  return error == EPERM || error == EACCES || error == EBUSY || error == EXDEV || error == ENOSPC ||
         error == EDQUOT || error == static_cast<int>(ERROR_ACCESS_LIST_NOT_KEPT);
}

// Why a new file could not take the old one's place, as a write in place
// says it.
std::string whyNotReplaced(int error) {
  if (error != static_cast<int>(ERROR_ACCESS_LIST_NOT_KEPT))
    return "it could not be replaced (" + plat::errnoText(error) + ")";
  return plat::whyListNotKept();
}

// The bytes of the file at `path`, through an open of its own: false where
// it cannot be read.
bool bytesOf(const std::string& path, std::string* bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  bytes->clear();
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) {
      bytes->append(chunk, static_cast<size_t>(n));
      continue;
    }
    ::close(fd);
    return n == 0;
  }
}

// The file as a text was made from it: what the name led to and, where it
// could be read, its bytes.
struct MadeFrom {
  plat::ReplacedFile file;
  bool read = false;
  std::string bytes;
};

// Whether the name still leads to the file as the text was made from it:
// the same file, of the same size and modification time, and the same
// bytes where they were read. A writer that takes no turn (a copy of the
// program on another machine sharing a network directory, whose locks are
// its own) may have written it or put another in its place since; such a
// file system may go on showing the old file's size and times for a while
// (sshfs keeps them some seconds), but a new open reads the bytes the name
// leads to now.
bool unchanged(const std::string& resolved, const MadeFrom& was) {
  plat::ReplacedFile now;
  if (plat::findReplaced(resolved, &now) != 0 || now.exists != was.file.exists || now.path != was.file.path)
    return false;
  if (!now.exists) return true;
  const struct stat &a = was.file.status, &b = now.status;
  if (a.st_dev != b.st_dev || a.st_ino != b.st_ino || a.st_size != b.st_size ||
      a.st_mtim.tv_sec != b.st_mtim.tv_sec || a.st_mtim.tv_nsec != b.st_mtim.tv_nsec)
    return false;
  std::string bytes;
  return !was.read || (bytesOf(now.path, &bytes) && bytes == was.bytes);
}

// How many times a text is made at most, where the file changes after each.
constexpr int kMostMakes = 3;

// One text made within the writers' turn and written: TRUE, or FALSE with
// the last error; none where the file changed before it was written and
// `mayMakeAgain` (the text is to be made again).
std::optional<BOOL> writeOnce(const std::string& resolved, LPCSTR comment, WHOLE_TEXT_MAKER make, LPVOID context,
                              plat::WholeWrite& underWay, bool mayMakeAgain) {
  MadeFrom madeFrom;
  const plat::ReplacedFile& file = madeFrom.file;
  WritersTurn turn;
  if (const int error = turn.take(resolved, &madeFrom.file)) return failWith(error);
  underWay.of(file.path);
  const HeldWhileWritten held(file);
  // A text's bytes as it is made (a network file system's other machines
  // may write it between).
  madeFrom.read = comment && mayMakeAgain && file.exists && bytesOf(file.path, &madeFrom.bytes);
  WHOLE_TEXT text = {};
  if (!make(context, &text)) return FALSE;
  if (!text.text && text.count > 0) return failWith(ERROR_INVALID_PARAMETER);
  const auto changed = [&] { return mayMakeAgain && !unchanged(resolved, madeFrom); };

  // A text of other hard links, which a rename would leave with the old
  // one: written in place where the process may.
  if (comment && file.exists && file.status.st_nlink > 1 && turn.writable() >= 0) {
    if (changed()) return std::nullopt;
    if (const int error = writeOver(turn, text, comment)) return failWith(error);
    sayInPlace(file, "it has other hard links, which keep sharing it");
    return TRUE;
  }
  const std::string dir = plat::directoryOf(file.path);
  const std::string stem = stemOf(dir, file.path.substr(file.path.find_last_of('/') + 1));  // npos + 1: 0
  removeLeftovers(dir, stem);

  std::string temp;
  const int fd = makeTemp(dir, stem, plat::newFileBits(file), &temp);
  if (fd < 0) {
    const int refused = errno;
    if (!takesInPlace(refused, file.exists)) return failWith(refused);
    // A directory the user may not write in (a shared install) or without
    // room, the file in it one the user may write: written in place, and
    // said.
    const std::string why = "takes no new file (" + plat::errnoText(refused) + ")";
    if (file.exists && changed()) return std::nullopt;
    int error = 0;
    if (file.exists) error = writeOver(turn, text, comment);
    if (file.exists && error == 0) {
      sayInPlace(file, "its directory " + why);
      return TRUE;
    }
    t_refusal = "the directory '" + plat::shownPath(dir) + "' " + why;
    if (file.exists) t_refusal += ", nor can the file be written in place (" + plat::errnoText(error) + ")";
    return failWith(ERROR_DIRECTORY_TAKES_NO_FILE);
  }
  int error = plat::writeFileBytes(fd, text.text, text.count);
  if (error != 0) {
    ::close(fd);
  } else {
    error = plat::readyToPut(fd, file);
  }
  if (error == 0 && changed()) {
    ::unlink(temp.c_str());
    return std::nullopt;
  }
  if (error == 0) error = plat::putOver(temp, file);
  if (error == 0) return TRUE;
  if (error == ERROR_FILE_NOT_SYNCED) return failWith(error);  // renamed already
  ::unlink(temp.c_str());
  // The file could not be replaced but may be written: written in place,
  // and said. Where it cannot be, the replacement's failure is the reason.
  if (!file.exists || !refusedReplace(error) || turn.writable() < 0) return failWith(error);
  if (changed()) return std::nullopt;
  if (writeOver(turn, text, comment) != 0) return failWith(error);
  sayInPlace(file, whyNotReplaced(error));
  return TRUE;
}

BOOL writeWhole(LPCSTR name, LPCSTR comment, WHOLE_TEXT_MAKER make, LPVOID context, plat::WholeWrite& underWay) {
  const std::string resolved = plat::resolvePath(name);
  if (resolved.empty()) return failWith(ERROR_FILE_NOT_FOUND);
  underWay.of(resolved);
  for (int made = 1;; ++made) {
    if (const std::optional<BOOL> written = writeOnce(resolved, comment, make, context, underWay, made < kMostMakes))
      return *written;
  }
}

}  // namespace

BOOL WriteWholeTextFileInTurnA(LPCSTR name, LPCSTR comment, WHOLE_TEXT_MAKER make, LPVOID context) {
  if (!name || !make) return failWith(ERROR_INVALID_PARAMETER);
  plat::WholeWrite underWay;
  const BOOL written = writeWhole(name, comment, make, context, underWay);
  underWay.ended(written ? 0 : static_cast<int>(GetLastError()));
  return written;
}

BOOL WriteWholeTextFileA(LPCSTR name, LPCVOID data, DWORD count, LPCSTR comment) {
  if (!data && count > 0) return failWith(ERROR_INVALID_PARAMETER);
  struct Given {
    LPCVOID data;
    DWORD count;
  } given{data, count};
  auto make = [](LPVOID context, WHOLE_TEXT* text) -> BOOL {
    const Given& g = *static_cast<const Given*>(context);
    text->text = static_cast<LPCSTR>(g.data);
    text->count = g.count;
    return TRUE;
  };
  return WriteWholeTextFileInTurnA(name, comment, make, &given);
}

BOOL WriteWholeFileA(LPCSTR name, LPCVOID data, DWORD count) { return WriteWholeTextFileA(name, data, count, nullptr); }
