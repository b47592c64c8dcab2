// Turns at a file between the processes of this system (file_turn.h).
#include "platform/files/file_turn.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstdint>
#include <thread>

namespace {

// The writers' byte, just before the share marks (file_share_across.cpp
// marks the last few bytes a lock may name), and the readers' one before it
// with a byte between: the two locks of one writer in place never join into
// one (the system merges adjacent locks of one description).
constexpr off_t kWritersByte = INT64_MAX - 9;
constexpr off_t kReadersByte = INT64_MAX - 11;

struct flock byteLock(off_t byte, short type) {
  struct flock l = {};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  l.l_start = byte;
  l.l_len = 1;
  return l;
}

// Locks `byte` with `type` through fd, waiting until `until` while a turn
// (a lock of exactly that byte) holds it; another program's lock over it
// (one on the whole file) is not waited for.
bool takeTurn(int fd, off_t byte, short type, plat::TurnClock::time_point until) {
  for (;;) {
    struct flock l = byteLock(byte, type);
    if (::fcntl(fd, F_OFD_SETLK, &l) == 0) return true;
    if (errno != EAGAIN && errno != EACCES) return false;
    l = byteLock(byte, type);
    if (::fcntl(fd, F_OFD_GETLK, &l) != 0) return false;
    const bool aTurn = l.l_type != F_UNLCK && l.l_start == byte && l.l_len == 1;
    if ((l.l_type != F_UNLCK && !aTurn) || plat::TurnClock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

namespace plat {

bool takeWritersTurn(int fd, TurnClock::time_point until) {
  const int flags = ::fcntl(fd, F_GETFL);
  const bool readOnly = flags >= 0 && (flags & O_ACCMODE) == O_RDONLY;
  return takeTurn(fd, kWritersByte, readOnly ? F_RDLCK : F_WRLCK, until);
}

bool takeDirectoryTurn(int dirFd, TurnClock::time_point until) {
  for (;;) {
    if (::flock(dirFd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (TurnClock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool holdReadersOff(int fd, TurnClock::time_point until) { return takeTurn(fd, kReadersByte, F_WRLCK, until); }

bool takeReadersTurn(int fd) {
  return takeTurn(fd, kReadersByte, F_RDLCK, TurnClock::now() + std::chrono::milliseconds(kTurnWaitMs));
}

bool readersHeldOff(int fd) {
  struct flock l = byteLock(kReadersByte, F_RDLCK);
  return ::fcntl(fd, F_OFD_GETLK, &l) == 0 && l.l_type == F_WRLCK && l.l_start == kReadersByte && l.l_len == 1;
}

}  // namespace plat
