// Bytes and names brought to disk through descriptors.
#include "platform/files/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/kernel/call_trace.h"

namespace plat {

bool writeAll(int fd, const void* bytes, size_t count) {
  const char* at = static_cast<const char*>(bytes);
  while (count > 0) {
    const ssize_t n = ::write(fd, at, count);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    at += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

int syncDirectory(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  int error = injectedFault("fsync directory");
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  ::close(fd);
  return error == EINVAL || error == EROFS ? 0 : error;
}

std::string errnoText(int error) {
  char buffer[256];
  return ::strerror_r(error, buffer, sizeof buffer);  // the GNU one: the text, maybe not in buffer
}

int injectedFault(const char* op) {
  HRESULT injected;
  return detail::injected("", op, &injected) ? static_cast<int>(injected) : 0;
}

}  // namespace plat
