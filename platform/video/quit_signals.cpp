// The signals that ask the program to end: termination, interrupt and
// hang-up (the terminal or the session closing). They end it the way its user
// would, so that it keeps what it writes at exit: the handler only notes the
// request; the window thread's event pump then posts WM_CLOSE to its
// top-level windows, and a box that is up is closed as if without a button
// (the X box runs in a process it forks, SDL's Wayland one in zenity: that
// process is ended).
//
// While that request is pending (not yet taken, or taken while the windows it
// asked to close are still there: the program is on its way out), the same
// request made again ends the program at once, as the signal's default action
// does: Ctrl-C pressed again, a termination sent again, end a program stuck
// away from its pump or in its exit path. What a terminal or a desktop sends
// in a burst is no repeat, and the program ends its own way: a hang-up never
// repeats anything (a closing terminal sends two, the shell's and the
// kernel's; a session that ends sends a termination and then a hang-up), and
// an interrupt and a termination come from different senders, so one never
// repeats the other.
//
// Once asked to end, the program's messages on the way out neither stop it
// (a background job writing to a terminal that stops such writes) nor end
// it: a write to a pipe or socket whose reader is gone (a display dropping
// the connection, a pager closed with the terminal) fails with EPIPE, and
// one to a terminal that hung up fails with EIO.
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <new>
#include <vector>

#include "platform/video/detail.h"
#include "platform/video/window_registry.h"

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];
constexpr int kBoxSlots = 8;  // boxes up at once (one a thread) that a request reaches

// In memory shared with the processes that boxes fork, which must see a
// request made after they were forked. Written by the signal handler.
struct Shared {
  std::atomic<int> asked;              // a request the windows have not taken yet
  std::atomic<int> pending;            // the kinds of request made since the program was last done with one
  std::atomic<int> boxUp[kBoxSlots];   // the slot's box is up
  std::atomic<int> cut[kBoxSlots];     // a request came while it was up
  std::atomic<pid_t> pid[kBoxSlots];   // the process it forked (0: none yet)
};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free);

std::atomic<Shared*> g_shared{nullptr};
// The program's process: a box's process, forked from it, runs the same
// handler.
std::atomic<pid_t> g_program{0};

std::mutex g_mutex;  // what follows
bool g_forGood = false;  // catchQuitSignals ran: the handlers stay
int g_boxesUp = 0;       // boxes up; the handlers are in place while there are any
struct sigaction g_before[kSignalCount];
bool g_ours[kSignalCount] = {};
std::vector<HWND> g_closing;  // the windows a taken request asked to close

thread_local int t_slot = -1;  // the slot of the box this thread shows
thread_local pid_t t_process = 0;

// The signal's bit in Shared::pending.
int kindOf(int signal) {
  for (int i = 0; i < kSignalCount; ++i)
    if (kSignals[i] == signal) return 1 << i;
  return 0;
}

// What the process does by default for `signal`, it ignores from now on (a
// handler of the program's own stays).
void ignoreIfDefault(int signal) {
  struct sigaction action{};
  sigaction(signal, nullptr, &action);
  if (!(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_DFL) {
    action.sa_handler = SIG_IGN;
    sigaction(signal, &action, nullptr);
  }
}

void onRequest(int signal) {
  const int saved = errno;
  Shared* s = g_shared.load();
  // A terminal's Ctrl-C reaches a box's process too (it shares the program's
  // process group), in either order with the program: there the request is
  // only noted, never counted, or the program would take its own signal for
  // a second one.
  const bool program = getpid() == g_program.load();
  if (program) {
    const int kind = kindOf(signal);
    const bool again = (s->pending.fetch_or(kind) & kind) != 0;
    if (again && signal != SIGHUP) {
      // Made again: the default action, once this handler returns and the
      // signal is no longer blocked.
      struct sigaction fallback{};
      fallback.sa_handler = SIG_DFL;
      sigemptyset(&fallback.sa_mask);
      sigaction(signal, &fallback, nullptr);
      raise(signal);
      errno = saved;
      return;
    }
    ignoreIfDefault(SIGTTOU);
    ignoreIfDefault(SIGPIPE);
  }
  s->asked.store(1);
  for (int i = 0; i < kBoxSlots; ++i) {
    if (!s->boxUp[i].load()) continue;
    s->cut[i].store(1);
    const pid_t pid = s->pid[i].load();
    if (pid > 0) kill(pid, SIGKILL);
  }
  errno = saved;
}

// In a process forked by a thread showing a box (async-signal-safe calls
// only): it ends with the program, and with a request.
void forkedByBox() {
  if (t_slot < 0) return;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != t_process) _exit(1);  // the program ended before that was set
  Shared* s = g_shared.load();
  s->pid[t_slot].store(getpid());
  if (s->asked.load()) _exit(1);  // asked before the handler could see this process
}

// Locked.
void makeShared() {
  if (g_shared.load()) return;
  g_program.store(getpid());
  void* page = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  // Without a shared page a box's process still ends with the program.
  g_shared.store(page == MAP_FAILED ? new Shared{} : new (page) Shared{});
}

// Locked. A signal the process ignores stays ignored.
void catchLocked() {
  if (g_forGood || g_boxesUp > 0) return;
  makeShared();
  struct sigaction ours{};
  ours.sa_handler = onRequest;
  sigemptyset(&ours.sa_mask);
  for (int signal : kSignals) sigaddset(&ours.sa_mask, signal);
  ours.sa_flags = SA_RESTART;
  for (int i = 0; i < kSignalCount; ++i) {
    sigaction(kSignals[i], nullptr, &g_before[i]);
    g_ours[i] = (g_before[i].sa_flags & SA_SIGINFO) || g_before[i].sa_handler != SIG_IGN;
    if (g_ours[i]) sigaction(kSignals[i], &ours, nullptr);
  }
}

// Locked.
void releaseLocked() {
  if (g_forGood || g_boxesUp > 0) return;
  for (int i = 0; i < kSignalCount; ++i) {
    if (g_ours[i]) sigaction(kSignals[i], &g_before[i], nullptr);
    g_ours[i] = false;
  }
}

}  // namespace

namespace plat::detail {

void catchQuitSignals() {
  std::lock_guard<std::mutex> lock(g_mutex);
  catchLocked();
  g_forGood = true;
  ignoreIfDefault(SIGPIPE);
}

bool quitRequested() {
  Shared* s = g_shared.load();
  if (!s) return false;
  if (s->asked.load()) return true;
  if (s->pending.load()) {
    // Taken: done with once the windows it asked to close are gone.
    std::lock_guard<std::mutex> lock(g_mutex);
    bool left = false;
    {
      std::lock_guard<std::mutex> windows(plat::wnd::g_mutex);
      for (HWND h : g_closing) left = left || plat::wnd::local(h) != nullptr;
    }
    if (!left) {
      g_closing.clear();
      s->pending.store(0);
    }
  }
  return false;
}

void clearQuitRequest() {
  Shared* s = g_shared.load();
  if (!s) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  {
    std::lock_guard<std::mutex> windows(plat::wnd::g_mutex);
    for (auto& [k, w] : plat::wnd::windows())
      if (!w.remote && !plat::wnd::isChild(w) && !w.destroying && w.thread == std::this_thread::get_id())
        g_closing.push_back(plat::wnd::handleOf(k));
  }
  s->asked.store(0);
}

int boxStarted() {
  static std::once_flag once;
  std::call_once(once, [] { pthread_atfork(nullptr, nullptr, forkedByBox); });
  std::lock_guard<std::mutex> lock(g_mutex);
  catchLocked();
  ++g_boxesUp;
  Shared* s = g_shared.load();
  int slot = -1;
  for (int i = 0; i < kBoxSlots && slot < 0; ++i)
    if (!s->boxUp[i].load()) slot = i;
  if (slot < 0) return -1;
  s->boxUp[slot].store(1);
  s->cut[slot].store(s->asked.load());
  t_slot = slot;
  t_process = getpid();
  return slot;
}

bool boxCut(int slot) {
  Shared* s = g_shared.load();
  return slot >= 0 && s->cut[slot].load();
}

void boxLostItsDisplay() {
  Shared* s = g_shared.load();
  if (s && t_slot >= 0) s->cut[t_slot].store(1);
}

bool boxEnded(int slot) {
  t_slot = -1;
  std::lock_guard<std::mutex> lock(g_mutex);
  Shared* s = g_shared.load();
  bool cut = false;
  if (slot >= 0) {
    s->boxUp[slot].store(0);
    cut = s->cut[slot].exchange(0);
    s->pid[slot].store(0);
  }
  --g_boxesUp;
  releaseLocked();
  return cut;
}

}  // namespace plat::detail
