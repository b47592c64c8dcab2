// An existing file written over in place (see file_in_place.h).
#include "platform/files/file_in_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <string>
#include <thread>

#include "platform/files/file_io.h"

namespace {

// The byte the writers' turn is locked on: the one before the share marks,
// which lie in the last bytes a lock may name (file_share_across.cpp), so
// that no open's marks and no test of them meets it.
constexpr off_t kTurnByte = INT64_MAX - 9;

struct flock turnLock(short type) {
  struct flock l = {};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  l.l_start = kTurnByte;
  l.l_len = 1;
  return l;
}

// Takes the writers' turn at the file open on fd, waiting for another
// writer's turn to end. Another program's lock over the byte (one on the
// whole file), a file system without such locks and a turn that does not end
// in time are not waited for: the write goes on without its turn.
void takeTurn(int fd) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(plat::kInPlaceTurnMs);
  for (;;) {
    struct flock l = turnLock(F_WRLCK);
    if (::fcntl(fd, F_OFD_SETLK, &l) == 0 || (errno != EAGAIN && errno != EACCES)) return;
    l = turnLock(F_WRLCK);
    if (::fcntl(fd, F_OFD_GETLK, &l) != 0) return;
    const bool writersTurn = l.l_type != F_UNLCK && l.l_start == kTurnByte && l.l_len == 1;
    if ((l.l_type != F_UNLCK && !writersTurn) || std::chrono::steady_clock::now() >= end) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// What pads a text of `count` bytes to `size`: a comment line (as much of it
// as a reader takes in one line is a comment, the rest blanks), after a line
// break where the text does not end with one; blank lines where no comment
// line fits.
std::string padding(const char* data, size_t count, size_t size, const std::string& comment) {
  std::string pad = count > 0 && data[count - 1] != '\n' ? "\n" : "";
  if (size < count + pad.size() + comment.size() + 1) return std::string(size - count, '\n');
  pad += comment;
  pad.append(size - count - pad.size() - 1, ' ');
  return pad + "\n";
}

}  // namespace

namespace plat {

int writeInPlace(const ReplacedFile& file, const void* data, size_t count, const char* comment) {
  const int fd = ::open(file.path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  takeTurn(fd);
  struct stat st;
  int error = ::fstat(fd, &st) == 0 ? 0 : errno;
  if (error == 0 && !S_ISREG(st.st_mode)) error = EACCES;  // put in its place since it was looked at
  const size_t old = error == 0 ? static_cast<size_t>(st.st_size) : 0;
  if (error == 0 && count > old &&
      ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(count)) != 0 && errno != EOPNOTSUPP &&
      errno != ENOSYS)
    error = errno;
  if (comment && count < old) {
    const char* text = static_cast<const char*>(data);
    const std::string padded = (count > 0 ? std::string(text, count) : std::string()) + padding(text, count, old, comment);
    if (error == 0) error = writeFileBytes(fd, padded.data(), padded.size());
    if (error == 0) error = syncFile(fd);
    if (error == 0 && injectedFault("ftruncate") == 0 && ::ftruncate(fd, static_cast<off_t>(count)) != 0) {
      // The padded text stays, and reads as the new one: as where the
      // process is cut short before this step.
    }
  } else {
    if (error == 0) error = writeFileBytes(fd, data, count);
    if (error == 0 && ::ftruncate(fd, static_cast<off_t>(count)) != 0) error = errno;
    if (error == 0) error = syncFile(fd);
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

}  // namespace plat
