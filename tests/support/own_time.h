// The time a thread spends other than waiting for a processor: the wall
// clock's time less what the scheduler held the thread back, runnable, while
// other work had the processors (Linux counts it per thread in
// /proc/<tid>/schedstat). A bound on it says what a test means by "at once"
// (no timeout waited out, no retries, no sleep) however busy the machine is:
// what the thread waits for besides a processor (a timer, a reply, a lock)
// counts in full. Where the system keeps no such count it is the wall time.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>

class OwnTime {
 public:
  using Clock = std::chrono::steady_clock;

  // A reading of the thread `tid` now: a process's main thread by its
  // process id; 0 the calling thread. A thread that is gone reads as one
  // that never waited.
  static OwnTime of(pid_t tid = 0) {
    const int64_t waited = waitedNs(tid);
    return OwnTime(Clock::now(), waited);
  }
  // The reading of a thread made at `at`, which has waited for nothing yet
  // (a process just started).
  static OwnTime begun(Clock::time_point at) { return OwnTime(at, 0); }

  // Seconds from this reading to a later one of the same thread, less what
  // the thread waited for a processor in between.
  double secondsTo(const OwnTime& later) const {
    const double wall = std::chrono::duration<double>(later.at_ - at_).count();
    return wall - double(later.waited_ - waited_) / 1e9;
  }

  // The wall clock's part of the reading.
  Clock::time_point at() const { return at_; }

 private:
  OwnTime(Clock::time_point at, int64_t waited) : at_(at), waited_(waited) {}

  // Nanoseconds the thread has spent runnable on a run queue since it
  // began: schedstat's second field.
  static int64_t waitedNs(pid_t tid) {
    std::ifstream in(tid ? "/proc/" + std::to_string(tid) + "/schedstat" : std::string("/proc/thread-self/schedstat"));
    int64_t running = 0, waited = 0;
    return in >> running >> waited ? waited : 0;
  }

  Clock::time_point at_;
  int64_t waited_;
};
