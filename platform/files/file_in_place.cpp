// An existing file written over in place (see file_in_place.h).
#include "platform/files/file_in_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file_io.h"
#include "platform/kernel/call_trace.h"

namespace {

// The unit a power cut leaves whole: a disk's sector.
constexpr size_t kSector = 512;

size_t roundUp(size_t n) { return (n + kSector - 1) / kSector * kSector; }

// A text laid out from a sector's start: the bytes, whole sectors each
// ending with a comment line of blanks, and where the text's last line ends.
struct Laid {
  std::string bytes;
  size_t textEnd = 0;
};

// Ends the sector `bytes` has begun: blanks, then the comment in its last
// bytes (blanks alone where no comment fits, after a line too long for a
// sector).
void closeSector(std::string& bytes, std::string_view comment) {
  const size_t used = bytes.size() % kSector;
  if (used == 0) return;
  const size_t left = kSector - used;
  if (left < comment.size()) {
    bytes.append(left, ' ');
    return;
  }
  bytes.append(left - comment.size(), ' ');
  bytes.append(comment);
}

// No line of the text crosses a sector's end (but one too long for any):
// each sector ends with a comment line of blanks and the next begins a line,
// the first too where `breakFirst` (what comes before it may be a sector of
// zeros, or a comment line).
Laid layOut(std::string_view text, bool breakFirst, std::string_view comment) {
  Laid laid;
  std::string& bytes = laid.bytes;
  if (breakFirst) bytes += '\n';
  const size_t fresh = kSector - 1 - comment.size();  // a line in a sector of its own
  for (size_t at = 0; at < text.size();) {
    const size_t lineBreak = text.find('\n', at);
    const size_t end = lineBreak == std::string_view::npos ? text.size() : lineBreak + 1;
    const std::string_view line = text.substr(at, end - at);
    at = end;
    const size_t used = bytes.size() % kSector;
    const bool fits = used + line.size() + comment.size() <= kSector;
    if (!fits && line.size() <= fresh) {
      closeSector(bytes, comment);
      bytes += '\n';
    }
    bytes.append(line);
  }
  laid.textEnd = bytes.size();
  closeSector(bytes, comment);
  return laid;
}

// Bytes from `from` to `to` (a sector's start) that say nothing: in each
// sector a line break, blanks and the comment in its last bytes (line
// breaks where no comment fits).
std::string filler(size_t from, size_t to, std::string_view comment) {
  std::string bytes;
  for (size_t at = from; at < to;) {
    const size_t end = std::min(to, (at / kSector + 1) * kSector), size = end - at;
    if (size < 1 + comment.size()) {
      bytes.append(size, '\n');
    } else {
      bytes += '\n';
      bytes.append(size - 1 - comment.size(), ' ');
      bytes.append(comment);
    }
    at = end;
  }
  return bytes;
}

// Whether a cut at `s` (a sector's start) may change what the bytes read:
// a line crosses it that neither a comment nor a zero byte has ended before
// it, or one that starts a sector or more before it.
bool liveCut(std::string_view bytes, size_t s, std::string_view comment) {
  if (s == 0 || s > bytes.size() || bytes[s - 1] == '\n') return false;
  const size_t lineBreak = bytes.rfind('\n', s - 1);
  const size_t start = lineBreak == std::string_view::npos ? 0 : lineBreak + 1;
  if (s - start >= kSector) return true;
  const std::string_view before = bytes.substr(start, s - start);
  return before.find(comment) == std::string_view::npos && before.find('\0') == std::string_view::npos;
}

void traceStep(const char* op, std::vector<int64_t> values, std::string text = {}) {
  if (!plat::detail::tracing()) return;
  plat::test::CallRecord record;
  record.op = op;
  record.values = std::move(values);
  record.text = std::move(text);
  plat::detail::trace(std::move(record));
}

int writeAt(int fd, size_t at, std::string_view bytes) {
  if (bytes.empty()) return 0;
  const int error = plat::writeFileBytesAt(fd, static_cast<long long>(at), bytes.data(), bytes.size());
  if (error == 0) traceStep("pwrite", {static_cast<int64_t>(at)}, std::string(bytes));
  return error;
}

int sync(int fd) {
  const int error = plat::syncFile(fd);
  if (error == 0) traceStep("fsync", {});
  return error;
}

// Takes room for `size` bytes from the start, the file's length kept.
int takeRoom(int fd, size_t size) {
  if (size == 0 || ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) return 0;
  return errno == EOPNOTSUPP || errno == ENOSYS ? 0 : errno;
}

// The file's first `size` bytes; false where they cannot be read (a file
// open for writing only).
bool readOld(int fd, size_t size, std::string* old) {
  old->assign(size, '\0');
  for (size_t at = 0; at < size;) {
    const ssize_t n = ::pread(fd, old->data() + at, size - at, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  return true;
}

int writeText(int fd, size_t old, std::string_view text, const std::string_view* changes,
              std::string_view comment) {
  const Laid front = layOut(text, false, comment);
  // Past the old text and the new one: the appended steps never meet what
  // the later ones write over.
  const size_t past = std::max(roundUp(old), front.bytes.size());
  const Laid changed = changes && !changes->empty() ? layOut(*changes, true, comment) : Laid{};
  const Laid whole = text.empty() ? Laid{} : layOut(text, true, comment);
  if (const int error = takeRoom(fd, past + changed.bytes.size() + whole.bytes.size())) return error;
  std::string current;
  const bool known = readOld(fd, old, &current);
  const std::string pad = filler(old, past, comment);
  current += pad;

  // 1, 2: appended, each brought to disk; a failure leaves the old text.
  int error = 0;
  if (!changed.bytes.empty()) {
    error = writeAt(fd, old, pad + changed.bytes);
    if (error == 0) error = sync(fd);
  }
  if (error == 0 && (!whole.bytes.empty() || changed.bytes.empty())) {
    error = changed.bytes.empty() ? writeAt(fd, old, pad + whole.bytes) : writeAt(fd, past + changed.bytes.size(), whole.bytes);
    if (error == 0) error = sync(fd);
  }
  if (error != 0) {
    if (::ftruncate(fd, static_cast<off_t>(old)) != 0) {
      // What was appended stays past the old text, which it follows.
    }
    return error;
  }

  // 3: the new text over the old one, to the appended lines, in pieces
  // brought to disk before a cut that would read shorter.
  const std::string over = front.bytes + filler(front.bytes.size(), past, comment);
  error = plat::injectedFault("write over");
  size_t from = 0;
  for (size_t s = kSector; s < past && error == 0; s += kSector) {
    if (!(known ? liveCut(current, s, comment) : s < old)) continue;
    error = writeAt(fd, from, std::string_view(over).substr(from, s - from));
    if (error == 0) error = sync(fd);
    from = s;
  }
  if (error == 0) error = writeAt(fd, from, std::string_view(over).substr(from));
  if (error == 0) error = sync(fd);
  // The whole new text appended and on disk reads as the new text (its
  // lines come last), whatever a failure here left before it: written.
  if (error != 0) return whole.bytes.empty() ? error : 0;

  // 4: the cut; the file reads as the new text before it too.
  if (plat::injectedFault("ftruncate") == 0 && ::ftruncate(fd, static_cast<off_t>(front.textEnd)) == 0)
    traceStep("ftruncate", {static_cast<int64_t>(front.textEnd)});
  return 0;
}

}  // namespace

namespace plat {

int writeInPlace(int fd, const void* data, size_t count, const char* comment, const void* changes,
                 size_t changesCount) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return EACCES;  // put in its place since it was looked at
  const size_t old = static_cast<size_t>(st.st_size);
  const char* bytes = static_cast<const char*>(data);
  if (comment) {
    const std::string_view text(count > 0 ? bytes : "", count);
    const std::string_view changed(changesCount > 0 ? static_cast<const char*>(changes) : "", changesCount);
    return writeText(fd, old, text, changes ? &changed : nullptr, comment);
  }
  int error = count > old ? takeRoom(fd, count) : 0;
  if (error == 0 && count > 0) error = writeFileBytesAt(fd, 0, bytes, count);
  if (error == 0 && ::ftruncate(fd, static_cast<off_t>(count)) != 0) error = errno;
  if (error == 0) error = syncFile(fd);
  return error;
}

}  // namespace plat
