// The audio device through a PulseAudio server of the test's own, started in
// a private directory with a null sink that parec records from its monitor:
// the buffer the server keeps for the device's stream, and half a minute of
// sound played while busy loops load every core, without a dropout.
//
// The device plays its second input, in which every frame says its own
// number and none is silent: a dropout in the recording (a run of exact
// silence, or frames skipped) names the frames around it, and so when the
// device rendered them. A machine can stop any thread for longer than a
// sound server's buffer (a virtual machine's processor taken away). The
// delays that make a dropout add up to the buffer (the device's rendering
// late, the server stopped), so one of them is half of it at least: a
// dropout near which the device's rendering, a thread of the test or the
// server's delivery to parec was held up that long is the machine's, and
// only said. Any other fails the test, unless the machine held something up
// for the whole buffer during the run: then it may have done so unseen, and
// the test is skipped with what it saw. Skipped too where pulseaudio, pactl
// or parec is missing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/audio.h"
#include "support/child_process.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr int kRate = plat::detail::kAudioRate;
constexpr auto kBusy = seconds(30);
constexpr double kLeastBuffer = 0.020;  // seconds, what the server must keep at least

double secondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

template <class Condition>
bool within(Clock::duration limit, Condition done) {
  const auto until = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(milliseconds(20));
  }
  return true;
}

// A program run with the test's environment, its output into a pipe's end
// (or with its errors into the log file), in a session of its own when
// asked; ended (SIGTERM, then SIGKILL) and reaped at the latest with the
// object.
std::unique_ptr<ChildProcess> started(const std::vector<std::string>& words, const std::string& log, int output = -1,
                                      bool session = false) {
  auto child = std::make_unique<ChildProcess>();
  ChildProcess::Options options;
  options.errors = log;
  options.output = output >= 0 ? output : 2;
  options.session = session;
  child->start(words, options);
  return child;
}

// What a command printed, or "" when it failed.
std::string outputOf(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char chunk[4096];
  for (size_t n; (n = fread(chunk, 1, sizeof chunk, p)) > 0;) out.append(chunk, n);
  return pclose(p) == 0 ? out : "";
}

// The "Buffer Latency" of every stream the server plays, in microseconds.
std::vector<long> bufferLatencies() {
  std::vector<long> out;
  std::stringstream lines(outputOf("pactl list sink-inputs"));
  for (std::string line; std::getline(lines, line);)
    if (long usec; std::sscanf(line.c_str(), " Buffer Latency: %ld usec", &usec) == 1) out.push_back(usec);
  return out;
}

long median(std::vector<long> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// The longest span between two neighbouring times of the list that overlaps
// from..to, in seconds.
template <class Times, class TimeOf>
double longestGap(const Times& times, TimeOf timeOf, Clock::time_point from, Clock::time_point to) {
  double longest = 0;
  for (size_t i = 1; i < times.size(); ++i)
    if (timeOf(times[i]) >= from && timeOf(times[i - 1]) <= to)
      longest = std::max(longest, secondsBetween(timeOf(times[i - 1]), timeOf(times[i])));
  return longest;
}

// The device's second input: frame n holds n in 14-bit pieces plus one,
// (n % 2^14 + 1, n / 2^14 % 2^14 + 1). Each call's time and first frame are
// kept, up to the room reserved (the device's thread does not allocate).
struct NumberedFrames {
  struct Call {
    Clock::time_point at;
    uint64_t first;
  };
  std::vector<Call> calls;
  uint64_t next = 0;
  std::atomic<uint64_t> rendered{0};

  NumberedFrames() { calls.reserve(100000); }
  static void render(void* user, int16_t* frames, int count) {
    auto* self = static_cast<NumberedFrames*>(user);
    if (self->calls.size() < self->calls.capacity()) self->calls.push_back({Clock::now(), self->next});
    for (int i = 0; i < count; ++i, ++self->next) {
      frames[2 * i] = static_cast<int16_t>((self->next & 0x3FFF) + 1);
      frames[2 * i + 1] = static_cast<int16_t>(((self->next >> 14) & 0x3FFF) + 1);
    }
    self->rendered = self->next;
  }
  static uint64_t number(const int16_t* frame) {
    return static_cast<uint64_t>(frame[0] - 1) | static_cast<uint64_t>(frame[1] - 1) << 14;
  }
  // When the call that rendered frame n came.
  Clock::time_point renderedAt(uint64_t n) const {
    auto after = std::upper_bound(calls.begin(), calls.end(), n, [](uint64_t f, const Call& c) { return f < c.first; });
    return after == calls.begin() ? calls.front().at : std::prev(after)->at;
  }
  // How far the rendering fell behind the clock at most, in seconds, from
  // one call to a later one, among the calls between from and to.
  double fellBehind(Clock::time_point from, Clock::time_point to) const {
    double ahead = 0, worst = 0;
    bool first = true;
    for (const Call& c : calls) {
      if (c.at < from || c.at > to) continue;
      const double late = secondsBetween(calls.front().at, c.at) - static_cast<double>(c.first) / kRate;
      ahead = first ? late : std::min(ahead, late);
      worst = std::max(worst, late - ahead);
      first = false;
    }
    return worst;
  }
};

// parec recording the sink's monitor, 10 ms a fragment, through a pipe: the
// samples, and when each read brought how many frames in all.
class Recorder {
 public:
  explicit Recorder(const std::string& log) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    parec_ = started({"parec", "--device=talvo.monitor", "--raw", "--format=s16le", "--rate=44100", "--channels=2",
                      "--latency-msec=10"},
                     log, ends[1]);
    close(ends[1]);
    in_ = ends[0];
    reader_ = std::thread([this] {
      char chunk[65536];
      for (ssize_t n; (n = read(in_, chunk, sizeof chunk)) > 0;) {
        std::lock_guard<std::mutex> hold(lock_);
        bytes_.append(chunk, static_cast<size_t>(n));
        reads_.push_back({Clock::now(), bytes_.size() / 4});
      }
    });
  }
  ~Recorder() { stop(); }
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Ends parec; the recording is whole once it returns.
  void stop() {
    if (parec_) parec_->stop(SIGINT);
    if (reader_.joinable()) reader_.join();
    if (in_ >= 0) close(in_);
    in_ = -1;
  }
  size_t frames() {
    std::lock_guard<std::mutex> hold(lock_);
    return bytes_.size() / 4;
  }
  std::vector<int16_t> samples() const {
    std::vector<int16_t> out(bytes_.size() / 4 * 2);
    if (!out.empty()) std::memcpy(out.data(), bytes_.data(), out.size() * 2);
    return out;
  }
  // When the read that brought the frame came.
  Clock::time_point arrivalOf(size_t frame) const {
    auto it = std::upper_bound(reads_.begin(), reads_.end(), frame, [](size_t f, const Read& r) { return f < r.frames; });
    return it == reads_.end() ? reads_.back().at : it->at;
  }
  // The longest wait for a read that overlaps the span, beyond the usual
  // wait, in seconds.
  double longestPauseIn(Clock::time_point from, Clock::time_point to) const {
    std::vector<double> waits;
    for (size_t i = 1; i < reads_.size(); ++i) waits.push_back(secondsBetween(reads_[i - 1].at, reads_[i].at));
    std::nth_element(waits.begin(), waits.begin() + waits.size() / 2, waits.end());
    const double usual = waits.empty() ? 0 : waits[waits.size() / 2];
    return longestGap(reads_, [](const Read& r) { return r.at; }, from, to) - usual;
  }

 private:
  struct Read {
    Clock::time_point at;
    size_t frames;
  };
  std::unique_ptr<ChildProcess> parec_;
  int in_ = -1;
  std::mutex lock_;
  std::string bytes_;
  std::vector<Read> reads_;
  std::thread reader_;
};

// When a thread of the test, asleep for a millisecond at a time, woke.
class Waker {
 public:
  Waker() : thread_([this] {
    while (!done_) {
      std::this_thread::sleep_for(milliseconds(1));
      wakes_.push_back(Clock::now());
    }
  }) {}
  ~Waker() { stop(); }
  void stop() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // The longest sleep that overlaps the span, in seconds (once stopped).
  double longestSleepIn(Clock::time_point from, Clock::time_point to) const {
    return longestGap(wakes_, [](Clock::time_point t) { return t; }, from, to);
  }

 private:
  std::atomic<bool> done_{false};
  std::vector<Clock::time_point> wakes_;
  std::thread thread_;
};

// A break in the recorded frames: at the recording's frame `at`, after
// `silent` silent frames, the frame numbered `after` follows `before`.
struct Dropout {
  size_t at, silent;
  uint64_t before, after;
};

// The breaks between the recording's first sound and its last.
std::vector<Dropout> dropoutsIn(const std::vector<int16_t>& samples) {
  std::vector<Dropout> out;
  const size_t frames = samples.size() / 2;
  auto silent = [&](size_t f) { return samples[2 * f] == 0 && samples[2 * f + 1] == 0; };
  size_t f = 0;
  while (f < frames && silent(f)) ++f;
  for (size_t last = f; f < frames; last = f) {
    for (++f; f < frames && silent(f);) ++f;
    if (f == frames) break;  // the recording ends in silence: the device closed
    const uint64_t before = NumberedFrames::number(&samples[2 * last]);
    const uint64_t after = NumberedFrames::number(&samples[2 * f]);
    if (f > last + 1 || after != before + 1) out.push_back({f, f - last - 1, before, after});
  }
  return out;
}

// A PulseAudio server of the test's own, its files in a private directory
// (and the clients', the test's among them: libpulse keeps a cookie in
// $HOME), a null sink at the device's format, and SDL's audio through it.
class AudioPulse : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"pulseaudio", "pactl", "parec"})
      if (!onPath(program)) GTEST_SKIP() << program << " is not installed (Debian's pulseaudio, pulseaudio-utils)";
    for (const char* name : {"HOME", "XDG_RUNTIME_DIR"})
      env_.push_back(std::make_unique<ScopedEnv>(name, dir_.path.string()));
    env_.push_back(std::make_unique<ScopedEnv>("PULSE_RUNTIME_PATH", dir_.file("runtime")));
    env_.push_back(std::make_unique<ScopedEnv>("PULSE_SERVER", "unix:" + dir_.file("native")));
    env_.push_back(std::make_unique<ScopedEnv>("SDL_AUDIODRIVER", "pulseaudio"));
    env_.push_back(std::make_unique<ScopedEnv>("PULSE_LATENCY_MSEC", nullptr));  // the device's own
    // It ends by itself a while after its last client, should the test not.
    server_ = started({"pulseaudio", "-n", "--daemonize=no", "--use-pid-file=no", "--exit-idle-time=20", "-L",
                       "module-native-protocol-unix auth-anonymous=1 socket=" + dir_.file("native"), "-L",
                       "module-null-sink sink_name=talvo rate=44100 format=s16le channels=2"},
                      dir_.file("server.log"));
    ASSERT_TRUE(within(seconds(20), [] { return !outputOf("pactl info").empty(); }))
        << "the server does not answer:\n"
        << readBytes(dir_.file("server.log"));
  }
  void TearDown() override { stopPlaying(); }

  // Opens the device with the input and starts it.
  void play(NumberedFrames* input) {
    ASSERT_TRUE(plat::detail::audioOpen());
    opened_ = true;
    plat::detail::setAudioInput(NumberedFrames::render, input);
    plat::detail::audioStart();
  }
  // Once it returns the input is no longer called.
  void stopPlaying() {
    plat::detail::setAudioInput(nullptr, nullptr);
    if (opened_) plat::detail::audioClose();
    opened_ = false;
  }

  // The server's buffer for the device's stream over a second once it
  // plays, in microseconds.
  static long bufferOfStream() {
    within(seconds(10), [] {
      const std::vector<long> now = bufferLatencies();
      return now.size() == 1 && now[0] > 0;
    });
    std::vector<long> seen;
    for (int i = 0; i < 5; ++i) {
      for (long usec : bufferLatencies()) seen.push_back(usec);
      std::this_thread::sleep_for(milliseconds(200));
    }
    return median(seen);
  }

  TempDir dir_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
  std::unique_ptr<ChildProcess> server_;
  bool opened_ = false;
};

// The server keeps 20 ms or more of the stream, and not so much that a sound
// lags what started it; a target the player sets is the one asked for.
TEST_F(AudioPulse, TheServerKeepsEnoughOfTheStreamOrWhatThePlayerAsks) {
  struct Case {
    const char* target;    // PULSE_LATENCY_MSEC, null for none
    long atLeast, atMost;  // microseconds
  };
  for (const Case& c : {Case{nullptr, 20000, 45000}, Case{"100", 45000, 110000}}) {
    SCOPED_TRACE(c.target ? c.target : "no PULSE_LATENCY_MSEC");
    ScopedEnv target("PULSE_LATENCY_MSEC", c.target);
    NumberedFrames input;
    play(&input);
    const long buffer = bufferOfStream();
    stopPlaying();
    EXPECT_GE(buffer, c.atLeast);
    EXPECT_LE(buffer, c.atMost);
  }
}

TEST_F(AudioPulse, HalfAMinuteOnBusyCoresHasNoDropout) {
  Recorder recorder(dir_.file("parec.log"));
  NumberedFrames input;
  play(&input);
  ASSERT_TRUE(within(seconds(10), [&] { return input.rendered > kRate / 2 && recorder.frames() > kRate; }))
      << readBytes(dir_.file("parec.log"));

  // The loops in a session of their own, as a build started from a terminal.
  Waker waker;
  std::vector<std::unique_ptr<ChildProcess>> busy;
  for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
    busy.push_back(started({"sh", "-c", "while :; do :; done"}, "/dev/null", -1, true));
  std::vector<long> buffers;
  const Clock::time_point busyFrom = Clock::now();
  for (const auto until = busyFrom + kBusy; Clock::now() < until;) {
    std::this_thread::sleep_for(seconds(3));
    for (long usec : bufferLatencies()) buffers.push_back(usec);
  }
  busy.clear();
  const Clock::time_point busyTo = Clock::now();
  waker.stop();
  std::this_thread::sleep_for(milliseconds(300));
  recorder.stop();
  stopPlaying();

  const std::vector<int16_t> samples = recorder.samples();
  ASSERT_GE(samples.size() / 2, static_cast<size_t>(kRate) * 20) << "the recording holds the half minute";
  const double buffer = median(buffers) / 1e6;
  ASSERT_GT(buffer, 0) << "pactl said no buffer for the stream";
  const double least = std::max(buffer, kLeastBuffer);

  // The longest each watcher saw held up: the device's rendering and the
  // test's thread from `from` to `to`, the server's delivery to parec from
  // `arrivedFrom` to `arrivedTo`.
  auto held = [&](Clock::time_point from, Clock::time_point to, Clock::time_point arrivedFrom,
                  Clock::time_point arrivedTo) {
    return std::vector<double>{input.fellBehind(from, to), waker.longestSleepIn(from, to),
                               recorder.longestPauseIn(arrivedFrom, arrivedTo)};
  };
  auto most = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
  const std::vector<Dropout> dropouts = dropoutsIn(samples);
  int unexplained = 0;
  std::string said;
  for (const Dropout& d : dropouts) {
    // The frames around the break, rendered and come.
    const Clock::time_point before = input.renderedAt(d.before), after = input.renderedAt(d.after);
    const Clock::time_point came = recorder.arrivalOf(d.at);
    const std::vector<double> h =
        held(before - seconds(1), after + milliseconds(100), came - milliseconds(500), came + milliseconds(50));
    const bool machine = most(h) >= least / 2;
    unexplained += !machine;
    char line[200];
    std::snprintf(line, sizeof line,
                  "%s frames %llu to %llu, %.1f ms silent: rendering %.0f ms behind, the test's thread %.0f ms "
                  "asleep, parec %.0f ms without sound\n",
                  machine ? "the machine's:" : "DROPOUT:", static_cast<unsigned long long>(d.before),
                  static_cast<unsigned long long>(d.after), d.silent * 1000.0 / kRate, h[0] * 1000, h[1] * 1000,
                  h[2] * 1000);
    said += line;
  }
  std::printf("The server's buffer %.1f ms; %zu dropouts, %d of them unexplained by the machine\n%s", buffer * 1000,
              dropouts.size(), unexplained, said.c_str());
  const double worst = most(held(busyFrom, busyTo, busyFrom, busyTo));
  if (unexplained > 0 && worst >= least)
    GTEST_SKIP() << "the machine held threads up for " << static_cast<int>(worst * 1000)
                 << " ms, longer than the server's buffer: " << unexplained
                 << " dropouts cannot be told from its own\n"
                 << said;
  EXPECT_EQ(unexplained, 0) << said;
}

}  // namespace

// SDL's PulseAudio driver leaves a few of libpulse's allocations behind at
// every start of SDL's audio.
extern "C" const char* __lsan_default_suppressions() { return "leak:libpulse.so\n"; }
