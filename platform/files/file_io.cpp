// Bytes and names brought to disk through descriptors.
#include "platform/files/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "platform/kernel/call_trace.h"
#include "platform/kernel/notice_line.h"
#include "platform/path.h"
#include "platform/win_file.h"
#include "platform/win_kernel.h"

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
std::multiset<std::string> g_writing;  // the files of the writes under way
bool g_stopped = false;  // the process ends: no write begins
std::atomic<bool> g_sayEnds{false};
// The ends of whole-file writes since sayWholeWriteEnds, in order, and
// whether each was said yet.
struct End {
  std::string said;
  bool told;
};
std::vector<End> g_ends;

// The words of a whole-file write's last error, on the writer's thread
// (where the texts of the layer's own codes are kept), as FormatMessageA
// gives them.
std::string errorWords(int error) {
  char text[512];
  if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, static_cast<DWORD>(error), 0, text, sizeof text, nullptr))
    return text;
  return errnoText(error);
}

// Locked. The write of `path` is under way no more.
void writeDone(const std::string& path) {
  g_writing.erase(g_writing.find(path));
  if (g_writing.empty()) g_writesEnded.notify_all();
}

}  // namespace

WholeWrite::WholeWrite() {
  std::unique_lock<std::mutex> hold(g_writesLock);
  // Held here until the process ends.
  g_writesEnded.wait(hold, [] { return !g_stopped; });
  g_writing.insert(path_);
}

WholeWrite::~WholeWrite() {
  std::lock_guard<std::mutex> hold(g_writesLock);
  if (!ended_) writeDone(path_);
}

void WholeWrite::of(const std::string& path) {
  std::lock_guard<std::mutex> hold(g_writesLock);
  g_writing.erase(g_writing.find(path_));
  path_ = path;
  g_writing.insert(path_);
}

void WholeWrite::ended(int error) {
  std::string said;
  if (g_sayEnds.load()) {
    std::string shown = "'";
    shown += path_.empty() ? std::string("a file") : shownPath(path_);
    shown += "'";
    if (error == 0) {
      said = shown + " was written whole on the program's way out.";
    } else if (error == static_cast<int>(ERROR_FILE_NOT_SYNCED)) {
      said = shown + " was written on the program's way out, but " + errorWords(error) + ".";
    } else {
      said = shown + " could not be written on the program's way out, and is as it was: " + errorWords(error) + ".";
    }
  }
  bool tell = false;
  {
    std::lock_guard<std::mutex> hold(g_writesLock);
    writeDone(path_);
    ended_ = true;
    // Once the process's end waits for its writes, it says how they ended.
    if (!said.empty()) {
      tell = !g_stopped;
      g_ends.push_back({said, tell});
    }
  }
  if (tell) detail::notice(said);
}

void sayWholeWriteEnds() { g_sayEnds.store(true); }

std::vector<std::string> wholeWriteEnds() {
  std::lock_guard<std::mutex> hold(g_writesLock);
  std::vector<std::string> said;
  for (const End& e : g_ends) said.push_back(e.said);
  return said;
}

void tellWholeWriteEnds() {
  std::vector<std::string> untold;
  {
    std::lock_guard<std::mutex> hold(g_writesLock);
    for (End& e : g_ends) {
      if (!e.told) untold.push_back(e.said);
      e.told = true;
    }
  }
  for (const std::string& line : untold) detail::notice(line);
}

std::vector<std::string> stopWholeWrites() {
  std::lock_guard<std::mutex> hold(g_writesLock);
  g_stopped = true;
  return std::vector<std::string>(g_writing.begin(), g_writing.end());
}

bool waitWholeWrites(std::chrono::milliseconds most) {
  std::unique_lock<std::mutex> hold(g_writesLock);
  return g_writesEnded.wait_for(hold, most, [] { return g_writing.empty(); });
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
