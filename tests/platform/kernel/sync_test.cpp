// Critical sections (recursive) and events (auto and manual reset).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/win32.h"
#include "support/blocked_in.h"

namespace {

using namespace std::chrono_literals;

// Checks critical sections and events: a section lets its owner enter again and lets another
// thread in only after as many leaves as entries. An auto-reset event keeps one set for the next
// wait and passes it to one waiter, and a manual-reset event stays set. untilBlockedIn waits until
// the other thread is blocked in the futex call, so the checks that follow do not depend on
// timing.
TEST(Sync, CriticalSectionIsRecursiveAndExcludesOtherThreads) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EnterCriticalSection(&cs);
  std::atomic<bool> entered{false};
  std::atomic<pid_t> otherThread{0};
  std::thread other([&] {
    otherThread = gettid();
    EnterCriticalSection(&cs);
    entered = true;
    LeaveCriticalSection(&cs);
  });
  while (!otherThread) std::this_thread::yield();
  EXPECT_TRUE(untilBlockedIn(otherThread, {SYS_futex})) << "the other thread waits for the section";
  EXPECT_FALSE(entered);
  LeaveCriticalSection(&cs);
  // Gives the other thread time to enter wrongly after the first of the two leaves.
  std::this_thread::sleep_for(30ms);
  EXPECT_FALSE(entered) << "still held once";
  LeaveCriticalSection(&cs);
  other.join();
  EXPECT_TRUE(entered);
  DeleteCriticalSection(&cs);
  // Deleting frees the section's state and leaves impl null.
  EXPECT_EQ(cs.impl, nullptr);
}

TEST(Sync, AutoResetEventLetsOneWaitThrough) {
  HANDLE e = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  ASSERT_TRUE(SetEvent(e));
  // Two sets before any wait count as one.
  ASSERT_TRUE(SetEvent(e));
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0) << "a set with no waiter is kept";
  EXPECT_EQ(WaitForSingleObject(e, 10), WAIT_TIMEOUT) << "and used once";

  std::atomic<DWORD> woke{0xFFFF};
  std::atomic<pid_t> waiting{0};
  std::thread waiter([&] {
    waiting = gettid();
    woke = WaitForSingleObject(e, INFINITE);
  });
  while (!waiting) std::this_thread::yield();
  EXPECT_TRUE(untilBlockedIn(waiting, {SYS_futex})) << "the other thread waits for the event";
  EXPECT_EQ(woke, 0xFFFFu);
  SetEvent(e);
  waiter.join();
  EXPECT_EQ(woke, WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(e));
}

TEST(Sync, ManualResetEventStaysSignalled) {
  HANDLE e = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(e, INFINITE), WAIT_OBJECT_0);
  CloseHandle(e);
  // Named events are refused with ERROR_INVALID_PARAMETER, and SetEvent on a null handle fails.
  EXPECT_EQ(CreateEventA(nullptr, FALSE, FALSE, "named"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  EXPECT_FALSE(SetEvent(nullptr));
}

}  // namespace
