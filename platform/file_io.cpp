// Bytes and names brought to disk through descriptors.
#include "platform/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace plat {

bool writeAll(int fd, const void* bytes, size_t count) {
  const char* at = static_cast<const char*>(bytes);
  while (count > 0) {
    const ssize_t n = ::write(fd, at, count);
    // An interrupted write retries the same bytes.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // A write of zero bytes would loop forever, so it fails as EIO.
    if (n == 0) {
      errno = EIO;
      return false;
    }
    at += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

void syncDirectory(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A directory that cannot be opened is skipped; the fsync result is not checked.
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace plat
