// An Xvfb of the test's own on a free display, and the start of a server
// process that says where it serves in a line.
#pragma once

#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

// A server process of the test's, which says where it serves in a line on
// one of its descriptors (lineFd), its standard error in `log`; ended at
// the end. Its first line, "" where it said none within 30 s; false where it
// could not be started.
inline bool startServer(ChildProcess& server, const std::string& program, const std::vector<std::string>& argv,
                        int lineFd, const std::string& log, std::string* line) {
  ChildProcess::Options options;
  options.program = program;
  options.errors = log;
  options.linesFd = lineFd;
  const bool started = server.start(argv, options);
  *line = started ? server.line(30000) : "";
  return started;
}

// An Xvfb of the test's own on a free display.
class Xvfb {
 public:
  // screen: its size and depth, as Xvfb's -screen takes them; second, where
  // not empty, those of a second screen.
  explicit Xvfb(const std::string& screen = "320x240x24", const std::string& second = "") {
    std::string number;
    std::vector<std::string> argv = {"Xvfb", "-displayfd", "3", "-noreset", "-nolisten", "tcp", "-screen", "0", screen};
    if (!second.empty()) argv.insert(argv.end(), {"-screen", "1", second});
    started_ = startServer(server_, "Xvfb", argv, 3, log_.file("xvfb.log"), &number);
    if (!number.empty()) name_ = ":" + number;
  }

  // The display's name; empty where Xvfb gave none.
  const std::string& name() const { return name_; }
  int number() const { return std::stoi(name_.substr(1)); }
  bool started() const { return started_; }
  void stop() { server_.stop(); }

 private:
  TempDir log_;
  ChildProcess server_;
  bool started_ = false;
  std::string name_;
};
