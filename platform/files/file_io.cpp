// Bytes and names brought to disk through descriptors.
#include "platform/files/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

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

int writeFileBytes(int fd, const void* bytes, size_t count) {
  if (const int error = injectedFault("WriteFile")) return error;
  return writeAll(fd, bytes, count) ? 0 : errno;
}

int writeFileBytesAt(int fd, long long at, const void* bytes, size_t count) {
  if (const int error = injectedFault("WriteFile")) return error;
  const char* from = static_cast<const char*>(bytes);
  while (count > 0) {
    const ssize_t n = ::pwrite(fd, from, count, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    from += n;
    at += n;
    count -= static_cast<size_t>(n);
  }
  return 0;
}

int syncDirectory(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  int error = injectedFault("fsync directory");
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  ::close(fd);
  return error == EINVAL || error == EROFS ? 0 : error;
}

int syncFile(int fd) {
  if (const int delay = injectedFault("fsync delay")) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  return ::fsync(fd) == 0 ? 0 : errno;
}

namespace {

std::mutex g_writesLock;
std::condition_variable g_writesEnded;
int g_writes = 0;       // under way
bool g_stopped = false;  // the process ends: no write begins

}  // namespace

WholeWrite::WholeWrite() {
  std::unique_lock<std::mutex> hold(g_writesLock);
  // Held here until the process ends.
  g_writesEnded.wait(hold, [] { return !g_stopped; });
  ++g_writes;
}

WholeWrite::~WholeWrite() {
  std::lock_guard<std::mutex> hold(g_writesLock);
  if (--g_writes == 0) g_writesEnded.notify_all();
}

bool stopWholeWrites(std::chrono::milliseconds most) {
  std::unique_lock<std::mutex> hold(g_writesLock);
  g_stopped = true;
  return g_writesEnded.wait_for(hold, most, [] { return g_writes == 0; });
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
