/*
 * Collects log text per entry and writes it out as prefixed, indented blocks, both to an attached
 * debugger and to a file that is opened only at the first flush; also sets the rules that choose
 * where that file goes. begin_entry sets the prefix for the next block. overflow and sync both end
 * in flush_lines, which opens the file through open_log_file when needed, formats the block and
 * resets the put area. Opening walks the directories in open_in_search_dirs and hands each one to
 * open_rotating or open_own. Both of those fall back to the numbered names of create_unique_file.
 */
#include "talvo/LogFile.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/win32.h"
#include "talvo/Log.h"

namespace talvo {
namespace {

// The executable's path, or "" when it cannot be had.
std::string module_file_name() {
  HMODULE module = GetModuleHandleA(nullptr);
  if (!module) return std::string();
  std::vector<char> buffer(MAX_PATH + 1);
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    DWORD n = GetModuleFileNameA(module, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::string();
    // A result equal to the buffer size means the path was cut; the buffer doubles from MAX_PATH +
    // 1 until the path fits.
    if (n < buffer.size() && GetLastError() != ERROR_INSUFFICIENT_BUFFER) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

std::string temp_directory() {
  std::vector<char> buffer(MAX_PATH + 1);
  for (;;) {
    DWORD n = GetTempPathA(static_cast<DWORD>(buffer.size()), buffer.data());
    if (n == 0) return std::string();
    if (n < buffer.size()) return std::string(buffer.data(), n);
    // When the buffer is too small, GetTempPathA returns the size it needs including the
    // terminator, so one resize is enough.
    buffer.resize(n + 1);
  }
}

size_t last_separator(const std::string& path) { return path.find_last_of("\\/"); }

std::string module_base_name() {
  std::string path = module_file_name();
  if (path.empty()) return "_talvo";
  size_t sep = last_separator(path);
  std::string name = sep == std::string::npos ? path : path.substr(sep + 1);
  size_t dot = name.rfind('.');
  // Only the last extension goes: "tool.v2.exe" gives "tool.v2".
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

std::string base36(unsigned n) {
  std::string digits;
  do {
    // Digits are put in front of the others, so 37 gives "11" and 0 gives "0".
    digits.insert(digits.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[n % 36]);
    n /= 36;
  } while (n != 0);
  return digits;
}

std::string with_separator(const std::string& directory) {
  if (directory.empty() || directory.back() == '\\' || directory.back() == '/') return directory;
  return directory + '\\';
}

bool open_path(File& file, const std::string& path, uint32_t mode, std::string* opened) {
  if (!file.open(path.c_str(), mode)) return false;
  if (opened) *opened = path;
  return true;
}

// A log opened elsewhere than in the program's directory (which takes no new
// file: a shared install, a read-only medium) is said on stderr, once, since
// the player looks for it there.
void say_where_it_went(const std::string& opened) {
  const std::string program = module_file_name();
  const size_t sep = last_separator(program);
  if (sep == std::string::npos) return;
  const std::string beside = program.substr(0, sep + 1);
  // The log counts as beside the program only when it begins with the program's directory and has
  // its last separator at the same position, so a file in a subdirectory still prints the message.
  if (opened.compare(0, beside.size(), beside) == 0 && last_separator(opened) == sep) return;
  std::fprintf(stderr, "This run's log is '%s', not beside the program in '%s'.\n", opened.c_str(), beside.c_str());
}

}  // namespace

LogFileBuf::LogFileBuf() : debugger_(IsDebuggerPresent() != FALSE) {}

LogFileBuf::~LogFileBuf() = default;

void LogFileBuf::set_file(const char* name, uint32_t mode) {
  if (name && *name) {
    file_name_ = name;
    file_mode_ = mode;
  } else {
    file_name_.clear();
    file_mode_ = 0;
  }
}

std::string LogFileBuf::line_prefix() const {
  std::string prefix;
  if (channel_) {
    prefix += '[';
    prefix += channel_;
    prefix += "] ";
  }
  if (level_ == 0) prefix += "error: ";
  if (level_ == 1) prefix += "warning: ";
  return prefix;
}

void LogFileBuf::begin_entry(const char* channel, int level, int32_t verbosity) {
  // Pending text is flushed first only when the channel or the level changes. A new entry of the
  // same channel and level keeps buffering with the earlier text, which is then written under one
  // prefix.
  if (pptr() > pbase()) {
    // Null channel pointers compare as "", so a channel without a name and one with an empty name
    // never force a flush against each other.
    const char* now = channel_ ? channel_ : "";
    const char* next = channel ? channel : "";
    if (level != level_ || std::strcmp(now, next) != 0) flush_lines(traits_type::eof());
  }
  channel_ = channel;
  level_ = level;
  verbosity_ = verbosity;
  prefix_ = line_prefix();
  prefix_pending_ = true;
  // The prefix itself starts the next line, so no indentation is due.
  line_start_ = false;
}

LogFileBuf::int_type LogFileBuf::overflow(int_type c) {
  // Without the out bit, which a stream given a file name always sets, every character is refused
  // and the stream fails.
  if (!(file_mode_ & AbstractFile::out)) return traits_type::eof();
  if (!line_) {
    // The first overflow only allocates a page-sized put area and stores c; nothing is written
    // until a later overflow or sync.
    line_size_ = AbstractFile::page_size;
    line_.reset(new char[line_size_]);
    // The last two bytes take the character that triggers a flush and the
    // terminating NUL.
    setp(line_.get(), line_.get() + line_size_ - 2);
    // EOF here returns 0, which is not EOF, so the stream does not treat the call as failed.
    if (traits_type::eq_int_type(c, traits_type::eof())) return 0;
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
  }
  return flush_lines(c);
}

int LogFileBuf::sync() { return flush_lines(traits_type::eof()) == -1 ? -1 : 0; }

LogFileBuf::int_type LogFileBuf::flush_lines(int_type c) {
  const bool is_eof = traits_type::eq_int_type(c, traits_type::eof());
  char* end = pptr();
  // c goes into one of the two bytes that setp keeps back, and the NUL goes into the other.
  if (!is_eof) *end++ = traits_type::to_char_type(c);
  const char* text = pbase();
  // With nothing pending and EOF, the call returns 0 without opening the file.
  if (end == text) return is_eof ? 0 : c;
  *end = '\0';

  if (!file_.is_open() && !file_name_.empty()) {
    // Opening can log, since create_unique_file writes to info_log, so the switch stays off to
    // keep those entries out of this half-built buffer.
    LogSwitchOff off;
    std::string opened;
    if (open_log_file(file_, file_name_, file_mode_, &opened, own_name_)) {
      // This compares before the assignment below, so the main log is found by its original name.
      if (file_name_ == log_file_path()) say_where_it_went(opened);  // the main log
      file_name_ = opened;
    } else {
      file_name_.clear();  // no later flush tries again
    }
  }

  const size_t width = prefix_.size();
  std::string out;
  out.reserve(static_cast<size_t>(end - text) + width + 16);
  // The first block of an entry gets the prefix. A block that begins after the previous one ended
  // with a newline gets spaces of the prefix's width instead, so continuation lines line up under
  // the text.
  if (prefix_pending_) {
    out = prefix_;
    prefix_pending_ = false;
  } else if (line_start_) {
    out.assign(width, ' ');
    line_start_ = false;
  }
  for (const char* p = text; p < end; ++p) {
    out += *p;
    // An inner newline is followed by indentation, but a final one is not; its indentation waits
    // for the next block through line_start_. With the prefix "[io] error: " (12 characters) and
    // the text "a\nb\n", out is the prefix, "a\n", 12 spaces and "b\n".
    if (*p == '\n' && p + 1 < end) out.append(width, ' ');
  }
  if (end[-1] == '\n') line_start_ = true;

  bool written = false;
  if (debugger_) {
    // Info text does not go to the debugger, but it still counts as written while one is attached,
    // so info does not fail the stream there.
    if (level_ == 0 || level_ == 1) OutputDebugStringA(out.c_str());
    written = true;
  }
  if (file_.is_open()) {
    // A failing write reports itself on a channel that may be this very
    // buffer; the log stays silent meanwhile.
    LogSwitchOff off;
    if (file_.write_text(out.data(), static_cast<int32_t>(out.size())) > 0) written = true;
  }
  // The put area is reset even when nothing was written, so text that failed is dropped and not
  // tried again.
  setp(line_.get(), line_.get() + line_size_ - 2);
  if (!written) return -1;
  return is_eof ? 0 : c;
}

LogStream::LogStream(LogFileBuf* buffer, const char* file_name, uint32_t mode)
    : std::ostream(buffer), buffer_(buffer) {
  // The out bit is forced, so a named stream accepts text.
  buffer->set_file(file_name, mode | AbstractFile::out);
  setf(std::ios_base::left, std::ios_base::adjustfield);
}

LogStream::LogStream(LogFileBuf* buffer) : std::ostream(buffer), buffer_(buffer) {
  setf(std::ios_base::left, std::ios_base::adjustfield);
}

const std::string& log_file_path() {
  static const std::string path = module_base_name() + ".log";
  return path;
}

const std::string& log_config_path() {
  static const std::string path = module_base_name() + ".log.ini";
  return path;
}

bool open_in_search_dirs(File& file, const std::string& path, uint32_t mode, OpenInDirectory open,
                         std::string* opened) {
  // A file that is already open is left as it is, and the call reports failure.
  if (file.is_open()) return false;
  const bool reading = (mode & AbstractFile::in) != 0;
  size_t sep = last_separator(path);
  // "logs\app.log" splits into directory "logs", name "app" and extension ".log".
  std::string directory = sep == std::string::npos ? std::string() : path.substr(0, sep);
  std::string name = sep == std::string::npos ? path : path.substr(sep + 1);
  std::string extension;
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) {
    extension = name.substr(dot);
    name.erase(dot);
  }

  if (!directory.empty()) {
    if (open(file, directory, name, extension, mode, opened)) return true;
    // For a read, the first directory tried is the only one, so a settings file is never taken
    // from the temporary or current directory when the path or the program gives a directory.
    if (reading) return false;
  }
  std::string program = module_file_name();
  size_t program_sep = last_separator(program);
  if (program_sep != std::string::npos) {
    if (open(file, program.substr(0, program_sep + 1), name, extension, mode, opened)) return true;
    if (reading) return false;
  }
  std::string temp = temp_directory();
  if (!temp.empty() && open(file, temp, name, extension, mode, opened)) return true;
  // The current directory is the last resort, tried even when the temporary directory is unknown.
  return open(file, ".\\", name, extension, mode, opened);
}

bool open_rotating(File& file, const std::string& directory, const std::string& name,
                   const std::string& extension, uint32_t mode, std::string* opened) {
  const std::string dir = with_separator(directory);
  std::string path = dir + name + extension;
  // Any mode with the write or truncate bit moves an existing file aside before opening.
  if ((mode & (AbstractFile::out | AbstractFile::trunc)) && file_exists(path.c_str())) {
    // The system's remove and rename: a log another instance holds open is
    // neither removed nor moved (no open shares deleting), and the open
    // below then goes on to a name of its own. The previous log goes only
    // with the move that replaces it, so that it stays while the log is
    // held; a replace refused otherwise (a read-only previous log) is a
    // remove and a move.
    const std::string previous = dir + name + ".prev" + extension;
    if (!MoveFileExA(path.c_str(), previous.c_str(), MOVEFILE_REPLACE_EXISTING) &&
        GetLastError() != ERROR_SHARING_VIOLATION) {
      DeleteFileA(previous.c_str());
      MoveFileExA(path.c_str(), previous.c_str(), 0);
    }
  }
  if (open_path(file, path, mode, opened)) return true;
  // A read never falls back to numbered names.
  if (mode & AbstractFile::in) return false;
  return create_unique_file(file, dir, name + "_", extension, mode, opened);
}

bool create_unique_file(File& file, const std::string& directory, const std::string& base,
                        const std::string& extension, uint32_t mode, std::string* opened) {
  // The counter runs from 1 to 101, so the names run from base + "1" to base + "2t".
  for (unsigned counter = 1; counter <= 101; ++counter) {
    // Each retry writes a line to info_log; while the buffer is opening its own file the switch is
    // off and these lines are refused.
    if (counter > 1) info_log << "can't create unique file, trying again" << std::endl;
    if (open_path(file, directory + base + base36(counter) + extension, mode | AbstractFile::unheld, opened))
      return true;
  }
  return file.is_open();
}

namespace {

bool open_own(File& file, const std::string& directory, const std::string& name, const std::string& extension,
              uint32_t mode, std::string* opened) {
  // Unlike open_rotating, this tries no plain name and moves nothing aside; it goes straight to
  // numbered names.
  return create_unique_file(file, with_separator(directory), name + "_", extension, mode, opened);
}

}  // namespace

bool open_log_file(File& file, const std::string& name, uint32_t mode, std::string* opened, bool own_name) {
  return open_in_search_dirs(file, name, mode, own_name ? open_own : open_rotating, opened);
}

}  // namespace talvo
