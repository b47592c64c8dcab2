// The user's X authority file (see x_authority.h).
#include "platform/video/x11/x_authority.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace plat::detail {
namespace {

// A file of authorisations a user keeps holds a few hundred bytes for each
// display they used; one larger than this is not read.
constexpr size_t kMostBytes = 1 << 20;

// The kinds of authorisation Xlib makes, best first.
constexpr std::string_view kKinds[] = {"XDM-AUTHORIZATION-1", "MIT-MAGIC-COOKIE-1"};
constexpr size_t kNoKind = std::size(kKinds);

// Reads the file's parts in turn; false once it runs short.
class Reader {
 public:
  explicit Reader(std::string_view file) : rest_(file) {}
  bool number(uint16_t* n) {
    if (rest_.size() < 2) return false;
    *n = uint16_t(uint8_t(rest_[0]) << 8 | uint8_t(rest_[1]));
    rest_.remove_prefix(2);
    return true;
  }
  bool field(std::string* s) {
    uint16_t length;
    if (!number(&length) || rest_.size() < length) return false;
    s->assign(rest_.substr(0, length));
    rest_.remove_prefix(length);
    return true;
  }

 private:
  std::string_view rest_;
};

size_t kindOf(const std::string& name) {
  size_t kind = 0;
  while (kind < kNoKind && kKinds[kind] != name) ++kind;
  return kind;
}

}  // namespace

std::vector<XAuthRecord> xAuthRecords(std::string_view file) {
  std::vector<XAuthRecord> records;
  Reader in(file);
  for (XAuthRecord r; in.number(&r.family) && in.field(&r.address) && in.field(&r.number) && in.field(&r.name) &&
                      in.field(&r.data);)
    records.push_back(r);
  return records;
}

const XAuthRecord* xAuthFor(const std::vector<XAuthRecord>& records, uint16_t family, std::string_view address,
                            std::string_view number) {
  const XAuthRecord* best = nullptr;
  size_t bestKind = kNoKind;
  for (const XAuthRecord& r : records) {
    const bool where = family == kXFamilyWild || r.family == kXFamilyWild || (r.family == family && r.address == address);
    const bool which = number.empty() || r.number.empty() || r.number == number;
    if (!where || !which) continue;
    const size_t kind = kindOf(r.name);
    if (kind < bestKind) {
      best = &r;
      bestKind = kind;
    }
    if (bestKind == 0) break;
  }
  return best;
}

XAuthFile readXAuthority(std::string* bytes) {
  std::string path;
  if (const char* named = std::getenv("XAUTHORITY")) {
    path = named;
  } else if (const char* home = std::getenv("HOME")) {
    path = std::string(home) + (std::string_view(home) == "/" ? "" : "/") + ".Xauthority";
  }
  // Not blocked by a pipe where the file should be.
  const int fd = path.empty() ? -1 : open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return XAuthFile::Missing;
  bytes->clear();
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
    if (n < 0) continue;
    if (bytes->size() + size_t(n) > kMostBytes) {
      close(fd);
      return XAuthFile::TooLarge;
    }
    bytes->append(buffer, size_t(n));
  }
  close(fd);
  return n < 0 ? XAuthFile::Missing : XAuthFile::Read;
}

}  // namespace plat::detail
