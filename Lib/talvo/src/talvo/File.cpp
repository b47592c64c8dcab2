/*
 * Provides a file abstraction whose base keeps the open mode and its text-mode helpers, and a
 * Win32 handle implementation. open() and close() call do_open() and do_close() and change mode_
 * only on success; a nonzero mode_ means the file is open. In text mode write_text() turns LF into
 * CR LF, while File::read() turns CR LF into LF and stops at Ctrl-Z. Every failure takes the
 * thread's last error into error_ and writes it to a log.
 */
#include "talvo/File.h"

#include <algorithm>

#include "platform/win32.h"
#include "talvo/Log.h"

namespace talvo {

uint32_t AbstractFile::page_size = 4096;

// Restores the default unit if page_size was set to 0.
AbstractFile::AbstractFile() {
  // Nothing else writes the unit, so it keeps its first value.
  if (page_size == 0) page_size = 4096;
}

bool AbstractFile::open(const char* name, uint32_t mode) {
  if (!do_open(name, mode)) return false;
  mode_ = mode;
  return true;
}

// Since mode_ stays unchanged when do_close() fails, the file still counts as open.
bool AbstractFile::close() {
  if (mode_ == 0 || !do_close()) return false;
  mode_ = 0;
  return true;
}

// The piece holds 9 bytes because a LF arriving at filled 7 adds two. For example, "a\nb" gives
// the piece "a\r\nb" with filled 4 and used 3. A short write stops the loop and returns only the
// input bytes of earlier pieces.
int32_t AbstractFile::write_text(const char* data, int32_t count) {
  if (mode_ & binary) return write(data, count);
  // Pieces of at most 8 input bytes; each LF goes out as CR LF.
  int32_t done = 0;
  char piece[9];
  while (done < count) {
    int32_t used = 0;
    int32_t filled = 0;
    while (done + used < count && used < 8 && filled < 8) {
      char c = data[done + used++];
      if (c == '\n') piece[filled++] = '\r';
      piece[filled++] = c;
    }
    if (write(piece, filled) != filled) break;
    done += used;
  }
  return done;
}

int64_t AbstractFile::text_length(const char* first, const char* last) const {
  int64_t n = last - first;
  if (!(mode_ & binary)) n += std::count(first, last, '\n');
  return n;
}

File::File() : handle_(INVALID_HANDLE_VALUE) {}

File::~File() { close(); }

bool File::do_open(const char* name, uint32_t mode) {
  return open_with_attributes(name, mode, FILE_ATTRIBUTE_NORMAL);
}

// Refused while a handle is held. The switch ignores ate, binary, noreplace and unheld; any
// combination not listed, such as in | app, fails. A read opens an existing file, shares writing
// and drops the attributes. For out | trunc, noreplace wins over unheld. The file is truncated
// through SetEndOfFile at the fresh position 0. Only the handle is set here; open() records the
// mode.
bool File::open_with_attributes(const char* name, uint32_t mode, DWORD attributes) {
  if (handle_ != INVALID_HANDLE_VALUE) return false;
  DWORD access = GENERIC_WRITE;
  DWORD share = FILE_SHARE_READ;
  DWORD creation;
  bool truncate = false;
  switch (mode & ~(ate | binary | noreplace | unheld)) {
    case in:
      access = GENERIC_READ;
      share = FILE_SHARE_READ | FILE_SHARE_WRITE;
      creation = OPEN_EXISTING;
      attributes = 0;
      break;
    case out:
    case out | app:
      creation = OPEN_ALWAYS;
      break;
    case in | out:
      access = GENERIC_READ | GENERIC_WRITE;
      creation = OPEN_EXISTING;
      break;
    case out | trunc:
      creation = mode & noreplace ? CREATE_NEW : mode & unheld ? CREATE_ALWAYS_UNHELD : CREATE_ALWAYS;
      truncate = true;
      break;
    case in | out | trunc:
      access = GENERIC_READ | GENERIC_WRITE;
      creation = OPEN_ALWAYS;
      truncate = true;
      break;
    default:
      return false;
  }
  HANDLE h = CreateFileA(name, access, share, nullptr, creation, attributes, nullptr);
  bool ok = h != INVALID_HANDLE_VALUE && h != nullptr;
  if (ok && truncate && !SetEndOfFile(h)) ok = false;
  if (ok && (mode & ate)) {
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    if (!SetFilePointerEx(h, zero, nullptr, FILE_END)) ok = false;
  }
  const char* shown = name ? name : "";
  if (!ok) {
    error_.set(0);
    if (h != INVALID_HANDLE_VALUE && h != nullptr) CloseHandle(h);
    // Failed reads go to the warning log, any other failed open to the error log.
    if (mode & in) {
      io::warning_log.entry(1) << "'" << shown << "' open failed: " << error_ << std::endl;
    } else {
      io::error_log << "'" << shown << "' open failed: " << error_ << std::endl;
    }
    return false;
  }
  handle_ = h;
  owns_handle_ = true;
  io::info_log.entry(5) << "'" << shown << "' file opened." << std::endl;
  return true;
}

// Because owns_handle_ is false, do_close() leaves the caller's handle open.
bool File::attach(HANDLE handle, uint32_t mode) {
  if (is_open() || handle_ != INVALID_HANDLE_VALUE || handle == INVALID_HANDLE_VALUE) return false;
  handle_ = handle;
  owns_handle_ = false;
  mode_ = mode;
  return true;
}

// The handle is forgotten even when CloseHandle fails.
bool File::do_close() {
  if (!is_open()) return false;
  bool ok = true;
  if (owns_handle_) ok = handle_ != INVALID_HANDLE_VALUE && CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
  owns_handle_ = false;
  return ok;
}

int64_t File::size() {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(handle_, &size)) return 0;
  return size.QuadPart;
}

bool File::flush() {
  if (!is_open()) return false;
  if (FlushFileBuffers(handle_)) return true;
  fail("flush failed: ");
  return false;
}

// A negative count reads nothing. Text is compacted in place; delivered never passes i, so no byte
// is overwritten before it is read. For example, "ab\r\ncd" (6 bytes) gives "ab\ncd" (5). A CR
// ending the buffer is checked by peeking one byte, then the pointer steps back so the byte is
// read again.
int32_t File::read(void* buffer, int32_t count) {
  if (count < 0) count = 0;
  char* data = static_cast<char*>(buffer);
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(handle_, data, static_cast<DWORD>(count), &got, nullptr)) {
      fail("reading failed: ");
      return static_cast<int32_t>(got);
    }
    if ((mode_ & binary) || got == 0) return static_cast<int32_t>(got);

    // Text mode, in place: CR LF gives LF, Ctrl-Z ends the data.
    DWORD delivered = 0;
    bool ended = false;
    for (DWORD i = 0; i < got; ++i) {
      char c = data[i];
      if (c == 0x1A) {
        // Leave the Ctrl-Z as the next byte of the file, so every later read
        // ends here too.
        move_pointer(-static_cast<int64_t>(got - i), FILE_CURRENT);
        ended = true;
        break;
      }
      if (c == '\r') {
        char next = 0;
        bool have_next = false;
        if (i + 1 < got) {
          next = data[i + 1];
          have_next = true;
        } else {
          DWORD peeked = 0;
          if (ReadFile(handle_, &next, 1, &peeked, nullptr) && peeked == 1) {
            have_next = true;
            move_pointer(-1, FILE_CURRENT);
          }
        }
        if (have_next && next == '\n') continue;
      }
      data[delivered++] = c;
    }
    // A CR dropped before the LF that comes next is no end of the file: read
    // on for that LF.
    if (delivered > 0 || ended) return static_cast<int32_t>(delivered);
  }
}

// With app set, each chunk is moved to the end first. A zero-byte write ends the loop, which could
// otherwise repeat forever. The result counts the bytes written before any failure.
int32_t File::write(const void* data, int32_t count) {
  const char* bytes = static_cast<const char*>(data);
  int32_t done = 0;
  while (done < count) {
    if (mode_ & app) move_pointer(0, FILE_END);
    DWORD n = 0;
    BOOL ok = WriteFile(handle_, bytes + done, static_cast<DWORD>(count - done), &n, nullptr);
    done += static_cast<int32_t>(n);
    if (!ok || n == 0) {
      fail("writing failed: ");
      break;
    }
  }
  return done;
}

// The result is -1 for a negative offset from the start, an end-relative offset before byte 0
// (size 100, offset -101) or an unknown origin.
int64_t File::seek(int64_t offset, int origin) {
  switch (origin) {
    case beg:
      if (offset < 0) return -1;
      return move_pointer(offset, FILE_BEGIN);
    case cur:
      return move_pointer(offset, FILE_CURRENT);
    case end:
      if (offset < -size()) return -1;  // before the start
      return move_pointer(offset, FILE_END);
    default:
      return -1;
  }
}

int64_t File::move_pointer(int64_t offset, DWORD method) {
  LARGE_INTEGER distance;
  LARGE_INTEGER position;
  distance.QuadPart = offset;
  if (!SetFilePointerEx(handle_, distance, &position, method)) return -1;
  return position.QuadPart;
}

void File::fail(const char* what) {
  error_.set(0);
  io::error_log << what << error_ << std::endl;
}

// Any path with readable attributes counts, directories included.
bool file_exists(const char* name) { return GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES; }

}  // namespace talvo
