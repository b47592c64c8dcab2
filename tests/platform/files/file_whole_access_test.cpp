// WriteWholeFileA and other users: what a user watching the directory can
// open of a file being written, whose the written file is, and what its
// access list lets others do with it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "platform/notice_lines.h"
#include "platform/files/count_one_more.h"
#include "platform/files/other_user.h"
#include "platform/test_api.h"
#include "platform/win32.h"
#include "support/access_list.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using other_user::kNobody;

bool write(const fs::path& path, const std::string& bytes) {
  return WriteWholeFileA(path.c_str(), bytes.data(), DWORD(bytes.size())) != FALSE;
}

// A process of another user (or of the test's own) watching a directory: it
// opens every new file as soon as the directory says it is made, notes its
// permission bits then, and reads what it can from them when told to stop.
class Watcher {
 public:
  struct Seen {
    int made = 0;          // new files seen
    int opened = 0;        // of them opened for reading
    unsigned widest = 0;   // the union of the bits they were first seen with
    std::string read;      // what the open ones held, '|' between them
  };

  Watcher(const fs::path& dir, uid_t uid) {
    started_ = process_.run(
                   [dir, uid] {
                     const Seen seen = watch(dir, uid);
                     return ChildProcess::say(std::to_string(seen.made) + " " + std::to_string(seen.opened) + " " +
                                              std::to_string(seen.widest) + "\n" + seen.read)
                                ? 0
                                : 1;
                   },
                   ChildProcess::talking()) &&
               process_.line() == "ready";
  }

  bool started() const { return started_; }

  Seen end() {
    Seen seen;
    process_.endInput();
    const std::string text = process_.rest();
    process_.wait();
    const size_t line = text.find('\n');
    if (line == std::string::npos ||
        std::sscanf(text.c_str(), "%d %d %u", &seen.made, &seen.opened, &seen.widest) != 3)
      seen.made = -1;
    else
      seen.read = text.substr(line + 1, text.size() - line - 2);
    return seen;
  }

 private:
  // In the watching process: what it saw until its input ended.
  static Seen watch(const fs::path& dir, uid_t uid) {
    Seen seen;
    if (!other_user::become(uid)) return seen;
    const int events = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (events < 0 || ::inotify_add_watch(events, dir.c_str(), IN_CREATE) < 0) return seen;
    if (!ChildProcess::say("ready")) return seen;
    std::vector<int> open;
    for (;;) {
      pollfd fds[2] = {{events, POLLIN, 0}, {0, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      if (!(fds[0].revents & POLLIN)) break;  // told to stop
      alignas(inotify_event) char buffer[8192];
      const ssize_t n = ::read(events, buffer, sizeof buffer);
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        at += ssize_t(sizeof(inotify_event) + e->len);
        if (e->len == 0) continue;
        const std::string path = (dir / e->name).string();
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0) seen.widest |= st.st_mode & 07777;
        ++seen.made;
        if (fd >= 0) open.push_back(fd);
      }
    }
    for (int fd : open) {
      char text[256];
      const ssize_t got = ::pread(fd, text, sizeof text, 0);
      if (got > 0) seen.read.append(text, size_t(got)).append("|");
      ::close(fd);
    }
    seen.opened = int(open.size());
    return seen;
  }

  ChildProcess process_;
  bool started_ = false;
};

// Another user who watches the directory of a 0600 file (the directory open
// to all) opens none of the new files its writes make; a watcher of the
// file's own user sees none of them with more bits than 0600. Without root
// there is no other user, and only the bits are seen.
TEST(WriteWholeFileAccess, NoOtherUserOpensTheNewFileOfAPrivateOne) {
  TempDir tmp;
  const bool root = ::geteuid() == 0;
  const fs::path dir = other_user::sharedDir(tmp.path, "open", 0755);
  const fs::path file = dir / "maze.cfg";
  writeBytes(file.string(), "TOPSECRET v0");
  ::chmod(file.c_str(), 0600);
  Watcher watcher(dir, other_user::other());
  ASSERT_TRUE(watcher.started());
  constexpr int kWrites = 100;
  int failed = 0;
  const mode_t umask = ::umask(0);  // nothing taken off the bits the writer asks for
  for (int i = 1; i <= kWrites; ++i)
    if (!write(file, "TOPSECRET v" + std::to_string(i))) ++failed;
  ::umask(umask);
  const Watcher::Seen seen = watcher.end();
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(seen.made, kWrites);
  EXPECT_EQ(seen.widest & ~0600u, 0u) << std::oct << seen.widest;
  if (root) {
    EXPECT_EQ(seen.opened, 0) << seen.read;
  }
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(readBytes(file.string()), "TOPSECRET v" + std::to_string(kWrites));
  if (!root) GTEST_SKIP() << "not root: no other user to open the new files";
}

// The written file keeps its owner and group where the writer may give them;
// a group it may not give gets no more than every other user. ReplaceFileA
// keeps them alike.
TEST(WriteWholeFileAccess, OwnerAndGroupKeptWhereTheWriterMay) {
  if (::geteuid() != 0) GTEST_SKIP() << "not root: no file of another user to write";
  struct Case {
    const char* what;
    uid_t writer;
    uid_t owner;
    gid_t group;
    mode_t mode;
    uid_t ownerAfter;
    gid_t groupAfter;
    mode_t modeAfter;
  };
  const Case cases[] = {
      {"root writes another user's file", 0, kNobody, kNobody, 0640, kNobody, kNobody, 0640},
      {"root writes its own file", 0, 0, 0, 0604, 0, 0, 0604},
      {"a user writes its file of a group it is not in", kNobody, kNobody, 0, 0640, kNobody, kNobody, 0600},
      {"a user writes another user's file", kNobody, 0, 0, 0664, kNobody, kNobody, 0644},
  };
  for (const bool replaceFile : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      SCOPED_TRACE(replaceFile ? "ReplaceFileA" : "WriteWholeFileA");
      TempDir tmp;
      const fs::path dir = other_user::sharedDir(tmp.path, "shared", 0777);
      const fs::path file = dir / "maze.cfg";
      writeBytes(file.string(), "old");
      ASSERT_EQ(::chown(file.c_str(), c.owner, c.group), 0);
      ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
      EXPECT_TRUE(other_user::runAs(c.writer, [&] {
        if (!replaceFile) return write(file, "new");
        const fs::path replacement = dir / "maze.new";
        writeBytes(replacement.string(), "new");
        return ReplaceFileA(file.c_str(), replacement.c_str(), nullptr, 0, nullptr, nullptr) != FALSE;
      }));
      struct stat st;
      ASSERT_EQ(::stat(file.c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, c.ownerAfter);
      EXPECT_EQ(st.st_gid, c.groupAfter);
      EXPECT_EQ(st.st_mode & 07777, c.modeAfter) << std::oct << (st.st_mode & 07777);
      EXPECT_EQ(readBytes(file.string()), "new");
    }
  }
}

// What a process of the user `uid` of the group `gid` gets that writes
// `bytes` to `file`, a name relative to `dir` (its current directory), as a
// text where `comment` is given: "written", or "failed: " and the text of
// its last error; then every line it said, one a line.
std::string writeAs(uid_t uid, gid_t gid, const fs::path& dir, const fs::path& file, const std::string& bytes,
                    const char* comment = nullptr) {
  ChildProcess writer;
  const bool started = writer.run(
      [&] {
        if (!other_user::become(uid, gid) || ::chdir(dir.c_str()) != 0) return 1;
        NoticeLines said;
        std::string got = "written";
        if (!WriteWholeTextFileA(file.c_str(), bytes.data(), DWORD(bytes.size()), comment)) {
          char text[512] = "";
          FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, GetLastError(), 0, text, sizeof text, nullptr);
          got = std::string("failed: ") + text;
        }
        for (const std::string& line : said.take()) got += "\n" + line;
        return ChildProcess::say(got) ? 0 : 1;
      },
      ChildProcess::talking());
  if (!started) return "no process";
  std::string got = writer.rest();
  writer.wait();
  if (!got.empty() && got.back() == '\n') got.pop_back();
  return got;
}
std::string writeAs(uid_t uid, const fs::path& dir, const fs::path& file, const std::string& bytes,
                    const char* comment = nullptr) {
  return writeAs(uid, uid, dir, file, bytes, comment);
}

// A shared install: the game's directory (0555) is not the player's to
// write, its maze.cfg one every user may write. The file is written in
// place, and said; its owner and bits stay. Where it cannot be, the reason
// names the directory. Without root the test's own user plays, in a
// directory of its own.
TEST(WriteWholeFileAccess, AWritableFileInADirectoryThePlayerMayNotWriteIsWrittenInPlace) {
  const bool root = ::geteuid() == 0;
  const uid_t player = other_user::other();
  TempDir tmp;
  const fs::path install = other_user::sharedDir(tmp.path, "install", 0755);
  const fs::path own = other_user::sharedDir(tmp.path, "own", 0755);
  if (root) {
    ASSERT_EQ(::chown(own.c_str(), player, player), 0);
  }
  const std::string refused = "the directory '" + install.string() + "' takes no new file (Permission denied)";
  struct Case {
    const char* what;
    mode_t mode;           // of install/maze.cfg, holding "old"; 0: none
    const char* fault;     // the first write's, ENOSPC
    const char* written;   // in own/, a link to install/maze.cfg; or install/maze.cfg
    std::string got;
    const char* after;
  };
  const std::string inPlace = "written\n'" + (install / "maze.cfg").string() +
                              "' was written in place: its directory takes no new file (Permission denied)";
  const Case cases[] = {
      {"a file every user writes", 0666, nullptr, "install/maze.cfg", inPlace, "new"},
      {"a link to it", 0666, nullptr, "own/link.cfg", inPlace, "new"},
      {"a full disk", 0666, "WriteFile", "install/maze.cfg",
       "failed: " + refused + ", nor can the file be written in place (No space left on device)", "old"},
      {"a file the player may not write", 0644, nullptr, "install/maze.cfg",
       "failed: " + refused + ", nor can the file be written in place (Permission denied)", "old"},
      {"no file", 0, nullptr, "install/maze.cfg", "failed: " + refused, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!root && c.mode == 0644) continue;  // the player's own: read-only to it, refused before
    const fs::path file = install / "maze.cfg";
    ::chmod(install.c_str(), 0755);
    fs::remove(file);
    fs::remove(own / "link.cfg");
    if (c.mode != 0) {
      writeBytes(file.string(), "old");
      ::chmod(file.c_str(), c.mode);
    }
    fs::create_symlink(file, own / "link.cfg");
    ::chmod(install.c_str(), 0555);
    if (c.fault) plat::test::failNext(c.fault, 1, ENOSPC);
    EXPECT_EQ(writeAs(player, tmp.path, c.written, "new"), c.got);
    plat::test::clearFaults();
    EXPECT_EQ(fs::exists(file) ? readBytes(file.string()) : "", c.after ? c.after : "");
    EXPECT_EQ(std::distance(fs::directory_iterator(install), fs::directory_iterator()), c.mode ? 1 : 0);
    if (c.mode == 0) continue;
    struct stat st;
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, ::getuid());
    EXPECT_EQ(st.st_mode & 07777, c.mode);
  }
  ::chmod(install.c_str(), 0755);  // for the test directory's removal
}

// A game directory its players' group shares (2775, its file 0644 as a
// umask of 022 leaves it): a save by rename gives the file to its saver,
// so that the other players may replace it but not write it. Three players
// counting in it at once (each reads the count within its turn and writes
// it one higher), whichever of them owns the file at each save: each takes
// its turn, none writes over a count it did not read.
TEST(WriteWholeFileAccess, SaversOfAGroupsDirectoryTakeTurnsWhetherOrNotTheyMayWriteTheFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "not root: no other users to share a directory with";
  constexpr gid_t kGroup = kNobody;
  constexpr uid_t kPlayers[] = {kNobody, kNobody - 1, kNobody - 2};
  constexpr int kWrites = 12;
  TempDir tmp;
  const fs::path dir = other_user::sharedDir(tmp.path, "games", 02775);
  ASSERT_EQ(::chown(dir.c_str(), 0, kGroup), 0);
  ASSERT_EQ(::chmod(dir.c_str(), 02775), 0);
  const std::string file = (dir / "count.cfg").string();
  writeBytes(file, "0\n");
  ASSERT_EQ(::chown(file.c_str(), kPlayers[0], kGroup), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  ChildProcess players[std::size(kPlayers)];
  for (size_t p = 0; p < std::size(kPlayers); ++p) {
    ASSERT_TRUE(players[p].run(
        [&] {
          if (!other_user::become(kPlayers[p], kGroup)) return 1;
          ::umask(022);
          int failed = 0;
          for (int i = 0; i < kWrites; ++i)
            if (!countOneMore(file)) ++failed;
          return failed > 0 ? 1 : 0;
        },
        ChildProcess::ownErrors()));
  }
  for (ChildProcess& player : players) {
    const int status = player.wait(120000);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  EXPECT_EQ(readBytes(file), std::to_string(std::size(kPlayers) * kWrites) + "\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(st.st_gid, kGroup);
}

// A player who may write a file its new file may not replace: another
// user's 0666 file in a sticky directory (1777) writes it in place, its
// owner and bits kept, and says so; a 0644 one it may not write stays as it
// was, the rename's refusal the reason. A text of other hard links the
// player may not write is replaced (its other links keep the old text).
TEST(WriteWholeFileAccess, AFileThePlayerMayWriteButNotReplaceIsWrittenInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "not root: no file of another user to write";
  struct Case {
    const char* what;
    mode_t dirMode;
    mode_t mode;        // of the file, root's, holding "old"
    bool otherLink;     // a hard link beside it
    std::string got;    // as writeAs says it
    const char* after;  // the file's text afterwards
  };
  TempDir tmp;
  const fs::path dir = other_user::sharedDir(tmp.path, "shared", 01777);
  const fs::path file = dir / "maze.cfg";
  const Case cases[] = {
      {"another user's file every user writes, in a sticky directory", 01777, 0666, false,
       "written\n'" + file.string() + "' was written in place: it could not be replaced (Operation not permitted)",
       "new"},
      {"another user's file the player may not write, in a sticky directory", 01777, 0644, false,
       "failed: Operation not permitted", "old"},
      {"a text of other links the player may not write", 0777, 0644, true, "written", "new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(file);
    fs::remove(dir / "link.cfg");
    ::chmod(dir.c_str(), c.dirMode);
    writeBytes(file.string(), "old");
    ::chmod(file.c_str(), c.mode);
    if (c.otherLink) fs::create_hard_link(file, dir / "link.cfg");
    EXPECT_EQ(writeAs(kNobody, tmp.path, file, "new", "--"), c.got);
    EXPECT_EQ(readBytes(file.string()), c.after);
    if (c.otherLink) {
      EXPECT_EQ(readBytes((dir / "link.cfg").string()), "old");
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), c.otherLink ? 2 : 1);
    struct stat st;
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, c.otherLink ? kNobody : 0u);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
  }
}

namespace al = access_list;

// A file's permission bits and access list, as one text: "0664
// user::rw-,user:65534:rw-,group::r--,mask::rw-,other::r--" (nothing after
// the bits where it has no list).
std::string bitsAndList(const fs::path& file) {
  struct stat st;
  if (::stat(file.c_str(), &st) != 0) return "no file";
  char bits[16];
  std::snprintf(bits, sizeof bits, "%04o ", unsigned(st.st_mode & 07777));
  return bits + al::of(file);
}

ino_t inodeOf(const fs::path& file) {
  struct stat st;
  return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A maze.cfg whose access list lets a player write it (the bits show the
// list's mask, not the group's own rights): the owner's save replaces it,
// and keeps the list whole, its entries and its mask, so that a group
// that could only read it still only reads it; the player it names may
// then save it too (in place: the game directory is not the player's to
// write), and the list stays. Without root there is no other player; the
// owner's save is tested all the same.
TEST(WriteWholeFileAccess, ASaveKeepsTheFilesAccessListAndThePlayersItLetsWrite) {
  const al::Dir acl;
  if (!acl.ready()) GTEST_SKIP() << acl.why();
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* what;
    std::vector<al::Entry> list;  // of maze.cfg
    const char* bits;             // the bits the list shows
    uid_t player;                 // a user the list lets write it
    gid_t playerGroup;
  };
  const Case cases[] = {
      {"a player named, the group read-only",
       {{al::kOwner, 6}, {al::kUser, 6, kNobody}, {al::kOwningGroup, 4}, {al::kMask, 6}, {al::kOther, 4}}, "0664",
       kNobody, kNobody},
      {"a group named, other users shut out",
       {{al::kOwner, 6}, {al::kOwningGroup, 0}, {al::kGroup, 6, kNobody - 1}, {al::kMask, 6}, {al::kOther, 0}},
       "0660", kNobody, kNobody - 1},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path game = other_user::sharedDir(acl.path(), ("game" + std::to_string(++n)).c_str(), 0755);
    const fs::path file = game / "maze.cfg";
    writeBytes(file.string(), "best_result = 99999\n");
    ::chmod(file.c_str(), 0644);
    ASSERT_EQ(al::give(file, c.list), 0);
    const std::string kept = std::string(c.bits) + " " + al::text(c.list);
    ASSERT_EQ(bitsAndList(file), kept);
    const ino_t before = inodeOf(file);

    NoticeLines said;
    const std::string owners = "best_result = 30000\n";
    EXPECT_TRUE(WriteWholeTextFileA(file.c_str(), owners.data(), DWORD(owners.size()), "--")) << GetLastError();
    EXPECT_EQ(said.take(), std::vector<std::string>{});
    EXPECT_NE(inodeOf(file), before);  // replaced, not written in place
    EXPECT_EQ(readBytes(file.string()), owners);
    EXPECT_EQ(bitsAndList(file), kept);
    if (!root) continue;

    EXPECT_EQ(writeAs(c.player, c.playerGroup, acl.path(), file, "best_result = 12246\n", "--"),
              "written\n'" + file.string() +
                  "' was written in place: its directory takes no new file (Permission denied)");
    EXPECT_EQ(readBytes(file.string()), "best_result = 12246\n");
    EXPECT_EQ(bitsAndList(file), kept);
    EXPECT_EQ(std::distance(fs::directory_iterator(game), fs::directory_iterator()), 1);
  }
  if (!root) GTEST_SKIP() << "not root: no other player to save the file";
}

// The replaced file's list is the old file's as far as the saver may give
// it: a saver that may not give the new file the old one's group gives the
// group's entry no more than other users have (as the group's bits get
// without a list); a list the directory gives its new files (its default
// list) does not stay on a file that had none, nor replace the list it
// had.
TEST(WriteWholeFileAccess, TheReplacedFileHasTheOldFilesListAsTheSaverMayGiveIt) {
  const al::Dir acl;
  if (!acl.ready()) GTEST_SKIP() << acl.why();
  const bool root = ::geteuid() == 0;
  const std::vector<al::Entry> named = {
      {al::kOwner, 6}, {al::kUser, 6, kNobody - 1}, {al::kOwningGroup, 6}, {al::kMask, 6}, {al::kOther, 4}};
  const std::vector<al::Entry> inherited = {
      {al::kOwner, 7}, {al::kUser, 7, kNobody}, {al::kOwningGroup, 5}, {al::kMask, 7}, {al::kOther, 5}};
  struct Case {
    const char* what;
    bool byNobody;                   // saved by nobody (root only), the file nobody's of root's group
    std::vector<al::Entry> dirList;  // the directory's default list; none where empty
    std::vector<al::Entry> list;     // of maze.cfg, 0644 before; none where empty
    std::string after;               // bitsAndList
  };
  const Case cases[] = {
      {"a saver not of the file's group", true, {}, named,
       "0664 user::rw-,user:" + std::to_string(kNobody - 1) + ":rw-,group::r--,mask::rw-,other::r--"},
      {"a directory's default list, the file without one", false, inherited, {}, "0644 "},
      {"a directory's default list, the file with its own", false, inherited, named,
       "0664 " + al::text(named)},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.byNobody && !root) continue;
    const fs::path dir = other_user::sharedDir(acl.path(), ("dir" + std::to_string(++n)).c_str(), 0777);
    if (!c.dirList.empty()) {
      ASSERT_EQ(al::give(dir, c.dirList, al::kDefault), 0);
    }
    const fs::path file = dir / "maze.cfg";
    writeBytes(file.string(), "best_result = 99999\n");
    if (c.byNobody) {
      ASSERT_EQ(::chown(file.c_str(), kNobody, 0), 0);
    }
    ::chmod(file.c_str(), 0644);
    if (!c.list.empty()) {
      ASSERT_EQ(al::give(file, c.list), 0);
    } else if (!al::of(file).empty()) {
      ASSERT_EQ(::removexattr(file.c_str(), al::kAccess), 0);
    }
    const ino_t before = inodeOf(file);
    EXPECT_EQ(writeAs(c.byNobody ? kNobody : ::getuid(), c.byNobody ? kNobody : ::getgid(), acl.path(), file,
                      "best_result = 12246\n", "--"),
              "written");
    EXPECT_NE(inodeOf(file), before);
    EXPECT_EQ(readBytes(file.string()), "best_result = 12246\n");
    EXPECT_EQ(bitsAndList(file), c.after);
  }
  if (!root) GTEST_SKIP() << "not root: no saver outside the file's group";
}

}  // namespace
