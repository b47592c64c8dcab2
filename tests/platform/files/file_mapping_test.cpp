// Share modes between the opens of the process and of other processes, also
// under other programs' locks and in a process forked without exec, file
// mappings and views, and shared stream opens.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files/file_share_across.h"
#include "platform/test_api.h"
#include "platform/win32.h"
#include "support/child_process.h"
#include "support/other_program_locks.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr DWORD R = GENERIC_READ, W = GENERIC_WRITE, RW = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE, SRW = FILE_SHARE_READ | FILE_SHARE_WRITE;

HANDLE open(const std::string& path, DWORD access, DWORD share, DWORD creation = OPEN_EXISTING) {
  return CreateFileA(path.c_str(), access, share, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
}

int64_t sizeOf(HANDLE h) {
  LARGE_INTEGER size;
  return GetFileSizeEx(h, &size) ? size.QuadPart : -1;
}

struct SecondOpen {
  DWORD access1, share1, access2, share2;
  bool allowed;
};
constexpr SecondOpen kSecondOpens[] = {
    {R, SR, R, SR, true},     // two readers
    {R, SR, RW, SRW, false},  // the reader does not share writing
    {RW, 0, R, SRW, false},   // no sharing at all
    {W, SR, R, SRW, true},    // a log file being read while written
    {W, SR, W, SR, false},    // two writers
    {R, SRW, W, SW, false},   // the writer must share the reader's reading
    {R, SRW, W, SRW, true},
    {0, 0, RW, SRW, true},    // an open without access claims nothing
};

// One open of a file, held by a process of its own until the object ends.
class HeldElsewhere {
 public:
  // Only a hang: an open that reads a long table of locks may take a loaded
  // machine more than 10 s.
  static constexpr int kOpeningMs = 120000;

  HeldElsewhere(const std::string& path, DWORD access, DWORD share) {
    opened_ = process_.run(
                  [&] {
                    if (!ChildProcess::say(open(path, access, share) != INVALID_HANDLE_VALUE ? "opened" : "refused"))
                      return 1;
                    ChildProcess::untilInputEnds();
                    return 0;
                  },
                  ChildProcess::talking()) &&
              process_.line(kOpeningMs) == "opened";
  }
  ~HeldElsewhere() {
    process_.endInput();
    process_.wait();
  }
  bool opened() const { return opened_; }

 private:
  ChildProcess process_;
  bool opened_ = false;
};

// No lock of another program, and each kind of whole-file lock another
// program may hold (taken before the opens, so the system names it first).
std::vector<const WholeFileLock*> otherProgramLockKinds() {
  std::vector<const WholeFileLock*> kinds = {nullptr};
  for (const WholeFileLock& k : kWholeFileLocks) kinds.push_back(&k);
  return kinds;
}

const char* whatOf(const WholeFileLock* other) { return other ? other->what : "no other program's lock"; }

// Whatever another program's whole-file locks, the opens of files in `dir`
// meet each other as without them. Under an exclusive one, no open can mark
// the file for other processes: those rows are left out.
void secondOpensMeetTheFirst(const std::string& dir) {
  const std::string path = dir + "/f.dat";
  writeBytes(path, "contents");
  for (const WholeFileLock* otherProgram : otherProgramLockKinds()) {
    std::optional<OtherProgramLocks> locks;
    if (otherProgram) locks.emplace(std::vector<std::string>{path}, *otherProgram);
    ASSERT_TRUE(!locks || locks->held()) << whatOf(otherProgram);
    for (bool elsewhere : {false, true}) {
      if (elsewhere && otherProgram && otherProgram->exclusive()) continue;
      for (const SecondOpen& c : kSecondOpens) {
        SCOPED_TRACE(testing::Message() << whatOf(otherProgram) << ", "
                                        << (elsewhere ? "held by another process: " : "held here: ") << std::hex
                                        << c.access1 << " " << c.share1 << " / " << c.access2 << " " << c.share2);
        {
          HANDLE first = elsewhere ? INVALID_HANDLE_VALUE : open(path, c.access1, c.share1);
          std::optional<HeldElsewhere> other;
          if (elsewhere) other.emplace(path, c.access1, c.share1);
          ASSERT_TRUE(elsewhere ? other->opened() : first != INVALID_HANDLE_VALUE);
          HANDLE second = open(path, c.access2, c.share2);
          EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.allowed);
          if (second != INVALID_HANDLE_VALUE) {
            CloseHandle(second);
          } else {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
          }
          if (first != INVALID_HANDLE_VALUE) CloseHandle(first);
        }
        // Closed, or its process ended, the claim is gone.
        HANDLE again = open(path, RW, 0);
        EXPECT_NE(again, INVALID_HANDLE_VALUE);
        CloseHandle(again);
      }
    }
  }
}

// No open shares deleting: a file in `dir` held open, here or by another
// process, is neither deleted, nor moved, nor replaced by a move, and is
// whole after; once nobody holds it, it is. Other programs' whole-file locks
// on both files change nothing (under an exclusive one, no open of another
// process can mark the file: those rows are left out).
void aFileHeldOpenIsNeitherDeletedNorMoved(const std::string& dir) {
  const std::string path = dir + "/game.log", moved = dir + "/game.prev.log";
  for (const WholeFileLock* otherProgram : otherProgramLockKinds()) {
    for (bool elsewhere : {false, true}) {
      if (elsewhere && otherProgram && otherProgram->exclusive()) continue;
      for (DWORD access : {R, W}) {
        SCOPED_TRACE(testing::Message() << whatOf(otherProgram) << ", "
                                        << (elsewhere ? "held by another process, " : "held here, ") << std::hex
                                        << access);
        writeBytes(path, "held");
        writeBytes(moved, "before");
        std::optional<OtherProgramLocks> locks;
        if (otherProgram) locks.emplace(std::vector<std::string>{path, moved}, *otherProgram);
        ASSERT_TRUE(!locks || locks->held());
        {
          HANDLE here = elsewhere ? INVALID_HANDLE_VALUE : open(path, access, SR);
          std::optional<HeldElsewhere> other;
          if (elsewhere) other.emplace(path, access, SR);
          ASSERT_TRUE(elsewhere ? other->opened() : here != INVALID_HANDLE_VALUE);
          EXPECT_FALSE(DeleteFileA(path.c_str()));
          EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
          EXPECT_FALSE(MoveFileExA(path.c_str(), (dir + "/elsewhere.log").c_str(), 0));
          EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
          EXPECT_FALSE(MoveFileExA(moved.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
          EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
          EXPECT_EQ(readBytes(path), "held");
          EXPECT_EQ(readBytes(moved), "before");
          if (here != INVALID_HANDLE_VALUE) CloseHandle(here);
        }
        EXPECT_TRUE(MoveFileExA(moved.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
        EXPECT_EQ(readBytes(path), "before");
        EXPECT_TRUE(DeleteFileA(path.c_str()));
        EXPECT_FALSE(fs::exists(path));
      }
    }
  }
}

// A btrfs file system in an image file, mounted through a loop device on a
// directory of its own while the object lives; where that cannot be done
// (not root, no loop device, no btrfs), why.
class LoopBtrfs {
 public:
  LoopBtrfs() {
    const std::string image = tmp_.file("btrfs.img");
    fs::create_directories(mounted());
    if (geteuid() != 0) {
      why_ = "mounting needs root";
    } else if (std::system(("truncate -s 128M '" + image + "' && mkfs.btrfs -q '" + image + "' >/dev/null 2>&1").c_str()) != 0) {
      why_ = "mkfs.btrfs (btrfs-progs) cannot make the file system";
    } else if (std::system(("mount -o loop '" + image + "' '" + mounted() + "' 2>/dev/null").c_str()) != 0) {
      why_ = "the loop device or btrfs cannot be mounted here";
    } else {
      mounted_ = true;
    }
  }
  ~LoopBtrfs() {
    if (mounted_) (void)!std::system(("umount -l '" + mounted() + "'").c_str());
  }
  LoopBtrfs(const LoopBtrfs&) = delete;
  LoopBtrfs& operator=(const LoopBtrfs&) = delete;
  // Empty when mounted.
  const std::string& why() const { return why_; }
  std::string mounted() const { return tmp_.file("mounted"); }

 private:
  TempDir tmp_;
  bool mounted_ = false;
  std::string why_;
};

TEST(ShareModes, SecondOpenMeetsTheFirst) {
  TempDir dir;
  secondOpensMeetTheFirst(dir.path.string());
}

TEST(ShareModes, AFileHeldOpenIsNeitherDeletedNorMoved) {
  TempDir dir;
  aFileHeldOpenIsNeitherDeletedNorMoved(dir.path.string());
}

// On btrfs, stat gives each tree's own device while the system's table of
// locks names its files by the file system's: the opens meet each other as
// anywhere else, also under another program's whole-file lock.
TEST(ShareModes, OnBtrfsAsAnywhereElse) {
  LoopBtrfs btrfs;
  if (!btrfs.why().empty()) GTEST_SKIP() << "no btrfs to test on: " << btrfs.why();
  for (const std::string& dir : {btrfs.mounted(), btrfs.mounted() + "/tree"}) {
    SCOPED_TRACE(dir);
    if (dir != btrfs.mounted()) {
      ASSERT_EQ(std::system(("btrfs subvolume create '" + dir + "' >/dev/null").c_str()), 0);
    }
    secondOpensMeetTheFirst(dir);
    aFileHeldOpenIsNeitherDeletedNorMoved(dir);
  }
}

// Byte locks of another program on a file, far apart so that none merge:
// a process of its own holds them until the object ends.
class ManyLocks {
 public:
  // Each lock taken looks through those the process holds: 10,000 take a
  // loaded machine seconds. Only a hang waits longer.
  static constexpr int kTakingMs = 120000;

  ManyLocks(const std::string& path, int count) {
    held_ = process_.run(
                [&] {
                  const int fd = ::open(path.c_str(), O_RDWR);
                  bool held = fd >= 0;
                  for (int i = 0; i < count && held; ++i) {
                    struct flock l = {};
                    l.l_type = F_WRLCK;
                    l.l_whence = SEEK_SET;
                    l.l_start = 2 * i;
                    l.l_len = 1;
                    held = ::fcntl(fd, F_SETLK, &l) == 0;
                  }
                  if (!ChildProcess::say(held ? "held" : "refused")) return 1;
                  ChildProcess::untilInputEnds();
                  return 0;
                },
                ChildProcess::talking()) &&
            process_.line(kTakingMs) == "held";
  }
  ~ManyLocks() {
    process_.endInput();
    process_.wait();
  }
  ManyLocks(const ManyLocks&) = delete;
  ManyLocks& operator=(const ManyLocks&) = delete;
  bool held() const { return held_; }

 private:
  ChildProcess process_;
  bool held_ = false;
};

// Under another program's lock over a file, an open reads the system's
// table of locks a few times at most (twice where it holds still: two
// readings alike), also when the table holds 10,000 locks of other
// files; and it meets the marks as with a short table.
TEST(ShareModes, ALongTableOfLocksIsReadAFewTimesPerOpen) {
  TempDir dir;
  const std::string path = dir.file("maze.cfg"), crowded = dir.file("crowded");
  writeBytes(path, "best_result = 1\n");
  writeBytes(crowded, "");
  ManyLocks crowd(crowded, 10000);
  ASSERT_TRUE(crowd.held());
  OtherProgramLocks other({path}, kWholeFileLocks[0]);
  ASSERT_TRUE(other.held());
  const struct {
    const char* what;
    DWORD access, share;
    bool allowed;
  } opens[] = {
      {"a reader alone", R, SR, true},
      {"a writer the reader does not share writing with", W, SRW, false},
      {"a second reader", R, SRW, true},
  };
  std::optional<HeldElsewhere> reader;
  for (const auto& o : opens) {
    SCOPED_TRACE(o.what);
    const uint64_t before = plat::test::locksTableReadings();
    HANDLE h = open(path, o.access, o.share);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, o.allowed);
    // Other programs' locks taken or dropped meanwhile may cost a reading more.
    const uint64_t readings = plat::test::locksTableReadings() - before;
    EXPECT_GE(readings, 2u);
    EXPECT_LE(readings, 12u);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (!reader) reader.emplace(path, R, SR);  // the open of another process the later ones meet
    ASSERT_TRUE(reader->opened());
  }
}

// The system's table of locks as the marks read it: the held marks of the
// file on either of its devices are counted, one per line; a lock waited
// for ("->": it blocks behind a held one), a lock to the end of the file,
// another file's and another kind of lock are not marks.
TEST(ShareModes, TheTableOfLocksCountsHeldMarksNotOnesWaitedFor) {
  auto mark = [](int m) { return std::to_string(plat::kFirstMark + m); };
  const std::string table =
      "1: OFDLCK ADVISORY  READ  -1 fe:01:1234 " + mark(0) + " " + mark(1) + "\n" +
      "1: -> OFDLCK ADVISORY  WRITE -1 fe:01:1234 " + mark(0) + " " + mark(0) + "\n" +
      "1: -> OFDLCK ADVISORY  WRITE -1 fe:01:1234 " + mark(1) + " " + mark(1) + "\n" +
      "2: POSIX  ADVISORY  WRITE 4242 fe:01:1234 0 EOF\n" +
      "2: -> OFDLCK ADVISORY  READ  -1 fe:01:1234 0 EOF\n" +
      "3: OFDLCK ADVISORY  READ  -1 fe:01:1234 " + mark(3) + " EOF\n" +
      "4: OFDLCK ADVISORY  READ  -1 fe:01:9999 " + mark(0) + " " + mark(0) + "\n" +
      "5: OFDLCK ADVISORY  READ  -1 08:02:1234 " + mark(2) + " " + mark(2) + "\n" +
      " 5: -> OFDLCK ADVISORY  WRITE -1 08:02:1234 " + mark(2) + " " + mark(3) + "\n" +
      "6: OFDLCK ADVISORY  READ  -1 fe:01:1234 " + mark(-1) + " " + mark(0) + "\n";
  int counts[4] = {};
  plat::marksListed(table, makedev(0xfe, 1), makedev(8, 2), 1234, counts);
  EXPECT_EQ(std::vector<int>(counts, counts + 4), (std::vector<int>{1, 1, 1, 0}));
}

// Readings of a table that changed all along (a long one, other programs
// taking and dropping locks): each may miss or repeat a line where the table
// changed between its pages, most are right. A reading that missed the mark
// of another process's open does not let an open through that it refuses.
TEST(ShareModes, ATableThatKeepsChangingIsReadAsMostReadingsGiveIt) {
  using Counts = std::array<int, 4>;
  const struct {
    const char* what;
    std::vector<Counts> readings;
    Counts marks;
  } cases[] = {
      {"one reading missed a mark", {{1, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}}, {1, 0, 0, 0}},
      {"the first reading missed it", {{0, 0, 0, 0}, {2, 1, 0, 0}, {2, 1, 0, 0}}, {2, 1, 0, 0}},
      {"one reading counted a mark twice", {{1, 1, 0, 1}, {2, 1, 0, 1}, {1, 1, 0, 1}}, {1, 1, 0, 1}},
      {"as often missed as seen", {{0, 1, 0, 0}, {1, 1, 0, 0}, {1, 1, 0, 0}, {0, 1, 0, 0}}, {1, 1, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(plat::marksOfUnsteadyReadings(c.readings), c.marks);
  }
}

// A process forked without exec (SDL's X11 message box is one) holds none
// of the marks of the files open at the fork: once the handle is closed
// here, another process opens the file without sharing anything.
TEST(ShareModes, AProcessForkedWithoutExecHoldsNoMarks) {
  TempDir dir;
  const std::string path = dir.file("maze.cfg");
  writeBytes(path, "kept");
  HANDLE file = open(path, RW, 0);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ChildProcess box;
  ASSERT_TRUE(box.run(
      [] {
        if (!ChildProcess::say("up")) return 1;
        ChildProcess::untilInputEnds();  // up until the test ends it
        return 0;
      },
      ChildProcess::talking()));
  ASSERT_EQ(box.line(), "up");
  CloseHandle(file);
  {
    HeldElsewhere next(path, RW, 0);
    EXPECT_TRUE(next.opened());
  }
  EXPECT_TRUE(DeleteFileA(path.c_str()));
  box.endInput();
  EXPECT_EQ(box.wait(), 0);
}

TEST(ShareModes, RefusedCreateLeavesTheFileIntact) {
  TempDir dir;
  const std::string path = dir.file("keep.wav");
  writeBytes(path, "RIFF....");
  HANDLE reader = open(path, R, SR);
  for (DWORD creation : {DWORD{CREATE_ALWAYS}, DWORD{TRUNCATE_EXISTING}}) {
    EXPECT_EQ(open(path, RW, 0, creation), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  }
  EXPECT_EQ(readBytes(path), "RIFF....");
  CloseHandle(reader);
  HANDLE writer = open(path, RW, 0, CREATE_ALWAYS);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(sizeOf(writer), 0);
  CloseHandle(writer);
}

// CREATE_ALWAYS_UNHELD (a log of a name of its own): a new file is made; an
// existing one is taken and emptied only where no open, here or in another
// process, holds it in a way the open clashes with (a reader that shares
// writing does not); a held one is refused and stays whole.
TEST(ShareModes, CreateAlwaysUnheldTakesOnlyAFileNobodyHoldsForWriting) {
  TempDir dir;
  const std::string path = dir.file("game_1.log");
  const struct {
    const char* what;
    bool exists;
    DWORD access, share;  // of the holder; 0, 0: nobody holds it
    bool elsewhere;
    bool taken;
  } cases[] = {
      {"no file", false, 0, 0, false, true},
      {"the log of a run that ended", true, 0, 0, false, true},
      {"a log this process writes", true, W, SR, false, false},
      {"a log another process writes", true, W, SR, true, false},
      {"a log another process reads", true, R, SRW, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(path);
    if (c.exists) writeBytes(path, "its run");
    HANDLE here = c.access && !c.elsewhere ? open(path, c.access, c.share) : INVALID_HANDLE_VALUE;
    std::optional<HeldElsewhere> other;
    if (c.access && c.elsewhere) other.emplace(path, c.access, c.share);
    ASSERT_TRUE(!c.access || here != INVALID_HANDLE_VALUE || (other && other->opened()));
    HANDLE log = open(path, W, SR, CREATE_ALWAYS_UNHELD);
    EXPECT_EQ(log != INVALID_HANDLE_VALUE, c.taken);
    if (log != INVALID_HANDLE_VALUE) {
      EXPECT_EQ(sizeOf(log), 0);
      CloseHandle(log);
    } else {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
      EXPECT_EQ(readBytes(path), "its run");
    }
    if (here != INVALID_HANDLE_VALUE) CloseHandle(here);
  }
}

TEST(Mapping, ReadOnlyViewShowsTheFileAndOutlivesItsHandles) {
  TempDir dir;
  const std::string path = dir.file("r.dat");
  writeBytes(path, "mapped bytes");
  HANDLE file = open(path, R, SR);
  HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(mapping, nullptr);
  auto* view = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0), nullptr);  // a read-only mapping
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_READ, 0, 4096, 4), nullptr);  // not at a granule
  CloseHandle(mapping);
  CloseHandle(file);
  EXPECT_EQ(std::string(view, 12), "mapped bytes");
  // The view still holds the file's share mode.
  EXPECT_EQ(open(path, RW, SRW), INVALID_HANDLE_VALUE);
  EXPECT_TRUE(UnmapViewOfFile(view));
  EXPECT_FALSE(UnmapViewOfFile(view));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));
  HANDLE writer = open(path, RW, 0);
  EXPECT_NE(writer, INVALID_HANDLE_VALUE);
  CloseHandle(writer);
}

TEST(Mapping, WritableMappingGrowsTheFileFirst) {
  TempDir dir;
  const std::string path = dir.file("w.dat");
  HANDLE file = open(path, RW, 0, CREATE_ALWAYS);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const DWORD size = 3 * 4096 + 5;
  HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READWRITE, 0, size, nullptr);
  ASSERT_NE(mapping, nullptr);
  EXPECT_EQ(sizeOf(file), size);
  auto* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  CloseHandle(mapping);
  view[0] = 'a';
  view[size - 1] = 'z';  // the last byte is backed by the file
  // The file cannot be cut or emptied while it is mapped.
  LARGE_INTEGER at;
  at.QuadPart = 1;
  ASSERT_TRUE(SetFilePointerEx(file, at, nullptr, FILE_BEGIN));
  EXPECT_FALSE(SetEndOfFile(file));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_USER_MAPPED_FILE));
  EXPECT_TRUE(UnmapViewOfFile(view));
  EXPECT_TRUE(SetEndOfFile(file));
  CloseHandle(file);
  EXPECT_EQ(readBytes(path), "a");
}

TEST(Mapping, SharedMappedFileIsNotEmptied) {
  TempDir dir;
  const std::string path = dir.file("s.dat");
  writeBytes(path, "shared");
  HANDLE file = open(path, R, SRW);
  HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(mapping, nullptr);
  EXPECT_EQ(open(path, RW, SRW, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_USER_MAPPED_FILE));
  CloseHandle(mapping);
  CloseHandle(file);
  EXPECT_EQ(readBytes(path), "shared");
}

TEST(Mapping, RefusedMappings) {
  TempDir dir;
  const std::string empty = dir.file("empty.dat");
  const std::string full = dir.file("full.dat");
  writeBytes(empty, "");
  writeBytes(full, "0123456789");
  HANDLE e = open(empty, R, SR);
  HANDLE f = open(full, R, SR);
  struct Case {
    HANDLE file;
    DWORD protect, size, error;
  } cases[] = {
      {e, PAGE_READONLY, 0, ERROR_INVALID_PARAMETER},   // an empty file has nothing to map
      {f, PAGE_READONLY, 11, ERROR_ACCESS_DENIED},      // past the end of a read-only file
      {f, PAGE_READWRITE, 0, ERROR_ACCESS_DENIED},      // the file is open for reading only
      {INVALID_HANDLE_VALUE, PAGE_READONLY, 16, ERROR_INVALID_HANDLE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CreateFileMappingA(c.file, nullptr, c.protect, 0, c.size, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  CloseHandle(e);
  CloseHandle(f);
  EXPECT_EQ(readBytes(full), "0123456789");
}

TEST(SharedStreams, ShareFlagsAndModes) {
  TempDir dir;
  const std::string path = dir.file("s.txt");
  FILE* out = _fsopen(path.c_str(), "wb", _SH_DENYRW);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(_fsopen(path.c_str(), "rb", _SH_DENYNO), nullptr);
  EXPECT_EQ(errno, ERROR_SHARING_VIOLATION);
  std::fputs("hello", out);
  EXPECT_EQ(std::fclose(out), 0);

  FILE* append = _fsopen(path.c_str(), "ab", _SH_DENYNO);
  ASSERT_NE(append, nullptr);
  std::fputs(" world", append);
  std::fclose(append);

  FILE* in = _fsopen(path.c_str(), "rt", _SH_DENYWR);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(std::fseek(in, 0, SEEK_END), 0);
  EXPECT_EQ(std::ftell(in), 11);
  std::rewind(in);
  char text[16] = {};
  EXPECT_EQ(std::fread(text, 1, sizeof text, in), 11u);
  EXPECT_STREQ(text, "hello world");
  // Reading is shared, writing is not.
  FILE* second = _fsopen(path.c_str(), "rb", _SH_DENYNO);
  EXPECT_NE(second, nullptr);
  if (second) std::fclose(second);
  EXPECT_EQ(_fsopen(path.c_str(), "r+b", _SH_DENYNO), nullptr);
  std::fclose(in);

  EXPECT_EQ(_fsopen(dir.file("missing").c_str(), "rb", _SH_DENYNO), nullptr);
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
