// Locks of another program on files: a process of its own locks the whole of
// each file (start 0, length 0, as lockf does and as flock does over NFS) and
// holds the locks until the object ends.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/child_process.h"

struct WholeFileLock {
  const char* what;
  int command;  // F_SETLK (the process's) or F_OFD_SETLK (the open's)
  short type;   // F_RDLCK or F_WRLCK
  bool exclusive() const { return type == F_WRLCK; }
};

inline constexpr WholeFileLock kWholeFileLocks[] = {
    {"a shared lock of the process", F_SETLK, F_RDLCK},
    {"a shared lock of an open file description", F_OFD_SETLK, F_RDLCK},
    {"an exclusive lock of the process (lockf)", F_SETLK, F_WRLCK},
    {"an exclusive lock of an open file description", F_OFD_SETLK, F_WRLCK},
};

class OtherProgramLocks {
 public:
  OtherProgramLocks(const std::vector<std::string>& paths, const WholeFileLock& kind) {
    const bool started = process_.run(
        [&] {
          bool locked = true;
          for (const std::string& path : paths) {
            const int fd = ::open(path.c_str(), kind.exclusive() ? O_RDWR : O_RDONLY);
            struct flock whole = {};
            whole.l_type = kind.type;
            whole.l_whence = SEEK_SET;
            if (fd < 0 || ::fcntl(fd, kind.command, &whole) != 0) locked = false;
          }
          if (ChildProcess::say(locked ? "held" : "refused")) ChildProcess::untilInputEnds();
          return 0;
        },
        ChildProcess::talking());
    held_ = started && process_.line() == "held";
  }
  OtherProgramLocks(const OtherProgramLocks&) = delete;
  OtherProgramLocks& operator=(const OtherProgramLocks&) = delete;
  ~OtherProgramLocks() {
    process_.endInput();
    process_.wait();
  }
  // Every file locked.
  bool held() const { return held_; }
  // The process that holds the locks.
  pid_t pid() const { return process_.pid(); }

 private:
  ChildProcess process_;
  bool held_ = false;
};
