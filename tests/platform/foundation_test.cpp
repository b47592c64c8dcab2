#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/path.h"
#include "platform/test_api.h"
#include "platform/win32.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Creates or truncates p with one byte, so the path tests see a regular file there.
void touch(const fs::path& p) { std::ofstream(p) << "x"; }

}  // namespace

// Each input maps to its spelling on disk. Case is ignored, backslashes become slashes, doubled
// slashes collapse, a trailing slash stays, and parts past the first missing one keep the caller's
// spelling (DATA/missing/new.txt). An empty path stays empty.
TEST(PathResolution, SeparatorsAndCase) {
  TempDir t;
  fs::create_directories(t.path / "DATA" / "Sub");
  touch(t.path / "DATA" / "Mask.BMP");
  touch(t.path / "DATA" / "Sub" / "a.wav");
  const std::string root = t.path.string();
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {root + "/DATA/Mask.BMP", root + "/DATA/Mask.BMP"},
      {root + "/data/mask.bmp", root + "/DATA/Mask.BMP"},
      {root + "\\data\\sub\\A.WAV", root + "/DATA/Sub/a.wav"},
      {root + "/data/missing/new.txt", root + "/DATA/missing/new.txt"},
      {root + "/data//sub/", root + "/DATA/Sub/"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::resolvePath(c.in), c.out) << c.in;

  // pathExists matches case-blind too; asked for a File it is false for a directory, and with no
  // kind a missing path is false.
  EXPECT_TRUE(plat::pathExists(root + "/data/MASK.bmp", plat::PathKind::File));
  EXPECT_FALSE(plat::pathExists(root + "/data", plat::PathKind::File));
  EXPECT_TRUE(plat::pathExists(root + "/data", plat::PathKind::Directory));
  EXPECT_FALSE(plat::pathExists(root + "/nothing"));
}

// A relative input is matched against the current directory and comes back relative.
TEST(PathResolution, RelativePathsAndDirectoryRefusal) {
  TempDir t;
  fs::create_directories(t.path / "DATA");
  touch(t.path / "DATA" / "bkg.jpg");
  fs::path old = fs::current_path();
  // The current directory is process-wide, so it is put back at the end.
  fs::current_path(t.path);
  EXPECT_EQ(plat::resolvePath("data\\BKG.JPG"), "DATA/bkg.jpg");
  int fd = plat::openResolved("Data/Bkg.jpg", O_RDONLY);
  EXPECT_GE(fd, 0);
  if (fd >= 0) close(fd);
  // Cleared so that the check below sees only what openResolved set.
  errno = 0;
  // A directory is refused with -1 and EISDIR even for O_RDONLY, which open(2) itself would
  // accept.
  EXPECT_EQ(plat::openResolved("data", O_RDONLY), -1);
  EXPECT_EQ(errno, EISDIR);
  fs::current_path(old);
}

// The first take drains boxes left by earlier tests. Scripted answers are used first in, first
// out: the first box gets IDRETRY, the second IDABORT.
TEST(MessageBox, ScriptedAnswersAreCapturedInOrder) {
  plat::test::takeMessageBoxes();
  plat::test::pushMessageBoxAnswer(IDRETRY);
  plat::test::pushMessageBoxAnswer(IDABORT);
  // An arbitrary non-null handle, only compared with the recorded owner.
  HWND owner = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1234));
  EXPECT_EQ(MessageBoxA(owner, "first", "Cap", MB_ABORTRETRYIGNORE), IDRETRY);
  EXPECT_EQ(MessageBoxA(nullptr, "second", nullptr, MB_ABORTRETRYIGNORE | MB_ICONHAND), IDABORT);
  auto boxes = plat::test::takeMessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].owner, owner);
  EXPECT_EQ(boxes[0].text, "first");
  EXPECT_EQ(boxes[0].caption, "Cap");
  EXPECT_EQ(boxes[0].style, MB_ABORTRETRYIGNORE);
  EXPECT_EQ(boxes[1].caption, "Error");  // a null caption reads "Error"
  EXPECT_EQ(boxes[1].style, MB_ABORTRETRYIGNORE | MB_ICONHAND);
}

// With no scripted answers, a headless box returns a fixed answer for its buttons without waiting,
// for example MB_YESNO gives IDNO.
TEST(MessageBox, HeadlessDefaultsNeverBlock) {
  ASSERT_TRUE(plat::test::headless());
  plat::test::clearMessageBoxAnswers();
  struct {
    UINT style;
    int answer;
  } cases[] = {
      {MB_OK, IDOK},           {MB_ABORTRETRYIGNORE, IDIGNORE}, {MB_OKCANCEL, IDCANCEL},
      {MB_RETRYCANCEL, IDCANCEL}, {MB_YESNO, IDNO},             {MB_CANCELTRYCONTINUE, IDCONTINUE},
  };
  for (auto c : cases) EXPECT_EQ(MessageBoxA(nullptr, "t", "c", c.style), c.answer) << c.style;
  // Boxes answered by default are still recorded, one per call.
  EXPECT_EQ(plat::test::takeMessageBoxes().size(), std::size(cases));
}

// A box that cannot be shown goes to the standard error, its lines ended as
// a terminal ends them (a box's text ends them with "\r\n"), without what
// only its buttons make true: the lines that say which of them to press, and
// the empty lines before those. Other texts keep every word.
TEST(MessageBox, UnshownBoxesAreWrittenAsLinesOfText) {
  ASSERT_TRUE(plat::test::headless());
  plat::test::clearMessageBoxAnswers();
  // Its last line names a button of MB_ABORTRETRYIGNORE, so with that style the line and the empty
  // line before it are dropped, leaving `written`; with MB_OK the whole report is kept.
  const std::string report =
      "Program     : /g/maze\n\nError Code  : 0xFFFFFFFE (-2)\n\nNo memory\n\nPress Retry to debug the application";
  const std::string written = "Program     : /g/maze\n\nError Code  : 0xFFFFFFFE (-2)\n\nNo memory";
  struct Case {
    const char* name;
    std::string text;
    UINT style;
    std::string lines;
  } cases[] = {
      {"line ends", "Can't create window\r\n No display.\nLast", MB_OK, "Can't create window\n No display.\nLast"},
      {"the report", report, MB_ABORTRETRYIGNORE | MB_ICONHAND, written},
      {"the report with CR LF", written + "\r\n\r\nPress Retry to debug the application", MB_ABORTRETRYIGNORE, written},
      {"a box without that button", report, MB_OK, report},
      {"the assertion box",
       "Assertion failed!\n\nFile:     a.cpp\nLine:     3\n\nPress 'Abort'  to stop program execution\n"
       "Press 'Retry'  to debug program\nPress 'Ignore' to continue program execution\n",
       MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, "Assertion failed!\n\nFile:     a.cpp\nLine:     3"},
      {"within the text", "One\nPress Cancel to stop\nTwo\nPress Retrying\nPress 'Retry to", MB_RETRYCANCEL,
       "One\nTwo\nPress Retrying\nPress 'Retry to"},
  };
  // Each box's output is captured on its own: the caption in brackets, a newline, the kept lines,
  // a newline. In the last case a press line is dropped wherever it stands, but "Retrying" and an
  // unclosed quote keep theirs.
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    MessageBoxA(nullptr, c.text.c_str(), "Error Message", c.style);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[Error Message]\n" + c.lines + "\n") << c.name;
  }
  // Drains the boxes these calls recorded.
  plat::test::takeMessageBoxes();
}

// ShowCursor returns the counter after its step. From -3 the TRUE calls return -2, -1, 0 and the
// loop stops at 0; the guard ends it after 99 calls if 0 never comes.
TEST(Cursor, DisplayCounterLoopsEnd) {
  plat::test::setCursorCount(-3);
  int n = 0;
  int guard = 0;
  while ((n = ShowCursor(TRUE)) < 0 && ++guard < 100) {
  }
  EXPECT_EQ(n, 0);
  EXPECT_EQ(ShowCursor(FALSE), -1);
  // Puts back the count that later tests expect.
  plat::test::setCursorCount(0);
}

// An 8-byte buffer gets the first 7 characters and a terminator, and the return is the buffer's
// size, 8, with ERROR_INSUFFICIENT_BUFFER.
TEST(Kernel, ModuleFileNameAndTruncation) {
  char buf[8];
  plat::test::setModuleFileName("/opt/game/ballmaze");
  SetLastError(0);
  EXPECT_EQ(GetModuleFileNameA(nullptr, buf, sizeof buf), 8u);
  EXPECT_STREQ(buf, "/opt/ga");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  char big[MAX_PATH];
  // With room, the return is the length without the terminator: 18.
  EXPECT_EQ(GetModuleFileNameA(nullptr, big, sizeof big), 18u);
  EXPECT_STREQ(big, "/opt/game/ballmaze");
  // Without the override the real executable's absolute path is given; GetModuleHandleA(nullptr)
  // names the same module as nullptr.
  plat::test::setModuleFileName(nullptr);
  DWORD n = GetModuleFileNameA(GetModuleHandleA(nullptr), big, sizeof big);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(big[0], '/');
  EXPECT_NE(std::strstr(big, "test_platform_foundation"), nullptr);
}

// The executable's name is the one it was started from, also where a new
// build or an update has been renamed over it since (the system's link to
// it then reads " (deleted)" after the name): its files (maze.cfg,
// maze.log) are named after it. A copy of this test program is started,
// renames another file over itself, and says its name before and after.
TEST(Kernel, ModuleFileNameOfAnExecutableReplacedSinceItsStart) {
  char name[MAX_PATH];
  // The started copy takes this branch: it asks its name, renames the replacement over its own
  // file, and asks again. Exits 2 to 4 mark the step that failed, and the parent only accepts 0.
  if (const char* replacement = std::getenv("TALVO_TEST_REPLACE_OWN_EXE")) {  // the copy
    if (GetModuleFileNameA(nullptr, name, sizeof name) == 0) std::exit(2);
    const std::string before = name;
    if (std::rename(replacement, before.c_str()) != 0) std::exit(3);
    if (GetModuleFileNameA(nullptr, name, sizeof name) == 0) std::exit(4);
    std::ofstream(std::string(replacement) + ".said") << before << "\n" << name << "\n";
    std::exit(0);
  }
  TempDir dir;
  // The copy's own name ends in " (deleted)", so both answers must keep that ending as part of the
  // name.
  const std::filesystem::path copy = dir.path / "game (deleted)", replacement = dir.path / "new build";
  std::error_code error;
  // The running test program itself.
  std::filesystem::copy_file("/proc/self/exe", copy, error);
  ASSERT_FALSE(error) << error.message();
  // Makes the copy executable by its owner.
  std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
  // Its content does not matter; it only has to exist to be renamed.
  std::ofstream(replacement) << "#!/bin/sh\n";
  ChildProcess child;
  ChildProcess::Options options = ChildProcess::ownErrors();
  options.program = copy.string();
  options.env = {{"TALVO_TEST_REPLACE_OWN_EXE", replacement.c_str()}};
  // The filter runs only this test in the copy, so the copy reaches the branch above.
  ASSERT_TRUE(child.start({copy.string(), "--gtest_filter=Kernel.ModuleFileNameOfAnExecutableReplacedSinceItsStart"},
                          options));
  // A status of 0 means the copy exited normally with code 0 within 30 seconds.
  ASSERT_EQ(child.wait(30000), 0);
  // A file named so itself is its own name, before and after.
  std::ifstream said(replacement.string() + ".said");
  std::string before, after;
  std::getline(said, before);
  std::getline(said, after);
  EXPECT_EQ(before, copy.string());
  EXPECT_EQ(after, copy.string());
}

// n is the length without the terminator, so a 1-byte buffer gets n + 1, the size that is needed.
TEST(Kernel, TempPathHasTrailingSeparator) {
  char buf[MAX_PATH];
  DWORD n = GetTempPathA(sizeof buf, buf);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(buf[n - 1], '/');
  EXPECT_EQ(GetTempPathA(1, buf), n + 1);  // too small: the size needed
}

// The last error is per thread: a new thread sees 0, and the main thread keeps its 7.
TEST(Kernel, LastErrorIsPerThreadAndFormatMessageGivesSystemText) {
  SetLastError(7);
  std::thread([] { EXPECT_EQ(GetLastError(), 0u); }).join();
  EXPECT_EQ(GetLastError(), 7u);
  char text[256];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ENOENT, 0x400,
                           text, sizeof text, nullptr);
  EXPECT_EQ(n, std::strlen(text));
  EXPECT_STREQ(text, std::strerror(ENOENT));
  // A 3-byte buffer is too small for the text, so the call gives 0.
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ENOENT, 0, text, 3, nullptr), 0u);
  // An unknown code gives 0, with ERROR_MR_MID_NOT_FOUND as the last error.
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 99999, 0, text, sizeof text, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));
}

// The test needs no debugger attached: output is captured word for word and DebugBreak does
// nothing.
TEST(Kernel, DebuggerCallsAreQuietWithoutDebugger) {
  ASSERT_FALSE(IsDebuggerPresent());
  plat::test::captureDebugOutput(true);
  OutputDebugStringA("[talvo.io] error: x\n");
  DebugBreak();  // no debugger: nothing happens
  auto out = plat::test::takeDebugOutput();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], "[talvo.io] error: x\n");
  plat::test::captureDebugOutput(false);
}

TEST(Kernel, PerformanceCounterAdvances) {
  LARGE_INTEGER f, a, b;
  ASSERT_TRUE(QueryPerformanceFrequency(&f));
  // The frequency is fixed at 10^9, so counts are nanoseconds, and Sleep(5) must move the counter
  // by at least 5,000,000.
  EXPECT_EQ(f.QuadPart, 1000000000LL);
  QueryPerformanceCounter(&a);
  Sleep(5);
  QueryPerformanceCounter(&b);
  EXPECT_GE(b.QuadPart - a.QuadPart, 5000000LL);
}

TEST(MessageQueue, QuitMessageAndFilters) {
  MSG m;
  // Drains messages left by earlier tests.
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
  PostMessageA(nullptr, WM_USER + 20, 1, 2);
  PostQuitMessage(3);
  // A number filter that excludes both still yields WM_QUIT.
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  // wParam carries the code given to PostQuitMessage.
  EXPECT_EQ(m.wParam, 3u);
  // PM_NOREMOVE left the earlier WM_QUIT in place only until the PM_REMOVE peek; what is left is
  // the posted user message.
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 20));
  EXPECT_EQ(m.lParam, 2);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  // Another thread's queue is its own.
  std::thread([] {
    PostQuitMessage(1);
    MSG t;
    EXPECT_TRUE(PeekMessageA(&t, nullptr, 0, 0, PM_REMOVE));
  }).join();
  // The other thread's quit message went to its own queue, not to this one.
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}
