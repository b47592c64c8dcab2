// The platform's lines for the player, collected while the object lives.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/notice.h"

class NoticeLines {
 public:
  // Lines said before (and kept for a sink) are not the test's.
  NoticeLines() {
    plat::setNoticeSink(collect);
    take();
  }
  ~NoticeLines() { plat::setNoticeSink(nullptr); }
  NoticeLines(const NoticeLines&) = delete;
  NoticeLines& operator=(const NoticeLines&) = delete;

  std::vector<std::string> take() {
    std::lock_guard<std::mutex> hold(mutex());
    std::vector<std::string> out;
    out.swap(lines());
    return out;
  }
  // The lines said so far that hold the text.
  size_t holding(const std::string& text) {
    std::lock_guard<std::mutex> hold(mutex());
    size_t n = 0;
    for (const std::string& line : lines()) n += line.find(text) != std::string::npos;
    return n;
  }

 private:
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<std::string>& lines() {
    static std::vector<std::string> l;
    return l;
  }
  static void collect(const char* line) {
    std::lock_guard<std::mutex> hold(mutex());
    lines().push_back(line);
  }
};
