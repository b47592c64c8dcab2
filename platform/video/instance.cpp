// Windows of other processes, for the single-instance check. Every top-level
// window holds a write lock on a file "<pid>-<nonce>-<window>.lock" in the
// user's private lock directory while it exists (the nonce a random number
// of the process: two processes of one pid in two PID namespaces, as
// sandboxed launchers start programs, never share a name); the file names
// the process's request socket, the window's class, its title and where it
// shows (the display; a file of an older build, without it, is read too, and
// so is one of a newer build, with more fields after it). FindWindowA reads
// the files whose write lock is held, and SetForegroundWindow sends the
// process the file names a request to raise the window. The held lock alone
// decides that the window lives: the pid in the file is the one its process
// has in its own PID namespace, and the holder's pid that the system reports
// is another number (or 0) in another namespace. The locks are POSIX record
// locks: they belong to the process, a process it forks (a message box)
// never holds them, and they end with the process; the stale files (and the
// sockets they name) are removed by the next search, whose probe of a stale
// file is a read lock, which a search's test for a write lock never
// reports. As any close of a lock file by its process drops that process's
// lock, a search never opens its own process's files.
//
// The request socket is a file beside the lock files, which only the user
// can reach; a request is taken only with the credentials of the user's own
// processes. A search that finds nothing claims the class and title
// (instance_claim.cpp). Where the directory or the socket cannot be had, the
// check cannot work: the process says so once, with the reason. A process
// whose display went away gives its lock files, socket and claims up at
// once (instanceGiveUp), while it still writes what it keeps at exit: a
// start meanwhile runs, rather than deferring to windows nobody sees.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/notice_line.h"
#include "platform/video/detail.h"
#include "platform/files/file_io.h"
#include "platform/test_api.h"

namespace plat::detail {

struct InstanceLock {
  int fd;
  std::string path;
};

}  // namespace plat::detail

namespace {

// A search that finds the class and title claimed by another process waits
// this long for its window, looking this often.
constexpr auto kClaimWait = std::chrono::seconds(10);
constexpr auto kClaimLook = std::chrono::milliseconds(20);

std::mutex g_mutex;
bool g_dirOverride = false;
std::string g_dir;
int g_socket = -1;
std::string g_address;  // the request socket's path
uint64_t g_nonce = 0;    // this process's, in the names of its files; 0 until drawn
// The windows' lock files held; the socket lives while there are any.
std::vector<plat::detail::InstanceLock*> g_locks;
bool g_givenUp = false;  // the process gave its files up for good (instanceGiveUp)
bool g_saidOff = false;  // the check was said to be off

std::string hex(uint64_t v) {
  char text[17];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(v));
  return text;
}

std::string quoted(const std::string& path) { return "\"" + path + "\""; }

// Locked. The lock directory, created private to the user; empty when
// unusable, and why then.
std::string lockDir(std::string* why) {
  if (g_dirOverride) return g_dir;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string dir = (runtime && *runtime) ? std::string(runtime) + "/talvo" : "/tmp/talvo-" + std::to_string(getuid());
  const int made = mkdir(dir.c_str(), 0700) == 0 ? 0 : errno;
  const std::string named = "the lock directory " + quoted(dir);
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0) {
    *why = named + " cannot be made: " + std::strerror(made != 0 && made != EEXIST ? made : errno);
    return std::string();
  }
  if (!S_ISDIR(st.st_mode)) {
    *why = named + " is not a directory";
    return std::string();
  }
  if (st.st_uid != getuid()) {
    *why = named + " belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    return std::string();
  }
  if ((st.st_mode & 077) != 0 && chmod(dir.c_str(), 0700) != 0) {
    *why = named + " is open to other users and cannot be made private: " + std::strerror(errno);
    return std::string();
  }
  return dir;
}

// Said once a process, and not under the lock: the search for a running copy
// cannot work, and why.
void sayCheckOff(const std::string& why) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (why.empty() || g_saidOff) return;
    g_saidOff = true;
  }
  plat::detail::notice("No check for a running copy of this program: " + why +
                       ". A copy started meanwhile runs beside this one.");
}

bool socketAddress(const std::string& path, sockaddr_un* a, socklen_t* length) {
  *a = sockaddr_un{};
  a->sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof a->sun_path) return false;
  std::memcpy(a->sun_path, path.data(), path.size());
  *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  return true;
}

// Locked. "<pid>-<nonce>", the start of the names of this process's files.
std::string ownName() {
  while (g_nonce == 0 && getrandom(&g_nonce, sizeof g_nonce, 0) != sizeof g_nonce)
    g_nonce = static_cast<uint64_t>(time(nullptr)) ^ (static_cast<uint64_t>(getpid()) << 32);
  return std::to_string(getpid()) + "-" + hex(g_nonce);
}

// Locked. The process's request socket in the directory, bound on first use;
// false, and why, when it cannot be.
bool ensureSocket(const std::string& dir, std::string* why) {
  if (g_socket >= 0) return true;
  const std::string path = dir + "/" + ownName() + ".sock";
  sockaddr_un a;
  socklen_t length;
  if (!socketAddress(path, &a, &length)) {
    *why = "the path of its request socket, " + quoted(path) + ", is longer than a socket's address takes (" +
           std::to_string(sizeof a.sun_path - 1) + " bytes)";
    return false;
  }
  const auto failed = [&](int fd) {
    *why = "its request socket " + quoted(path) + " cannot be made: " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return false;
  };
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return failed(fd);
  // The sender's credentials come with each request.
  const int on = 1;
  if (setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0 ||
      bind(fd, reinterpret_cast<sockaddr*>(&a), length) != 0)
    return failed(fd);
  if (chmod(path.c_str(), 0600) != 0) {
    failed(fd);
    unlink(path.c_str());
    return false;
  }
  g_socket = fd;
  g_address = path;
  return true;
}

// Locked.
void closeSocket() {
  if (g_socket < 0) return;
  unlink(g_address.c_str());
  close(g_socket);
  g_socket = -1;
  g_address.clear();
}

// Locked. The lock file goes (removed before its lock ends, so that its name
// never shows a file nobody holds to a search that might take it as stale).
void dropLock(plat::detail::InstanceLock* lock) {
  if (lock->fd < 0) return;
  unlink(lock->path.c_str());
  close(lock->fd);
  lock->fd = -1;
  std::erase(g_locks, lock);
  if (g_locks.empty()) closeSocket();
}

// The fields of a lock file: pid, window id, socket, class, title and, but
// in a file of an older build, where the window shows; a newer build's
// fields may follow.
std::vector<std::string> readFields(int fd) {
  std::string data;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0 && data.size() < 65536) data.append(buf, static_cast<size_t>(n));
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t i = 0; i < data.size(); ++i) {
    if (data[i] != '\0') continue;
    fields.push_back(data.substr(start, i - start));
    start = i + 1;
  }
  return fields;
}

// A lock over the whole file, for fcntl.
struct flock wholeFile(short type) {
  struct flock l{};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  return l;
}

bool isRecord(const std::vector<std::string>& fields) { return fields.size() >= 5; }

bool sameText(const char* wanted, const std::string& text) {
  return wanted == nullptr || strcasecmp(wanted, text.c_str()) == 0;
}

// The request socket a stale lock file names, when it is one of the
// directory's own socket files.
void removeStaleSocket(const std::string& dir, const std::vector<std::string>& fields) {
  if (!isRecord(fields)) return;
  const std::string& path = fields[2];
  const std::string prefix = dir + "/" + fields[0] + "-";
  if (path.rfind(prefix, 0) != 0 || path.find('/', prefix.size()) != std::string::npos || path.size() < 5 ||
      path.compare(path.size() - 5, 5, ".sock") != 0)
    return;
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) unlink(path.c_str());
}

// The search through the directory's lock files.
bool scan(const std::string& dir, const char* className, const char* title, plat::detail::RemoteWindow* found) {
  DIR* d = dir.empty() ? nullptr : opendir(dir.c_str());
  if (!d) return false;
  std::string own;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    own = ownName() + "-";
  }
  bool seen = false;
  while (!seen) {
    dirent* entry = readdir(d);
    if (!entry) break;
    std::string name = entry->d_name;
    if (name.size() < 6 || name.compare(name.size() - 5, 5, ".lock") != 0 || name.rfind(own, 0) == 0) continue;
    std::string path = dir + "/" + name;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    struct flock holder = wholeFile(F_RDLCK);
    if (fcntl(fd, F_GETLK, &holder) != 0) {
      close(fd);
      continue;
    }
    if (holder.l_type == F_UNLCK) {
      // Nobody holds it: its process is gone, and so is the process's
      // socket. Remove them unless the file was replaced or locked meanwhile.
      struct flock probe = wholeFile(F_RDLCK);
      struct stat held, named;
      if (fcntl(fd, F_SETLK, &probe) == 0 && fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 &&
          held.st_ino == named.st_ino && held.st_dev == named.st_dev) {
        removeStaleSocket(dir, readFields(fd));
        unlink(path.c_str());
      }
      close(fd);
      continue;
    }
    std::vector<std::string> f = readFields(fd);
    close(fd);
    if (!isRecord(f)) continue;
    if (!sameText(className, f[3]) || !sameText(title, f[4])) continue;
    // The process as this one sees it, where it can: the holder's pid is 0
    // from a PID namespace that does not see it (and -1 for a lock of an
    // open file description). The pid in the record is its own namespace's,
    // another process's here (1 or 2 in a sandbox), and is not taken.
    found->pid = holder.l_pid > 0 ? holder.l_pid : 0;
    found->windowId = std::strtoull(f[1].c_str(), nullptr, 10);
    found->address = f[2];
    found->title = f[4];
    found->shownOn = f.size() > 5 ? f[5] : std::string();
    seen = true;
  }
  closedir(d);
  return seen;
}

std::string currentDir() {
  std::string dir, why;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    dir = lockDir(&why);
  }
  if (dir.empty()) sayCheckOff(why);
  return dir;
}

}  // namespace

namespace plat::detail {

InstanceLock* instanceRegister(uint64_t windowId, const std::string& className, const std::string& title) {
  InstanceLock* made = nullptr;
  std::string why;
  const std::string shownOn = videoShownOn();
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::string dir = lockDir(&why);
    // A process that gave its files up makes none (and says nothing of it).
    const bool usable = !g_givenUp && !dir.empty() && ensureSocket(dir, &why);
    std::string base = dir + "/" + ownName() + "-" + hex(windowId);
    std::string temp = base + ".tmp", path = base + ".lock";
    // Locked before it gets its name, so a visible lock file is always held.
    int fd = usable ? open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600) : -1;
    if (fd >= 0) {
      std::string content = std::to_string(getpid()) + '\0' + std::to_string(windowId) + '\0' + g_address + '\0' +
                            className + '\0' + title + '\0' + shownOn + '\0';
      struct flock held = wholeFile(F_WRLCK);
      if (fcntl(fd, F_SETLK, &held) == 0 && plat::writeAll(fd, content.data(), content.size()) &&
          rename(temp.c_str(), path.c_str()) == 0) {
        made = new InstanceLock{fd, path};
        g_locks.push_back(made);
      } else {
        why = "its lock file " + quoted(path) + " cannot be written: " + std::strerror(errno);
        unlink(temp.c_str());
        close(fd);
      }
    } else if (usable) {
      why = "its lock file " + quoted(temp) + " cannot be made: " + std::strerror(errno);
    }
    if (!made && g_locks.empty()) closeSocket();
  }
  if (!made) sayCheckOff(why);
  // The window is there to be found, or cannot be: either way a claim on its
  // name has done its work, and a start that waits for it goes on.
  instanceClaimEnd(className.c_str(), title.c_str());
  return made;
}

void instanceUnregister(InstanceLock* lock) {
  if (!lock) return;
  std::lock_guard<std::mutex> guard(g_mutex);
  dropLock(lock);
  delete lock;
}

void instanceGiveUp() {
  {
    std::lock_guard<std::mutex> guard(g_mutex);
    g_givenUp = true;
    while (!g_locks.empty()) dropLock(g_locks.back());
    closeSocket();
  }
  instanceClaimsEnd();
}

bool instanceScan(const char* className, const char* title, RemoteWindow* found) {
  return scan(currentDir(), className, title, found);
}

bool instanceFind(const char* className, const char* title, RemoteWindow* found) {
  const std::string dir = currentDir();
  if (scan(dir, className, title, found)) return true;
  if (!className || !title || dir.empty()) return false;
  // Nothing found: this process claims the name, or waits for the window of
  // the process that holds the claim until that process makes it, ends or
  // fails to make it (then the claim is free again).
  const auto deadline = std::chrono::steady_clock::now() + kClaimWait;
  for (;;) {
    const Claim claim = instanceClaim(dir, className, title);
    if (claim != Claim::Held) {
      // A window may have come between the search and the claim.
      if (!scan(dir, className, title, found)) return false;
      if (claim == Claim::Taken) instanceClaimEnd(className, title);
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kClaimLook);
    if (scan(dir, className, title, found)) return true;
  }
}

bool instanceRaise(const RemoteWindow& window) {
  sockaddr_un a;
  socklen_t length;
  if (!socketAddress(window.address, &a, &length)) return false;
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  std::string request = std::to_string(window.windowId);
  bool sent = sendto(fd, request.data(), request.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&a), length) ==
              static_cast<ssize_t>(request.size());
  close(fd);
  return sent;
}

std::vector<uint64_t> instanceTakeRaiseRequests() {
  std::vector<uint64_t> ids;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_socket < 0) return ids;
  const uid_t user = getuid();
  for (;;) {
    char buf[32];
    iovec data{buf, sizeof buf - 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(g_socket, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Only a process of this user may ask; a request without credentials
    // is nobody's.
    bool ours = false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
      if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_CREDENTIALS || c->cmsg_len < CMSG_LEN(sizeof(ucred)))
        continue;
      ucred sender;
      std::memcpy(&sender, CMSG_DATA(c), sizeof sender);
      ours = sender.uid == user;
    }
    if (!ours) continue;
    buf[n] = '\0';
    ids.push_back(std::strtoull(buf, nullptr, 10));
  }
  return ids;
}

}  // namespace plat::detail

namespace plat::test {

void setInstanceDir(const char* dir) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_dirOverride = dir != nullptr;
  g_dir = dir ? dir : "";
}

}  // namespace plat::test
