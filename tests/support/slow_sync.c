/* A stand-in for a slow disk (a USB stick, a busy disk, a network home),
   preloaded into a program (LD_PRELOAD): every fsync and fdatasync of a
   file or directory under the directory that TALVO_SLOW_SYNC_UNDER names
   (its resolved path, itself included) waits TALVO_SLOW_SYNC_MS
   milliseconds before it syncs. Every other call goes to the C library.
   Built without the sanitizers, so that it loads into any program. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

typedef int (*sync_fn)(int);

static void wait_if_under(int fd) {
  const char* dir = getenv("TALVO_SLOW_SYNC_UNDER");
  const char* ms = getenv("TALVO_SLOW_SYNC_MS");
  if (!dir || !*dir || !ms) return;
  char link[64], path[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n < 0) return;
  path[n] = '\0';
  const size_t length = strlen(dir);
  if (strncmp(path, dir, length) != 0 || (path[length] != '/' && path[length] != '\0')) return;
  const long wait = atol(ms);
  struct timespec left = {wait / 1000, (wait % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

int fsync(int fd) {
  const int saved = errno;
  wait_if_under(fd);
  errno = saved;
  const sync_fn next = (sync_fn)dlsym(RTLD_NEXT, "fsync");
  return next(fd);
}

int fdatasync(int fd) {
  const int saved = errno;
  wait_if_under(fd);
  errno = saved;
  const sync_fn next = (sync_fn)dlsym(RTLD_NEXT, "fdatasync");
  return next(fd);
}
