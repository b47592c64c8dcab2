/*
 * Keeps the per-name settings that decide whether a channel's entry is written, and turns an
 * allowed request into an entry on a stream that is built only when first needed. A request first
 * loads the settings file once per process, then checks the global switch and then the channel's
 * own record (or the defaults for a channel without one). Only when both pass does it take the
 * recursive log lock, get the stream from the sink on first use and tell the buffer which channel,
 * level and verbosity begins. Records live in a map whose nodes never move, so channels keep plain
 * pointers into it.
 */
#include "talvo/Log.h"

#include <atomic>

namespace talvo {
namespace {

// Picks the index of the most important flag that is set: flags 6 (warning and info) give 1, and 0
// or 4 give 2.
int level_index(unsigned levels) {
  if (levels & log_error_level) return 0;
  if (levels & log_warning_level) return 1;
  return 2;
}

// True until the first entry request of the process has read the settings.
std::atomic<bool> settings_pending{true};

}  // namespace

constinit LogSettings log_switch;
constinit LogSettings log_defaults;

// Thresholds only go up: with levels 5 and n = 3, thresholds {0, 9, 1} become {3, 9, 3}. Any
// change clears is_default, so apply_log_settings_to_all without all then leaves this record
// alone.
void LogSettings::raise_threshold(unsigned levels, int32_t n) {
  for (int i = 0; i < 3; ++i) {
    if ((levels & (1u << i)) && threshold[i] < n) {
      threshold[i] = n;
      is_default = 0;
    }
  }
}

// The threshold becomes n - 1 so that verbosity n itself is refused; n = 0 gives -1, which
// switches the chosen levels off.
int32_t LogSettings::lower_threshold(unsigned levels, int32_t n) {
  int32_t m = n - 1;
  for (int i = 0; i < 3; ++i) {
    if ((levels & (1u << i)) && m < threshold[i]) {
      threshold[i] = m;
      is_default = 0;
    }
  }
  return m;
}

std::map<std::string, LogSettings>& log_settings_map() {
  static std::map<std::string, LogSettings> map;
  return map;
}

LogSettings* find_log_settings(const std::string& name) {
  if (name == "!") return &log_switch;
  if (name == "*") return &log_defaults;
  auto& map = log_settings_map();
  auto it = map.find(name);
  return it == map.end() ? nullptr : &it->second;
}

LogSettings* log_settings_for(const std::string& name) {
  if (LogSettings* found = find_log_settings(name)) return found;
  // The new record is built by the copy constructor, which sets is_default to 1 even when the
  // defaults themselves were changed.
  return &log_settings_map().emplace(name, log_defaults).first->second;
}

void apply_log_settings_to_all(const LogSettings& settings, bool all) {
  for (auto& [name, record] : log_settings_map()) {
    // Assignment resets is_default to 1, so a record overwritten here follows later default
    // changes again.
    if (all || record.is_default) record = settings;
  }
}

std::recursive_mutex& log_lock() {
  static std::recursive_mutex lock;
  return lock;
}

LogStream* default_log_stream() {
  // The lock is recursive, so begin_entry, which already holds it while it calls the sink, can
  // reach this function again.
  std::lock_guard<std::recursive_mutex> hold(log_lock());
  static LogFileBuf buffer;
  // The log file path is read here on the first call only; the buffer opens the file at its first
  // flush, not here.
  static LogStream stream(&buffer, log_file_path().c_str(), AbstractFile::out | AbstractFile::trunc);
  return &stream;
}

const char* log_file_name() {
  // The unnamed info channel's stream stays null until that channel has produced its first allowed
  // entry.
  LogStream* stream = info_log.stream();
  return stream ? stream->buffer()->file_name().c_str() : nullptr;
}

void log_under_own_name() {
  std::lock_guard<std::recursive_mutex> hold(log_lock());
  // This takes effect only while the buffer has not opened its file yet.
  default_log_stream()->buffer()->use_own_name();
}

LogEntry::LogEntry(LogStream* stream)
    : stream_(stream), sentry_(stream ? new LogStream::Sentry(*stream) : nullptr) {}

LogChannel::LogChannel(const char* name, unsigned levels, int32_t verbosity)
    : sink_(default_log_stream),
      name_(name ? name : ""),
      settings_(log_settings_for(name_)),
      level_(level_index(levels)),
      verbosity_(verbosity) {}

LogChannel::LogChannel(LogStream* stream, unsigned levels, int32_t verbosity)
    : stream_(stream), level_(level_index(levels)), verbosity_(verbosity) {}

LogChannel::LogChannel(Sink sink, unsigned levels, int32_t verbosity)
    : sink_(sink), level_(level_index(levels)), verbosity_(verbosity) {}

LogEntry LogChannel::entry(int32_t verbosity) {
  // exchange lets exactly one caller run load_log_config; a concurrent request that loses the race
  // goes on with whatever settings are set at that moment.
  if (settings_pending.exchange(false)) load_log_config();
  // The switch is checked first; LogSwitchOff raises its disable count while the buffer opens or
  // writes its file, which refuses entries about the log's own failures.
  if (log_switch.disable > 0 || log_switch.threshold[level_] < verbosity) return LogEntry();
  // Channels built from a stream or a sink have no record and read log_defaults directly, so they
  // see later changes to "*" at once.
  const LogSettings& own = settings_ ? *settings_ : log_defaults;
  if (own.disable >= 1 || own.threshold[level_] < verbosity) return LogEntry();
  return begin_entry(name_.c_str(), level_, verbosity);
}

LogEntry LogChannel::begin_entry(const char* name, int level, int32_t verbosity) {
  std::lock_guard<std::recursive_mutex> hold(log_lock());
  // The sink is asked only while no stream is held; a null result is asked again on the next
  // entry.
  if (!stream_ && sink_) stream_ = sink_();
  if (!stream_) return LogEntry();
  LogEntry entry(stream_);
  stream_->buffer()->begin_entry(name, level, verbosity);
  return entry;
}

// The library's channels, in the order they are built.
LogChannel error_log(default_log_stream, log_error_level, 0);
LogChannel warning_log(default_log_stream, log_warning_level, 0);
LogChannel info_log(default_log_stream, log_info_level, 0);
namespace io {
LogChannel info_log("talvo.io", log_info_level, 0);
LogChannel warning_log("talvo.io", log_warning_level, 0);
LogChannel error_log("talvo.io", log_error_level, 0);
}  // namespace io
LogChannel exception_log("exception", log_error_level, 0);
LogChannel assertion_error_log("assertion", log_error_level, 0);
LogChannel assertion_info_log("assertion", log_info_level, 0);

}  // namespace talvo
