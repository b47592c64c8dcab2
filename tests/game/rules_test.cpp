// The game's rules through WinMain with scripted input, one case per
// process: the best time, the texts (also for times wider than their
// places), a run's end taken once, New after a loss, the snapshots, the
// shared image with the stub sibling library, the game under other
// programs' locks on its files, and the refused start-ups.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game/game.h"
#include "game_run.h"
#include "platform/win_window.h"
#include "support/other_program_locks.h"
#include "support/quillframe_stub.h"
#include "support/shell.h"
#include "support/socket_file.h"
#include "talvo/CpuInfo.h"
#include "tools/canvas.h"
#include "tools/layout.h"

namespace {

namespace fs = std::filesystem;
using game_test::GameRun;
using game_test::kF5;
using game_test::kF9;
using game_test::kLeftButton;
using game_test::Point;
using plat::test::callAt;
using plat::test::keyDown;
using plat::test::keyUp;
using plat::test::moveTo;
using plat::test::ScriptStep;

// The best-time rule on its own: elapsed milliseconds of a won run against
// the stored best_result.
TEST(BestTime, Rule) {
  struct Case {
    uint64_t elapsed;
    int64_t best;
    int replaces;
  };
  const Case cases[] = {
      {1234, 0, 1},                    // no best yet (0 or missing): stores
      {0, 0, 1},                       // even a time of 0
      {1000, 1000, 0},                 // an equal time keeps the best
      {999, 1000, 1},                  // a smaller one replaces it
      {1001, 1000, 0},                 // a larger one keeps it
      {5000, -1, 1},                   // negative best: widened with its sign, compared unsigned
      {UINT64_MAX, -1, 0},             // ... so only its own value is not below it
      {uint64_t(1) << 40, 1000, 0},    // no narrowing before the compare
      {uint64_t(1) << 32 | 5, 1000, 0},
      {uint64_t(1) << 32 | 5, int64_t(1) << 32 | 9, 1},  // bests past 32 bits compare whole
      {uint64_t(1) << 32 | 9, int64_t(1) << 32 | 5, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(gameBetterTime(c.elapsed, c.best), c.replaces) << c.elapsed << " against " << c.best;
}

// best_result as the game reads it, and stored and read back through the
// configuration file: exact past 32 bits.
TEST(BestTime, ReadAndStoredExactly) {
  const struct {
    const char* text;
    int64_t read;
  } reads[] = {
      {"1234", 1234},
      {"", 0},
      {"-1", -1},
      {"2147483648", int64_t(1) << 31},  // past an int: atoi's read would wrap
      {"4294972296", (int64_t(1) << 32) + 5000},
      {"9223372036854775807", INT64_MAX},
      {"99999999999999999999", INT64_MAX},  // past 64 bits: the nearest end
      {"-99999999999999999999", INT64_MIN},
      {"  77 ms", 77},  // as atoi: blanks, then the digits up to another character
      {"ms", 0},
  };
  cfgCTy cfg;
  for (const auto& r : reads) {
    cfg.SetStr("best_result", r.text);
    EXPECT_EQ(gameGetBest(&cfg), r.read) << '"' << r.text << '"';
  }

  const struct {
    uint64_t stored;
    int64_t read;
  } stores[] = {
      {0, 0},
      {12345, 12345},
      {uint64_t(INT32_MAX) + 1, int64_t(INT32_MAX) + 1},
      {(uint64_t(1) << 32) + 12345, (int64_t(1) << 32) + 12345},
      {uint64_t(INT64_MAX), INT64_MAX},
      {UINT64_MAX, INT64_MAX},  // beyond: the largest that reads back as stored
  };
  TempDir dir;
  const std::string path = dir.file("maze.cfg");
  for (const auto& c : stores) {
    cfgCTy out;
    out.SetStr("start_x", "20");
    gameSetBest(&out, c.stored);
    ASSERT_TRUE(out.Save(path.c_str()));
    cfgCTy in;
    in.Load(path.c_str());
    EXPECT_EQ(gameGetBest(&in), c.read) << c.stored;
    EXPECT_EQ(in.GetInt("start_x"), 20);
  }
}

// What a save keeps of the best time the file holds as it writes it: the
// better of the file's and the session's, by the best-time rule (0 and a
// missing one are none, a negative one is beaten by any time), the file's
// as it is written there; the other keys are the session's.
TEST(BestTime, ASaveKeepsTheBetterOfTheFilesAndTheSessions) {
  const struct {
    const char* onFile;   // null: none
    const char* session;  // null: none
    const char* written;
  } cases[] = {
      {"12246", "99999", "12246"},
      {"99999", "12246", "12246"},
      {"12246", "12246", "12246"},
      {"0", "12246", "12246"},
      {nullptr, "12246", "12246"},
      {"12246", "0", "12246"},
      {"12246", nullptr, "12246"},
      {"-5", "12246", "12246"},
      {"12246", "-5", "12246"},
      {"4294972296", "9000000000", "4294972296"},  // past 32 bits
      {"12246 ms", "99999", "12246 ms"},
      {"0", "0", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.onFile ? c.onFile : "none") + " on file, " + (c.session ? c.session : "none"));
    cfgCTy onFile, written;
    onFile.SetStr("WINDOW_X", "3");
    if (c.onFile) onFile.SetStr("best_result", c.onFile);
    written.SetStr("WINDOW_X", "240");
    if (c.session) written.SetStr("best_result", c.session);
    gameKeepBetterBest(&written, &onFile);
    EXPECT_STREQ(written.GetStr("best_result"), c.written);
    EXPECT_STREQ(written.GetStr("WINDOW_X"), "240");
  }
}

// Two copies of one game directory quit one after the other, the first
// with a better best time than the second (which started before the first
// won): in both orders the file keeps the better one, and the other keys
// of the last to quit. So where the file is replaced (one player with two
// sessions) and where it is written in place (a shared install).
TEST(BestTime, TwoSavesOfOneDirectoryKeepTheBetterBestInEitherOrder) {
  TempDir dir;
  const std::string path = dir.file("maze.cfg");
  for (const bool inPlace : {false, true}) {
    for (const bool betterFirst : {true, false}) {
      SCOPED_TRACE(std::string(inPlace ? "in place" : "replaced") + (betterFirst ? ", the better first" : ""));
      writeBytes(path, "WINDOW_X = 0\nbest_result = 99999\nmusic = 1\n");
      cfgCTy won, lost;
      for (cfgCTy* session : {&won, &lost}) {
        session->Load(path.c_str());
        session->saveMerge = gameKeepBetterBest;
      }
      won.SetStr("best_result", "12246");
      won.SetStr("WINDOW_X", "100");
      lost.SetStr("WINDOW_X", "200");
      for (cfgCTy* session : betterFirst ? std::vector{&won, &lost} : std::vector{&lost, &won}) {
        if (inPlace) plat::test::failNext("new file", 1, EACCES);
        EXPECT_TRUE(session->Save(path.c_str())) << GetLastError();
        plat::test::clearFaults();
      }
      cfgCTy read;
      read.Load(path.c_str());
      EXPECT_STREQ(read.GetStr("best_result"), "12246");
      EXPECT_STREQ(read.GetStr("WINDOW_X"), betterFirst ? "200" : "100");
      EXPECT_STREQ(read.GetStr("music"), "1");
    }
  }
}

// The texts of TIME and BEST: tenths of a second, two digits at least, and
// a time wider than its place as the widest that fits.
TEST(TimeTexts, WidestThatFits) {
  const struct {
    int64_t ms;
    const char* text;
  } cases[] = {
      {0, "00"},
      {50, "00"},
      {999, "09"},
      {12345, "123"},
      {999999, "9999"},  // 999.9 s, the widest
      {1000000, "9999"},
      {3600000, "9999"},                       // an hour
      {int64_t(1) << 31, "9999"},              // past an int's milliseconds
      {(int64_t(1) << 32) + 12345, "9999"},    // past 32 bits (49.7 days)
      {INT64_MAX, "9999"},
      {-500, "-5"},  // a negative best as the player wrote it
      {-99999, "-999"},
      {-100000, "-999"},
      {INT64_MIN, "-999"},
  };
  for (const auto& c : cases) EXPECT_EQ(gameTimeText(c.ms), c.text) << c.ms;
}

// Milliseconds as stop-watch ticks (rounded up, so they read back whole).
uint64_t msTicks(uint64_t ms) {
  return uint64_t((static_cast<unsigned __int128>(ms) * talvo::tick_frequency() + 999) / 1000);
}


// The text a text sprite shows.
std::string shown(const sprDfStrCTy& text) { return text.text ? text.text : "(none)"; }

// The text sprite's rectangle overlaps none of the background's labels and
// no button, and lies inside the scene.
void expectInItsPlace(sprDfStrCTy& text, const char* name) {
  rectCTy r{}, overlap{};
  text.GetRect(&r);
  EXPECT_GE(r.x, 0) << name;
  EXPECT_LE(r.x + r.w, gameSceneW) << name;
  EXPECT_LE(r.y + r.h, gameSceneH) << name;
  for (const Label& label : kLabels) {
    const rectCTy l{{label.x, label.y, Canvas::textWidth(label.text, kLabelScale), 7 * kLabelScale}};
    EXPECT_FALSE(overlap.Intersect(&r, &l)) << name << " \"" << shown(text) << "\" over the label " << label.text;
  }
  for (ImageButton* button : {static_cast<ImageButton*>(&gameButNew), static_cast<ImageButton*>(&gameButExit)}) {
    rectCTy b{};
    button->sprite.GetRect(&b);
    EXPECT_GT(b.w, 0);
    EXPECT_FALSE(overlap.Intersect(&r, &b)) << name << " \"" << shown(text) << "\" over a button";
  }
}

// The window's client origin on the desktop.
Point clientOrigin() {
  POINT p{0, 0};
  ClientToScreen(gaApp->window, &p);
  return {p.x, p.y};
}

// The pointer stands on the point of the window's client area.
void expectPointerOn(Point at) {
  POINT cursor{};
  ASSERT_TRUE(GetCursorPos(&cursor));
  const Point origin = clientOrigin();
  EXPECT_EQ(cursor.x, origin.x + at.x);
  EXPECT_EQ(cursor.y, origin.y + at.y);
}

// The stub sibling library's record, once the game (or the test) loaded it.
QuillframeStubState* stubState(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW);
  if (!handle) return nullptr;
  auto fn = reinterpret_cast<QuillframeStubStateFn>(dlsym(handle, "quillframe_stub_state"));
  return fn ? fn() : nullptr;
}

// Where the game finds its sibling library: "../Quillframe.dll" from the
// game directory.
std::string stubPath(const GameRun& t) { return (t.tmp_.path / "Quillframe.dll").string(); }

// One scripted case: the configuration it changes, its script (checks run
// inside its test functions) and what it checks once WinMain returned.
struct Case {
  const char* name;
  std::map<std::string, std::string> cfg;
  std::function<std::vector<ScriptStep>(GameRun&)> script;
  std::function<void(GameRun&)> after;
  bool stubLibrary = false;  // the stub as "../Quillframe.dll"
  int exitCode = 0;          // WinMain's: 1 for a refused start
};

// gtest prints a case by its name.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class Rules : public GameRun, public ::testing::WithParamInterface<Case> {};

// The steps to the goal with the watch set to `ms` in the pass the ball
// reaches it, then a check that the run was won.
std::vector<ScriptStep> winIn(GameRun& t, uint64_t ms) {
  std::vector<ScriptStep> steps = t.walkToGoal();
  ScriptStep goal = std::move(steps.back());
  steps.pop_back();
  steps.push_back(callAt(2, [ms] { gameWatch.set_elapsed(msTicks(ms)); }));
  goal.passes = 0;
  steps.push_back(std::move(goal));
  steps.push_back(callAt(1, [] { EXPECT_EQ(gameWon, 1); }));
  return steps;
}

int bestResult() { return gaApp->cfg->GetInt("best_result"); }

// Another program's whole-file locks (a backup, an indexer) on every file
// of the game directory, the last run's log among them, from before the
// start until after the end.
std::unique_ptr<OtherProgramLocks> g_otherProgramLocks;

std::vector<ScriptStep> underOtherProgramsLocks(GameRun& t, const WholeFileLock& kind) {
  writeBytes((t.game_ / "maze.log").string(), "the run before\n");
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(t.game_))
    if (e.is_regular_file()) files.push_back(e.path().string());
  g_otherProgramLocks = std::make_unique<OtherProgramLocks>(files, kind);
  EXPECT_TRUE(g_otherProgramLocks->held());
  return t.click(t.buttonMiddle("but_exit"));
}

// The game started and ended as without the locks: no box, the whole table
// written back (the engine's keys too), the last run's log kept as the
// previous one.
void playedAsWithoutThem(GameRun& t) {
  g_otherProgramLocks.reset();
  EXPECT_TRUE(plat::test::takeMessageBoxes().empty());
  EXPECT_EQ(plat::test::scriptStepsLeft(), 1u);  // Quit ended it, not the closing step
  EXPECT_NE(t.cfgValue("AUTO_FOCUS"), "(missing)");
  EXPECT_EQ(readBytes((t.game_ / "maze.prev.log").string()), "the run before\n");
  EXPECT_TRUE(std::filesystem::exists(t.game_ / "maze.log"));
}

// Every log the game wrote below the test's directory.
std::string logsOf(const GameRun& t) {
  std::string text;
  for (const auto& e : fs::recursive_directory_iterator(t.tmp_.path))
    if (e.path().extension() == ".log") text += readBytes(e.path().string());
  return text;
}

// The text of the one box a start refused for its configuration showed; its
// words `each` are said on stderr (captured since the script) and in the log
// too. The start played no session: no loss of one is said.
std::string refusedSaying(const GameRun& t, const std::vector<std::string>& each) {
  const std::string said = ::testing::internal::GetCapturedStderr();
  const std::string logs = logsOf(t);
  EXPECT_EQ(said.find("best time are lost"), std::string::npos) << said;
  const auto boxes = plat::test::takeMessageBoxes();
  EXPECT_EQ(boxes.size(), 1u);
  const std::string box = boxes.empty() ? "" : boxes[0].text;
  for (const std::string& words : each) {
    EXPECT_NE(box.find(words), std::string::npos) << box;
    EXPECT_NE(said.find(words), std::string::npos) << said;
    EXPECT_NE(logs.find(words), std::string::npos) << logs;
  }
  return box;
}

// maze.cfg taken away, then `lay` puts what stands there in its place: the
// start is refused at once with `words`, which name what stands there, and
// what to do; `kept` checks what stands there afterwards.
Case refusedConfiguration(const char* name, std::function<void(const fs::path&)> lay, std::string words,
                          std::function<void(const fs::path&)> kept) {
  return {name,
          {},
          [lay](GameRun& t) {
            const fs::path cfg = t.game_ / "maze.cfg";
            fs::remove(cfg);
            lay(cfg);
            ::testing::internal::CaptureStderr();
            return std::vector<ScriptStep>{};
          },
          [words, kept](GameRun& t) {
            const std::string box = refusedSaying(t, {words, "run \"make run\""});
            EXPECT_EQ(box.find("SCR_LX"), std::string::npos) << box;
            kept(t.game_ / "maze.cfg");
          },
          false,
          1};
}

// A run's time past 32 bits of milliseconds (49.7 days).
constexpr int64_t kPast32Bits = (int64_t(1) << 32) + 12345;

const Case kCases[] = {
    {"WinsStoreThenKeepThenReplaceTheBest",
     {{"best_result", ""}},
     [](GameRun& t) {
       auto best = std::make_shared<int>(0);
       std::vector<ScriptStep> s = winIn(t, 5000);
       s.push_back(callAt(0, [best] {
         *best = bestResult();  // missing: the first win stores
         EXPECT_GE(*best, 5000);
         EXPECT_LT(*best, 9000);
       }));
       t.append(s, t.click(t.buttonMiddle("but_new")));
       t.append(s, winIn(t, 9000));
       s.push_back(callAt(0, [best] { EXPECT_EQ(bestResult(), *best); }));  // slower: kept
       t.append(s, t.click(t.buttonMiddle("but_new")));
       t.append(s, winIn(t, 2000));
       s.push_back(callAt(0, [best] {
         *best = bestResult();  // faster: replaces
         EXPECT_GE(*best, 2000);
         EXPECT_LT(*best, 5000);
       }));
       t.append(s, t.click(t.buttonMiddle("but_exit")));
       return s;
     },
     [](GameRun& t) {
       const int best = t.cfgInt("best_result");
       EXPECT_GE(best, 2000);
       EXPECT_LT(best, 5000);
     }},

    {"TextsCountTenthsAndANewRunWaitsOnTheStart",
     {},
     [](GameRun& t) {
       auto moved = std::make_shared<std::chrono::steady_clock::time_point>();
       const Point start = t.start(), wall = t.wall();
       std::vector<ScriptStep> s;
       s.push_back(moveTo(2, wall.x, wall.y));
       s.push_back(callAt(2, [] {
         ASSERT_EQ(gameLost, 1);  // the watch is paused from here
         EXPECT_EQ(shown(gameHighscore), "00");  // a best of 0
         gameWatch.set_elapsed(msTicks(12345));
       }));
       s.push_back(callAt(1, [] {
         EXPECT_EQ(shown(gameScore), "123");
         gameWatch.set_elapsed(msTicks(50));
       }));
       s.push_back(callAt(1, [] { EXPECT_EQ(shown(gameScore), "00"); }));
       t.append(s, t.click(t.buttonMiddle("but_new")));
       // On the start point the watch waits at 0, however long.
       s.push_back(callAt(1, [] {
         EXPECT_EQ(shown(gameScore), "00");
         EXPECT_TRUE(gameWatch.paused());
         std::this_thread::sleep_for(std::chrono::milliseconds(300));
       }));
       s.push_back(callAt(2, [] {
         EXPECT_EQ(shown(gameScore), "00");
         EXPECT_EQ(gameWatch.elapsed_ms(), 0u);
       }));
       // Off the start point (still in its cell) it counts from 0.
       s.push_back(moveTo(1, start.x + 4, start.y));
       s.push_back(callAt(0, [moved] { *moved = std::chrono::steady_clock::now(); }));
       s.push_back(callAt(1, [moved] {
         EXPECT_FALSE(gameWatch.paused());
         const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - *moved);
         EXPECT_LE(gameWatch.elapsed_ms(), uint64_t(since.count()) + 2);
         std::this_thread::sleep_for(std::chrono::milliseconds(150));
       }));
       s.push_back(callAt(1, [] {
         EXPECT_EQ(gameLost, 0);
         EXPECT_NE(shown(gameScore), "00");
       }));
       return s;
     },
     nullptr},

    {"TimesWiderThanTheirPlacesShowTheWidestAndAreKeptExactly",
     {{"best_result", "9000000000"}},  // some 104 days
     [](GameRun& t) {
       std::vector<ScriptStep> s = t.walkToGoal();
       ScriptStep goal = std::move(s.back());
       s.pop_back();
       s.push_back(callAt(2, [] {
         EXPECT_EQ(shown(gameHighscore), "9999");
         expectInItsPlace(gameHighscore, "BEST");
         // Paused, set and resumed, the watch holds a time past its tick
         // count too.
         gameWatch.pause();
         gameWatch.set_elapsed(msTicks(kPast32Bits));
         gameWatch.resume();
       }));
       s.push_back(callAt(1, [] {
         EXPECT_EQ(shown(gameScore), "9999");
         expectInItsPlace(gameScore, "TIME");
       }));
       goal.passes = 0;
       s.push_back(std::move(goal));
       s.push_back(callAt(1, [] {
         ASSERT_EQ(gameWon, 1);
         // Faster than the stored best: it replaces it, whole.
         const int64_t best = gameGetBest(gaApp->cfg);
         EXPECT_GE(best, kPast32Bits);
         EXPECT_LT(best, kPast32Bits + 5000);
         EXPECT_EQ(shown(gameHighscore), "9999");
       }));
       return s;
     },
     [](GameRun& t) {
       const int64_t best = std::stoll(t.cfgValue("best_result"));
       EXPECT_GE(best, kPast32Bits);
       EXPECT_LT(best, kPast32Bits + 5000);
     }},

    // Another copy of the game directory (a second player of a shared
    // install) wins and quits while this one plays: this one's Quit keeps
    // that better time, and writes its own window's place.
    {"AQuitKeepsTheBetterTimeAnotherCopyStoredMeanwhile",
     {{"best_result", "99999"}, {"WINDOW_X", "7"}},
     [](GameRun& t) {
       std::vector<ScriptStep> s;
       s.push_back(callAt(2, [&t] {
         const std::string text = t.cfgText();
         const size_t at = text.find("best_result = 99999\n");
         ASSERT_NE(at, std::string::npos) << text;
         writeBytes((t.game_ / "maze.cfg").string(), text.substr(0, at) + "best_result = 12246\n" +
                                                         text.substr(at + 20));
         EXPECT_EQ(bestResult(), 99999);
       }));
       t.append(s, t.click(t.buttonMiddle("but_exit")));
       return s;
     },
     [](GameRun& t) {
       EXPECT_EQ(t.cfgValue("best_result"), "12246");
       EXPECT_NE(t.cfgValue("WINDOW_X"), "7");
     }},

    {"AWinIsTakenOnce",
     {},
     [](GameRun& t) {
       auto frozen = std::make_shared<uint64_t>(0);
       std::vector<ScriptStep> s = t.walkToGoal();
       s.push_back(callAt(1, [frozen] {
         ASSERT_EQ(gameWon, 1);
         EXPECT_GT(bestResult(), 0);
         EXPECT_TRUE(gameWatch.paused());
         *frozen = gameWatch.elapsed_ms();
         // A best of 0 would take any time: the won run must not be taken again.
         gaApp->cfg->SetInt("best_result", 0);
       }));
       s.push_back(callAt(25, [frozen] {
         EXPECT_EQ(bestResult(), 0);
         EXPECT_EQ(gameWon, 1);
         EXPECT_EQ(gameWinBanner.sprite.shown, 1);
         EXPECT_EQ(gameWatch.elapsed_ms(), *frozen);
       }));
       return s;
     },
     [](GameRun& t) { EXPECT_EQ(t.cfgValue("best_result"), "0"); }},

    {"NewAfterALossPutsTheCursorOnTheStartAndHidesTheBanners",
     {},
     [](GameRun& t) {
       const Point start = t.start(), wall = t.wall();
       std::vector<ScriptStep> s;
       s.push_back(moveTo(2, wall.x, wall.y));
       s.push_back(callAt(2, [] {
         ASSERT_EQ(gameLost, 1);
         EXPECT_EQ(gameOverBanner.sprite.shown, 1);
       }));
       t.append(s, t.click(t.buttonMiddle("but_new")));
       s.push_back(callAt(1, [start] {
         EXPECT_EQ(gameLost, 0);
         EXPECT_EQ(gameWon, 0);
         expectPointerOn(start);
         EXPECT_EQ(gameOverBanner.sprite.shown, 0);
         EXPECT_EQ(gameWinBanner.sprite.shown, 0);
       }));
       return s;
     },
     nullptr},

    // A pass that comes after the pointer went on from where the button was
    // released judges the click where it was released.
    {"AClickIsJudgedWhereTheButtonWentUp",
     {},
     [](GameRun& t) {
       const Point wall = t.wall(), start = t.start(), button = t.buttonMiddle("but_new");
       const Point beside{button.x - 150, button.y}, away{button.x, button.y - 150};
       std::vector<ScriptStep> s;
       s.push_back(moveTo(2, wall.x, wall.y));
       s.push_back(callAt(2, [] { ASSERT_EQ(gameLost, 1); }));
       // Released beside New, the pointer over it by the pass: no click.
       s.push_back(moveTo(1, beside.x, beside.y));
       s.push_back(keyDown(2, kLeftButton));
       s.push_back(keyUp(3, kLeftButton));
       s.push_back(moveTo(0, button.x, button.y));
       s.push_back(callAt(3, [] { EXPECT_EQ(gameLost, 1); }));
       // Released over New, the pointer gone by the pass: a new run, which
       // the move made before it does not touch.
       s.push_back(keyDown(1, kLeftButton));
       s.push_back(keyUp(3, kLeftButton));
       s.push_back(moveTo(0, away.x, away.y));
       s.push_back(callAt(3, [start] {
         EXPECT_EQ(gameLost, 0);
         expectPointerOn(start);
         ASSERT_NE(gameBall.get(), nullptr);
         EXPECT_EQ(gameBall->x, start.x);
         EXPECT_EQ(gameBall->y, start.y);
       }));
       return s;
     },
     nullptr},

    {"F9TakesTheNextFreeSnapshotNumber",
     {},
     [](GameRun& t) {
       writeBytes((t.game_ / "Ball Maze_0.bmp").string(), "zero");
       writeBytes((t.game_ / "Ball Maze_1.bmp").string(), "one");
       std::vector<ScriptStep> s;
       s.push_back(moveTo(2, t.solution_[1].x, t.solution_[1].y));
       t.append(s, t.tap(kF9));
       return s;
     },
     [](GameRun& t) {
       EXPECT_EQ(t.snapshots(), (std::vector<std::string>{"Ball Maze_0.bmp", "Ball Maze_1.bmp", "Ball Maze_2.bmp"}));
       EXPECT_EQ(readBytes((t.game_ / "Ball Maze_0.bmp").string()), "zero");
       EXPECT_EQ(readBytes((t.game_ / "Ball Maze_1.bmp").string()), "one");
       EXPECT_EQ(readBytes((t.game_ / "Ball Maze_2.bmp").string()).substr(0, 2), "BM");
     }},

    {"F9AndF5InOnePassTakeOneSnapshot",
     {},
     [](GameRun&) {
       return std::vector<ScriptStep>{keyDown(2, kF9), keyDown(0, kF5), keyUp(3, kF9), keyUp(0, kF5)};
     },
     [](GameRun& t) { EXPECT_EQ(t.snapshots(), std::vector<std::string>{"Ball Maze_0.bmp"}); }},

    {"SharedImageWriterAndOneWritePerPass",
     {{"share_image", "1"}},
     [](GameRun& t) {
       QuillframeStubState* stub = stubState(stubPath(t));
       auto mark = std::make_shared<std::pair<int, int>>();
       std::vector<ScriptStep> s;
       s.push_back(callAt(2, [stub, mark] {
         ASSERT_EQ(stub->writerCalls, 1);
         EXPECT_EQ(stub->writerValues[0], 1);  // announced at pre-init
         *mark = {stub->beginCalls, stub->endCalls};
       }));
       s.push_back(callAt(7, [stub, mark] {
         EXPECT_EQ(stub->beginCalls - mark->first, 7);
         EXPECT_EQ(stub->endCalls - mark->second, 7);
       }));
       return s;
     },
     [](GameRun& t) {
       QuillframeStubState* stub = stubState(stubPath(t));
       ASSERT_NE(stub, nullptr);
       ASSERT_EQ(stub->writerCalls, 2);
       EXPECT_EQ(stub->writerValues[1], 0);  // withdrawn at exit
       const std::string order(stub->order, size_t(stub->orderLength));
       EXPECT_TRUE(std::regex_match(order, std::regex("w(be)+w"))) << order;
     },
     true},

    {"SharedImageNullBufferDrawsNothing",
     {{"share_image", "1"}},
     [](GameRun& t) {
       QuillframeStubState* stub = stubState(stubPath(t));
       stub->giveNullBuffer = 1;
       std::vector<ScriptStep> s;
       s.push_back(moveTo(2, t.solution_[1].x, t.solution_[1].y));
       s.push_back(callAt(5, [stub] {
         EXPECT_GT(stub->beginCalls, 5);
         EXPECT_EQ(stub->beginCalls, stub->endCalls);
         // Nothing in the shared image, nothing in the window.
         const uint16_t* pels = stub->pels;
         EXPECT_TRUE(std::all_of(pels, pels + 800 * 600, [](uint16_t p) { return p == 0; }));
         const plat::test::PelImage window = plat::test::readWindowSurface(gaApp->window);
         // Black, the window's fourth byte aside (X8R8G8B8 in memory order B, G, R, X).
         const int bytes = window.bitsPerPel / 8;
         size_t lit = 0;
         for (size_t i = 0; i < window.pels.size(); ++i)
           if (window.pels[i] != 0 && !(bytes == 4 && i % 4 == 3)) ++lit;
         EXPECT_EQ(lit, 0u) << "bytes of colour in the window";
       }));
       return s;
     },
     nullptr,
     true},

    {"SharedImageRowsAreTheScene",
     {{"share_image", "1"}},
     [](GameRun& t) {
       stubState(stubPath(t));
       return std::vector<ScriptStep>{callAt(6, [] {})};
     },
     [](GameRun& t) {
       QuillframeStubState* stub = stubState(stubPath(t));
       ASSERT_NE(stub, nullptr);
       // R5G6B5 rows of 1600 bytes, compared by Pillow with bkg.jpg away
       // from the ball (on the start point) and the band of texts and buttons.
       const std::string pels = (t.tmp_.path / "shared.raw").string();
       writeBytes(pels, std::string(reinterpret_cast<const char*>(stub->pels), sizeof stub->pels));
       const Point start = t.start();
       EXPECT_EQ(runPython({CHECK_SCENE, "r5g6b5", pels, (t.game_ / "DATA" / "bkg.jpg").string(),
                            std::to_string(start.x), std::to_string(start.y)}),
                 0);
     },
     true},

    {"AMissingSharedLibraryWarnsAndPlayGoesOn",
     {{"share_image", "1"}},
     [](GameRun& t) {
       std::vector<ScriptStep> s = t.walkToGoal();
       s.push_back(callAt(1, [] { EXPECT_EQ(gameWon, 1); }));
       return s;
     },
     [](GameRun& t) {
       // One warning in the game's log, no box.
       EXPECT_TRUE(plat::test::takeMessageBoxes().empty());
       int warnings = 0;
       for (const auto& e : std::filesystem::recursive_directory_iterator(t.tmp_.path)) {
         if (e.path().extension() != ".log") continue;
         std::istringstream log(readBytes(e.path().string()));
         for (std::string line; std::getline(log, line);)
           if (line.find("warning") != std::string::npos && line.find("Quillframe.dll") != std::string::npos)
             ++warnings;
       }
       EXPECT_EQ(warnings, 1);
       EXPECT_GT(t.cfgInt("best_result"), 0);
     }},

    {"PlaysUnderOtherProgramsSharedLocks",
     {},
     [](GameRun& t) { return underOtherProgramsLocks(t, kWholeFileLocks[0]); },
     playedAsWithoutThem},

    {"PlaysUnderOtherProgramsExclusiveLocks",
     {},
     [](GameRun& t) { return underOtherProgramsLocks(t, kWholeFileLocks[2]); },
     playedAsWithoutThem},

    {"AMissingMaskIsReportedOnceAndEndsCleanly",
     {},
     [](GameRun& t) {
       std::filesystem::remove(t.game_ / "DATA" / "mask.bmp");
       return std::vector<ScriptStep>{};
     },
     [](GameRun& t) {
       const auto boxes = plat::test::takeMessageBoxes();
       ASSERT_EQ(boxes.size(), 1u);
       EXPECT_NE(boxes[0].text.find("mask.bmp"), std::string::npos) << boxes[0].text;
       // Start-up failed: nothing is written back.
       EXPECT_EQ(t.cfgText(), readBytes((std::filesystem::path(GAME_DIR) / "maze.cfg").string()));
     },
     false,
     1},

    {"ASceneOtherThan800x600IsRefused",
     {{"SCR_LX", "640"}},
     [](GameRun& t) {
       t.setCfg("WINDOW_X", "240");
       fs::copy_file(t.game_ / "maze.cfg", t.tmp_.path / "maze.cfg.before");
       ::testing::internal::CaptureStderr();
       return std::vector<ScriptStep>{};
     },
     [](GameRun& t) {
       // The keys, and what mends them.
       refusedSaying(t, {"SCR_LX", "SCR_LY", "maze.cfg. Run \"make run\""});
       // Nothing written: the configuration keeps every byte it had.
       EXPECT_EQ(t.cfgText(), readBytes((t.tmp_.path / "maze.cfg.before").string()));
     },
     false,
     1},

    // What stands at maze.cfg is no file the game can read its display from.
    refusedConfiguration("AConfigurationThatIsADirectoryIsNamed",
                         [](const fs::path& cfg) { fs::create_directories(cfg / "kept"); },
                         "maze.cfg' is not a file but a directory",
                         [](const fs::path& cfg) { EXPECT_TRUE(fs::is_directory(cfg / "kept")); }),
    refusedConfiguration("AConfigurationThatIsANamedPipeIsNamed",
                         [](const fs::path& cfg) { ASSERT_EQ(::mkfifo(cfg.c_str(), 0600), 0); },
                         "maze.cfg' is not a file but a named pipe",
                         [](const fs::path& cfg) { EXPECT_TRUE(fs::is_fifo(fs::symlink_status(cfg))); }),
    refusedConfiguration("AConfigurationLinkedToEndlessZerosIsNamed",
                         [](const fs::path& cfg) { fs::create_symlink("/dev/zero", cfg); },
                         "maze.cfg' is not a file but a device",
                         [](const fs::path& cfg) { EXPECT_EQ(fs::read_symlink(cfg), "/dev/zero"); }),
    refusedConfiguration("AConfigurationThatIsASocketIsNamed", bindSocket, "maze.cfg' is not a file but a socket",
                         [](const fs::path& cfg) { EXPECT_TRUE(fs::is_socket(fs::symlink_status(cfg))); }),
    // Nothing is written: make run writes a new one.
    refusedConfiguration("AMissingConfigurationIsNamed", [](const fs::path&) {},
                         "maze.cfg' is missing", [](const fs::path& cfg) { EXPECT_FALSE(fs::exists(cfg)); }),

    // Megabytes of the player's comments after the table, and a byte-order
    // mark before its first key (SCR_LX): read whole and played; the table
    // is written back at the end.
    {"AConfigurationOfManyCommentLinesBehindAMarkPlays",
     {{"best_result", "4321"}},
     [](GameRun& t) {
       std::vector<ScriptStep> steps = t.click(t.buttonMiddle("but_exit"));
       std::string comments;
       while (comments.size() < (size_t(2) << 20)) comments += "-- the player's note\n";
       EXPECT_EQ(t.cfgText().rfind("SCR_LX = 800\n", 0), 0u);
       writeBytes((t.game_ / "maze.cfg").string(), "\xEF\xBB\xBF" + t.cfgText() + comments);
       return steps;
     },
     [](GameRun& t) {
       EXPECT_TRUE(plat::test::takeMessageBoxes().empty());
       EXPECT_EQ(plat::test::scriptStepsLeft(), 1u);  // Quit ended it, not the closing step
       EXPECT_EQ(t.cfgValue("SCR_LX"), "800");
       EXPECT_EQ(t.cfgValue("best_result"), "4321");
       EXPECT_EQ(t.cfgText().find("\xEF\xBB\xBF"), std::string::npos);
       EXPECT_EQ(t.cfgText().find("--"), std::string::npos);
     }},

    // One message: the start ends there, the sound (whose driver here would
    // fail) not tried.
    {"WithoutADisplayTheWindowIsSaidNotTheConfiguration",
     {},
     [](GameRun& t) {
       for (const char* name : {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"}) t.unsetEnv(name);
       t.setEnv("SDL_AUDIODRIVER", "talvo-nosuch");
       ::testing::internal::CaptureStderr();
       return std::vector<ScriptStep>{};
     },
     [](GameRun&) {
       const std::string said = ::testing::internal::GetCapturedStderr();
       EXPECT_EQ(said.find("No sound"), std::string::npos) << said;
       const auto boxes = plat::test::takeMessageBoxes();
       ASSERT_EQ(boxes.size(), 1u);
       EXPECT_NE(boxes[0].text.find("Can't create window"), std::string::npos) << boxes[0].text;
       EXPECT_NE(boxes[0].text.find("DISPLAY"), std::string::npos) << boxes[0].text;
       // The configuration is not what is wrong.
       EXPECT_EQ(boxes[0].text.find("SCR_LX"), std::string::npos) << boxes[0].text;
       EXPECT_EQ(boxes[0].text.find("make run"), std::string::npos) << boxes[0].text;
     },
     false,
     1},

    // A display that does not let a program place the pointer (SDL's Wayland
    // driver): no run could start on the start point. Said once, with what
    // to do, and the game ends with 1.
    {"ADisplayThatCannotPlaceThePointerEndsTheGame",
     {},
     [](GameRun&) {
       plat::test::setPointerPlacementFails(true);
       return std::vector<ScriptStep>{};
     },
     [](GameRun&) {
       plat::test::setPointerPlacementFails(false);
       const auto boxes = plat::test::takeMessageBoxes();
       ASSERT_EQ(boxes.size(), 1u);
       EXPECT_NE(boxes[0].text.find("can't put the mouse pointer on the start point"), std::string::npos)
           << boxes[0].text;
       EXPECT_NE(boxes[0].text.find("leave SDL_VIDEODRIVER unset"), std::string::npos) << boxes[0].text;
     },
     false,
     1},
};

TEST_P(Rules, Case) {
  const Case& c = GetParam();
  for (const auto& [key, value] : c.cfg) setCfg(key, value);
  if (c.stubLibrary) std::filesystem::copy_file(QUILLFRAME_STUB, stubPath(*this));
  std::vector<ScriptStep> steps = c.script(*this);
  EXPECT_EQ(run(std::move(steps)), c.exitCode);
  if (c.after) c.after(*this);
}

INSTANTIATE_TEST_SUITE_P(Game, Rules, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
