// The platform's lines for the player: stderr, and the program's sink.
#include "platform/notice.h"

#include <cstdio>
#include <deque>
#include <mutex>
#include <string>

#include "platform/kernel/notice_line.h"

namespace {

constexpr size_t kKept = 16;

struct Notices {
  std::mutex lock;  // the sink and the kept lines; held while either is used
  plat::NoticeSink sink = nullptr;
  std::deque<std::string> kept;  // said while no sink was set
};

// Lives for the process: a line can be said on a thread still running at
// exit.
Notices& notices() {
  static Notices* n = new Notices;
  return *n;
}

}  // namespace

namespace plat {

void setNoticeSink(NoticeSink sink) {
  Notices& n = notices();
  std::lock_guard<std::mutex> hold(n.lock);
  n.sink = sink;
  if (!sink) return;
  for (const std::string& line : n.kept) sink(line.c_str());
  n.kept.clear();
}

}  // namespace plat

namespace plat::detail {

void notice(const std::string& line) {
  Notices& n = notices();
  std::lock_guard<std::mutex> hold(n.lock);
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  if (n.sink) {
    n.sink(line.c_str());
    return;
  }
  n.kept.push_back(line);
  if (n.kept.size() > kKept) n.kept.pop_front();
}

}  // namespace plat::detail
