// POSIX access lists of files for tests, read and written as the kernel
// keeps them: the extended attribute "system.posix_acl_access" (a
// directory's default list: "system.posix_acl_default"), a 4-byte header
// (version 2) and then 8-byte entries {u16 tag, u16 rights, u32 id}, all
// little-endian. No library of the system's is needed for them.
#pragma once

#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "support/temp_dir.h"

namespace access_list {

inline constexpr const char* kAccess = "system.posix_acl_access";
inline constexpr const char* kDefault = "system.posix_acl_default";

enum Tag : uint16_t { kOwner = 0x01, kUser = 0x02, kOwningGroup = 0x04, kGroup = 0x08, kMask = 0x10, kOther = 0x20 };
inline constexpr uint32_t kNoId = 0xFFFFFFFFu;

struct Entry {
  uint16_t tag;
  uint16_t rights;  // 4 read, 2 write, 1 execute
  uint32_t id = kNoId;
  bool operator==(const Entry&) const = default;
};

// The attribute's bytes of the entries, given in the kernel's order (by
// tag, then id).
inline std::string encode(const std::vector<Entry>& entries) {
  std::string bytes;
  const auto put = [&](uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes += char((value >> (8 * i)) & 0xFF);
  };
  put(2, 4);
  for (const Entry& e : entries) {
    put(e.tag, 2);
    put(e.rights, 2);
    put(e.id, 4);
  }
  return bytes;
}

// The entries of the attribute's bytes; none where they are no list of
// version 2.
inline std::optional<std::vector<Entry>> decode(const std::string& bytes) {
  const auto get = [&](size_t at, int size) {
    uint32_t value = 0;
    for (int i = 0; i < size; ++i) value |= uint32_t(uint8_t(bytes[at + size_t(i)])) << (8 * i);
    return value;
  };
  if (bytes.size() < 4 || (bytes.size() - 4) % 8 != 0 || get(0, 4) != 2) return std::nullopt;
  std::vector<Entry> entries;
  for (size_t at = 4; at < bytes.size(); at += 8)
    entries.push_back({uint16_t(get(at, 2)), uint16_t(get(at + 2, 2)), get(at + 4, 4)});
  return entries;
}

// As getfacl writes them, on one line: "user::rw-,user:65534:rw-,...".
inline std::string text(const std::vector<Entry>& entries) {
  std::string out;
  for (const Entry& e : entries) {
    if (!out.empty()) out += ",";
    switch (e.tag) {
      case kOwner: out += "user:"; break;
      case kUser: out += "user:" + std::to_string(e.id); break;
      case kOwningGroup: out += "group:"; break;
      case kGroup: out += "group:" + std::to_string(e.id); break;
      case kMask: out += "mask:"; break;
      case kOther: out += "other:"; break;
      default: out += "tag" + std::to_string(e.tag) + ":" + std::to_string(e.id); break;
    }
    out += ":";
    out += e.rights & 4 ? 'r' : '-';
    out += e.rights & 2 ? 'w' : '-';
    out += e.rights & 1 ? 'x' : '-';
  }
  return out;
}

// The list of the file at `path` as text(): "" where it has none beyond its
// permission bits, "error: ..." where it cannot be read.
inline std::string of(const std::filesystem::path& path, const char* attribute = kAccess) {
  char bytes[1024];
  const ssize_t n = ::lgetxattr(path.c_str(), attribute, bytes, sizeof bytes);
  if (n < 0) return errno == ENODATA ? "" : std::string("error: ") + std::strerror(errno);
  const auto entries = decode(std::string(bytes, size_t(n)));
  return entries ? text(*entries) : "error: not a list of version 2";
}

// Gives the file at `path` the list: 0 or errno.
inline int give(const std::filesystem::path& path, const std::vector<Entry>& entries,
                const char* attribute = kAccess) {
  const std::string bytes = encode(entries);
  return ::setxattr(path.c_str(), attribute, bytes.data(), bytes.size(), 0) == 0 ? 0 : errno;
}

// A fresh test directory whose file system keeps access lists: one in the
// temporary directory, else (a tmpfs without them) one in the current
// directory, a test's build directory; none where neither keeps them
// (why() says so). Removed with the object.
class Dir {
 public:
  Dir() {
    if (tryIn(std::filesystem::temp_directory_path())) return;
    const std::string inTmp = why_;
    if (!tryIn(std::filesystem::current_path())) why_ = "no test directory keeps access lists: " + inTmp + "; " + why_;
  }
  ~Dir() { clear(); }
  Dir(const Dir&) = delete;
  Dir& operator=(const Dir&) = delete;

  bool ready() const { return why_.empty(); }
  const std::string& why() const { return why_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  bool tryIn(const std::filesystem::path& base) {
    std::string name = (base / "talvo-test-XXXXXX").string();
    if (!::mkdtemp(name.data())) {
      why_ = "none can be made in " + base.string() + " (" + std::strerror(errno) + ")";
      return false;
    }
    path_ = name;
    const std::filesystem::path probe = path_ / "probe";
    writeBytes(probe.string(), "");
    const int error = give(probe, {{kOwner, 6}, {kUser, 6, 65534}, {kOwningGroup, 4}, {kMask, 6}, {kOther, 4}});
    std::filesystem::remove(probe);
    if (error == 0) {
      why_.clear();
      return true;
    }
    why_ = "the file system of " + base.string() + " keeps none (" + std::strerror(error) + ")";
    clear();
    return false;
  }

  void clear() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    path_.clear();
  }

  std::filesystem::path path_;
  std::string why_;
};

}  // namespace access_list
