// A file replaced by a new one in one step, its owner, bits and access list
// kept.
#include "platform/files/file_replace.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "platform/kernel/message_text.h"
#include "platform/kernel/notice_line.h"
#include "platform/files/file_io.h"
#include "platform/files/file_rename.h"
#include "platform/path.h"
#include "platform/win_file.h"

namespace {

// As many links as the kernel follows in one name.
constexpr int kMostLinks = 40;

// Follows the name's symbolic links to their end: file->path, and whether and
// what it is. 0 or errno.
int followLinks(std::string path, plat::ReplacedFile* file) {
  struct stat& st = file->status;
  for (int links = 0;; ++links) {
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno != ENOENT) return errno;
      file->exists = false;
      break;
    }
    file->exists = true;
    if (!S_ISLNK(st.st_mode)) break;
    if (links == kMostLinks) return ELOOP;
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
    if (n < 0) return errno;
    if (n == 0) return ENOENT;
    if (static_cast<size_t>(n) == sizeof buffer) return ENAMETOOLONG;
    const std::string_view to(buffer, static_cast<size_t>(n));
    path = to.front() == '/' ? std::string(to) : plat::directoryOf(path) + "/" + std::string(to);
  }
  file->path = std::move(path);
  return 0;
}

// Says once in the process that a file system refused the new file's bits:
// the file was kept with the narrower bits it was made with.
void sayBitsKept(const std::string& path, mode_t made, mode_t old, int error) {
  static std::atomic<bool> said{false};
  if (said.exchange(true)) return;
  char bits[64];
  std::snprintf(bits, sizeof bits, "%04o where it had %04o", static_cast<unsigned>(made), static_cast<unsigned>(old));
  const std::string shown = plat::shownPath(path);
  plat::detail::notice("'" + shown + "' was written with the bits " + bits +
                       ": its file system refuses to change them (" + plat::errnoText(error) +
                       "); further files it refuses so are not named.");
}

// A file's POSIX access list, beyond its permission bits, as the kernel
// keeps it: the extended attribute of this name, a 4-byte header and then
// 8-byte entries {u16 tag, u16 rights, u32 id}, little-endian. A file with
// none has no such attribute. Setting it also sets the bits of the file's
// group to the list's mask (to the group's entry where it has no mask).
constexpr const char* kAccessList = "system.posix_acl_access";
constexpr size_t kListHeader = 4, kListEntry = 8;
constexpr uint16_t kOwningGroupTag = 0x04, kOtherTag = 0x20;

thread_local std::string t_listNotKept;  // ERROR_ACCESS_LIST_NOT_KEPT's text

// FormatMessageA's text for ERROR_ACCESS_LIST_NOT_KEPT.
const bool g_listNotKeptSaid = plat::detail::addMessageText(ERROR_ACCESS_LIST_NOT_KEPT, plat::whyListNotKept);

int listNotKept(int error) {
  t_listNotKept = "its access list could not be given to a new file (" + plat::errnoText(error) + ")";
  return static_cast<int>(ERROR_ACCESS_LIST_NOT_KEPT);
}

// The access list of the file at `path` (its symbolic links followed
// already): 0 with its bytes in *list, empty where it has none or its file
// system keeps none; or errno.
int accessListOf(const std::string& path, std::string* list) {
  for (;;) {
    list->clear();
    const ssize_t size = ::lgetxattr(path.c_str(), kAccessList, nullptr, 0);
    if (size < 0) return errno == ENODATA || errno == EOPNOTSUPP ? 0 : errno;
    list->resize(static_cast<size_t>(size));
    const ssize_t got = size > 0 ? ::lgetxattr(path.c_str(), kAccessList, list->data(), list->size()) : 0;
    if (got >= 0) {
      list->resize(static_cast<size_t>(got));
      return 0;
    }
    if (errno != ERANGE) return errno;  // grown since its size was asked: asked again
  }
}

// Gives the group's entry of the list the rights of other users: the list
// of a new file that could not be given the old one's group, whose entry
// would otherwise give another group the old group's rights.
void groupAsOthers(std::string* list) {
  std::string& bytes = *list;
  size_t group = 0, other = 0;
  for (size_t at = kListHeader; at + kListEntry <= bytes.size(); at += kListEntry) {
    const unsigned tag = static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8;
    if (tag == kOwningGroupTag) group = at;
    if (tag == kOtherTag) other = at;
  }
  if (group == 0 || other == 0) return;
  bytes[group + 2] = bytes[other + 2];
  bytes[group + 3] = bytes[other + 3];
}

// Gives the new file the old one's access list, which takes the place of
// the rights its bits give (the test API's "access list" faults); takes off
// the list the new file's directory gave it (its default list) where the
// old one had none. 0, or ERROR_ACCESS_LIST_NOT_KEPT where the list cannot
// be read, given or taken off.
int giveList(int fd, const std::string& list) {
  if (list.empty()) {
    if (::fgetxattr(fd, kAccessList, nullptr, 0) <= 0) return 0;
    int error = plat::injectedFault("access list");
    if (error == 0 && ::fremovexattr(fd, kAccessList) != 0 && errno != ENODATA) error = errno;
    return error == 0 ? 0 : listNotKept(error);
  }
  int error = plat::injectedFault("access list");
  if (error == 0 && ::fsetxattr(fd, kAccessList, list.data(), list.size(), 0) != 0) error = errno;
  return error == 0 ? 0 : listNotKept(error);
}

// Gives the new file the old one's owner and group where the process may,
// then the old one's access list and bits; a group not given gets those of
// other users. Where the old file has an access list, its bits of the
// group are the list's mask, which the list sets: the bits that stay to
// give are those beyond the rights (set-id, sticky), so that the group's
// rights never widen to the mask. Where the file system refuses to change
// the bits (a FAT driver, a mount that denies it), the new file is kept
// when the bits it has open it to nobody the old one was closed to.
int giveOwnerAndBits(int fd, const std::string& path, const struct stat& old) {
  struct stat now;
  if (::fstat(fd, &now) != 0) return errno;
  bool groupKept = now.st_gid == old.st_gid;
  if (now.st_uid != old.st_uid || !groupKept) {
    // Where the owner may not be given (a process not root), the group may.
    groupKept = ::fchown(fd, old.st_uid, old.st_gid) == 0 || ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
    if (::fstat(fd, &now) != 0) return errno;
  }
  std::string list;
  if (const int error = accessListOf(path, &list)) return listNotKept(error);
  if (!list.empty() && !groupKept) groupAsOthers(&list);
  if (const int error = giveList(fd, list)) return error;
  mode_t bits = old.st_mode & 07777;
  if (!list.empty()) {
    if (::fstat(fd, &now) != 0) return errno;
    bits = (bits & ~static_cast<mode_t>(0777)) | (now.st_mode & 0777);
  } else if (!groupKept) {
    bits = (bits & ~static_cast<mode_t>(S_IRWXG)) | ((bits & S_IRWXO) << 3);
  }
  const mode_t has = now.st_mode & 07777;
  if (has == bits) return 0;
  int error = plat::injectedFault("fchmod");
  if (error == 0 && ::fchmod(fd, bits) != 0) error = errno;
  if (error == 0) return 0;
  if ((has & ~bits) != 0) return error;
  sayBitsKept(path, has, bits, error);
  return 0;
}

}  // namespace

namespace plat {

static thread_local std::string t_unsynced;  // ERROR_FILE_NOT_SYNCED's text

// Why the calling thread's last putInPlace gave ERROR_FILE_NOT_SYNCED:
// FormatMessageA's text for that code.
static const bool g_unsyncedSaid =
    detail::addMessageText(ERROR_FILE_NOT_SYNCED, [] { return std::string(t_unsynced); });

int findReplaced(const std::string& name, ReplacedFile* file) {
  if (const int error = followLinks(name, file)) return error;
  if (!file->exists) return 0;
  if (S_ISDIR(file->status.st_mode)) return EISDIR;
  if (!S_ISREG(file->status.st_mode) || readOnlyMode(file->status.st_mode)) return EACCES;
  return 0;
}

mode_t newFileBits(const ReplacedFile& file) { return file.exists ? file.status.st_mode & S_IRWXU : 0666; }

std::string whyListNotKept() { return t_listNotKept; }

int putInPlace(int fd, const std::string& from, const ReplacedFile& file) {
  const int error = readyToPut(fd, file);
  return error != 0 ? error : putOver(from, file);
}

int readyToPut(int fd, const ReplacedFile& file) {
  int error = file.exists ? giveOwnerAndBits(fd, file.path, file.status) : 0;
  if (error == 0) error = syncFile(fd);
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

int putOver(const std::string& from, const ReplacedFile& file) {
  if (renameFile(from, file.path, true) != 0) return errno;
  if (const int unsynced = syncDirectory(directoryOf(file.path))) {
    t_unsynced = "its directory could not be brought to disk (" + errnoText(unsynced) +
                 "), so a crash of the system may still undo the write";
    return ERROR_FILE_NOT_SYNCED;
  }
  return 0;
}

}  // namespace plat
