// Where a thread of the test's own process is blocked: the system call it
// waits in at the moment (/proc/self/task/<tid>/syscall). Tests that must
// act while another thread waits (for a lock, an event, the rest of a
// frame's time) wait for this, not for a time that a busy machine may well
// exceed.
#pragma once

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <initializer_list>
#include <string>
#include <thread>

// The system call the thread is blocked in; -1 while it runs, or is gone.
inline long blockedIn(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long call = -1;
  return in >> call ? call : -1;
}

// Whether the thread is blocked in one of the calls within `ms`
// milliseconds (SYS_futex: a lock or an event; SYS_nanosleep and
// SYS_clock_nanosleep: a sleep).
inline bool untilBlockedIn(pid_t tid, std::initializer_list<long> calls, int ms = 30000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const long call = blockedIn(tid);
    for (long c : calls)
      if (call == c) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}
