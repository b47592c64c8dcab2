// An X display of the test's own, served by a thread until it is destroyed:
// one that drops every connection at once (as one that is too busy or
// refuses the client), one that takes connections and never answers (a
// frozen server), or one that answers each connection's setup request with
// Failed (as one that wants an authorisation the client does not give). It
// keeps what each connection sent as its setup request, and the process
// that made each connection to a local one. It listens at the
// abstract socket name of a free display number, where X clients knock
// first, or at that number's TCP port on 127.0.0.1.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

// A display number with no X server (its sockets free), high enough that no
// test's Xvfb takes it meanwhile.
inline int freeDisplayNumber() {
  std::mt19937 random(std::random_device{}());
  for (;;) {
    const int n = std::uniform_int_distribution<int>(2000, 30000)(random);
    if (!std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)) &&
        !std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock"))
      return n;
  }
}

class FakeDisplay {
 public:
  enum Way { Drops, Silent, Fails };
  enum Where { Local, Tcp };

  explicit FakeDisplay(Way way, Where where = Local) : way_(way), where_(where) {
    for (;;) {
      number_ = freeDisplayNumber();
      if (listenOn()) break;
      close(fd_);
    }
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeDisplay() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  FakeDisplay(const FakeDisplay&) = delete;
  FakeDisplay& operator=(const FakeDisplay&) = delete;

  // The display's name for DISPLAY, and its number.
  std::string name() const { return (where_ == Tcp ? "127.0.0.1:" : ":") + std::to_string(number_); }
  int number() const { return number_; }

  // What each connection that was taken sent as its setup request, in the
  // order they came: the whole request, or what came before the client
  // closed it.
  std::vector<std::string> setups() const {
    std::lock_guard<std::mutex> hold(setupsLock_);
    return setups_;
  }

  // Whether the process has connected within `ms` milliseconds (a TCP
  // display does not know).
  bool connectedBy(pid_t pid, int ms) const {
    return within(ms, [this, pid] {
      std::lock_guard<std::mutex> hold(setupsLock_);
      return std::find(clients_.begin(), clients_.end(), pid) != clients_.end();
    });
  }
  // Whether a client has sent a whole setup request within `ms` milliseconds.
  bool requested(int ms) const { return within(ms, [this] { return requests_ > 0; }); }
  // Whether every connection clients made has been closed by them within
  // `ms` milliseconds.
  bool allClosed(int ms) const { return within(ms, [this] { return open_ == 0; }); }

 private:
  static constexpr size_t kHeadBytes = 12;  // a setup request's head, before its authorisation

  // The length of a whole setup request, once its head has come: the head,
  // then the authorisation's name and data, each padded to four bytes.
  static size_t setupBytes(const std::string& got) {
    if (got.size() < kHeadBytes) return kHeadBytes;
    const bool big = got[0] == 'B';
    const auto at = [&](size_t i) {
      const size_t first = uint8_t(got[i]), second = uint8_t(got[i + 1]);
      return big ? first << 8 | second : second << 8 | first;
    };
    return kHeadBytes + (at(6) + 3) / 4 * 4 + (at(8) + 3) / 4 * 4;
  }

  template <class F>
  static bool within(int ms, F done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  bool listenOn() {
    if (where_ == Tcp) {
      fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(uint16_t(6000 + number_));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      return bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 16) == 0;
    }
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number_);
    std::memcpy(a.sun_path + 1, path.data(), path.size());
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + path.size());
    return bind(fd_, reinterpret_cast<sockaddr*>(&a), length) == 0 && listen(fd_, 16) == 0;
  }

  // The reply Failed, in the byte order the request asked for.
  static void refuse(int fd, bool bigEndian) {
    const std::string reason = "No protocol specified";
    std::string reply(8, '\0');
    const auto put16 = [&](size_t at, uint16_t v) {
      reply[at + (bigEndian ? 1 : 0)] = char(v & 0xff);
      reply[at + (bigEndian ? 0 : 1)] = char(v >> 8);
    };
    reply[1] = char(reason.size());
    put16(2, 11);
    put16(6, uint16_t((reason.size() + 3) / 4));
    reply += reason;
    reply.resize(8 + (reason.size() + 3) / 4 * 4, '\0');
    send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
  }

  void serve() {
    std::vector<pollfd> fds{{fd_, POLLIN, 0}};
    std::vector<std::string> got{""};  // what each connection sent
    std::vector<size_t> slot{0};       // its place in setups_
    while (!stop_) {
      if (poll(fds.data(), fds.size(), 20) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        ucred peer{};
        socklen_t size = sizeof peer;
        if (c >= 0 && where_ == Local && getsockopt(c, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0) {
          std::lock_guard<std::mutex> hold(setupsLock_);
          clients_.push_back(peer.pid);
        }
        if (c >= 0 && way_ == Drops) close(c);
        else if (c >= 0) {
          fds.push_back({c, POLLIN, 0});
          got.emplace_back();
          std::lock_guard<std::mutex> hold(setupsLock_);
          slot.push_back(setups_.size());
          setups_.emplace_back();
          ++open_;
        }
      }
      for (size_t i = 1; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        char buffer[256];
        const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        if (n <= 0) {  // closed by the client
          close(fds[i].fd);
          fds.erase(fds.begin() + ptrdiff_t(i));
          got.erase(got.begin() + ptrdiff_t(i));
          slot.erase(slot.begin() + ptrdiff_t(i));
          --open_;
          --i;
          continue;
        }
        const bool before = got[i].size() < setupBytes(got[i]);
        got[i].append(buffer, size_t(n));
        const size_t setup = setupBytes(got[i]);
        {
          std::lock_guard<std::mutex> hold(setupsLock_);
          setups_[slot[i]] = got[i].substr(0, setup);
        }
        if (!before || got[i].size() < setup) continue;
        ++requests_;
        if (way_ == Fails) refuse(fds[i].fd, got[i][0] == 'B');
      }
    }
    for (size_t i = 1; i < fds.size(); ++i) close(fds[i].fd);
  }

  Way way_;
  Where where_;
  int number_ = 0;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::atomic<int> open_{0};
  mutable std::mutex setupsLock_;
  std::vector<std::string> setups_;
  std::vector<pid_t> clients_;  // the process of each connection taken
  std::thread thread_;
};
