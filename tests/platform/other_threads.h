// What threads other than the test's do with the allocator, seen through a
// sanitizer's allocator hooks (a build without a sanitizer has none: the
// tests skip). A process forked while another thread is inside an allocator
// that is not fork-safe (AddressSanitizer's) finds its lock held for good:
// SDL's X11 message box, a process the program forks, then never shows. The
// tests make the other threads slow (each of their allocations and frees
// waits 10 ms, as on a loaded machine) and count what they do once a call
// has returned that should leave none of them inside the allocator.
#pragma once

#include <unistd.h>

#include <atomic>
#include <cstddef>

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                        void (*onFree)(const volatile void*))
    __attribute__((weak));

namespace other_threads {

inline std::atomic<bool> g_slow{false};
inline std::atomic<bool> g_counting{false};
inline std::atomic<int> g_count{0};
inline thread_local bool t_tester = false;

inline void seen() {
  if (t_tester || !g_slow.load()) return;
  usleep(10000);
  if (g_counting.load()) g_count.fetch_add(1);
}
inline void onMalloc(const volatile void*, size_t) { seen(); }
inline void onFree(const volatile void*) { seen(); }

// While it lives, the other threads are slow; count() is what they did since
// counting().
class Slowed {
 public:
  Slowed() {
    t_tester = true;
    g_count = 0;
    g_counting = false;
    g_slow = true;
  }
  ~Slowed() {
    g_slow = false;
    g_counting = false;
    t_tester = false;
  }
  Slowed(const Slowed&) = delete;
  Slowed& operator=(const Slowed&) = delete;

  // Whether the hooks are in (once for the process; never without a sanitizer).
  static bool hooked() {
    static const bool in =
        __sanitizer_install_malloc_and_free_hooks && __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
    return in;
  }
  void counting() { g_counting = true; }
  int count() const { return g_count.load(); }
};

}  // namespace other_threads
