// A peer process of the start-up tests (test_window_peer, see
// window_peer.cpp): its standard input a pipe that the test ends, its output
// read line by line, its standard error kept in a file, its environment the
// test's with changes. A peer still running at the end is killed.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

extern char** environ;

namespace peer_test {

// An environment variable and its value; a null value removes it.
using EnvChange = std::pair<std::string, const char*>;

class PeerProcess {
 public:
  PeerProcess() = default;
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;
  ~PeerProcess() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
  }

  bool start(const std::string& dir, const char* cls, const char* title, const char* mode = nullptr,
             const std::vector<EnvChange>& changes = {}) {
    int input[2], output[2];
    if (pipe2(input, O_CLOEXEC) != 0) return false;
    if (pipe2(output, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, errors_.file("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // Started as from a terminal: whoever runs the tests may ignore SIGINT.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t terminal;
    sigemptyset(&terminal);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&terminal, s);
    posix_spawnattr_setsigdefault(&attributes, &terminal);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      bool changed = false;
      for (const EnvChange& c : changes) changed = changed || entry.rfind(c.first + "=", 0) == 0;
      if (!changed) env.push_back(entry);
    }
    for (const EnvChange& c : changes)
      if (c.second) env.push_back(c.first + "=" + c.second);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string path = WINDOW_PEER_PATH;
    std::vector<char*> argv = {path.data(), const_cast<char*>(dir.c_str()), const_cast<char*>(cls),
                               const_cast<char*>(title), const_cast<char*>(mode), nullptr};
    const int rc = posix_spawn(&pid_, path.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(input[0]);
    close(output[1]);
    in_ = input[1];
    out_ = output[0];
    return rc == 0;
  }

  // The next line the peer writes within `ms` milliseconds ("" when none).
  std::string line(int ms = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      if (const size_t end = pending_.find('\n'); end != std::string::npos) {
        std::string text = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return text;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{out_, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, int(left.count())) != 1) return "";
      char buffer[256];
      const ssize_t n = read(out_, buffer, sizeof buffer);
      if (n <= 0) return "";
      pending_.append(buffer, size_t(n));
    }
  }

  // Ends the peer's standard input.
  void endInput() {
    if (in_ >= 0) close(in_);
    in_ = -1;
  }

  // Whether the peer has ended (reaped then).
  bool ended() {
    if (!ended_ && waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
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

  pid_t pid() const { return pid_; }
  // What it wrote on its standard error so far.
  std::string errors() const { return readBytes(errors_.file("stderr")); }

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  int status_ = 0;
  bool ended_ = false;
  std::string pending_;
  TempDir errors_;
};

}  // namespace peer_test
