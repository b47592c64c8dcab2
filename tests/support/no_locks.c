/* A stand-in for a file system that gives no locks (an NFSv3 mount whose
   lock service does not answer), preloaded into a program (LD_PRELOAD):
   every lock call of fcntl (a record lock's or an open file description's:
   taken, tested or waited for) and every flock on a file under the directory
   that TALVO_NO_LOCKS_UNDER names (its resolved path) fails with ENOLCK, as
   on such a mount. Every other call goes to the C library. Built without
   the sanitizers, so that it loads into any program. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

typedef int (*fcntl_fn)(int, int, ...);
typedef int (*flock_fn)(int, int);

static int under_the_directory(int fd) {
  const char* dir = getenv("TALVO_NO_LOCKS_UNDER");
  if (!dir || !*dir) return 0;
  char link[64], path[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n < 0) return 0;
  path[n] = '\0';
  const size_t length = strlen(dir);
  return strncmp(path, dir, length) == 0 && (path[length] == '/' || path[length] == '\0');
}

static int is_lock_command(int command) {
  switch (command) {
    case F_GETLK:
    case F_SETLK:
    case F_SETLKW:
    case F_OFD_GETLK:
    case F_OFD_SETLK:
    case F_OFD_SETLKW:
      return 1;
    default:
      return 0;
  }
}

static int either(const char* name, int fd, int command, void* argument) {
  if (is_lock_command(command) && under_the_directory(fd)) {
    errno = ENOLCK;
    return -1;
  }
  const fcntl_fn next = (fcntl_fn)dlsym(RTLD_NEXT, name);
  return next(fd, command, argument);
}

/* The third argument is an int or a pointer: taken as a pointer, it is
   passed on in the same register. */
int fcntl(int fd, int command, ...) {
  va_list arguments;
  va_start(arguments, command);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  return either("fcntl", fd, command, argument);
}

int fcntl64(int fd, int command, ...) {
  va_list arguments;
  va_start(arguments, command);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  return either("fcntl64", fd, command, argument);
}

int flock(int fd, int operation) {
  if (under_the_directory(fd)) {
    errno = ENOLCK;
    return -1;
  }
  const flock_fn next = (flock_fn)dlsym(RTLD_NEXT, "flock");
  return next(fd, operation);
}
