// Buffered streams over file handles (glibc's custom streams).
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files/file_object.h"
#include "platform/win_file.h"
#include "platform/win_kernel.h"
#include "platform/win_stdio.h"

namespace {

// This is the fopencookie cookie; it owns the handle, and fd is borrowed from the handle's file
// object until CloseHandle runs.
struct StreamFile {
  HANDLE handle;
  int fd;
  bool append;  // every write goes to the end of the file
};

ssize_t streamRead(void* cookie, char* buffer, size_t size) {
  return ::read(static_cast<StreamFile*>(cookie)->fd, buffer, size);
}

ssize_t streamWrite(void* cookie, const char* data, size_t size) {
  auto* f = static_cast<StreamFile*>(cookie);
  // In append mode each write first seeks to the end, because the mode given to fopencookie never
  // contains 'a'.
  if (f->append && ::lseek(f->fd, 0, SEEK_END) < 0) return -1;
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(f->fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    // A failure after some progress reports the partial count; a failure before any progress
    // returns -1.
    if (n <= 0) return done ? static_cast<ssize_t>(done) : -1;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

int streamSeek(void* cookie, off64_t* position, int whence) {
  off_t at = ::lseek(static_cast<StreamFile*>(cookie)->fd, static_cast<off_t>(*position), whence);
  if (at < 0) return -1;
  *position = at;
  return 0;
}

int streamClose(void* cookie) {
  auto* f = static_cast<StreamFile*>(cookie);
  // Closing the stream closes the handle and frees the cookie.
  BOOL ok = CloseHandle(f->handle);
  delete f;
  return ok ? 0 : -1;
}

}  // namespace

FILE* _fsopen(const char* name, const char* mode, int shareFlag) {
  if (!mode || !std::strchr("rwa", mode[0])) {
    errno = EINVAL;
    return nullptr;
  }
  // A '+' anywhere after the first character opens for reading and writing.
  const bool update = std::strchr(mode + 1, '+') != nullptr;
  DWORD access = mode[0] == 'r' ? GENERIC_READ : GENERIC_WRITE;
  if (update) access = GENERIC_READ | GENERIC_WRITE;
  // "r" opens only an existing file, "w" creates or truncates, and "a" opens or creates.
  const DWORD creation = mode[0] == 'r' ? OPEN_EXISTING : mode[0] == 'w' ? CREATE_ALWAYS : OPEN_ALWAYS;
  DWORD share;
  switch (shareFlag) {
    case _SH_DENYRW: share = 0; break;
    case _SH_DENYWR: share = FILE_SHARE_READ; break;
    case _SH_DENYRD: share = FILE_SHARE_WRITE; break;
    // An unknown share flag shares both reading and writing.
    default: share = FILE_SHARE_READ | FILE_SHARE_WRITE; break;
  }
  HANDLE handle = CreateFileA(name, access, share, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // The Windows error code is stored in errno as it is.
    errno = static_cast<int>(GetLastError());
    return nullptr;
  }
  auto* file = new StreamFile{handle, plat::fileObject(handle)->fd, mode[0] == 'a'};
  const char* streamMode = access == GENERIC_READ ? "r" : access == GENERIC_WRITE ? "w" : "r+";
  FILE* stream = fopencookie(file, streamMode, cookie_io_functions_t{streamRead, streamWrite, streamSeek, streamClose});
  if (!stream) {
    // errno from fopencookie is kept across the close of the handle.
    int saved = errno;
    streamClose(file);
    errno = saved;
  }
  return stream;
}
