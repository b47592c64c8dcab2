// The application object through WinMain, one test per process: start-up,
// the main loop with the test hooks, the window procedure, Alt+Enter, the
// frame-time limit, the single instance and the shutdown's configuration.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app_hooks.h"
#include "engine/app/app.h"
#include "engine/gfx.h"
#include "engine/gfx_dirty.h"
#include "engine/surf.h"
#include "platform/test_api.h"
#include "sound/snd.h"
#include "sound/snd_ds.h"
#include "support/blocked_in.h"
#include "support/child_process.h"
#include "support/own_time.h"
#include "support/pid_namespace.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "talvo/Exception.h"
#include "talvo/Log.h"

namespace fs = std::filesystem;
using app_test::script;

namespace {

// A program at <tmp>/<programDir>/testapp whose data directory the test lays
// out; the configuration file is "testapp.cfg" where DATA is found.
class App : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::test::setInstanceDir(tmp_.file("instances").c_str());
    fs::create_directories(tmp_.file("instances"));
    plat::test::takeMessageBoxes();
  }
  void TearDown() override {
    plat::test::setModuleFileName(nullptr);
    plat::test::setInstanceDir(nullptr);
    plat::test::setManualClock(false);
  }
  // The executable in `dir` (made), DATA beside it unless told otherwise.
  std::string program(const std::string& dir = "bin", bool data = true) {
    fs::create_directories(tmp_.file(dir));
    if (data) fs::create_directories(tmp_.file(dir) + "/DATA");
    const std::string path = tmp_.file(dir) + "/testapp";
    plat::test::setModuleFileName(path.c_str());
    return path;
  }
  void writeCfg(const std::string& dir, const std::string& text) { writeBytes(tmp_.file(dir) + "/testapp.cfg", text); }
  std::string readCfg(const std::string& dir = "bin") { return readBytes(tmp_.file(dir) + "/testapp.cfg"); }
  // The value of a key in the written configuration.
  std::string cfgValue(const std::string& key, const std::string& dir = "bin") {
    std::istringstream in(readCfg(dir));
    std::string line;
    while (std::getline(in, line))
      if (line.rfind(key + " = ", 0) == 0) return line.substr(key.size() + 3);
    return "(missing)";
  }
  // A start of the program, as in a process of its own (a test may start it again).
  int run() {
    plat::test::forgetWindowClasses();
    return WinMain(nullptr, nullptr, const_cast<char*>("-x"), SW_SHOWNORMAL);
  }

  TempDir tmp_;
};

// How often a text comes in another.
size_t countOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

size_t indexOf(const std::vector<std::string>& calls, const std::string& name) {
  return size_t(std::find(calls.begin(), calls.end(), name) - calls.begin());
}

}  // namespace

TEST_F(App, RunsTheHooksAndWritesTheConfigurationBack) {
  program();
  RECT normal{};
  script().quitAfter = 3;
  script().onInit = [] {
    EXPECT_STREQ(gaApp->commandLine, "-x");
    EXPECT_NE(gaApp->window, nullptr);
    EXPECT_NE(gfxDirectDraw, nullptr);
  };
  script().onFrame = [&](int frame) {
    if (frame == 1) {
      WINDOWPLACEMENT p{};
      p.length = sizeof p;
      GetWindowPlacement(gaApp->window, &p);
      normal = p.rcNormalPosition;
      RECT client;
      GetClientRect(gaApp->window, &client);
      EXPECT_EQ(client.right, 640);
      EXPECT_EQ(client.bottom, 480);
    }
    if (frame == 2) ShowWindow(gaApp->window, SW_MINIMIZE);  // exits minimised
  };
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(gaApp, nullptr);

  const auto& calls = script().calls;
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "gamePreInit");
  EXPECT_LT(indexOf(calls, "gameOnActivate"), indexOf(calls, "gameInit"));
  EXPECT_LT(indexOf(calls, "gameInit"), indexOf(calls, "gameFrame"));
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[calls.size() - 2], "gameShutdown");
  EXPECT_EQ(calls.back(), "gameExit");
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "gameFrame"), 3);
  // Drawn while active: in the first pass only (the second minimises in its
  // gameFrame).
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "gameDraw"), 1);
  // The game sees the window's first messages, before its own start.
  ASSERT_FALSE(script().messages.empty());
  EXPECT_EQ(script().messages.front(), UINT(WM_NCCREATE));

  // Every engine key, in table order; the normal position, not the icon's.
  std::istringstream in(readCfg());
  std::vector<std::string> keys;
  std::string line;
  while (std::getline(in, line)) keys.push_back(line.substr(0, line.find(" = ")));
  const std::vector<std::string> table = {"USE_GFX", "AUTO_FOCUS", "FULL_SCREEN", "FULL_SCREEN_CLIPPER",
                                          "WINDOW_NO_CAPTION", "WINDOW_STORE_POSITION", "WINDOW_X", "WINDOW_Y",
                                          "ENABLE_ALT_ENTER", "USE_VID_MEM", "NEED_FLIP", "SCR_LX", "SCR_LY",
                                          "SCR_BPP", "NEED_GFX", "NEED_DRAW_FPS", "FPS_LIMIT", "WND_NAME",
                                          "DATA_DIR", "DBG_CRT_BLK_N", "SOL_GUI_DEBUGGER",
                                          "SOUNDBUFFER_ENABLE_GLOBAL_FOCUS"};
  EXPECT_EQ(keys, table);
  EXPECT_EQ(cfgValue("WINDOW_X"), std::to_string(normal.left));
  EXPECT_EQ(cfgValue("WINDOW_Y"), std::to_string(normal.top));
  EXPECT_NE(normal.left, -32000);
  EXPECT_EQ(cfgValue("WND_NAME"), "Sample Demo Game");
  EXPECT_TRUE(plat::test::takeMessageBoxes().empty());
}

TEST_F(App, AnInvalidThirdLineEndsNothingButItself) {
  program();
  writeCfg("bin", "SCR_LX = 320\nSCR_LY = 200\nthis line has no equals sign\nFPS_LIMIT = 7\n");
  script().onInit = [] {
    RECT client;
    GetClientRect(gaApp->window, &client);
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 200);
    EXPECT_EQ(gaApp->frameTimeLimit, 7);
  };
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(plat::test::takeMessageBoxes().empty());
  EXPECT_EQ(cfgValue("SCR_LX"), "320");
}

TEST_F(App, FindsTheDataDirectoryThreeLevelsUp) {
  fs::create_directories(tmp_.file("DATA"));
  program("a/b/c", false);
  std::string current;
  script().onPreInit = [&] { current = fs::current_path().string(); };
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(fs::path(current), fs::canonical(tmp_.path));
  EXPECT_TRUE(fs::exists(tmp_.file("testapp.cfg")));
  EXPECT_TRUE(plat::test::takeMessageBoxes().empty());
}

// Start-up goes on, but the start failed: the exit code says so, whichever
// way the box was answered (Abort ends the process with the error's code).
class NoDataDirectory : public App, public ::testing::WithParamInterface<int> {};

TEST_P(NoDataDirectory, IsReportedOnceAndFailsTheExit) {
  program("a/b", false);
  plat::test::pushMessageBoxAnswer(GetParam());
  const fs::path before = fs::current_path();
  EXPECT_EQ(run(), 1);
  const auto shown = plat::test::takeMessageBoxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].text.find("Can't find data directory!"), std::string::npos);
  EXPECT_EQ(fs::current_path(), before);
  EXPECT_EQ(script().calls.back(), "gameExit");  // start-up went on
}

INSTANTIATE_TEST_SUITE_P(Answered, NoDataDirectory, ::testing::Values(IDIGNORE, IDRETRY),
                         [](const auto& info) { return info.param == IDIGNORE ? "Ignore" : "Retry"; });

// The window's close writes the table at once, before the window is hidden
// (asking the display anything, which may be gone); the pass that took the
// close still runs its frame, and what that frame changes is written at
// shutdown.
TEST_F(App, TheCloseWritesTheTableAndWhatItsPassChanges) {
  program();
  writeCfg("bin", "best_result = 12345\n");
  std::string atTheClosingFrame;
  script().quitAfter = 1000;
  script().onFrame = [&](int frame) {
    if (frame == 1) plat::test::injectWindowEvent(gaApp->window, plat::test::WindowEvent::Close);
    if (frame != 2) return;
    atTheClosingFrame = readCfg();
    gaApp->cfg->SetStr("best_result", "777");  // a run won in that frame
  };
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(script().frames, 2);
  EXPECT_NE(atTheClosingFrame.find("WND_NAME = Sample Demo Game"), std::string::npos) << atTheClosingFrame;
  EXPECT_NE(atTheClosingFrame.find("best_result = 12345"), std::string::npos) << atTheClosingFrame;
  EXPECT_EQ(cfgValue("best_result"), "777");
}

// Where no display can be had the window cannot be made: one box says so,
// with the display tried and what to do; the start ends there (the sound and
// the game are not started) and the program ends with 1 at once.
TEST_F(App, WithoutADisplayTheWindowIsRefusedAndTheProgramEnds) {
  program();
  writeCfg("bin", "best_result=12345\n");  // as another copy left it a moment ago
  const ScopedEnv noDriver("SDL_VIDEODRIVER", nullptr), noX("DISPLAY", nullptr), noWayland("WAYLAND_DISPLAY", nullptr);
  const OwnTime started = OwnTime::of();
  EXPECT_EQ(run(), 1);
  EXPECT_LT(started.secondsTo(OwnTime::of()), 3);
  const auto boxes = plat::test::takeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  const std::string& text = boxes[0].text;
  const size_t said = text.find("Can't create window");
  EXPECT_NE(said, std::string::npos) << text;
  EXPECT_NE(text.find("\n No display to show the window on: DISPLAY and WAYLAND_DISPLAY are not set", said),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Start the program from a desktop session"), std::string::npos) << text;
  EXPECT_EQ(script().calls, (std::vector<std::string>{"gamePreInit", "gameShutdown", "gameExit"}));
  EXPECT_EQ(readCfg(), "best_result=12345\n");  // not written back
}

// Later starts raise the first and end, each saying so in a log of a name
// of its own, while the first keeps testapp.log and the log before it
// stays. A later start takes over the log of one that has ended, but never
// one a running process writes (here the first holds testapp_1.log as well,
// as a copy that could not see the others would), also from a PID namespace
// of its own; where the later starts' file system gives no locks (a
// stand-in fails them under the program's directory), so that they cannot
// see who writes a log, each takes a name no file has.
TEST_F(App, LaterStartsRaiseTheFirstAndLeaveOneLogOfTheirOwn) {
  const std::string path = program();
  writeCfg("bin", "WND_NAME = Only One\n");
  const std::string log = tmp_.file("bin/testapp.log"), previous = tmp_.file("bin/testapp.prev.log");
  const std::string held = tmp_.file("bin/testapp_1.log");
  writeBytes(previous, "the session before\r\n");
  std::string asan = "verify_asan_link_order=0";
  if (const char* options = std::getenv("ASAN_OPTIONS")) asan = std::string(options) + ":" + asan;
  const std::string noLocks = fs::canonical(tmp_.file("bin")).string();
  const std::vector<EnvChange> withoutLocks = {
      {"LD_PRELOAD", NO_LOCKS_PATH}, {"TALVO_NO_LOCKS_UNDER", noLocks.c_str()}, {"ASAN_OPTIONS", asan.c_str()}};
  const std::vector<PidNamespaceLauncher> sandboxes = pidNamespaceLaunchers();
  struct Start {
    std::string what;
    std::vector<EnvChange> env;
    std::vector<std::string> launcher;
    int log;  // the n of the testapp_<n>.log it writes
  };
  std::vector<Start> starts = {{"locks work", {}, {}, 2}, {"locks work", {}, {}, 2}};
  if (!sandboxes.empty()) starts.push_back({std::string("locks work, in ") + sandboxes[0].what, {}, sandboxes[0].words, 2});
  starts.push_back({"no locks", withoutLocks, {}, 3});
  starts.push_back({"no locks", withoutLocks, {}, 4});
  std::vector<std::string> said;  // each start's log right after it
  std::vector<size_t> logsLeft;   // how many logs of their own the starts have left then
  std::vector<int> statuses;
  std::string cfgWhilePeersRan;
  script().onFrame = [&](int frame) {
    if (frame != 1) return;
    talvo::info_log << "the running session" << std::endl;
    // Opened as a log opens its file.
    HANDLE own = CreateFileA(held.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD done = 0;
    ASSERT_TRUE(own != INVALID_HANDLE_VALUE && WriteFile(own, "its first\r\n", 11, &done, nullptr));
    for (const Start& s : starts) {
      std::vector<std::string> argv = s.launcher;
      for (const std::string& word : {std::string(APP_PEER_PATH), path, tmp_.file("instances")}) argv.push_back(word);
      ChildProcess peer;
      ChildProcess::Options options = ChildProcess::ownErrors();
      options.env = s.env;
      ASSERT_TRUE(peer.start(argv, options)) << s.what;
      statuses.push_back(peer.wait(60000));
      said.push_back(readBytes(tmp_.file("bin/testapp_" + std::to_string(s.log) + ".log")));
      size_t logs = 0;  // testapp_<n>.log files
      for (const auto& e : fs::directory_iterator(tmp_.file("bin")))
        logs += e.path().filename().string().rfind("testapp_", 0) == 0;
      logsLeft.push_back(logs);
    }
    WriteFile(own, "its last\r\n", 10, &done, nullptr);
    CloseHandle(own);
    cfgWhilePeersRan = readCfg();
    talvo::info_log << "still the running session" << std::endl;
  };
  EXPECT_EQ(run(), 0);
  ASSERT_EQ(statuses.size(), starts.size());
  for (size_t i = 0; i < starts.size(); ++i) {
    SCOPED_TRACE(starts[i].what + ", start " + std::to_string(i + 1));
    EXPECT_TRUE(WIFEXITED(statuses[i]) && WEXITSTATUS(statuses[i]) == 0) << statuses[i];
    EXPECT_EQ(countOf(said[i], "'Only One' is running already"), 1u) << said[i];
    EXPECT_EQ(logsLeft[i], size_t(starts[i].log));
  }
  EXPECT_EQ(readBytes(held), "its first\r\nits last\r\n");
  EXPECT_FALSE(fs::exists(tmp_.file("bin/testapp_5.log")));
  EXPECT_EQ(cfgWhilePeersRan, "WND_NAME = Only One\n");  // untouched by the later starts
  EXPECT_FALSE(fs::exists(tmp_.file("bin/peer_ran")));
  const std::string running = readBytes(log);
  EXPECT_NE(running.find("[] the running session\r\n"), std::string::npos) << running;
  EXPECT_NE(running.find("[] still the running session\r\n"), std::string::npos) << running;
  EXPECT_EQ(running.find("is running already"), std::string::npos) << running;
  EXPECT_EQ(readBytes(previous), "the session before\r\n");
  if (sandboxes.empty()) GTEST_SKIP() << "no PID namespace can be made here: the sandboxed start was left out";
}

// A copy on its way out may still be writing the configuration (its sync
// slowed as on a slow disk): a start meanwhile waits for that write, and
// plays with the table it writes, not the one it replaces.
TEST_F(App, AStartReadsTheTableACopyOnItsWayOutStillWrites) {
  const std::string path = program();
  const std::string cfg = tmp_.file("bin/testapp.cfg");
  writeCfg("bin", "WND_NAME = Saved\nbest_result = 99999\n");
  const std::string saved = "WND_NAME = Saved\nbest_result = 12246\n";
  plat::test::failNext("fsync delay", 1, 3000);
  bool written = false;
  std::thread writer([&] { written = WriteWholeTextFileA(cfg.c_str(), saved.data(), DWORD(saved.size()), "--"); });
  // The write is under way once its new file is there.
  bool begun = false;
  for (int i = 0; i < 30000 && !begun; ++i) {
    for (const auto& e : fs::directory_iterator(tmp_.file("bin")))
      begun = begun || e.path().filename().string().rfind(".testapp.cfg.tmp", 0) == 0;
    if (!begun) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ChildProcess start;
  ASSERT_TRUE(start.start({APP_PEER_PATH, path, tmp_.file("instances")}, ChildProcess::Options()));
  const int status = start.wait(60000);
  writer.join();
  ASSERT_TRUE(begun);
  EXPECT_TRUE(written);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(readBytes(tmp_.file("bin/peer_ran")), "12246");
}

TEST_F(App, WindowProcedure) {
  program();
  script().onInit = [] {
    HWND w = gaApp->window;
    struct Row {
      const char* what;
      UINT message;
      WPARAM wParam;
      int game;  // gameOnMessage's answer
      LRESULT result;
      int active;  // the active flag afterwards
      int activations;  // gameOnActivate calls it makes
    } rows[] = {
        {"erase", WM_ERASEBKGND, 0, 0, 1, 1, 0},
        {"any system key up", WM_SYSKEYUP, 'A', 0, 0, 1, 0},
        {"Alt+Enter switched off", WM_SYSKEYUP, VK_RETURN, 0, 0, 1, 0},
        {"deactivation", WM_ACTIVATEAPP, 0, 0, 0, 0, 1},
        {"activation", WM_ACTIVATEAPP, 1, 0, 0, 1, 1},
        {"left to the default by the game", WM_ACTIVATEAPP, 0, 1, 0, 1, 0},
        {"a command", WM_COMMAND, 1, 0, 0, 1, 0},
    };
    for (const Row& r : rows) {
      SCOPED_TRACE(r.what);
      script().onMessage = [&](HWND, UINT m, WPARAM, LPARAM) { return m == r.message ? r.game : 0; };
      const auto before = std::count(script().calls.begin(), script().calls.end(), "gameOnActivate");
      EXPECT_EQ(gaApp->WndProc(w, r.message, r.wParam, 0), r.result);
      EXPECT_EQ(gaApp->active, r.active);
      EXPECT_EQ(std::count(script().calls.begin(), script().calls.end(), "gameOnActivate") - before, r.activations);
    }
    script().onMessage = nullptr;
    EXPECT_EQ(gaApp->cfg->GetInt("FULL_SCREEN"), 0);
    // Activation marks the whole screen.
    gfxDirtyMerge();
    gfxDirtyPresent();
    gaApp->WndProc(w, WM_ACTIVATEAPP, 1, 0);
    gfxDirtyMerge();
    ASSERT_EQ(gfxDirtyRectCount(), 1u);
    EXPECT_EQ(gfxDirtyRects()[0].w, 640);
    EXPECT_EQ(gfxDirtyRects()[0].h, 480);
    gfxDirtyPresent();
    // WM_PAINT validates and presents what it marked.
    SetWindowPos(w, nullptr, 0, 0, 200, 100, SWP_NOMOVE | SWP_NOZORDER);
    RECT r;
    ASSERT_TRUE(GetUpdateRect(w, &r, FALSE));
    plat::test::traceCalls(true);
    gaApp->WndProc(w, WM_PAINT, 0, 0);
    EXPECT_FALSE(GetUpdateRect(w, &r, FALSE));
    int blts = 0;
    for (const auto& c : plat::test::takeCalls()) blts += c.op == "Blt";
    plat::test::traceCalls(false);
    EXPECT_GT(blts, 0);
    // WM_CLOSE ends the loop and hides the window.
    EXPECT_EQ(gaApp->WndProc(w, WM_CLOSE, 0, 0), 0);
    EXPECT_EQ(gaApp->quit, 1);
    EXPECT_FALSE(GetWindowLongA(w, GWL_STYLE) & WS_VISIBLE);
  };
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(script().frames, 0);  // quit before the first pass
}

// The passes present the whole screen at first and when the window comes
// back from the taskbar (activated and repainted), and nothing while nothing
// is marked (the test's gameDraw marks nothing).
TEST_F(App, PassesPresentTheWholeScreenAtFirstAndAfterARestore) {
  program();
  writeCfg("bin", "NEED_DRAW_FPS = 0\n");
  std::vector<int64_t> presented;  // pels blitted to the screen since the previous frame
  script().quitAfter = 6;
  script().onInit = [] { plat::test::traceCalls(true); };
  script().onFrame = [&](int frame) {
    int64_t pels = 0;
    for (const auto& c : plat::test::takeCalls())
      if (c.op == "Blt" && c.object == gfxDevice->primary->surface && c.rects.size() == 2)
        pels += int64_t(c.rects[1].right - c.rects[1].left) * (c.rects[1].bottom - c.rects[1].top);
    presented.push_back(pels);
    if (frame == 3) ShowWindow(gaApp->window, SW_MINIMIZE);
    if (frame == 4) ShowWindow(gaApp->window, SW_RESTORE);
  };
  EXPECT_EQ(run(), 0);
  plat::test::traceCalls(false);
  constexpr int64_t kWhole = 640 * 480;
  ASSERT_EQ(presented.size(), 6u);
  EXPECT_GE(presented[0], kWhole);  // the first pass's paint
  EXPECT_EQ(presented[1], 0);
  EXPECT_EQ(presented[2], 0);
  EXPECT_EQ(presented[3], 0);  // minimised: no update
  EXPECT_GE(presented[4], kWhole);
  EXPECT_EQ(presented[5], 0);
}

// The pass that sets the quit flag does not wait for the rest of its time.
TEST_F(App, FrameTimeLimitSleepsForTheRest) {
  program();
  writeCfg("bin", "FPS_LIMIT = 20\n");
  plat::test::setManualClock(true);
  script().quitAfter = 4;
  script().onFrame = [](int frame) {
    static const DWORD kPass[] = {0, 5, 25, 20, 5};  // milliseconds each pass takes
    plat::test::advanceClock(kPass[frame]);
  };
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(plat::test::takeSleeps(), std::vector<DWORD>{15});
}

// With a frame-time limit of 100 s, the program asked to end while its first
// pass waits ends through its exit path (the configuration written) at once,
// in its second pass.
struct Asking {
  const char* name;
  int signal;  // 0: the window's close box
};

void PrintTo(const Asking& a, std::ostream* out) { *out << a.name; }

class QuitWhileWaiting : public App, public ::testing::WithParamInterface<Asking> {};

TEST_P(QuitWhileWaiting, EndsTheWaitAndTheProgram) {
  program();
  writeCfg("bin", "FPS_LIMIT = 100000\n");
  const int signal = GetParam().signal;
  if (signal) std::signal(signal, SIG_DFL);  // as started from a terminal
  std::thread asker;
  script().quitAfter = 1000;
  script().onFrame = [&](int frame) {
    if (frame != 1) return;
    HWND window = gaApp->window;
    asker = std::thread([window, signal, loop = gettid()] {
      untilBlockedIn(loop, {SYS_nanosleep, SYS_clock_nanosleep});  // the pass waits out its time
      if (signal) kill(getpid(), signal);
      else plat::test::injectWindowEvent(window, plat::test::WindowEvent::Close);
    });
  };
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(run(), 0);
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  asker.join();
  EXPECT_LT(seconds, 30.0) << "the wait held the exit back";
  EXPECT_EQ(script().frames, 2);
  EXPECT_EQ(cfgValue("WND_NAME"), "Sample Demo Game");  // the whole table written back
}

INSTANTIATE_TEST_SUITE_P(App, QuitWhileWaiting,
                         ::testing::Values(Asking{"WindowClosed", 0}, Asking{"Terminated", SIGTERM},
                                           Asking{"Interrupted", SIGINT}, Asking{"HungUp", SIGHUP}),
                         [](const auto& info) { return std::string(info.param.name); });

// A signal while a box is up closes the box, which answers as closed without
// a button (Ignore, not the Abort the box gave, which would end the process
// at once), and the program ends through its exit path at its first pass:
// a box before the main window exists (no data directory: the start failed)
// and one from the game's start.
struct BoxedStart {
  const char* name;
  bool dataDir;
  int exitCode;
};

void PrintTo(const BoxedStart& b, std::ostream* out) { *out << b.name; }

class SignalAtABox : public App, public ::testing::WithParamInterface<BoxedStart> {};

TEST_P(SignalAtABox, ClosesItAndTheProgramEndsThroughItsExit) {
  const BoxedStart& c = GetParam();
  program("bin", c.dataDir);
  // Without a data directory the configuration stays where the program was
  // started.
  const fs::path startDir = fs::current_path();
  fs::create_directories(tmp_.file("bin"));
  fs::current_path(tmp_.file("bin"));
  std::signal(SIGTERM, SIG_DFL);
  plat::test::setMessageBoxShower([](const char*, const char*) {
    std::raise(SIGTERM);
    return IDABORT;
  });
  script().quitAfter = 1000;
  if (c.dataDir) script().onInit = [] { errPrintf(ERR_LEVEL_ERROR, "A question at the start"); };
  const int status = run();
  plat::test::setMessageBoxShower(nullptr);
  fs::current_path(startDir);
  EXPECT_EQ(status, c.exitCode);
  EXPECT_EQ(plat::test::takeMessageBoxes().size(), 1u);
  EXPECT_EQ(script().frames, 1);
  EXPECT_EQ(script().calls.back(), "gameExit");
  // A start that failed (no data directory) writes no table; the game's own
  // start, ended by the signal, writes it.
  EXPECT_EQ(cfgValue("WND_NAME"), c.exitCode == 0 ? "Sample Demo Game" : "(missing)");
}

INSTANTIATE_TEST_SUITE_P(App, SignalAtABox,
                         ::testing::Values(BoxedStart{"NoDataDirectory", false, 1},
                                           BoxedStart{"GameInit", true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(App, AltEnterSwitchesBothWays) {
  program();
  writeCfg("bin", "ENABLE_ALT_ENTER = 1\n");
  script().quitAfter = 3;
  script().onFrame = [](int frame) {
    HWND w = gaApp->window;
    if (frame == 1) {
      EXPECT_EQ(gaApp->WndProc(w, WM_SYSKEYUP, VK_RETURN, 0), 0);
      EXPECT_EQ(gaApp->cfg->GetInt("FULL_SCREEN"), 1);
      EXPECT_TRUE(gfxDevice->flags & gfx_MODE_FULLSCREEN);
      EXPECT_LT(plat::test::cursorCount(), 0);
    } else if (frame == 2) {
      EXPECT_EQ(gaApp->WndProc(w, WM_SYSKEYUP, VK_RETURN, 0), 0);
      EXPECT_EQ(gaApp->cfg->GetInt("FULL_SCREEN"), 0);
      EXPECT_FALSE(gfxDevice->flags & gfx_MODE_FULLSCREEN);
      EXPECT_EQ(DWORD(GetWindowLongA(w, GWL_STYLE)) & ~WS_VISIBLE, 0x90CA0000u & ~WS_VISIBLE);
      EXPECT_EQ(DWORD(GetWindowLongA(w, GWL_EXSTYLE)), WS_EX_APPWINDOW);
      ASSERT_NE(gfxDevice->back, nullptr);
      EXPECT_NE(gfxDevice->back->surface, nullptr);
      RECT client;
      GetClientRect(w, &client);
      EXPECT_EQ(client.right, 640);
    }
  };
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(plat::test::takeMessageBoxes().empty());
  EXPECT_EQ(cfgValue("FULL_SCREEN"), "0");
}

// A configuration that cannot be written back at exit stays as it was, and
// the program says so on stderr and in its log: the file and the system's
// reason.
TEST_F(App, AConfigurationThatCannotBeWrittenBackIsSaid) {
  program();
  const std::string cfgPath = tmp_.file("bin") + "/testapp.cfg";
  struct Case {
    const char* what;
    std::function<void()> lay;
    const char* reason;
  };
  const Case cases[] = {
      {"a read-only file",
       [&] {
         writeCfg("bin", "best_result = 1234\n");
         fs::permissions(cfgPath, fs::perms::owner_read);
       },
       "could not be written: Permission denied"},
      {"a directory of its name", [&] { fs::create_directories(cfgPath + "/kept"); }, "is not a file but a directory"},
      {"a full disk",
       [&] {
         writeCfg("bin", "best_result = 1234\n");
         // Once the last pass ran, the next writes find the disk full: the
         // new file's, and the file's own in place.
         script().onFrame = [](int) { plat::test::failNext("WriteFile", 2, ENOSPC); };
       },
       "could not be written: No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(cfgPath);
    script().onFrame = nullptr;
    c.lay();
    const std::string before = fs::is_regular_file(cfgPath) ? readCfg() : "";
    testing::internal::CaptureStderr();
    run();
    const std::string said = testing::internal::GetCapturedStderr();
    plat::test::clearFaults();
    const std::string line = "'" + cfgPath + "' " + c.reason;
    EXPECT_NE(said.find(line), std::string::npos) << said;
    EXPECT_NE(readBytes(tmp_.file("bin/testapp.log")).find(line), std::string::npos);
    EXPECT_EQ(fs::is_regular_file(cfgPath) ? readCfg() : "", before);
  }
}

// A table that cannot be written back at an end the player asked for (the
// game's Quit, the window's close box) is said in a box too, while the
// window is still up; at an end a signal asks for (a desktop's session that
// ends), nobody may be there to answer it: stderr and the log only.
TEST_F(App, ASaveThatFailsAtThePlayersQuitIsSaidInABox) {
  program();
  const std::string cfgPath = tmp_.file("bin") + "/testapp.cfg";
  struct Case {
    const char* what;
    std::function<void(int)> end;  // at the frame
    bool box;
  };
  // The signal's case first: at the process's first start, as a program
  // meets its signals.
  const Case cases[] = {
      {"a termination signal",
       [](int frame) {
         if (frame == 1) kill(getpid(), SIGTERM);
       },
       false},
      {"the game's Quit", [](int) { gaApp->quit = 1; }, true},
      {"the window's close box",
       [](int frame) {
         if (frame == 1) plat::test::injectWindowEvent(gaApp->window, plat::test::WindowEvent::Close);
       },
       true},
  };
  std::signal(SIGTERM, SIG_DFL);  // as started from a terminal
  static bool shownOnTop;
  plat::test::setMessageBoxShower([](const char*, const char*) {
    shownOnTop = gaApp && gaApp->window && (GetWindowLongA(gaApp->window, GWL_STYLE) & WS_VISIBLE);
    return IDOK;
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(cfgPath);
    writeCfg("bin", "best_result = 1234\n");
    fs::permissions(cfgPath, fs::perms::owner_read);
    shownOnTop = false;
    script().quitAfter = 1000;
    script().onFrame = c.end;
    testing::internal::CaptureStderr();
    run();
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string line = "'" + cfgPath + "' could not be written: Permission denied";
    EXPECT_NE(said.find(line), std::string::npos) << said;
    const auto boxes = plat::test::takeMessageBoxes();
    ASSERT_EQ(boxes.size(), c.box ? 1u : 0u) << said;
    if (!c.box) continue;
    EXPECT_NE(boxes[0].text.find(line), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find("best time"), std::string::npos) << boxes[0].text;
    EXPECT_EQ(boxes[0].caption, "Sample Demo Game");
    EXPECT_TRUE(shownOnTop) << "the box came after the window was hidden";
  }
  plat::test::setMessageBoxShower(nullptr);
}

TEST_F(App, AnExceptionFromGameInitIsShownAndNothingIsSaved) {
  program();
  script().onInit = [] { throw talvo::Exception("the game cannot start"); };
  EXPECT_EQ(run(), 1);
  const auto shown = plat::test::takeMessageBoxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].text.find("the game cannot start"), std::string::npos);
  EXPECT_FALSE(fs::exists(tmp_.file("bin/testapp.cfg")));
  EXPECT_EQ(std::count(script().calls.begin(), script().calls.end(), "gameShutdown"), 0);
  ASSERT_NE(gaApp, nullptr);  // abandoned as it was
  EXPECT_FALSE(GetWindowLongA(gaApp->window, GWL_STYLE) & WS_VISIBLE);
}

// A start the game refuses (it ends the start at once, as for a display of
// another size) played no session: the player's file keeps its every byte
// (its order, its comments, the window's place), a missing one stays
// missing, and nothing is said about the table.
TEST_F(App, AStartTheGameRefusesWritesNothing) {
  program();
  const std::string cfgPath = tmp_.file("bin") + "/testapp.cfg";
  const std::string players = "-- mine\nbest_result = 4321\nSCR_LX = 640\nWINDOW_X = 240\n";
  for (const std::string* before : {&players, static_cast<const std::string*>(nullptr)}) {
    SCOPED_TRACE(before ? "a player's file" : "no file");
    fs::remove(cfgPath);
    if (before) writeCfg("bin", *before);
    script().onInit = [] {
      gaApp->exitCode = 1;
      gaApp->quit = 1;
    };
    testing::internal::CaptureStderr();
    EXPECT_EQ(run(), 1);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("testapp.cfg"), std::string::npos) << said;
    EXPECT_EQ(script().frames, 0);
    EXPECT_EQ(script().calls.back(), "gameExit");
    if (before) {
      EXPECT_EQ(readCfg(), *before);
    } else {
      EXPECT_FALSE(fs::exists(cfgPath));
    }
  }
}

// The sound starts once the main window exists, with the global focus option
// from its key (any non-zero value is 1), and ends at shutdown.
TEST_F(App, TheSoundStartsWithTheWindowAndEndsAtShutdown) {
  program();
  script().onPreInit = [] { EXPECT_EQ(sndApiGlobals.initialised, 0); };
  script().onInit = [] {
    EXPECT_EQ(sndApiGlobals.initialised, 1);
    EXPECT_EQ(sndGlobals.notifyWindow, gaApp->window);
    EXPECT_EQ(sndGlobals.globalFocus, 1) << "the default, 10";
  };
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(sndApiGlobals.initialised, 0);
  EXPECT_EQ(sndGlobals.directSound, nullptr);
  EXPECT_EQ(cfgValue("SOUNDBUFFER_ENABLE_GLOBAL_FOCUS"), "10");
}

TEST_F(App, GlobalFocusKeyZeroLeavesTheOptionOff) {
  program();
  writeCfg("bin", "SOUNDBUFFER_ENABLE_GLOBAL_FOCUS = 0\n");
  script().onInit = [] {
    EXPECT_EQ(sndApiGlobals.initialised, 1);
    EXPECT_EQ(sndGlobals.globalFocus, 0);
  };
  EXPECT_EQ(run(), 0);
}
