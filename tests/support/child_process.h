// A process a test starts: a program (searched in PATH where its name has no
// slash) with its standard error in a file, and as the test asks its
// standard input a pipe the test ends, one of its descriptors a pipe the
// test reads line by line, its standard output another descriptor of the
// test's, a session of its own, and the test's environment with changes.
// One still running at the end is ended: SIGTERM, and SIGKILL where it has
// not ended 5 s later.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

// An environment variable and its value; a null value removes it.
using EnvChange = std::pair<std::string, const char*>;

class ChildProcess {
 public:
  struct Options {
    std::string program;               // the program run under argv[0]'s name ("": argv[0])
    std::string errors = "/dev/null";  // the file its standard error goes to
    bool input = false;                // its standard input a pipe (endInput ends it)
    int linesFd = -1;                  // its descriptor that writes what line() reads
    int output = -1;                   // made its standard output once its standard error is
                                       // open (2: the errors file); -1: the test's
    bool session = false;              // a session of its own
    bool terminalSignals = false;      // INT, TERM and HUP at their defaults, as from a terminal
    std::vector<EnvChange> env;        // changes to the test's environment
  };

  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() {
    stop();
    if (in_ >= 0) close(in_);
    if (lines_ >= 0) close(lines_);
  }

  // False where it could not be started.
  bool start(const std::vector<std::string>& argv, const Options& options) {
    int input[2] = {-1, -1}, lines[2] = {-1, -1};
    if (options.input && pipe2(input, O_CLOEXEC) != 0) return false;
    if (options.linesFd >= 0 && pipe2(lines, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.input) posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    if (options.linesFd >= 0) posix_spawn_file_actions_adddup2(&actions, lines[1], options.linesFd);
    posix_spawn_file_actions_addopen(&actions, 2, options.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (options.output >= 0) posix_spawn_file_actions_adddup2(&actions, options.output, 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    short flags = 0;
    if (options.session) flags |= POSIX_SPAWN_SETSID;
    if (options.terminalSignals) {
      sigset_t terminal;
      sigemptyset(&terminal);
      for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&terminal, s);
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
    const int rc = posix_spawnp(&pid_, program, &actions, &attributes, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (options.input) {
      close(input[0]);
      in_ = input[1];
    }
    if (options.linesFd >= 0) {
      close(lines[1]);
      lines_ = lines[0];
    }
    if (rc != 0) pid_ = -1;
    return rc == 0;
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
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{lines_, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, int(left.count())) != 1) return "";
      char buffer[256];
      const ssize_t n = read(lines_, buffer, sizeof buffer);
      if (n <= 0) return "";
      pending_.append(buffer, size_t(n));
    }
  }

  // Ends its standard input.
  void endInput() {
    if (in_ >= 0) close(in_);
    in_ = -1;
  }

  // Whether it has ended (reaped then); true for one never started.
  bool ended() {
    if (!ended_ && (pid_ <= 0 || waitpid(pid_, &status_, WNOHANG) == pid_)) ended_ = true;
    return ended_;
  }

  // Its wait status once it ended within `ms` milliseconds; -1 (and killed)
  // when it did not.
  int wait(int ms = 10000) {
    for (int i = 0; i < ms && !ended(); ++i) usleep(1000);
    if (ended()) return status_;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    ended_ = true;
    return -1;
  }

  // Sends it the signal and waits for its end: 5 s, and then SIGKILL.
  void stop(int signal = SIGTERM) {
    if (ended()) return;
    kill(pid_, signal);
    wait(5000);
  }

  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int in_ = -1, lines_ = -1;
  int status_ = 0;
  bool ended_ = false;
  std::string pending_;
};
