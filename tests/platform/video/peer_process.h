// A peer process of the start-up tests (test_window_peer, see
// window_peer.cpp): its standard input a pipe that the test ends, its output
// read line by line, its standard error kept in a file, its environment the
// test's with changes. A peer still running at the end is killed.
#pragma once

#include <signal.h>

#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace peer_test {

using EnvChange = ::EnvChange;

class PeerProcess : public ChildProcess {
 public:
  ~PeerProcess() { stop(SIGKILL); }

  // `launcher`: a command the peer is started through (its words, the peer's
  // after them), as a sandboxed launcher starts a program.
  bool start(const std::string& dir, const char* cls, const char* title, const char* mode = nullptr,
             const std::vector<EnvChange>& changes = {}, const std::vector<std::string>& launcher = {}) {
    Options options;
    options.errors = errors_.file("stderr");
    options.input = true;
    options.linesFd = 1;
    // Started as from a terminal: whoever runs the tests may ignore SIGINT.
    options.terminalSignals = true;
    options.env = changes;
    std::vector<std::string> argv = launcher;
    for (const char* word : {WINDOW_PEER_PATH, dir.c_str(), cls, title}) argv.push_back(word);
    if (mode) argv.push_back(mode);
    return ChildProcess::start(argv, options);
  }

  // What it wrote on its standard error so far.
  std::string errors() const { return readBytes(errors_.file("stderr")); }

 private:
  TempDir errors_;
};

}  // namespace peer_test
