// A forked process with mounts of its own, for tests of what a mount does
// (a file system filled to the last byte, a file mounted over another): a
// mount namespace, in a user namespace whose root is the test's user where
// the test is not root. Its mounts go with it.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "support/child_process.h"

namespace mount_namespace {

// Writes the whole text to a file of /proc/self: whether it could.
inline bool put(const char* file, const std::string& text) {
  const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
  const bool put = fd >= 0 && ::write(fd, text.data(), text.size()) == ssize_t(text.size());
  if (fd >= 0) ::close(fd);
  return put;
}

// In the forked process: enters the namespaces. "" or why it could not.
inline std::string enter() {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (::unshare(uid == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS) != 0)
    return std::string("unshare: ") + std::strerror(errno);
  const auto mapped = [&] {
    return put("/proc/self/setgroups", "deny") && put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
           put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
  };
  if (uid != 0 && !mapped()) return "no map of the test's user";
  // Nothing mounted here reaches the test's namespace.
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return std::string("private mounts: ") + std::strerror(errno);
  return "";
}

// What a body returns where its mount is refused: the reason, `what` and
// errno's text.
inline std::string refusedMount(const std::string& what) { return "-" + what + ": " + std::strerror(errno); }

// Runs `body` in such a process: what it returns, or none where the
// namespaces or the body's mounts cannot be made here (user namespaces off,
// mounts refused by a security module), *why said. A body whose mounts are
// refused returns refusedMount's text.
inline std::optional<std::string> run(const std::function<std::string()>& body, std::string* why) {
  ChildProcess process;
  const bool started = process.run(
      [&] {
        const std::string refused = enter();
        if (!refused.empty()) return ChildProcess::say("-" + refused) ? 0 : 1;
        const std::string done = body();
        return ChildProcess::say(done.rfind('-', 0) == 0 ? done : "+" + done) ? 0 : 1;
      },
      ChildProcess::talking());
  std::string said = started ? process.rest(60000) : "-no process\n";
  process.wait(60000);
  if (!said.empty()) said.pop_back();  // say's line break
  if (!said.empty() && said[0] == '+') return said.substr(1);
  *why = said.empty() ? "no answer" : said.substr(1);
  return std::nullopt;
}

}  // namespace mount_namespace
