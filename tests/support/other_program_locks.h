// Locks of another program on files: a process of its own locks the whole of
// each file (start 0, length 0, as lockf does and as flock does over NFS) and
// holds the locks until the object ends.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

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
    if (::pipe2(ready_, O_CLOEXEC) != 0 || ::pipe2(end_, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(end_[1]);  // or the wait below never sees the end
      char said = 'y';
      for (const std::string& path : paths) {
        const int fd = ::open(path.c_str(), kind.exclusive() ? O_RDWR : O_RDONLY);
        struct flock whole = {};
        whole.l_type = kind.type;
        whole.l_whence = SEEK_SET;
        if (fd < 0 || ::fcntl(fd, kind.command, &whole) != 0) said = 'n';
      }
      if (::write(ready_[1], &said, 1) == 1) (void)!::read(end_[0], &said, 1);  // until the end is closed
      ::_exit(0);
    }
    char said = 'n';
    held_ = pid_ > 0 && ::read(ready_[0], &said, 1) == 1 && said == 'y';
  }
  OtherProgramLocks(const OtherProgramLocks&) = delete;
  OtherProgramLocks& operator=(const OtherProgramLocks&) = delete;
  ~OtherProgramLocks() {
    for (int fd : {ready_[0], ready_[1], end_[0], end_[1]})
      if (fd >= 0) ::close(fd);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  // Every file locked.
  bool held() const { return held_; }
  // The process that holds the locks.
  pid_t pid() const { return pid_; }

 private:
  int ready_[2] = {-1, -1}, end_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool held_ = false;
};
