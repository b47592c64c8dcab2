// The process's SDL audio device, the mix of one period, the second input,
// the keeper that replaces a lost device, and the test API's manual audio
// clock.
#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/audio/audio.h"
#include "platform/kernel/notice_line.h"
#include "platform/test_api.h"

namespace plat::detail {

namespace {

using Clock = std::chrono::steady_clock;

// How often an open device's state is looked at, how often a lost one is
// tried again, and the step of the unheard mix meanwhile.
constexpr auto kWatch = std::chrono::milliseconds(250);
constexpr auto kRetry = std::chrono::seconds(1);
constexpr auto kQuietStep = std::chrono::milliseconds(10);
// How long an open waits at most for the device's first call (a driver whose
// thread never calls does not hold up the start for longer).
constexpr auto kFirstCallLimit = std::chrono::seconds(5);
enum : int { kNotAwaited, kAwaited, kCalled };

// The sound a PulseAudio server is asked to keep queued for the stream, in
// milliseconds. SDL asks it for one period (12 ms), of which the server holds
// 6 to 9 ms: less than a desktop busy with a build or a browser keeps the
// device's thread waiting, and the sound breaks up. Asked for 40 ms, the
// server holds about 30 ms, and a sound the mixer starts reaches the output
// some 35 ms later, still with the click that started it.
constexpr const char* kPulseLatencyMs = "40";

struct Device {
  std::mutex lock;  // the device lock: the voices and their state
  std::vector<AudioVoice*> voices;

  std::mutex inputLock;
  AudioRenderFn input = nullptr;
  void* inputUser = nullptr;
  std::vector<int16_t> inputFrames = std::vector<int16_t>(2 * kAudioPeriod);

  // Users, the SDL device, the clock mode and the keeper's state; the keeper
  // renders under it while the device is lost.
  std::mutex openLock;
  std::condition_variable wake;  // the keeper's
  int users = 0;
  bool sdlAudio = false;  // SDL's audio subsystem is held for the users
  SDL_AudioDeviceID sdl = 0;
  std::string driver;  // SDL's driver of the device, kept for reopening it
  bool started = false;
  bool manual = false;
  bool keeper = false;    // the keeper thread was started
  bool keeperUp = false;  // ... and runs its loop
  bool lost = false;      // the users' device is gone; the keeper stands in
  bool away = false;      // the test API took the device away
  bool added = false;     // a device came: the keeper tries it at once
  std::string refusal;    // the last failure said; cleared when a device opens

  // An open waiting for the device's first call; the calls meanwhile are
  // silent (openDefault).
  std::atomic<int> awaitingCall{kNotAwaited};
};

// Lives for the process: threads still running at exit meet a live device.
Device& device() {
  static Device* d = new Device;
  return *d;
}

void renderPeriod(int16_t* out, int count) {
  Device& d = device();
  int32_t acc[2 * kAudioPeriod] = {};
  {
    std::lock_guard<std::mutex> hold(d.lock);
    for (AudioVoice* v : d.voices) mixVoice(*v, acc, count);
  }
  {
    std::lock_guard<std::mutex> hold(d.inputLock);
    if (d.input) {
      std::fill_n(d.inputFrames.begin(), 2 * count, int16_t{0});
      d.input(d.inputUser, d.inputFrames.data(), count);
      for (int i = 0; i < 2 * count; ++i) acc[i] += d.inputFrames[i];
    }
  }
  for (int i = 0; i < 2 * count; ++i) out[i] = static_cast<int16_t>(std::clamp(acc[i], -32768, 32767));
}

void render(int16_t* out, int frames) {
  while (frames > 0) {
    int n = std::min(frames, kAudioPeriod);
    renderPeriod(out, n);
    out += 2 * n;
    frames -= n;
  }
}

void SDLCALL deviceCallback(void*, Uint8* stream, int bytes) {
  Device& d = device();
  if (d.awaitingCall.load() != kNotAwaited) {
    std::memset(stream, 0, static_cast<size_t>(bytes));
    int awaited = kAwaited;
    d.awaitingCall.compare_exchange_strong(awaited, kCalled);
    return;
  }
  render(reinterpret_cast<int16_t*>(stream), bytes / 4);
}

// libpulse takes a stream's target latency from PULSE_LATENCY_MSEC as it
// connects the stream; a value the player set is kept. Set before SDL's
// audio starts, so no thread of its reads the environment meanwhile; once
// the variable is there, setting it again changes nothing.
void askPulseForLatency() { setenv("PULSE_LATENCY_MSEC", kPulseLatencyMs, 0); }

void dropAlsaError(const char*, int, const char*, int, const char*, ...) {}

// ALSA's library writes its own lines to stderr on a machine without a
// sound card (a dozen for every try of its default device); SDL's reason
// says it once. The handler goes into the library SDL loads (the same
// shared object, held open here so it keeps the handler; looked up, so the
// build needs no ALSA headers).
void quietAlsa() {
  static const bool done = [] {
    using Handler = void (*)(const char* file, int line, const char* function, int error, const char* format, ...);
    using SetHandler = int (*)(Handler);
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    auto set = alsa ? reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")) : nullptr;
    if (set) set(dropAlsaError);
    return true;
  }();
  (void)done;
}

SDL_AudioDeviceID openPaused() {
  SDL_AudioSpec want{};
  want.freq = kAudioRate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = kAudioPeriod;
  want.callback = deviceCallback;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to whatever the hardware plays. The
  // default output, not a named one, so the stream follows the desktop's
  // choice of output.
  return SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
}

// Opens the default output, paused, once the thread that calls the device
// (SDL's, or its driver's) runs: it has made a call, silent. A thread still
// starting allocates (a sanitizer's runtime sets up its state first); were
// the program to fork then, as SDL does for its X11 message box, the child
// could find a lock of an allocator that is not fork-safe (such as
// AddressSanitizer's) held for good, and the box would never show.
SDL_AudioDeviceID openDefault() {
  Device& d = device();
  d.awaitingCall.store(kAwaited);
  const SDL_AudioDeviceID id = openPaused();
  if (id != 0) {
    SDL_PauseAudioDevice(id, 0);
    const auto until = Clock::now() + kFirstCallLimit;
    while (d.awaitingCall.load() == kAwaited && Clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    SDL_PauseAudioDevice(id, 1);  // no call is under way once it returns
  }
  d.awaitingCall.store(kNotAwaited);
  return id;
}

// SDL's drivers that it tries in turn when none is named, up to the one
// given (all of them for none).
std::string driversTried(const std::string& upTo = "") {
  std::string out;
  for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
    const std::string name = SDL_GetAudioDriver(i);
    if (name == upTo) break;
    if (name == "disk" || name == "dummy") continue;  // only when named
    out += (out.empty() ? "" : ", ") + name;
  }
  return out;
}

constexpr const char* kWithout = ". The game plays on without sound effects and music.";

// Opens SDL's audio and its default output for the first user; on failure
// *line says what was tried and SDL's reason.
bool openSdl(Device& d, std::string* line) {
  if (d.away) {
    *line = "No sound: the audio device was taken away" + std::string(kWithout);
    return false;
  }
  quietAlsa();
  askPulseForLatency();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    const char* named = std::getenv("SDL_AUDIODRIVER");
    *line = named && *named ? "No sound: SDL could not start the audio driver \"" + std::string(named) +
                                  "\" that SDL_AUDIODRIVER names: " + SDL_GetError()
                            : "No sound: SDL could start none of its audio drivers (" + driversTried() +
                                  "): " + SDL_GetError();
    *line += kWithout;
    return false;
  }
  d.driver = SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "";
  d.sdl = openDefault();
  if (d.sdl == 0) {
    const char* named = std::getenv("SDL_AUDIODRIVER");
    const std::string before = named && *named ? "" : driversTried(d.driver);
    *line = "No sound: SDL's audio driver \"" + d.driver + "\"" +
            (before.empty() ? "" : " (" + before + " did not start)") +
            " could not open the default output: " + SDL_GetError() + kWithout;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  d.sdlAudio = true;
  return true;
}

// The driver started anew (a sound server that went away takes its
// connections with it) and its default output opened; under openLock.
bool reopen(Device& d) {
  if (d.away || SDL_AudioInit(d.driver.c_str()) != 0) return false;
  d.sdl = openDefault();
  if (d.sdl == 0) return false;
  SDL_PauseAudioDevice(d.sdl, d.started ? 0 : 1);
  return true;
}

// Says a line with openLock released.
void sayUnlocked(std::unique_lock<std::mutex>& hold, const std::string& line) {
  hold.unlock();
  notice(line);
  hold.lock();
}

// The keeper: watches the open device; once it has stopped, closes it, runs
// the mix in real time in its place (its output unheard) and tries the
// default output every second, or at once when a device comes.
void keep(Device& d) {
  std::unique_lock<std::mutex> hold(d.openLock);
  d.keeperUp = true;
  d.wake.notify_all();
  std::vector<int16_t> scratch;
  Clock::time_point lostAt, tried;
  uint64_t rendered = 0;  // frames rendered since the loss
  for (;;) {
    if (!d.lost) {
      if (d.sdl == 0) {
        d.wake.wait(hold);
        continue;
      }
      d.wake.wait_for(hold, kWatch);
      if (d.sdl == 0 || d.manual || (!d.away && SDL_GetAudioDeviceStatus(d.sdl) != SDL_AUDIO_STOPPED)) continue;
      SDL_CloseAudioDevice(d.sdl);
      d.sdl = 0;
      d.lost = true;
      d.added = false;
      lostAt = tried = Clock::now();
      rendered = 0;
      sayUnlocked(hold, "Sound lost: the output of SDL's audio driver \"" + d.driver +
                            "\" stopped (its sound server went away, or the device was removed). The game "
                            "plays on silently and tries it again every second.");
      continue;
    }
    d.wake.wait_for(hold, kQuietStep);
    if (!d.lost) continue;  // the last user closed the device
    const Clock::time_point now = Clock::now();
    if (d.started && !d.manual) {
      const auto since = std::chrono::duration_cast<std::chrono::microseconds>(now - lostAt).count();
      const uint64_t due = static_cast<uint64_t>(since) * kAudioRate / 1000000;
      // After a stall (a suspended process) the mix moves on a second at most.
      if (due > rendered + kAudioRate) rendered = due - kAudioRate;
      if (due > rendered) {
        const int frames = static_cast<int>(due - rendered);
        scratch.resize(2 * static_cast<size_t>(frames));
        render(scratch.data(), frames);
        rendered = due;
      }
    }
    if (!d.added && now - tried < kRetry) continue;
    d.added = false;
    tried = now;
    if (!reopen(d)) continue;
    d.lost = false;
    sayUnlocked(hold, "Sound back: SDL's audio driver \"" + d.driver + "\" plays the default output again.");
  }
}

}  // namespace

std::mutex& audioLock() { return device().lock; }

void audioAttach(AudioVoice* voice) { device().voices.push_back(voice); }

void audioDetach(AudioVoice* voice) { std::erase(device().voices, voice); }

bool audioOpen() {
  Device& d = device();
  std::unique_lock<std::mutex> hold(d.openLock);
  if (d.users == 0 && !d.manual) {
    std::string line;
    if (!openSdl(d, &line)) {
      if (line == d.refusal) return false;
      d.refusal = line;
      sayUnlocked(hold, line);
      return false;
    }
    d.refusal.clear();
    if (!d.keeper) {
      d.keeper = true;
      std::thread([&d] { keep(d); }).detach();
      // Its start is over before the caller goes on: a thread still starting
      // (allocating its own state) when the program forks (SDL's message
      // boxes run in a forked process) can leave the child's allocator
      // locked where the allocator is not fork-safe (the sanitizers').
      d.wake.wait(hold, [&d] { return d.keeperUp; });
    }
    d.wake.notify_all();
  }
  ++d.users;
  return true;
}

void audioClose() {
  Device& d = device();
  std::lock_guard<std::mutex> hold(d.openLock);
  if (d.users == 0 || --d.users > 0) return;
  d.started = false;
  d.lost = false;
  if (d.sdl != 0) {
    SDL_CloseAudioDevice(d.sdl);
    d.sdl = 0;
  }
  if (d.sdlAudio) {
    d.sdlAudio = false;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  d.wake.notify_all();
}

void audioStart() {
  Device& d = device();
  std::lock_guard<std::mutex> hold(d.openLock);
  d.started = true;
  if (d.sdl != 0 && !d.manual) SDL_PauseAudioDevice(d.sdl, 0);
}

void setAudioInput(AudioRenderFn render, void* user) {
  Device& d = device();
  std::lock_guard<std::mutex> hold(d.inputLock);
  d.input = render;
  d.inputUser = user;
}

}  // namespace plat::detail

namespace plat::test {

void setManualAudioClock(bool on) {
  auto& d = plat::detail::device();
  std::lock_guard<std::mutex> hold(d.openLock);
  d.manual = on;
  if (d.sdl != 0) SDL_PauseAudioDevice(d.sdl, on || !d.started ? 1 : 0);
}

std::vector<int16_t> renderAudio(int frames) {
  std::vector<int16_t> out(2 * static_cast<size_t>(std::max(frames, 0)));
  plat::detail::render(out.data(), std::max(frames, 0));
  return out;
}

void takeAudioDevice() {
  auto& d = plat::detail::device();
  std::lock_guard<std::mutex> hold(d.openLock);
  d.away = true;
  d.wake.notify_all();
}

void giveAudioDeviceBack() {
  auto& d = plat::detail::device();
  std::lock_guard<std::mutex> hold(d.openLock);
  d.away = false;
  d.added = true;
  d.wake.notify_all();
}

}  // namespace plat::test
