// Bytes and names brought to disk through descriptors.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace plat {

// Writes all `count` bytes to the descriptor, through interrupted and short
// writes. False with errno when a write fails, EIO when one writes nothing.
bool writeAll(int fd, const void* bytes, size_t count);

// writeAll, where the test API's "WriteFile" faults stand for a full disk or
// a failing device: 0 or errno.
int writeFileBytes(int fd, const void* bytes, size_t count);
// The same at the file's offset `at`, whatever the descriptor's own.
int writeFileBytesAt(int fd, long long at, const void* bytes, size_t count);

// Brings a directory's names to disk: 0, or the errno of a sync that failed
// (the test API's "fsync directory" faults). A directory that cannot be
// opened, and a file system that syncs no directory (EINVAL) or is read-only
// (EROFS), give 0: there is nothing to bring to disk.
int syncDirectory(const std::string& dir);

// Brings a file's bytes to disk: 0, or the errno of a sync that failed. The
// test API's "fsync delay" faults make the sync wait their result in
// milliseconds first, as a slow disk does (a USB stick, a busy disk, a
// network home).
int syncFile(int fd);

// A whole-file write under way (WriteWholeFileA, ReplaceFileA), from the
// guard's making to its end: the process's end at its display's loss waits
// for it (x11_display_loss.h). The writer names the file once it knows it
// (`of`, the host path) and gives the write's end (`ended`: 0 when the file
// was written, else the last error the write fails with, whose words are
// taken on the writer's thread); the write is under way no more from then.
class WholeWrite {
 public:
  WholeWrite();
  ~WholeWrite();
  WholeWrite(const WholeWrite&) = delete;
  WholeWrite& operator=(const WholeWrite&) = delete;
  void of(const std::string& path);
  void ended(int error);

 private:
  std::string path_;
  bool ended_ = false;
};

// From now on the end of each whole-file write is said (a notice): the file,
// and whether it was written or is as it was. For a process on its way out,
// whose player learns so what it kept. A write that ends while the process's
// end waits for it (stopWholeWrites) is said by tellWholeWriteEnds, so that
// the line comes after what the waiting one says.
void sayWholeWriteEnds();
// Every such end so far, in order, as said.
std::vector<std::string> wholeWriteEnds();
// Says the ends not said yet.
void tellWholeWriteEnds();

// For the process's end: holds back every whole-file write that would begin
// from now on (the process ends), and gives the files of those under way
// ("" for one that has not named its file yet).
std::vector<std::string> stopWholeWrites();
// Waits until no whole-file write is under way, at most `most`. True when
// none is.
bool waitWholeWrites(std::chrono::milliseconds most);

// The system's text of an errno ("Permission denied").
std::string errnoText(int error);

// The errno of a fault the test API injected into the file step `op`
// (platform/test_api.h: failNext), used up; 0 when none is pending.
int injectedFault(const char* op);

}  // namespace plat
