// Forked processes of another user, for tests of what one user's files allow
// another. Becoming another user needs root; a test not run as root is its
// own only user.
#pragma once

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "support/child_process.h"

namespace other_user {

constexpr uid_t kNobody = 65534;

// The user a test's processes of "another user" run as: nobody where the
// test runs as root, the test's own user otherwise.
inline uid_t other() { return ::geteuid() == 0 ? kNobody : ::getuid(); }

// Makes the calling (forked) process the user `uid` of the group `gid` (by
// default the one of the same number), without other groups; nothing for
// the process's own user.
inline bool become(uid_t uid, gid_t gid) {
  if (uid == ::getuid()) return true;
  return ::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0;
}
inline bool become(uid_t uid) { return become(uid, uid); }

// Runs `body` in a forked process of the user `uid` of the group `gid`:
// whether it returned true.
inline bool runAs(uid_t uid, gid_t gid, const std::function<bool()>& body) {
  ChildProcess process;
  if (!process.run([&] { return become(uid, gid) && body() ? 0 : 1; }, ChildProcess::ownErrors())) return false;
  const int status = process.wait(60000);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
inline bool runAs(uid_t uid, const std::function<bool()>& body) { return runAs(uid, uid, body); }

// A new directory `name` of the bits `mode` in the test's own `dir`, which
// other users may then pass through but not list.
inline std::filesystem::path sharedDir(const std::filesystem::path& dir, const char* name, mode_t mode) {
  const std::filesystem::path shared = dir / name;
  std::filesystem::create_directory(shared);
  ::chmod(dir.c_str(), 0711);
  ::chmod(shared.c_str(), mode);
  return shared;
}

}  // namespace other_user
