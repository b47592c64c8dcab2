// A call that must not wait for ever (an open of a named pipe, a read of an
// endless device), made on a thread of its own and given a deadline.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>

// The call's result once it has ended within `seconds`. A call still running
// then fails the test and ends the process at once: no thread stuck in a
// system call can be ended, and the test must not wait on it.
template <class Fn>
auto endsWithin(int seconds, Fn fn) -> decltype(fn()) {
  auto done = std::async(std::launch::async, fn);
  if (done.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
    ADD_FAILURE() << "still running after " << seconds << " s";
    std::fflush(stdout);
    std::_Exit(1);
  }
  return done.get();
}
