// WriteWholeFileA: a whole file in one step, through symbolic links, also
// into another file system; what it refuses and what a failure leaves; the
// leftovers of writes cut short; writers at once.
#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/count_one_more.h"
#include "platform/files/file_turn.h"
#include "platform/notice_lines.h"
#include "platform/files/other_user.h"
#include "platform/test_api.h"
#include "platform/win32.h"
#include "support/access_list.h"
#include "support/child_process.h"
#include "support/mount_namespace.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::set<std::string> names(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

bool write(const fs::path& path, const std::string& bytes) {
  return WriteWholeFileA(path.c_str(), bytes.data(), DWORD(bytes.size())) != FALSE;
}

// The lines of a text written in place but its comment lines of blanks
// ("--" their comment).
std::string linesOf(const std::string& text) {
  std::istringstream lines(text);
  std::string line, kept;
  while (std::getline(lines, line))
    if (line.find_first_not_of(' ') != line.size() - 2 || !line.ends_with("--")) kept += line + "\n";
  return kept;
}

mode_t modeOf(const fs::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(WriteWholeFile, WritesANewFileOrReplacesOneKeepingItsMode) {
  TempDir tmp;
  fs::create_directory(tmp.path / "Dir");
  // A Windows name: either separator, the directory found without case.
  EXPECT_TRUE(write(tmp.path.string() + "\\DIR\\new.cfg", "abc"));
  EXPECT_EQ(readBytes(tmp.file("Dir/new.cfg")), "abc");
  HANDLE made = CreateFileA(tmp.file("Dir/made").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(made, INVALID_HANDLE_VALUE);
  CloseHandle(made);
  EXPECT_EQ(modeOf(tmp.path / "Dir/new.cfg"), modeOf(tmp.path / "Dir/made"));

  // A reader of the old file reads it whole: the new one takes its place.
  const fs::path old = tmp.path / "Dir/old.cfg";
  writeBytes(old.string(), "old bytes");
  ::chmod(old.c_str(), 0640);
  std::ifstream reader(old);
  EXPECT_TRUE(write(old, "new"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reader), {}), "old bytes");
  EXPECT_EQ(readBytes(old.string()), "new");
  EXPECT_EQ(modeOf(old), 0640u);
  EXPECT_TRUE(write(old, ""));
  EXPECT_EQ(fs::file_size(old), 0u);
  EXPECT_EQ(names(tmp.path / "Dir"), (std::set<std::string>{"new.cfg", "made", "old.cfg"}));

  EXPECT_FALSE(WriteWholeFileA(nullptr, "x", 1));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

// Links from here/ to files in there/: the link stays, the file it leads to
// in the end holds the bytes, also one that did not exist.
void expectLinksKept(const fs::path& here, const fs::path& there) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // in here/: name, target
    std::string file;                                          // in there/
  };
  const std::string up = there.lexically_relative(here).string() + "/";
  const Case cases[] = {
      {"a relative link", {{"maze.cfg", up + "real.cfg"}}, "real.cfg"},
      {"an absolute link", {{"maze.cfg", (there / "real.cfg").string()}}, "real.cfg"},
      {"a chain of links", {{"maze.cfg", "step.cfg"}, {"step.cfg", up + "real.cfg"}}, "real.cfg"},
      {"a dangling link", {{"maze.cfg", up + "new.cfg"}}, "new.cfg"},
      {"a dangling chain", {{"maze.cfg", "step.cfg"}, {"step.cfg", (there / "new.cfg").string()}}, "new.cfg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const fs::path& dir : {here, there}) {
      fs::remove_all(dir);
      fs::create_directory(dir);
    }
    writeBytes((there / "real.cfg").string(), "old");
    ::chmod((there / "real.cfg").c_str(), 0604);
    for (const auto& [name, target] : c.links) fs::create_symlink(target, here / name);
    const auto linksBefore = names(here);
    std::set<std::string> filesAfter = names(there);
    filesAfter.insert(c.file);

    ASSERT_TRUE(write(here / "maze.cfg", "best_result = 99\n")) << GetLastError();
    for (const auto& [name, target] : c.links) EXPECT_EQ(fs::read_symlink(here / name), target);
    EXPECT_EQ(readBytes((there / c.file).string()), "best_result = 99\n");
    if (c.file == "real.cfg") {
      EXPECT_EQ(modeOf(there / "real.cfg"), 0604u);
    }
    EXPECT_EQ(names(here), linksBefore);
    EXPECT_EQ(names(there), filesAfter);
  }
}

// Clears the test API's other file system when the test ends.
struct OtherFileSystem {
  explicit OtherFileSystem(const fs::path& dir) { plat::test::setOtherFileSystem(dir.c_str()); }
  ~OtherFileSystem() { plat::test::setOtherFileSystem(nullptr); }
};

TEST(WriteWholeFile, ALinkStaysALinkAlsoIntoAnotherFileSystem) {
  TempDir tmp;
  {
    SCOPED_TRACE("one file system");
    expectLinksKept(tmp.path / "here", tmp.path / "there");
  }
  {
    SCOPED_TRACE("there/ another file system, as the test API has it");
    fs::create_directories(tmp.path / "there");
    OtherFileSystem other(tmp.path / "there");
    // What a rename from here/ to there/ meets.
    fs::create_directories(tmp.path / "here");
    writeBytes(tmp.file("here/x"), "x");
    EXPECT_FALSE(MoveFileExA(tmp.file("here/x").c_str(), tmp.file("there/x").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), DWORD(EXDEV));
    fs::remove(tmp.file("here/x"));
    expectLinksKept(tmp.path / "here", tmp.path / "there");
  }
  // A real one, where the shared memory file system is one of its own.
  struct stat shm, ours;
  if (::stat("/dev/shm", &shm) != 0 || ::stat(tmp.path.c_str(), &ours) != 0 || shm.st_dev == ours.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  std::string name = "/dev/shm/talvo-test-XXXXXX";
  ASSERT_NE(::mkdtemp(name.data()), nullptr);
  const fs::path shared = name;
  {
    SCOPED_TRACE("there/ in /dev/shm");
    expectLinksKept(tmp.path / "here", shared / "there");
  }
  fs::remove_all(shared);
}

// A write that is refused or fails: the file stays as it was, and nothing is
// left beside it.
TEST(WriteWholeFile, RefusedAndFailedWritesKeepTheFileAndLeaveNothing) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& dir)> lay;  // beside maze.cfg holding "old", mode 0640
    const char* written;                            // the name written in the directory
    DWORD error;
  };
  const Case cases[] = {
      {"a read-only file", [](const fs::path& d) { ::chmod((d / "maze.cfg").c_str(), 0444); }, "maze.cfg",
       ERROR_ACCESS_DENIED},
      {"a read-only file behind a link",
       [](const fs::path& d) {
         ::chmod((d / "maze.cfg").c_str(), 0444);
         fs::create_symlink("maze.cfg", d / "link.cfg");
       },
       "link.cfg", ERROR_ACCESS_DENIED},
      {"a directory", [](const fs::path& d) { fs::create_directory(d / "dir.cfg"); }, "dir.cfg",
       ERROR_DIRECTORY_NOT_SUPPORTED},
      {"a link to a directory",
       [](const fs::path& d) {
         fs::create_directory(d / "dir");
         fs::create_symlink("dir", d / "link.cfg");
       },
       "link.cfg", ERROR_DIRECTORY_NOT_SUPPORTED},
      {"a link to a pipe",
       [](const fs::path& d) {
         ::mkfifo((d / "pipe").c_str(), 0644);
         fs::create_symlink("pipe", d / "link.cfg");
       },
       "link.cfg", ERROR_ACCESS_DENIED},
      // The new file's write, then the write in place.
      {"a full disk", [](const fs::path&) { plat::test::failNext("WriteFile", 2, ENOSPC); }, "maze.cfg", ENOSPC},
      {"a rename that fails", [](const fs::path&) { plat::test::failNext("rename", 1, EIO); }, "maze.cfg", EIO},
      {"a new file whose rename is refused", [](const fs::path&) { plat::test::failNext("rename", 1, EPERM); },
       "new.cfg", EPERM},
      {"a new file whose rename fails", [](const fs::path&) { plat::test::failNext("rename", 1, EIO); }, "new.cfg",
       EIO},
      {"links in a loop",
       [](const fs::path& d) {
         fs::create_symlink("b.cfg", d / "a.cfg");
         fs::create_symlink("a.cfg", d / "b.cfg");
       },
       "a.cfg", ELOOP},
      {"a dangling link into no directory", [](const fs::path& d) { fs::create_symlink("none/x.cfg", d / "link.cfg"); },
       "link.cfg", ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    writeBytes(tmp.file("maze.cfg"), "old");
    ::chmod(tmp.file("maze.cfg").c_str(), 0640);
    c.lay(tmp.path);
    const mode_t mode = modeOf(tmp.path / "maze.cfg");
    const auto before = names(tmp.path);
    EXPECT_FALSE(write(tmp.path / c.written, "new"));
    EXPECT_EQ(GetLastError(), c.error);
    plat::test::clearFaults();
    EXPECT_EQ(readBytes(tmp.file("maze.cfg")), "old");
    EXPECT_EQ(modeOf(tmp.path / "maze.cfg"), mode);
    EXPECT_EQ(names(tmp.path), before);
  }
}

// Where the file system refuses the new file's lock or a change of its bits,
// the file is written all the same, never open to more users than before; a
// directory whose names cannot be brought to disk is said.
TEST(WriteWholeFile, FileSystemsWithoutLocksOrBitsStillSave) {
  struct Case {
    const char* what;
    const char* op;  // the step refused
    HRESULT error;
    mode_t mode;       // maze.cfg's, holding "old"
    bool written;      // WriteWholeFileA's result
    mode_t modeAfter;
    size_t notices;    // lines said of the bits
  };
  const Case cases[] = {
      {"no locks (NFS without its lock service)", "flock", ENOLCK, 0640, true, 0640, 0},
      {"no flock at all", "flock", ENOSYS, 0604, true, 0604, 0},
      {"the bits refused, the new file's the old one's", "fchmod", EPERM, 0600, true, 0600, 0},
      {"the bits refused, the old file's wider", "fchmod", ENOSYS, 0644, true, 0600, 1},
      {"a directory sync the file system does not have", "fsync directory", EINVAL, 0640, true, 0640, 0},
      {"a directory sync that fails", "fsync directory", EIO, 0640, false, 0640, 0},
  };
  const mode_t umask = ::umask(022);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    const fs::path file = tmp.path / "maze.cfg";
    writeBytes(file.string(), "old");
    ::chmod(file.c_str(), c.mode);
    NoticeLines said;
    plat::test::failNext(c.op, 1, c.error);
    EXPECT_EQ(write(file, "new"), c.written);
    if (!c.written) {
      // Only the directory's sync fails here, after the rename.
      EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_SYNCED);
      char text[256];
      ASSERT_NE(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_FILE_NOT_SYNCED, 0, text, sizeof text,
                               nullptr),
                0u);
      EXPECT_NE(std::string(text).find(std::strerror(int(c.error))), std::string::npos) << text;
    }
    plat::test::clearFaults();
    // A failed directory sync comes after the rename: the file is in place.
    EXPECT_EQ(readBytes(file.string()), "new");
    EXPECT_EQ(modeOf(file), c.modeAfter);
    EXPECT_EQ(names(tmp.path), std::set<std::string>{"maze.cfg"});
    EXPECT_EQ(said.holding("'" + file.string() + "' was written with the bits 0600 where it had 0644"), c.notices);
  }
  // ReplaceFileA's replacement comes with bits of its own: where they cannot
  // be changed and are wider than the replaced file's, nothing is replaced.
  TempDir tmp;
  writeBytes(tmp.file("maze.cfg"), "old");
  ::chmod(tmp.file("maze.cfg").c_str(), 0600);
  writeBytes(tmp.file("maze.new"), "new");
  ::chmod(tmp.file("maze.new").c_str(), 0644);
  plat::test::failNext("fchmod", 1, EPERM);
  EXPECT_FALSE(ReplaceFileA(tmp.file("maze.cfg").c_str(), tmp.file("maze.new").c_str(), nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(EPERM));
  EXPECT_EQ(readBytes(tmp.file("maze.cfg")), "old");
  EXPECT_EQ(modeOf(tmp.path / "maze.cfg"), 0600u);
  ::umask(umask);
}

// A process that runs until its input ends.
struct LiveProcess {
  ChildProcess process;
  LiveProcess() {
    process.run(
        [] {
          ChildProcess::untilInputEnds();
          return 0;
        },
        ChildProcess::talking());
  }
  pid_t pid() const { return process.pid(); }
  void end() {
    process.endInput();
    process.wait();
  }
};

pid_t endedProcess() {
  ChildProcess ended;
  ended.run([] { return 0; }, {});
  ended.wait();
  return ended.pid();
}

// A new file's name as the writer makes it: ".<file>.tmp<process id>-" and
// 16 hexadecimal digits.
std::string newFileName(const std::string& file, const std::string& pid, const std::string& digits) {
  return "." + file + ".tmp" + pid + "-" + digits;
}

TEST(WriteWholeFile, LeftoversOfWritesCutShortAreRemovedByTheNext) {
  TempDir tmp;
  LiveProcess live;
  ASSERT_GT(live.pid(), 0);
  const std::string ended = std::to_string(endedProcess());
  const std::string self = std::to_string(::getpid());
  const std::string digits = "0123456789abcdef";
  const std::set<std::string> gone = {newFileName("maze.cfg", ended, digits),
                                      newFileName("maze.cfg", ended, "fedcba9876543210")};
  // A writer still at work: a live process, this one, or one that holds its
  // file locked (a process whose id this one does not see).
  const std::string ofLive = newFileName("maze.cfg", std::to_string(live.pid()), digits);
  const std::string ofSelf = newFileName("maze.cfg", self, digits);
  const std::string locked = newFileName("maze.cfg", ended, "0000000000000000");
  // The user's files: of other names, of names a write never makes, and of
  // the names earlier writers made.
  const std::set<std::string> others = {newFileName("other.cfg", ended, digits),
                                        newFileName("maze.cfg", ended, digits.substr(1)),
                                        newFileName("maze.cfg", ended, digits + "0"),
                                        newFileName("maze.cfg", ended, "0123456789ABCDEF"),
                                        newFileName("maze.cfg", "", digits),
                                        newFileName("maze.cfg", "-1", digits),
                                        newFileName("maze.cfg", ended, digits).substr(1),
                                        "maze.cfg.tmp" + ended + "-0",
                                        "maze.cfg.tmp999999-1",
                                        "maze.cfg.new"};
  for (const auto& set : {gone, others})
    for (const std::string& name : set) writeBytes(tmp.file(name), "left");
  for (const std::string& name : {ofLive, ofSelf, locked}) writeBytes(tmp.file(name), "at work");
  const int lock = ::open(tmp.file(locked).c_str(), O_RDONLY);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);

  std::set<std::string> expected = others;
  expected.insert({"maze.cfg", ofLive, ofSelf, locked});
  ASSERT_TRUE(write(tmp.path / "maze.cfg", "one"));
  EXPECT_EQ(names(tmp.path), expected);

  // Once their writers are gone, the next write removes theirs.
  live.end();
  ::close(lock);
  ASSERT_TRUE(write(tmp.path / "maze.cfg", "two"));
  expected.erase(ofLive);
  expected.erase(locked);
  EXPECT_EQ(names(tmp.path), expected);
  EXPECT_EQ(readBytes(tmp.file("maze.cfg")), "two");
}

// Kills a process of the user `uid` writing `file` over and over while its
// new file is there; the name of the new file the kill left ("" when none
// was left after some tries).
std::string killWriter(const fs::path& file, uid_t uid) {
  static const std::string big(16 << 20, 'x');
  for (int attempt = 0; attempt < 20; ++attempt) {
    ChildProcess writer;
    const bool started = writer.run(
        [&] {
          if (!other_user::become(uid)) return 1;
          while (write(file, big)) {
          }
          return 1;
        },
        ChildProcess::ownErrors());
    if (!started) return "";
    std::string left;
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         left.empty() && !writer.ended() && std::chrono::steady_clock::now() < end;) {
      for (const std::string& name : names(file.parent_path()))
        if (name[0] == '.') left = name;
      if (left.empty()) ::usleep(1000);
    }
    writer.stop(SIGKILL);
    if (!left.empty() && fs::exists(file.parent_path() / left)) return left;
  }
  return "";
}

// What a killed writer leaves the next write of its user removes, also where
// that user may not read it (the file is write-only), and where the file's
// name leaves no room to add to it.
TEST(WriteWholeFile, AKilledWritersFileIsRemovedByTheNextWrite) {
  const uid_t user = other_user::other();
  struct Case {
    const char* what;
    std::string name;
    mode_t mode;
  };
  const Case cases[] = {
      {"a file", "maze.cfg", 0644},
      {"a write-only file", "maze.cfg", 0200},
      {"a name of 250 bytes", std::string(246, 'm') + ".cfg", 0600},
      {"a name of 255 bytes", std::string(251, 'm') + ".cfg", 0600},
      {"a name of 255 bytes, two-byte characters", "m" + [] {
         std::string s;
         for (int i = 0; i < 125; ++i) s += "\xc3\xa9";
         return s;
       }() + ".cfg", 0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    const fs::path dir = other_user::sharedDir(tmp.path, "user", 0755);
    if (user != ::getuid()) {
      ASSERT_EQ(::chown(dir.c_str(), user, user), 0);
    }
    const fs::path file = dir / c.name;
    ASSERT_TRUE(other_user::runAs(user, [&] { return write(file, "old") && ::chmod(file.c_str(), c.mode) == 0; }));
    const std::string left = killWriter(file, user);
    ASSERT_FALSE(left.empty());
    EXPECT_EQ(names(dir), (std::set<std::string>{c.name, left}));
    EXPECT_TRUE(other_user::runAs(user, [&] { return write(file, "new"); }));
    EXPECT_EQ(names(dir), std::set<std::string>{c.name});
    EXPECT_EQ(modeOf(file), c.mode);
    ::chmod(file.c_str(), 0600);
    EXPECT_EQ(readBytes(file.string()), "new");
  }
}

// Processes writing the same file at once: each write succeeds, and the file
// holds one of them whole.
TEST(WriteWholeFile, WritersAtOnceEachReplaceTheWholeFile) {
  TempDir tmp;
  const fs::path file = tmp.path / "maze.cfg";
  constexpr int kWriters = 4;
  ChildProcess writers[kWriters];
  for (int w = 0; w < kWriters; ++w) {
    ASSERT_TRUE(writers[w].run(
        [&] {
          int failed = 0;
          for (int i = 0; i < 200; ++i)
            if (!write(file, std::string(size_t(1000 + 1000 * w), char('a' + w)))) ++failed;
          return failed > 0 ? 1 : 0;
        },
        ChildProcess::ownErrors()));
  }
  for (ChildProcess& writer : writers) {
    const int status = writer.wait(120000);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  const std::string text = readBytes(file.string());
  ASSERT_FALSE(text.empty());
  const int w = text[0] - 'a';
  EXPECT_EQ(text, std::string(size_t(1000 + 1000 * w), text[0]));
  EXPECT_EQ(names(tmp.path), std::set<std::string>{"maze.cfg"});
}

// Two writers of a shared install's file in place at once (the test API's
// "new file" fault: the directory takes no new file): the first one's slow
// sync holds the second off until its truncation is done, so the file ends
// as the second's text whole (the first's truncation would cut it). Another
// program's locks on the file, whole-file and flock ones, hold no writer.
TEST(WriteWholeFile, WritersInPlaceTakeTurns) {
  TempDir tmp;
  const fs::path file = tmp.path / "maze.cfg";
  const std::string first(1000, 'a'), second(2000, 'b');
  // A process writing the text in place, its sync slowed by `syncMs`.
  auto writer = [&](ChildProcess* process, const std::string& text, int syncMs) {
    return process->run(
        [&] {
          plat::test::failNext("new file", 1, EACCES);
          if (syncMs) plat::test::failNext("fsync delay", 1, syncMs);
          return WriteWholeTextFileA(file.c_str(), text.data(), DWORD(text.size()), "--") ? 0 : 1;
        },
        ChildProcess::ownErrors());
  };
  auto succeeded = [](ChildProcess& process) {
    const int status = process.wait(int(plat::kTurnWaitMs) * 3);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  writeBytes(file.string(), std::string(3000, 'o'));
  ChildProcess slow, next;
  ASSERT_TRUE(writer(&slow, first, 1000));
  // Its bytes are in the file: it holds its turn while it syncs them.
  while (readBytes(file.string()).find('a') == std::string::npos && !slow.ended()) ::usleep(1000);
  ASSERT_TRUE(writer(&next, second, 0));
  EXPECT_TRUE(succeeded(slow));
  EXPECT_TRUE(succeeded(next));
  EXPECT_EQ(readBytes(file.string()), second);

  writeBytes(file.string(), std::string(3000, 'o'));
  const int locked = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(locked, 0);
  ASSERT_EQ(::flock(locked, LOCK_EX), 0);
  {
    // Another program's lock of the whole file, held until its input ends.
    ChildProcess holder;
    ASSERT_TRUE(holder.run(
        [&] {
          struct flock whole = {};
          whole.l_type = F_WRLCK;
          whole.l_whence = SEEK_SET;
          if (::fcntl(locked, F_SETLK, &whole) != 0 || !ChildProcess::say("held")) return 1;
          ChildProcess::untilInputEnds();
          return 0;
        },
        ChildProcess::talking()));
    ASSERT_EQ(holder.line(), "held");
    ChildProcess later;
    ASSERT_TRUE(writer(&later, second, 0));
    EXPECT_TRUE(succeeded(later));
    // Not held off for a turn.
    EXPECT_LT(later.ownSeconds(), plat::kTurnWaitMs / 1000.0 / 2);
  }
  ::close(locked);
  EXPECT_EQ(readBytes(file.string()), second);
}

// A text whose writers each read it within their turn and write it back
// changed: writers at once (threads here, each with a descriptor of its
// own, as processes have) each write over what the one before left, none
// over a file it read before another's write. Replaced and written in
// place.
TEST(WriteWholeFile, WritersInTurnEachWriteOverWhatTheOneBeforeLeft) {
  constexpr int kWriters = 3, kWrites = 6;
  for (const bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "in place" : "replaced");
    TempDir tmp;
    const std::string file = tmp.file("count.cfg");
    writeBytes(file, "0\n");
    if (inPlace) plat::test::failNext("new file", kWriters * kWrites, EACCES);
    std::vector<std::thread> writers;
    std::atomic<int> failed{0};
    for (int w = 0; w < kWriters; ++w) {
      writers.emplace_back([&] {
        for (int i = 0; i < kWrites; ++i)
          if (!countOneMore(file)) ++failed;
      });
    }
    for (std::thread& t : writers) t.join();
    plat::test::clearFaults();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(readBytes(file), std::to_string(kWriters * kWrites) + "\n");
    EXPECT_EQ(names(tmp.path), std::set<std::string>{"count.cfg"});
  }
}

// A mount of a file system of its own, undone with the object (by the
// test's own user only where it is root).
class SmallTmpfs {
 public:
  SmallTmpfs(const fs::path& at, const char* options) : at_(at) {
    fs::create_directory(at);
    if (::mount("tmpfs", at.c_str(), "tmpfs", 0, options) == 0) mounted_ = true;
    else why_ = std::strerror(errno);
  }
  ~SmallTmpfs() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  const std::string& why() const { return why_; }

 private:
  fs::path at_;
  bool mounted_ = false;
  std::string why_;
};

// A directory that has no room for a new file (out of inodes, its blocks
// free): a file the user may write there is written in place, and that is
// said; with no file, the write fails with the reason. The test API's "new
// file" fault, and a file system out of inodes (a tmpfs of few, mounted
// where the test runs as root).
TEST(WriteWholeFile, ADirectoryOutOfInodesHasItsFileWrittenInPlace) {
  const std::string text = "best_result = 12246\n";
  {
    TempDir tmp;
    const fs::path file = tmp.path / "maze.cfg";
    writeBytes(file.string(), "best_result = 99999\n");
    NoticeLines said;
    plat::test::failNext("new file", 1, ENOSPC);
    EXPECT_TRUE(WriteWholeTextFileA(file.c_str(), text.data(), DWORD(text.size()), "--")) << GetLastError();
    EXPECT_EQ(readBytes(file.string()), text);
    EXPECT_EQ(said.holding("'" + file.string() +
                           "' was written in place: its directory takes no new file (No space left on device)"),
              1u);
    plat::test::failNext("new file", 1, ENOSPC);
    EXPECT_FALSE(write(tmp.path / "none.cfg", text));
    EXPECT_EQ(GetLastError(), DWORD(ENOSPC));
    plat::test::clearFaults();
    EXPECT_EQ(names(tmp.path), std::set<std::string>{"maze.cfg"});
  }
  if (::geteuid() != 0) GTEST_SKIP() << "a file system of few inodes is mounted by root";
  TempDir tmp;
  const fs::path mount = tmp.path / "full";
  const SmallTmpfs tmpfs(mount, "nr_inodes=16,size=1m");
  if (!tmpfs.why().empty()) GTEST_SKIP() << "no tmpfs could be mounted: " << tmpfs.why();
  const fs::path file = mount / "maze.cfg";
  writeBytes(file.string(), "best_result = 99999\n");
  int made = 0;
  for (;; ++made) {
    const int fd = ::open((mount / ("f" + std::to_string(made))).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) {
      ASSERT_EQ(errno, ENOSPC);
      break;
    }
    ::close(fd);
  }
  ASSERT_GT(made, 0);
  EXPECT_TRUE(WriteWholeTextFileA(file.c_str(), text.data(), DWORD(text.size()), "--")) << GetLastError();
  EXPECT_EQ(readBytes(file.string()), text);
  EXPECT_FALSE(write(mount / "none.cfg", text));
  EXPECT_EQ(GetLastError(), DWORD(ENOSPC));
}

// A file the process may write whose new file cannot take its place is
// written in place, said with the reason: a rename refused (another user's
// file in a sticky directory: EPERM; a file mounted over the directory's:
// EBUSY; EXDEV, EACCES) or a new file with no room for its bytes (a full
// disk or quota, where the file's own blocks hold them). Nothing is left
// beside it. Where the write in place fails too, the replacement's reason
// is the last error (RefusedAndFailedWritesKeepTheFileAndLeaveNothing).
TEST(WriteWholeFile, AFileItsNewFileCannotReplaceIsWrittenInPlace) {
  struct Case {
    const char* what;
    const char* op;
    int error;
  };
  const Case cases[] = {
      {"another user's file in a sticky directory", "rename", EPERM},
      {"a file mounted over the directory's", "rename", EBUSY},
      {"a rename across file systems", "rename", EXDEV},
      {"a rename the system's policy refuses", "rename", EACCES},
      {"a full disk", "WriteFile", ENOSPC},
      {"a full quota", "WriteFile", EDQUOT},
  };
  const std::string text = "best_result = 12246\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    const fs::path file = tmp.path / "maze.cfg";
    writeBytes(file.string(), "best_result = 99999\n");
    ::chmod(file.c_str(), 0604);
    NoticeLines said;
    plat::test::failNext(c.op, 1, c.error);
    EXPECT_TRUE(WriteWholeTextFileA(file.c_str(), text.data(), DWORD(text.size()), "--")) << GetLastError();
    plat::test::clearFaults();
    EXPECT_EQ(readBytes(file.string()), text);
    EXPECT_EQ(modeOf(file), 0604u);
    EXPECT_EQ(names(tmp.path), std::set<std::string>{"maze.cfg"});
    EXPECT_EQ(said.take(), std::vector<std::string>{"'" + file.string() + "' was written in place: it could not be " +
                                                    "replaced (" + std::strerror(c.error) + ")"});
  }
}

// A new file that cannot be given the old one's access list (its file
// system refuses it: EOPNOTSUPP; the saver may not set it: EPERM) cannot
// take its place: a file the saver may write is written in place, which
// keeps its list, and that is said with the reason. Where it cannot be
// (another user's file the saver may only replace, root only), and for
// ReplaceFileA, nothing is written and the reason is the last error.
TEST(WriteWholeFile, AFileWhoseListTheNewFileCannotTakeIsWrittenInPlace) {
  namespace al = access_list;
  const al::Dir acl;
  if (!acl.ready()) GTEST_SKIP() << acl.why();
  // A list that names a user: nobody, or another.
  const auto named = [](uid_t user) {
    return std::vector<al::Entry>{
        {al::kOwner, 6}, {al::kUser, 6, user}, {al::kOwningGroup, 4}, {al::kMask, 6}, {al::kOther, 4}};
  };
  std::string kept = al::text(named(other_user::kNobody));
  const std::string text = "best_result = 12246\n";
  const fs::path file = acl.path() / "maze.cfg";
  const auto lay = [&](uid_t user) {
    writeBytes(file.string(), "best_result = 99999\n");
    ::chmod(file.c_str(), 0644);
    kept = al::text(named(user));
    return al::give(file, named(user)) == 0 && al::of(file) == kept;
  };
  const auto refusal = [](int error) {
    return "its access list could not be given to a new file (" + std::string(std::strerror(error)) + ")";
  };
  for (const int refused : {EOPNOTSUPP, EPERM}) {
    SCOPED_TRACE(std::strerror(refused));
    ASSERT_TRUE(lay(other_user::kNobody));
    struct stat before;
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    NoticeLines said;
    plat::test::failNext("access list", 1, refused);
    EXPECT_TRUE(WriteWholeTextFileA(file.c_str(), text.data(), DWORD(text.size()), "--")) << GetLastError();
    plat::test::clearFaults();
    EXPECT_EQ(readBytes(file.string()), text);
    EXPECT_EQ(al::of(file), kept);
    EXPECT_EQ(modeOf(file), 0664u);
    struct stat after;
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(names(acl.path()), std::set<std::string>{"maze.cfg"});
    EXPECT_EQ(said.take(),
              std::vector<std::string>{"'" + file.string() + "' was written in place: " + refusal(refused)});
  }
  const auto failedWith = [&](DWORD error) {
    char said[512] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, error, 0, said, sizeof said, nullptr);
    return std::to_string(error) + ": " + said;
  };
  ASSERT_TRUE(lay(other_user::kNobody));
  writeBytes((acl.path() / "maze.new").string(), text);
  plat::test::failNext("access list", 1, EOPNOTSUPP);
  EXPECT_FALSE(ReplaceFileA(file.c_str(), (acl.path() / "maze.new").c_str(), nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(failedWith(GetLastError()), failedWith(ERROR_ACCESS_LIST_NOT_KEPT));
  EXPECT_EQ(failedWith(ERROR_ACCESS_LIST_NOT_KEPT), std::to_string(ERROR_ACCESS_LIST_NOT_KEPT) + ": " +
                                                        refusal(EOPNOTSUPP));
  plat::test::clearFaults();
  EXPECT_EQ(readBytes(file.string()), "best_result = 99999\n");
  EXPECT_EQ(al::of(file), kept);
  EXPECT_EQ(names(acl.path()), (std::set<std::string>{"maze.cfg", "maze.new"}));
  fs::remove(acl.path() / "maze.new");
  if (::geteuid() != 0) GTEST_SKIP() << "not root: no file of another user to replace";

  // nobody may replace root's file in a directory open to all, not write it
  // (the list names another user).
  ASSERT_TRUE(lay(other_user::kNobody - 1));
  ::chmod(acl.path().c_str(), 0777);
  EXPECT_TRUE(other_user::runAs(other_user::kNobody, [&] {
    plat::test::failNext("access list", 1, EOPNOTSUPP);
    return !write(file, text) && GetLastError() == ERROR_ACCESS_LIST_NOT_KEPT;
  }));
  EXPECT_EQ(readBytes(file.string()), "best_result = 99999\n");
  EXPECT_EQ(al::of(file), kept);
  EXPECT_EQ(names(acl.path()), std::set<std::string>{"maze.cfg"});
}

// The same with real mounts, where the test may make them (a mount
// namespace of its own): a file mounted over the directory's (a bind mount,
// as a sandboxed launcher makes), whose rename fails with EBUSY, and a file
// system filled to its last byte, where the new file is made but its bytes
// find no room.
TEST(WriteWholeFile, AFileMountedOverOrOnAFullFileSystemIsWrittenInPlace) {
  const std::string text = "best_result = 12246\n";
  const auto written = [&](const fs::path& file) {
    NoticeLines said;
    std::string got = WriteWholeTextFileA(file.c_str(), text.data(), DWORD(text.size()), "--")
                          ? "written"
                          : "failed " + std::to_string(GetLastError());
    for (const std::string& line : said.take()) got += "|" + line;
    return got;
  };
  const auto listed = [](const fs::path& dir) {
    std::string list;
    for (const std::string& name : names(dir)) list += " " + name;
    return list;
  };
  TempDir tmp;
  const fs::path game = tmp.path / "game", store = tmp.path / "store";
  fs::create_directories(game);
  fs::create_directories(store);
  writeBytes((game / "maze.cfg").string(), "game's own\n");
  writeBytes((store / "maze.cfg").string(), "best_result = 99999\n");
  std::string why;
  const std::optional<std::string> bound = mount_namespace::run(
      [&] {
        if (::mount((store / "maze.cfg").c_str(), (game / "maze.cfg").c_str(), nullptr, MS_BIND, nullptr) != 0)
          return mount_namespace::refusedMount("no bind mount");
        const std::string got = written(game / "maze.cfg");
        return got + "|" + readBytes((game / "maze.cfg").string()) + "|" + listed(game);
      },
      &why);
  if (!bound) GTEST_SKIP() << "no mount here: " << why;
  EXPECT_EQ(*bound, "written|'" + (game / "maze.cfg").string() +
                        "' was written in place: it could not be replaced (Device or resource busy)|" + text +
                        "| maze.cfg");
  EXPECT_EQ(readBytes((store / "maze.cfg").string()), text);
  EXPECT_EQ(readBytes((game / "maze.cfg").string()), "game's own\n");
  EXPECT_EQ(names(game), std::set<std::string>{"maze.cfg"});

  const fs::path full = tmp.path / "full";
  fs::create_directories(full);
  const std::optional<std::string> filled = mount_namespace::run(
      [&] {
        if (::mount("tmpfs", full.c_str(), "tmpfs", 0, "size=64k") != 0)
          return mount_namespace::refusedMount("no tmpfs");
        writeBytes((full / "maze.cfg").string(), "best_result = 99999\n");
        // Filled to the last byte: pages, then bytes.
        const int filler = ::open((full / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        const std::string page(4096, 'f');
        while (::write(filler, page.data(), page.size()) > 0) {
        }
        while (::write(filler, "f", 1) == 1) {
        }
        const int error = errno;
        ::close(filler);
        if (error != ENOSPC) return std::string("not filled: ") + std::strerror(error);
        const std::string got = written(full / "maze.cfg");
        return got + "|" + readBytes((full / "maze.cfg").string()) + "|" + listed(full);
      },
      &why);
  if (!filled) GTEST_SKIP() << "no mount here: " << why;
  EXPECT_EQ(*filled, "written|'" + (full / "maze.cfg").string() +
                         "' was written in place: it could not be replaced (No space left on device)|" + text +
                         "| filler maze.cfg");
}

// A text of other hard links is written in place, where its links all read
// the new text; any other file is replaced, its other links keeping the old
// bytes. Said as a notice.
TEST(WriteWholeFile, ATextOfOtherHardLinksIsWrittenInPlace) {
  const std::string text = "best_result = 12246\n";
  for (const bool isText : {true, false}) {
    SCOPED_TRACE(isText ? "a text" : "another file");
    TempDir tmp;
    const fs::path file = tmp.path / "maze.cfg", link = tmp.path / "other.cfg";
    writeBytes(file.string(), "best_result = 99999\n");
    fs::create_hard_link(file, link);
    NoticeLines said;
    EXPECT_TRUE(WriteWholeTextFileA(file.c_str(), text.data(), DWORD(text.size()), isText ? "--" : nullptr));
    EXPECT_EQ(readBytes(file.string()), text);
    EXPECT_EQ(readBytes(link.string()), isText ? text : "best_result = 99999\n");
    EXPECT_EQ(fs::hard_link_count(file), isText ? 2u : 1u);
    EXPECT_EQ(names(tmp.path), (std::set<std::string>{"maze.cfg", "other.cfg"}));
    EXPECT_EQ(said.holding("'" + file.string() +
                           "' was written in place: it has other hard links, which keep sharing it"),
              isText ? 1u : 0u);
  }
}

// A text whose file another writer that takes no turn (a copy on another
// machine sharing a network directory) writes after it was made and before
// it takes the file's place: it is made again from the file as it is then,
// and written; where the file changes after every make, the third is
// written all the same. Replaced, the other writer replacing the file or
// writing over it; written in place (a directory that takes no new file,
// the other's either), the other writing over it. Where the file keeps its
// size and modification time (as a network file system's cache may show
// them), its bytes tell.
TEST(WriteWholeFile, ATextWhoseFileChangedBeforeItsWriteIsMadeAgain) {
  enum class Way { Replaces, WritesOver, KeepsSizeAndTime };
  struct Other {
    std::string path;
    Way way;
    int changes;  // how many of the first makes another writer follows
    int made = 0;
    std::string text;
  };
  // The other's text after its nth write.
  static const auto theirs = [](Way way, int n) {
    return "theirs " + (way == Way::KeepsSizeAndTime ? std::to_string(n) : std::string(size_t(n), '+')) + "\n";
  };
  auto makeAndMeet = [](LPVOID context, WHOLE_TEXT* text) -> BOOL {
    Other& other = *static_cast<Other*>(context);
    other.text = readBytes(other.path) + "mine\n";
    text->text = other.text.data();
    text->count = DWORD(other.text.size());
    if (++other.made > other.changes) return TRUE;
    const std::string bytes = theirs(other.way, other.made);
    if (other.way == Way::Replaces) {
      writeBytes(other.path + ".new", bytes);
      EXPECT_EQ(::rename((other.path + ".new").c_str(), other.path.c_str()), 0);
      return TRUE;
    }
    const int fd = ::open(other.path.c_str(), O_WRONLY | O_CLOEXEC);
    struct stat was;
    EXPECT_EQ(::fstat(fd, &was), 0);
    EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
    const struct timespec times[2] = {{0, UTIME_OMIT}, was.st_mtim};
    if (other.way == Way::KeepsSizeAndTime) {
      EXPECT_EQ(::futimens(fd, times), 0);
    }
    ::close(fd);
    return TRUE;
  };
  for (const bool inPlace : {false, true}) {
    for (const Way way : {Way::Replaces, Way::WritesOver, Way::KeepsSizeAndTime}) {
      if (inPlace && way == Way::Replaces) continue;
      for (const int changes : {1, 3}) {
        static const char* const kWays[] = {"replaces it", "writes over it", "writes over it, its size and time kept"};
        SCOPED_TRACE(std::string(inPlace ? "in place, " : "replaced, ") + "the other " + kWays[int(way)] + ", " +
                     std::to_string(changes) + " changes");
        TempDir tmp;
        Other other{tmp.file("maze.cfg"), way, changes, 0, {}};
        writeBytes(other.path, theirs(way, 0));
        if (inPlace) plat::test::failNext("new file", 3, EACCES);
        EXPECT_TRUE(WriteWholeTextFileInTurnA(other.path.c_str(), "--", makeAndMeet, &other)) << GetLastError();
        plat::test::clearFaults();
        EXPECT_EQ(other.made, std::min(changes + 1, 3));
        // Made from what the other wrote before the last make.
        EXPECT_EQ(linesOf(readBytes(other.path)), theirs(way, std::min(changes, 2)) + "mine\n");
        EXPECT_EQ(names(tmp.path), std::set<std::string>{"maze.cfg"});
      }
    }
  }
}

// A reader that does not share writing (CreateFileA) waits for a text that
// is written in place, and reads it whole: not the old text with the new
// lines appended, as the file holds it while the writer's first sync is
// slow. A reader that shares writing does not wait.
TEST(WriteWholeFile, AReaderThatSharesNoWritingReadsATextWrittenInPlaceWhole) {
  std::string old, text;
  for (int i = 0; i < 60; ++i) old += "key" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  for (int i = 0; i < 60; ++i) text += "key" + std::to_string(i) + " = " + std::to_string(i * 7) + "\n";
  auto readAll = [](HANDLE h) {
    std::string bytes;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(h, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
    CloseHandle(h);
    return bytes;
  };
  TempDir tmp;
  const std::string file = tmp.file("maze.cfg");
  // The writer may end before the reader comes (a machine that holds the
  // test back for the whole slow sync): tried again then.
  bool waited = false;
  for (int round = 0; round < 3 && !waited; ++round) {
    writeBytes(file, old);
    plat::test::failNext("new file", 1, EACCES);
    plat::test::failNext("fsync delay", 1, 2000);
    std::atomic<bool> written{false};
    std::thread writer([&] {
      EXPECT_TRUE(WriteWholeTextFileA(file.c_str(), text.data(), DWORD(text.size()), "--"));
      written = true;
    });
    const int probe = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(probe, 0);
    // Readers held off, and the writer's first step (the new lines
    // appended) made: the file is midway.
    const auto midwayNow = [&] {
      struct stat st;
      return plat::readersHeldOff(probe) && ::fstat(probe, &st) == 0 && size_t(st.st_size) != old.size();
    };
    while (probe >= 0 && !written && !midwayNow()) std::this_thread::yield();
    ::close(probe);
    std::string midway, read;
    if (!written) {
      HANDLE sharing = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      EXPECT_NE(sharing, INVALID_HANDLE_VALUE);
      midway = readAll(sharing);
      HANDLE reader =
          CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                      nullptr);
      EXPECT_NE(reader, INVALID_HANDLE_VALUE);
      read = readAll(reader);
    }
    writer.join();
    plat::test::clearFaults();
    const std::string now = readBytes(file);
    if (read.empty()) continue;
    EXPECT_EQ(read, now);
    // Read while the writer held readers off: the reader had to wait.
    waited = midway != now && midway != old;
  }
  EXPECT_TRUE(waited);
  // The text, with a comment line of blanks where a sector ends.
  EXPECT_EQ(linesOf(readBytes(file)), text);
}

}  // namespace
