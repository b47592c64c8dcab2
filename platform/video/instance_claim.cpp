// Claims on a window's class and title, so that of two processes that search
// for the same window at the same moment and find none, one makes it and the
// other finds it. The claim is a write lock on the file "<key>.claim" in the
// lock directory (the key a hash of the class and title without case),
// held by the process until it has made a window of that class and title,
// has failed to make it, or has ended. A released claim's file is removed
// while it is still locked; a process that locked a file that has lost its
// name meanwhile tries the new one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "platform/video/detail.h"
#include "platform/test_api.h"

namespace {

struct Held {
  std::string key;
  std::string path;
  int fd;
};

std::mutex g_mutex;
std::vector<Held> g_held;  // this process's claims
bool g_givenUp = false;    // the process claims nothing more (instanceClaimsEnd)

// Locked.
void endAll() {
  for (const Held& h : g_held) {
    unlink(h.path.c_str());
    close(h.fd);
  }
  g_held.clear();
}

std::string keyOf(const char* className, const char* title) {
  std::string key;
  for (const char* p = className; *p; ++p) key += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  key += '\0';
  for (const char* p = title; *p; ++p) key += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  return key;
}

std::string fileOf(const std::string& dir, const std::string& key) {
  uint64_t h = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : key) h = (h ^ c) * 1099511628211ull;
  char name[40];
  std::snprintf(name, sizeof name, "/%016llx.claim", static_cast<unsigned long long>(h));
  return dir + name;
}

}  // namespace

namespace plat::detail {

Claim instanceClaim(const std::string& dir, const char* className, const char* title) {
  const std::string key = keyOf(className, title);
  const std::string path = fileOf(dir, key);
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_givenUp) return Claim::Unusable;
  // Held already (or another name's claim on the same file): a second open
  // and close of the file would drop the lock.
  for (const Held& h : g_held)
    if (h.path == path) return Claim::Taken;
  for (;;) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return Claim::Unusable;
    struct flock l{};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    if (fcntl(fd, F_SETLK, &l) != 0) {
      const int why = errno;
      close(fd);
      return why == EACCES || why == EAGAIN ? Claim::Held : Claim::Unusable;
    }
    struct stat locked, named;
    if (fstat(fd, &locked) == 0 && stat(path.c_str(), &named) == 0 && locked.st_ino == named.st_ino &&
        locked.st_dev == named.st_dev) {
      g_held.push_back({key, path, fd});
      return Claim::Taken;
    }
    close(fd);  // released meanwhile: the name is free again
  }
}

void instanceClaimEnd(const char* className, const char* title) {
  const std::string key = keyOf(className, title);
  std::lock_guard<std::mutex> lock(g_mutex);
  for (auto it = g_held.begin(); it != g_held.end(); ++it) {
    if (it->key != key) continue;
    unlink(it->path.c_str());
    close(it->fd);
    g_held.erase(it);
    return;
  }
}

void instanceClaimsEnd() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_givenUp = true;
  endAll();
}

}  // namespace plat::detail

namespace plat::test {

void endInstanceClaims() {
  std::lock_guard<std::mutex> lock(g_mutex);
  endAll();
}

}  // namespace plat::test
