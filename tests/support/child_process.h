// A process a test starts: a program (searched in PATH where its name has no
// slash), or a function of the test's run in a forked copy of the test
// (another process doing what the test process does: holding a lock,
// writing as another user), with its standard error in a file, and as the
// test asks its standard input a pipe the test ends, one of its descriptors
// a pipe the test reads line by line, its standard output another
// descriptor of the test's, a session of its own, and the test's environment
// with changes. One still running at the end is ended: SIGTERM, and SIGKILL
// where it has not ended 5 s later.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "support/own_time.h"

extern char** environ;

// An environment variable and its value; a null value removes it.
using EnvChange = std::pair<std::string, const char*>;

class ChildProcess {
 public:
  struct Options {
    std::string program;               // the program run under argv[0]'s name ("": argv[0])
    std::string errors = "/dev/null";  // the file its standard error goes to ("": the test's)
    bool input = false;                // its standard input a pipe (endInput ends it)
    int linesFd = -1;                  // its descriptor that writes what line() reads
    int output = -1;                   // made its standard output once its standard error is
                                       // open (2: the errors file); -1: the test's
    bool session = false;              // a session of its own
    bool terminalSignals = false;      // INT, TERM and HUP at their defaults, as from a terminal
    std::vector<EnvChange> env;        // changes to the test's environment
  };

  // The options of a forked body that shows what goes wrong on the test's
  // standard error; and of one that talks with the test too: its standard
  // output the lines line() reads, its standard input a pipe endInput()
  // ends.
  static Options ownErrors() {
    Options options;
    options.errors = "";
    return options;
  }
  static Options talking() {
    Options options = ownErrors();
    options.input = true;
    options.linesFd = 1;
    return options;
  }

  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() {
    stop();
    closeEnd(&in_);
    closeEnd(&lines_);
  }

  // False where it could not be started.
  bool start(const std::vector<std::string>& argv, const Options& options) {
    int input[2] = {-1, -1}, lines[2] = {-1, -1};
    if (!pipes(options, input, lines)) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.input) posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    if (options.linesFd >= 0) posix_spawn_file_actions_adddup2(&actions, lines[1], options.linesFd);
    if (!options.errors.empty())
      posix_spawn_file_actions_addopen(&actions, 2, options.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (options.output >= 0) posix_spawn_file_actions_adddup2(&actions, options.output, 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    short flags = 0;
    if (options.session) flags |= POSIX_SPAWN_SETSID;
    if (options.terminalSignals) {
      sigset_t terminal = terminalSignals();
      posix_spawnattr_setsigdefault(&attributes, &terminal);
      flags |= POSIX_SPAWN_SETSIGDEF;
    }
    posix_spawnattr_setflags(&attributes, flags);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      bool changed = false;
      for (const EnvChange& c : options.env) changed = changed || entry.rfind(c.first + "=", 0) == 0;
      if (!changed) env.push_back(entry);
    }
    for (const EnvChange& c : options.env)
      if (c.second) env.push_back(c.first + "=" + c.second);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const char* program = options.program.empty() ? args[0] : options.program.c_str();
    begun_ = OwnTime::begun(OwnTime::Clock::now());
    const int rc = posix_spawnp(&pid_, program, &actions, &attributes, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    keepEnds(options, input, lines);
    if (rc != 0) pid_ = -1;
    return rc == 0;
  }

  // Runs `body` in a forked copy of the test process, which ends with its
  // result as its exit status (without the test's exit work: the
  // sanitizers' checks at exit are the test's own). The options apply as to
  // a program but `program`; the child holds none of the pipes of the
  // test's other children. False where it could not be started.
  bool run(const std::function<int()>& body, const Options& options) {
    int input[2] = {-1, -1}, lines[2] = {-1, -1};
    if (!pipes(options, input, lines)) return false;
    const std::vector<int> others = openEnds();
    begun_ = OwnTime::begun(OwnTime::Clock::now());
    pid_ = ::fork();
    if (pid_ == 0) {
      for (int fd : others) ::close(fd);
      if (options.input && (::dup2(input[0], 0) != 0 || ::close(input[1]) != 0)) ::_exit(127);
      if (options.linesFd >= 0 && (::dup2(lines[1], options.linesFd) != options.linesFd || ::close(lines[0]) != 0))
        ::_exit(127);
      if (!options.errors.empty()) {
        const int errors = ::open(options.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (errors < 0 || ::dup2(errors, 2) != 2) ::_exit(127);
        ::close(errors);
      }
      if (options.output >= 0 && ::dup2(options.output, 1) != 1) ::_exit(127);
      if (options.session) ::setsid();
      if (options.terminalSignals) {
        const sigset_t terminal = terminalSignals();
        for (int s = 1; s < NSIG; ++s)
          if (sigismember(&terminal, s) == 1) ::signal(s, SIG_DFL);
      }
      for (const EnvChange& c : options.env) {
        if (c.second) ::setenv(c.first.c_str(), c.second, 1);
        else ::unsetenv(c.first.c_str());
      }
      ::_exit(body());
    }
    keepEnds(options, input, lines);
    return pid_ > 0;
  }

  // For a forked body: says a line on its standard output (where a test
  // that made that its lines' descriptor reads it).
  static bool say(const std::string& line) {
    const std::string text = line + "\n";
    return ::write(1, text.data(), text.size()) == ssize_t(text.size());
  }
  // For a forked body: returns once its standard input has ended.
  static void untilInputEnds() {
    for (char c;;) {
      const ssize_t n = ::read(0, &c, 1);
      if (n == 0 || (n < 0 && errno != EINTR)) return;
    }
  }

  // The next line it writes within `ms` milliseconds ("" when none).
  std::string line(int ms = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      if (const size_t end = pending_.find('\n'); end != std::string::npos) {
        std::string text = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return text;
      }
      if (!readMore(deadline)) return "";
    }
  }

  // Everything it writes from here until it closes its end (it ends), within
  // `ms` milliseconds.
  std::string rest(int ms = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (readMore(deadline)) {
    }
    return std::exchange(pending_, "");
  }

  // Ends its standard input.
  void endInput() { closeEnd(&in_); }

  // Whether it has ended (reaped then); true for one never started, and for
  // one that is no child of this process any more (status -1).
  bool ended() {
    if (ended_) return true;
    if (pid_ <= 0) return ended_ = true;
    siginfo_t info{};
    if (::waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      if (errno != ECHILD) return false;
      status_ = -1;
      return ended_ = true;
    }
    if (info.si_pid != pid_) return false;
    reap();
    return true;
  }

  // Its wait status once it ended within `ms` milliseconds; -1 (and killed)
  // when it did not.
  int wait(int ms = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!ended() && std::chrono::steady_clock::now() < deadline) usleep(1000);
    if (ended()) return status_;
    ::kill(pid_, SIGKILL);
    reap();
    return -1;
  }

  // Sends it the signal and waits for its end: 5 s, and then SIGKILL.
  void stop(int signal = SIGTERM) {
    if (ended()) return;
    ::kill(pid_, signal);
    wait(5000);
  }

  pid_t pid() const { return pid_; }

  // Seconds from its start to its end (to now while it runs), less what its
  // main thread waited for a processor meanwhile (own_time.h): the time a
  // start took that no busy machine stretches.
  double ownSeconds() const { return begun_.secondsTo(ended_ ? end_ : OwnTime::of(pid_)); }

 private:
  static sigset_t terminalSignals() {
    sigset_t terminal;
    sigemptyset(&terminal);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&terminal, s);
    return terminal;
  }

  // The test's ends of its children's pipes, which a forked child closes.
  static std::mutex& endsLock() {
    static std::mutex lock;
    return lock;
  }
  static std::vector<int>& ends() {
    static std::vector<int> fds;
    return fds;
  }
  static std::vector<int> openEnds() {
    std::lock_guard<std::mutex> hold(endsLock());
    return ends();
  }
  static void closeEnd(int* fd) {
    if (*fd < 0) return;
    {
      std::lock_guard<std::mutex> hold(endsLock());
      std::erase(ends(), *fd);
    }
    ::close(*fd);
    *fd = -1;
  }

  static bool pipes(const Options& options, int input[2], int lines[2]) {
    if (options.input && pipe2(input, O_CLOEXEC) != 0) return false;
    if (options.linesFd >= 0 && pipe2(lines, O_CLOEXEC) != 0) {
      if (options.input) ::close(input[0]), ::close(input[1]);
      return false;
    }
    return true;
  }
  void keepEnds(const Options& options, const int input[2], const int lines[2]) {
    std::lock_guard<std::mutex> hold(endsLock());
    if (options.input) {
      ::close(input[0]);
      in_ = input[1];
      ends().push_back(in_);
    }
    if (options.linesFd >= 0) {
      ::close(lines[1]);
      lines_ = lines[0];
      ends().push_back(lines_);
    }
  }

  // Reads what it wrote into pending_; false once nothing more comes by the
  // deadline (or it closed its end).
  bool readMore(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{lines_, POLLIN, 0};
    if (lines_ < 0 || left.count() <= 0 || poll(&p, 1, int(left.count())) != 1) return false;
    char buffer[4096];
    const ssize_t n = ::read(lines_, buffer, sizeof buffer);
    if (n <= 0) return false;
    pending_.append(buffer, size_t(n));
    return true;
  }

  // Reaps it once it has ended, its own time read before its record goes.
  void reap() {
    end_ = OwnTime::of(pid_);
    while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    ended_ = true;
  }

  pid_t pid_ = -1;
  int in_ = -1, lines_ = -1;
  int status_ = 0;
  bool ended_ = false;
  std::string pending_;
  OwnTime begun_ = OwnTime::begun(OwnTime::Clock::now()), end_ = begun_;
};
