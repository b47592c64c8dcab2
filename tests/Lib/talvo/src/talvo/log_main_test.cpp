// The main log file: where and when it is created, its previous run, unique
// names, what happens when it cannot be written, and the report box before
// the log is open. Each test watches the main log from the start of its
// process (the program is ONE_PER_PROCESS).
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/test_api.h"
#include "sandbox.h"
#include "support/child_process.h"
#include "support/scoped_env.h"
#include "talvo/Log.h"
#include "talvo/Report.h"

namespace {

namespace fs = std::filesystem;
using talvo_test::read_file;
using talvo_test::sandbox;
using talvo_test::write_file;

TEST(MainLog, CreatedBesideTheProgramAtTheFirstFlushKeepingThePreviousRun) {
  const std::string log = sandbox() + "/game.log";
  const std::string previous = sandbox() + "/game.prev.log";
  write_file(log, "last run\r\n");
  write_file(previous, "the run before\r\n");

  ASSERT_NE(talvo::default_log_stream(), nullptr);
  talvo::io::error_log << "abc";
  EXPECT_EQ(read_file(log), "last run\r\n");  // nothing flushed yet
  // The second entry of the same channel and level joins the pending text.
  talvo::io::error_log << "def" << std::endl;
  EXPECT_EQ(read_file(log), "[talvo.io] error: abcdef\r\n");
  EXPECT_EQ(read_file(previous), "last run\r\n");
  talvo::exception_log << "two\nlines" << std::endl;
  EXPECT_EQ(read_file(log), "[talvo.io] error: abcdef\r\n"
                            "[exception] error: two\r\n                   lines\r\n");
}

// A read-only previous log is no reason to empty the last one: it goes, and
// the last log takes its place.
TEST(MainLog, AReadOnlyPreviousLogIsReplacedAllTheSame) {
  const std::string log = sandbox() + "/game.log", previous = sandbox() + "/game.prev.log";
  write_file(log, "last run\r\n");
  write_file(previous, "the run before\r\n");
  std::error_code refused;
  fs::permissions(previous, fs::perms::owner_read, refused);
  if (refused) GTEST_SKIP() << "the file system keeps no read-only mode: " << refused.message();
  talvo::info_log << "this run" << std::endl;
  EXPECT_EQ(read_file(previous), "last run\r\n");
  EXPECT_EQ(read_file(log), "[] this run\r\n");
}

TEST(MainLog, FileNameComesWithTheUnnamedInfoChannel) {
  EXPECT_EQ(talvo::log_file_name(), nullptr);
  talvo::io::info_log << "io" << std::endl;
  talvo::error_log << "error" << std::endl;
  EXPECT_EQ(talvo::log_file_name(), nullptr);
  talvo::info_log << "info" << std::endl;
  ASSERT_NE(talvo::log_file_name(), nullptr);
  EXPECT_EQ(std::string(talvo::log_file_name()), sandbox() + "/game.log");
  EXPECT_EQ(read_file(sandbox() + "/game.log"), "[talvo.io] io\r\n[] error: error\r\n[] info\r\n");
}

TEST(MainLog, UniqueNameWhenTheLogCannotBeCreated) {
  // game.log and game_1.log are directories, and game.log cannot be moved
  // aside: game.prev.log is a directory that is not empty.
  fs::create_directories(sandbox() + "/game.log");
  fs::create_directories(sandbox() + "/game.prev.log/keep");
  fs::create_directories(sandbox() + "/game_1.log");
  talvo::info_log << "hello" << std::endl;
  ASSERT_NE(talvo::log_file_name(), nullptr);
  EXPECT_EQ(std::string(talvo::log_file_name()), sandbox() + "/game_2.log");
  // The retry notes are not logged while the log itself is being opened.
  EXPECT_EQ(read_file(sandbox() + "/game_2.log"), "[] hello\r\n");
}

// Another instance of the program writes game.log: the log it holds is
// neither moved aside nor emptied, its later lines still land in it, the
// previous log stays, and this run logs to a name of its own.
TEST(MainLog, ALogAnotherInstanceHoldsStaysItsOwn) {
  const std::string log = sandbox() + "/game.log", previous = sandbox() + "/game.prev.log";
  write_file(previous, "the run before\r\n");
  ChildProcess other;
  ASSERT_TRUE(other.run(
      [&] {
        // Opened as the log opens its file.
        HANDLE file = CreateFileA(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD done = 0;
        const bool opened = file != INVALID_HANDLE_VALUE && WriteFile(file, "its first\r\n", 11, &done, nullptr);
        if (!ChildProcess::say(opened ? "opened" : "refused") || !opened) return 1;
        ChildProcess::untilInputEnds();
        return WriteFile(file, "its last\r\n", 10, &done, nullptr) ? 0 : 1;
      },
      ChildProcess::talking()));
  ASSERT_EQ(other.line(), "opened");

  talvo::info_log << "this run" << std::endl;
  other.endInput();
  EXPECT_EQ(other.wait(), 0);
  ASSERT_NE(talvo::log_file_name(), nullptr);
  EXPECT_EQ(std::string(talvo::log_file_name()), sandbox() + "/game_1.log");
  EXPECT_EQ(read_file(sandbox() + "/game_1.log"), "[] this run\r\n");
  EXPECT_EQ(read_file(log), "its first\r\nits last\r\n");
  EXPECT_EQ(read_file(previous), "the run before\r\n");
}

// A run that logs under a name of its own (it leaves game.log to a running
// copy) takes over the first such log that nobody writes any more, emptied,
// and passes one another open still writes.
TEST(MainLog, ALogOfItsOwnNameTakesOverOnlyOneNobodyWrites) {
  const std::string held = sandbox() + "/game_1.log", ended = sandbox() + "/game_2.log";
  write_file(held, "a copy's own log\r\n");
  write_file(ended, "an ended run's log\r\n");
  write_file(sandbox() + "/game_3.log", "a later one\r\n");
  // Opened as a log opens its file.
  HANDLE writer = CreateFileA(held.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  talvo::log_under_own_name();
  talvo::info_log << "this run" << std::endl;
  CloseHandle(writer);
  ASSERT_NE(talvo::log_file_name(), nullptr);
  EXPECT_EQ(std::string(talvo::log_file_name()), ended);
  EXPECT_EQ(read_file(ended), "[] this run\r\n");
  EXPECT_EQ(read_file(held), "a copy's own log\r\n");
  EXPECT_EQ(read_file(sandbox() + "/game_3.log"), "a later one\r\n");
  EXPECT_FALSE(fs::exists(sandbox() + "/game.log"));
}

TEST(MainLog, UnknownProgramLogsAsTalvoInTheTemporaryDirectory) {
  plat::test::setModuleFileName("");
  talvo::info_log << "where" << std::endl;
  EXPECT_EQ(talvo::log_file_path(), "_talvo.log");
  EXPECT_EQ(talvo::log_config_path(), "_talvo.log.ini");
  EXPECT_EQ(read_file(sandbox() + "/tmp/_talvo.log"), "[] where\r\n");
}

// A program's directory that takes no log (here: none at all) sends it to
// the temporary directory, which is said on stderr once, where the player
// sees it.
TEST(MainLog, ALogNotBesideTheProgramIsSaidOnce) {
  plat::test::setModuleFileName((sandbox() + "/gone/bin/game.exe").c_str());
  testing::internal::CaptureStderr();
  talvo::info_log << "first" << std::endl;
  talvo::error_log << "second" << std::endl;
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said, "This run's log is '" + sandbox() + "/tmp/game.log', not beside the program in '" + sandbox() +
                      "/gone/bin/'.\n");
  EXPECT_EQ(read_file(sandbox() + "/tmp/game.log"), "[] first\r\n[] error: second\r\n");
}

TEST(MainLog, SilentForGoodWhenNoDirectoryTakesTheLog) {
  const std::string gone = sandbox() + "/gone";
  plat::test::setModuleFileName((gone + "/bin/game.exe").c_str());
  const ScopedEnv tmp("TMPDIR", gone + "/tmp");
  // The current directory is one that no longer exists.
  const fs::path start = fs::current_path();
  fs::create_directory(gone);
  fs::current_path(gone);
  fs::remove(gone);

  talvo::info_log << "lost" << std::endl;
  talvo::LogStream* stream = talvo::default_log_stream();
  EXPECT_TRUE(stream->bad());
  EXPECT_EQ(std::string(talvo::log_file_name()), "");
  talvo::info_log << "still lost" << std::endl;
  fs::current_path(start);
  EXPECT_FALSE(fs::exists(gone));
}

// A write to the log file that fails is reported on a channel of the same
// log; that report must not write into the log again.
TEST(MainLog, FailingWritesDoNotLogIntoTheLog) {
  talvo::io::error_log << "before the limit" << std::endl;
  const std::string log = sandbox() + "/game.log";
  const size_t size = read_file(log).size();
  ASSERT_GT(size, 0u);

  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  limited.rlim_cur = size + 10;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  for (int i = 0; i < 3; ++i) {
    talvo::io::info_log << "a line that does not fit " << i << std::endl;
    talvo::exception_log << "nor does this one" << std::endl;
  }
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
  std::signal(SIGXFSZ, SIG_DFL);

  // The first flush wrote what fitted; the log then went quiet.
  EXPECT_EQ(read_file(log).size(), size + 10);
  EXPECT_TRUE(talvo::default_log_stream()->bad());
}

// Before the unnamed info channel has opened the log, a report box shows no
// log section.
TEST(Report, BoxTextBeforeTheInfoChannelHasItsStream) {
  talvo::error_log << "not shown" << std::endl;
  struct Case {
    const char* text;
    const char* footer;
    std::string box;
  } cases[] = {
      {"message", "footer", "message\n\nfooter"},
      {"message", nullptr, "message\n\n"},
      {nullptr, "footer", "footer"},
      {nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    talvo::report_error(c.text, "c", 0, nullptr, c.footer);
    std::vector<plat::test::MessageBoxRecord> boxes = plat::test::takeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.box);
  }
}

}  // namespace
