#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <tuple>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/err.h"
#include "engine/cfg.h"
#include "platform/files/other_user.h"
#include "platform/test_api.h"
#include "platform/win32.h"
#include "support/blocked_in.h"
#include "support/child_process.h"
#include "support/ends_within.h"
#include "support/own_time.h"
#include "support/socket_file.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs dump(const cfgCTy& t) {
  Pairs out;
  for (uint32_t i = 0; i < t.count; ++i) out.emplace_back(t.entries[i]->name, t.entries[i]->value);
  return out;
}

class CfgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    errInit();
    plat::test::clearMessageBoxAnswers();
    plat::test::takeMessageBoxes();
  }

  // Loads inside a TRY frame, as the start-up does; returns the text of the
  // error that ended the load, or "".
  static std::string loadCatching(cfgCTy& t, const fs::path& p) {
    std::string caught;
    ERR_TRY(frame) { t.Load(p.c_str()); }
    ERR_CATCH(frame, code) {
      EXPECT_EQ(code, ERR_PRINTF);
      caught = errGetState()->text ? errGetState()->text : "";
      errEndCatch(errGetState(), &frame);
    }
    ERR_END_TRY
    return caught;
  }

  // The table cfgParseLine reads from the file opened, and in *error the
  // first malformed line's error ("" for none).
  static Pairs readFromOpenFile(const fs::path& p, std::string* error) {
    cfgCTy read;
    FILE* file = std::fopen(p.c_str(), "rb");
    EXPECT_NE(file, nullptr);
    char name[1024], value[1024];
    const char* first = nullptr;
    while (cfgParseLine(file, name, value, &first)) read.SetStr(name, value);
    if (file) std::fclose(file);
    *error = first ? first : "";
    return dump(read);
  }

  TempDir tmp_;
  fs::path dir_ = tmp_.path;
};

}  // namespace

TEST_F(CfgTest, ParserLinesAndResults) {
  struct Case {
    std::string file;
    Pairs table;
    std::string error;  // raised once the file is read to its end
  };
  const std::string longValue(1019, 'x');
  std::vector<Case> cases = {
      {"  Volume Level  =   7  \n", {{"Volume Level", "7"}}, ""},
      {"key = a -- comment\n", {{"key", "a"}}, ""},
      {"key = a--b\n", {{"key", "a"}}, ""},
      {"key = a - b\n", {{"key", "a - b"}}, ""},
      {"key = x = y\n", {{"key", "x = y"}}, ""},
      {"key =\n", {{"key", ""}}, ""},
      {"key =   -- note\n", {{"key", ""}}, ""},
      {"-- a comment\n\n \t \nlast=1", {{"last", "1"}}, ""},
      {"a = 1\r\nb = 2\r\n", {{"a", "1"}, {"b", "2"}}, ""},
      {"x = 1\nX = 2\n", {{"x", "2"}}, ""},
      {"\xA0k = \xA0v\xA0\n", {{"\xA0k", "\xA0v\xA0"}}, ""},  // bytes from 128 up are not blank
      // A bad line is skipped: the lines after it are still read, and the
      // first error is raised at the end.
      {"a = 1\n= 5\nb = 2\n", {{"a", "1"}, {"b", "2"}}, "Empty variable name"},
      {"a = 1\njustaname\na--b = 1\n= 3\nb = 2\n", {{"a", "1"}, {"b", "2"}}, "Invalid line"},
      // 1023 bytes at a time: the rest of a long line is a line of its own.
      {"k = " + longValue + std::string(477, 'y') + "\nz = 9\n", {{"k", longValue}, {"z", "9"}}, "Invalid line"},
      {"k = " + longValue + "= 1\n", {{"k", longValue}}, "Empty variable name"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    fs::path p = dir_ / ("case" + std::to_string(i) + ".cfg");
    writeBytes(p, c.file);
    cfgCTy t;
    EXPECT_EQ(loadCatching(t, p), c.error) << "case " << i;
    EXPECT_EQ(dump(t), c.table) << "case " << i;
    // The same lines, pairs and error from an open file.
    std::string error;
    EXPECT_EQ(readFromOpenFile(p, &error), c.table) << "case " << i;
    EXPECT_EQ(error, c.error) << "case " << i;
  }
  // A missing file reads as empty, without an error.
  cfgCTy t;
  EXPECT_EQ(loadCatching(t, dir_ / "missing.cfg"), "");
  EXPECT_EQ(t.count, 0u);
  EXPECT_TRUE(plat::test::takeMessageBoxes().empty());
}

TEST_F(CfgTest, BadLinesOutsideATryFrameShowOneBoxAndTheRestIsRead) {
  fs::path p = dir_ / "game.cfg";
  writeBytes(p, "a = 1\n= 2\nnoequals\nc = 3\n");
  plat::test::pushMessageBoxAnswer(IDIGNORE);
  cfgCTy t;
  t.Load(p.c_str());
  EXPECT_EQ(dump(t), (Pairs{{"a", "1"}, {"c", "3"}}));
  auto boxes = plat::test::takeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("Empty variable name"), std::string::npos) << boxes[0].text;
}

TEST_F(CfgTest, LoadSaveRoundTripKeepsOrderAndSpelling) {
  cfgCTy t;
  t.SetInt("USE_GFX", 1);
  t.SetStr("WND_NAME", "Sample Demo Game");
  t.SetInt("FPS_LIMIT", 0);
  fs::path in = dir_ / "Game.CFG";
  writeBytes(in, "use_gfx = 0\nbest_result = 1234\n-- note\nfps_limit=20\nlabel =   padded value  -- c\n");
  t.Load((dir_ / "game.cfg").c_str());  // names of files are matched without case
  t.SetInt("new_key", -7);
  t.UpdateInt("missing", 3);
  t.UpdateInt("Best_Result", 999);
  t.SetStr("spaced", "  a -- b  ");
  t.SetStr("px", " 12px");
  t.SetStr("abc", "abc");
  t.SetStr("empty", "");
  t.Save((dir_ / "game.cfg").c_str());
  EXPECT_EQ(readBytes(in),
            "USE_GFX = 0\nWND_NAME = Sample Demo Game\nFPS_LIMIT = 20\nbest_result = 999\nlabel = padded value\n"
            "new_key = -7\nspaced =   a -- b  \npx =  12px\nabc = abc\nempty = \n");
  EXPECT_FALSE(fs::exists(dir_ / "game.cfg"));  // written back to the file it read

  struct {
    const char* name;
    int asInt;
    const char* asText;
  } reads[] = {
      {"missing", 0, ""}, {"EMPTY", 0, ""},     {"abc", 0, "abc"},   {"px", 12, " 12px"},
      {"NEW_KEY", -7, "-7"}, {"use_gfx", 0, "0"}, {"wnd_name", 0, "Sample Demo Game"},
  };
  for (const auto& r : reads) {
    EXPECT_EQ(t.GetInt(r.name), r.asInt) << r.name;
    EXPECT_STREQ(t.GetStr(r.name), r.asText) << r.name;
  }
  EXPECT_EQ(t.Find("missing"), nullptr);

  // Read back, a value loses its outer blanks and everything from "--" on.
  cfgCTy back;
  back.Load(in.c_str());
  EXPECT_STREQ(back.GetStr("spaced"), "a");
  EXPECT_STREQ(back.GetStr("px"), "12px");
  EXPECT_EQ(back.count, t.count);
}

// A file of any size is read line by line as fgets reads an open file
// (cfgParseLine's way): megabytes of comments, pairs among them (one at the
// end without a line break), lines longer than the reader's line and lines
// broken by CR LF, wherever the reads' pieces end. Save writes the table over
// it.
TEST_F(CfgTest, AFileOfAnySizeIsReadLineByLine) {
  std::mt19937 rng(5);
  std::string text;
  int pairs = 0;
  while (text.size() < (size_t(3) << 20)) {
    switch (rng() % 6) {
      case 0: text += "key" + std::to_string(pairs++) + " = value " + std::to_string(rng()) + "\n"; break;
      case 1: text += "k" + std::to_string(pairs++ % 50) + " = " + std::string(rng() % 3000, 'v') + "\r\n"; break;
      case 2: text += std::string(rng() % 40, ' ') + "\n"; break;
      default: text += "-- a comment of the player's " + std::string(rng() % 200, '-') + "\n"; break;
    }
  }
  text += "last = 1";
  const fs::path p = dir_ / "maze.cfg";
  writeBytes(p, text);
  cfgCTy t;
  EXPECT_EQ(loadCatching(t, p), "Invalid line");  // the rest of a long value's line
  std::string error;
  EXPECT_EQ(dump(t), readFromOpenFile(p, &error));
  EXPECT_EQ(error, "Invalid line");
  EXPECT_GT(t.count, 1000u);
  EXPECT_STREQ(t.GetStr("last"), "1");
  EXPECT_EQ(cfgRefusal(p.c_str()), "");
  EXPECT_TRUE(t.Save(p.c_str()));
  cfgCTy back;
  back.Load(p.c_str());
  EXPECT_EQ(dump(back), dump(t));
  EXPECT_TRUE(plat::test::takeMessageBoxes().empty());
}

// A UTF-8 byte-order mark before the first line (editors save one) is no part
// of the first key's name; anywhere else, or cut short, its bytes stay
// where they stand.
TEST_F(CfgTest, AByteOrderMarkBeforeTheFirstLineIsSkipped) {
  const std::string mark = "\xEF\xBB\xBF";
  const std::pair<std::string, Pairs> cases[] = {
      {mark + "SCR_LX = 800\nSCR_LY = 600\n", {{"SCR_LX", "800"}, {"SCR_LY", "600"}}},
      {mark + "last = 1", {{"last", "1"}}},
      {mark + "\nb = 2\n", {{"b", "2"}}},
      {mark, {}},
      {"a = 1\n" + mark + "b = 2\n", {{"a", "1"}, {mark + "b", "2"}}},
      {"\xEF\xBB" "a = 1\n", {{"\xEF\xBB" "a", "1"}}},
      {mark + mark + "a = 1\n", {{mark + "a", "1"}}},
  };
  for (const auto& [file, table] : cases) {
    SCOPED_TRACE(file);
    const fs::path p = dir_ / "maze.cfg";
    writeBytes(p, file);
    cfgCTy t;
    EXPECT_EQ(loadCatching(t, p), "");
    EXPECT_EQ(dump(t), table);
  }
}

// What stands at the file's name and is no plain file the table can be read
// from: Load reads nothing from it, at once (a named pipe's open does not
// wait for a writer, a device of endless zeros is not read), and Save keeps
// it, with a last error cfgSaveFailure words as cfgRefusal does. No file at
// all reads as empty and is written.
TEST_F(CfgTest, WhatIsNoPlainFileIsNeitherReadNorReplaced) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> lay;
    std::string refused;  // after the file's quoted name
    DWORD saveError;
  };
  const Case cases[] = {
      {"a directory", [](const fs::path& p) { fs::create_directories(p / "kept"); }, " is not a file but a directory",
       ERROR_DIRECTORY_NOT_SUPPORTED},
      {"a named pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       " is not a file but a named pipe", ERROR_ACCESS_DENIED},
      {"a link to endless zeros", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       " is not a file but a device", ERROR_ACCESS_DENIED},
      {"a link to a device", [](const fs::path& p) { fs::create_symlink("/dev/null", p); },
       " is not a file but a device", ERROR_ACCESS_DENIED},
      {"a socket", [](const fs::path& p) { bindSocket(p); }, " is not a file but a socket", ERROR_ACCESS_DENIED},
      {"no file", [](const fs::path&) {}, "", ERROR_SUCCESS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path p = dir_ / "maze.cfg";
    fs::remove_all(p);
    c.lay(p);
    const fs::file_type kind = fs::symlink_status(p).type();
    const auto [caught, table, refusal, saved, why, failure, seconds] = endsWithin(20, [&] {
      const OwnTime begun = OwnTime::of();
      cfgCTy t;
      t.SetInt("best_result", 99);
      const std::string caught = loadCatching(t, p);
      const std::string refusal = cfgRefusal(p.c_str());
      const bool saved = t.Save(p.c_str());
      const DWORD why = GetLastError();
      const std::string failure = cfgSaveFailure(p.c_str(), why);
      return std::make_tuple(caught, dump(t), refusal, saved, why, failure, begun.secondsTo(OwnTime::of()));
    });
    EXPECT_LT(seconds, 5);
    EXPECT_EQ(caught, "");
    EXPECT_EQ(table, (Pairs{{"best_result", "99"}}));  // nothing read
    const std::string name = "'" + p.string() + "'";
    if (c.refused.empty()) {
      EXPECT_EQ(refusal, "");
      EXPECT_TRUE(saved);
      EXPECT_EQ(readBytes(p), "best_result = 99\n");
      continue;
    }
    EXPECT_EQ(refusal, name + c.refused);
    EXPECT_FALSE(saved);
    EXPECT_EQ(why, c.saveError);
    EXPECT_EQ(failure, refusal);
    EXPECT_EQ(fs::symlink_status(p).type(), kind);  // kept
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  }
  EXPECT_TRUE(plat::test::takeMessageBoxes().empty());
}

TEST_F(CfgTest, FailedSaveLeavesTheOldFileIntact) {
  fs::path p = dir_ / "game.cfg";
  writeBytes(p, "old = 1\n");
  chmod(p.c_str(), 0640);
  cfgCTy t;
  for (int i = 0; i < 300; ++i) t.SetInt(("key" + std::to_string(i)).c_str(), i);

  // The disk fills up while the new file is written.
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 512;
  auto handler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool saved512 = t.Save(p.c_str());
  const DWORD why = GetLastError();
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, handler);
  EXPECT_FALSE(saved512);
  EXPECT_EQ(why, DWORD(ERROR_FILE_TOO_LARGE));
  EXPECT_EQ(readBytes(p), "old = 1\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);  // no file left behind

  // With room, the new file replaces the old one and keeps its mode.
  EXPECT_TRUE(t.Save(p.c_str()));
  std::string text = readBytes(p);
  EXPECT_EQ(text.rfind("key0 = 0\nkey1 = 1\n", 0), 0u);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 300);
  EXPECT_EQ(fs::status(p).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write |
                                                                fs::perms::group_read);
  // Nowhere to write: nothing happens, and the caller learns why.
  EXPECT_FALSE(t.Save((dir_ / "none" / "game.cfg").c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  fs::create_directory(dir_ / "adir");
  EXPECT_FALSE(t.Save((dir_ / "adir").c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DIRECTORY_NOT_SUPPORTED));
  EXPECT_FALSE(fs::exists(dir_ / "none"));
  EXPECT_TRUE(fs::is_directory(dir_ / "adir"));
}

// A full disk: the old file stays, nothing is left beside it, and the
// failure's words name the file and the system's reason. (Where only the
// new file finds no room, the file's own blocks take the table in place.)
TEST_F(CfgTest, AFullDiskKeepsTheOldFileAndSaysWhy) {
  const fs::path p = dir_ / "maze.cfg";
  writeBytes(p, "best_result = 1234\n");
  cfgCTy t;
  t.SetInt("best_result", 99);
  plat::test::failNext("WriteFile", 2, ENOSPC);
  EXPECT_FALSE(t.Save(p.c_str()));
  const DWORD why = GetLastError();
  plat::test::clearFaults();
  EXPECT_EQ(why, DWORD(ENOSPC));
  EXPECT_EQ(readBytes(p), "best_result = 1234\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  EXPECT_EQ(cfgSaveFailure(p.c_str(), why), "'" + p.string() + "' could not be written: No space left on device");
  EXPECT_EQ(cfgSaveFailure("maze.cfg", ERROR_DIRECTORY_NOT_SUPPORTED), "'maze.cfg' is not a file but a directory");
}

// A configuration file that is a symbolic link stays one: the file it leads
// to gets the table, also where it lies in another file system (the test
// API's, where renames to it fail) or does not exist yet.
TEST_F(CfgTest, ALinkStaysALink) {
  struct Case {
    const char* what;
    bool otherFileSystem;
    const char* old;  // the linked file's text; null: none
  };
  for (const Case& c : {Case{"a link", false, "best_result = 1234\n"},
                        Case{"a link into another file system", true, "best_result = 1234\n"},
                        Case{"a dangling link", false, nullptr},
                        Case{"a dangling link into another file system", true, nullptr}}) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "elsewhere");
    if (c.old) writeBytes(dir_ / "elsewhere" / "real.cfg", c.old);
    fs::create_symlink("elsewhere/real.cfg", dir_ / "maze.cfg");
    if (c.otherFileSystem) plat::test::setOtherFileSystem((dir_ / "elsewhere").c_str());
    cfgCTy t;
    t.SetInt("best_result", 99);
    EXPECT_TRUE(t.Save((dir_ / "maze.cfg").c_str())) << GetLastError();
    plat::test::setOtherFileSystem(nullptr);
    EXPECT_EQ(fs::read_symlink(dir_ / "maze.cfg"), "elsewhere/real.cfg");
    EXPECT_EQ(readBytes(dir_ / "elsewhere" / "real.cfg"), "best_result = 99\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "elsewhere"), fs::directory_iterator()), 1);
  }
}

// What a save cut short left beside the file (its process has ended) goes
// with the next save.
TEST_F(CfgTest, ASaveRemovesWhatAnInterruptedOneLeft) {
  ChildProcess endedProcess;
  ASSERT_TRUE(endedProcess.run([] { return 0; }, {}));
  endedProcess.wait();
  const pid_t ended = endedProcess.pid();
  const fs::path p = dir_ / "maze.cfg";
  writeBytes(p, "best_result = 1234\n");
  const fs::path left = dir_ / (".maze.cfg.tmp" + std::to_string(ended) + "-0123456789abcdef");
  writeBytes(left, "best_res");
  cfgCTy t;
  t.SetInt("best_result", 99);
  EXPECT_TRUE(t.Save(p.c_str()));
  EXPECT_FALSE(fs::exists(left));
  EXPECT_EQ(readBytes(p), "best_result = 99\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// A file the user made read-only is kept as it was, also where the saver
// could write it anyway (root), and nothing is left beside it.
TEST_F(CfgTest, ReadOnlyFileIsNotReplaced) {
  const fs::path p = dir_ / "maze.cfg";
  writeBytes(p, "best_result = 1234\n");
  chmod(p.c_str(), 0444);
  cfgCTy t;
  t.SetInt("best_result", 99);
  EXPECT_FALSE(t.Save(p.c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_EQ(readBytes(p), "best_result = 1234\n");
  EXPECT_EQ(fs::status(p).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// A shared install's table, written in place (the test API's "new file"
// fault stands for the directory the player may not write in): cut short
// before its truncation (the "ftruncate" fault), the file reads as the new
// table and nothing of the old one, whatever the old file's length; a whole
// write leaves exactly the new table.
TEST_F(CfgTest, AWriteInPlaceReadsAsTheNewTableAlsoCutBeforeItsTruncation) {
  const fs::path p = dir_ / "maze.cfg";
  cfgCTy t;
  t.SetInt("WINDOW_X", 240);
  t.SetInt("WINDOW_Y", 54);
  t.SetInt("best_result", 14611);
  std::string table;
  for (const auto& [name, value] : dump(t)) table += name + " = " + value + "\n";
  std::string many;
  for (int i = 0; i < 200; ++i) many += "old_key" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  const std::string tail = "WINDOW_Y = 542\nbest_result = 14785\n";
  struct Case {
    const char* what;
    std::string old;
  };
  const Case cases[] = {
      {"an old table far longer", many + tail},
      {"one byte longer", std::string(table.size() + 1 - tail.size(), '#') + tail},
      {"two bytes longer", std::string(table.size() + 2 - tail.size(), '#') + tail},
      {"three bytes longer", std::string(table.size() + 3 - tail.size(), '#') + tail},
      {"a shorter one", "best_result = 1\n"},
      {"the same", table},
  };
  for (const Case& c : cases) {
    for (const bool cut : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (cut ? ", cut before the truncation" : ""));
      writeBytes(p, c.old);
      plat::test::failNext("new file", 1, EACCES);
      if (cut) plat::test::failNext("ftruncate", 1, EIO);
      EXPECT_TRUE(t.Save(p.c_str())) << GetLastError();
      plat::test::clearFaults();
      const std::string text = readBytes(p);
      if (!cut) {
        EXPECT_EQ(text, table);
      }
      EXPECT_EQ(text.substr(0, table.size()), table);
      cfgCTy read;
      EXPECT_EQ(loadCatching(read, p), "");
      EXPECT_EQ(dump(read), dump(t)) << text;
      EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
    }
  }
}

namespace {

using Table = std::map<std::string, std::string>;

Table tableOf(const Pairs& pairs) { return Table(pairs.begin(), pairs.end()); }

std::string textOf(const Pairs& pairs) {
  std::string text;
  for (const auto& [name, value] : pairs) text += name + " = " + value + "\n";
  return text;
}

// The engine's keys and the game's, as the data tool writes them.
Pairs gameTable() {
  Pairs pairs = {{"USE_GFX", "1"},          {"AUTO_FOCUS", "1"},         {"FULL_SCREEN", "0"},
                 {"FULL_SCREEN_CLIPPER", "10"}, {"WINDOW_NO_CAPTION", "0"}, {"WINDOW_STORE_POSITION", "0"},
                 {"WINDOW_X", "0"},         {"WINDOW_Y", "0"},           {"ENABLE_ALT_ENTER", "0"},
                 {"USE_VID_MEM", "1"},      {"NEED_FLIP", "0"},          {"SCR_LX", "800"},
                 {"SCR_LY", "600"},         {"SCR_BPP", "16"},           {"NEED_GFX", "10"},
                 {"NEED_DRAW_FPS", "0"},    {"FPS_LIMIT", "10"},         {"WND_NAME", "Ball Maze"},
                 {"DATA_DIR", "DATA"},      {"DBG_CRT_BLK_N", "-1"},     {"SOL_GUI_DEBUGGER", "1"},
                 {"SOUNDBUFFER_ENABLE_GLOBAL_FOCUS", "10"}, {"start_x", "22"}, {"start_y", "24"},
                 {"music", "1"},            {"snd_volume", "94"},        {"share_image", "0"},
                 {"best_result", "99999"}};
  for (const char* object : {"bkg", "score", "highscore", "game_over", "game_win", "cursor", "but_exit", "but_new",
                             "ball"}) {
    pairs.push_back({std::string(object) + "_x", "612"});
    pairs.push_back({std::string(object) + "_y", "548"});
  }
  return pairs;
}

Pairs with(Pairs pairs, const Pairs& changes) {
  for (const auto& [name, value] : changes) {
    auto at = std::find_if(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == name; });
    if (at == pairs.end()) pairs.push_back({name, value});
    else at->second = value;
  }
  return pairs;
}

// Every content a power cut may leave of a file that held `old` before the
// traced steps of a write in place ("pwrite", "fsync", "ftruncate"): each
// 512-byte sector written since the last sync as it was then or as it was
// to be, the file's length any it had since (bytes past the synced end that
// did not reach the disk read as zeros). A process cut short leaves one of
// them too.
std::set<std::string> cutContents(const std::string& old, const std::vector<plat::test::CallRecord>& calls) {
  constexpr size_t kSector = 512;
  std::set<std::string> contents;
  std::string synced = old, latest = old;
  std::set<size_t> sectors;  // written since the sync
  std::set<size_t> lengths = {old.size()};
  auto cut = [&] {
    const std::vector<size_t> touched(sectors.begin(), sectors.end());
    for (uint64_t mask = 0; mask < (uint64_t(1) << touched.size()); ++mask) {
      std::string mixed = synced;
      mixed.resize(std::max(synced.size(), latest.size()), '\0');
      for (size_t k = 0; k < touched.size(); ++k) {
        if (!(mask >> k & 1)) continue;
        for (size_t i = touched[k] * kSector; i < (touched[k] + 1) * kSector && i < mixed.size(); ++i)
          mixed[i] = i < latest.size() ? latest[i] : '\0';
      }
      for (size_t length : lengths) contents.insert(mixed.substr(0, std::min(length, mixed.size())) +
                                                    std::string(length > mixed.size() ? length - mixed.size() : 0, '\0'));
    }
  };
  for (const plat::test::CallRecord& c : calls) {
    if (c.op == "pwrite") {
      const size_t at = size_t(c.values.at(0));
      if (latest.size() < at + c.text.size()) latest.resize(at + c.text.size(), '\0');
      latest.replace(at, c.text.size(), c.text);
      for (size_t s = at / kSector; s * kSector < at + c.text.size(); ++s) sectors.insert(s);
      lengths.insert(latest.size());
    } else if (c.op == "ftruncate") {
      latest.resize(size_t(c.values.at(0)), '\0');
      lengths.insert(latest.size());
    } else if (c.op == "fsync") {
      cut();
      synced = latest;
      sectors.clear();
      lengths = {latest.size()};
    }
  }
  cut();
  return contents;
}

// The table a content reads as.
Table readAs(const fs::path& p, const std::string& content) {
  writeBytes(p, content);
  cfgCTy read;
  ERR_TRY(frame) { read.Load(p.c_str()); }
  ERR_CATCH(frame, code) { errEndCatch(errGetState(), &frame); }
  ERR_END_TRY
  return tableOf(dump(read));
}

}  // namespace

// A table written in place reads, after a power cut at any instant of the
// write, as the old table or the new one: never a value cut short
// ("best_result = 654" for 65432), nor a line of one joined to another's.
// The old file is the data tool's (its lines crossing the disk's sectors),
// one a save in place wrote, or one of longer or shorter lines; the new
// table longer or shorter. Where the old file holds names the new table
// has not, they leave one at a time; where more lines change than a sector
// holds, each line reads old or new. The file ends as the new table.
TEST_F(CfgTest, AWriteInPlaceReadsAsTheOldOrTheNewTableAfterAPowerCutAtAnyInstant) {
  const Pairs game = gameTable();
  const Pairs won = with(game, {{"WINDOW_X", "240"}, {"WINDOW_Y", "54"}, {"best_result", "65432"}});
  Pairs withoutPlaces, manyChanged = game, extraKeys = game;
  for (const auto& pair : game)
    if (!pair.first.ends_with("_x") && !pair.first.ends_with("_y")) withoutPlaces.push_back(pair);
  for (auto& [name, value] : manyChanged) value = value + "0";
  for (int i = 0; i < 30; ++i)
    extraKeys.insert(extraKeys.begin(), {"note" + std::to_string(i), "a note of the player's, " + std::to_string(i)});
  std::string notes;
  while (notes.size() < 3000) notes += "-- the player's note " + std::to_string(notes.size()) + "\n";
  enum Reads { Whole, KeysLeaveOneByOne, LineByLine };
  struct Case {
    const char* what;
    std::optional<std::string> old;  // the file before the save; none: the last save's
    Pairs saved;                      // the table saved
    Reads reads;
  };
  const Case cases[] = {
      {"the data tool's file, a run won", textOf(game), won, Whole},
      {"a file a save in place wrote, a run won", std::nullopt, with(won, {{"best_result", "12246"}}), Whole},
      {"a file of the player's notes, the new table shorter", textOf(game) + notes, won, Whole},
      {"a file without the places, the new table longer", textOf(withoutPlaces), won, Whole},
      {"an empty file", "", {{"best_result", "5"}}, Whole},
      {"an old table of names the new one has not", textOf(extraKeys), won, KeysLeaveOneByOne},
      {"every line changed", textOf(game), manyChanged, LineByLine},
  };
  const fs::path p = dir_ / "maze.cfg", probe = dir_ / "probe.cfg";
  std::string previous;  // what the last save left
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string old = c.old ? *c.old : previous;
    writeBytes(p, old);
    const Table before = readAs(probe, old), after = tableOf(c.saved);
    cfgCTy t;
    for (const auto& [name, value] : c.saved) t.SetStr(name.c_str(), value.c_str());
    plat::test::failNext("new file", 1, EACCES);
    plat::test::traceCalls(true);
    ASSERT_TRUE(t.Save(p.c_str())) << GetLastError();
    const std::vector<plat::test::CallRecord> calls = plat::test::takeCalls();
    plat::test::traceCalls(false);
    plat::test::clearFaults();
    previous = readBytes(p);
    EXPECT_EQ(readAs(probe, previous), after);
    const std::set<std::string> contents = cutContents(old, calls);
    EXPECT_GT(contents.size(), 4u);
    size_t asOld = 0, asNew = 0;
    for (const std::string& content : contents) {
      const Table read = readAs(probe, content);
      asOld += read == before;
      asNew += read == after;
      if (read == before || read == after) continue;
      bool fair = c.reads != Whole;
      for (const auto& [name, value] : read) {
        const auto was = before.find(name), is = after.find(name);
        const bool old = was != before.end() && was->second == value, now = is != after.end() && is->second == value;
        // Leaving one by one: each name the new table keeps is new already.
        fair = fair && (c.reads == KeysLeaveOneByOne ? (is != after.end() ? now : old) : old || now);
      }
      if (c.reads == KeysLeaveOneByOne)
        for (const auto& [name, value] : after) fair = fair && read.count(name);
      EXPECT_TRUE(fair) << "read as neither table:\n" << content;
      if (!fair) break;
    }
    EXPECT_GT(asOld, 0u);
    EXPECT_GT(asNew, 0u);
  }
}

// A save in place whose write over the old table fails once the new one is
// appended and on disk (a disk that fails, a copy-on-write file system out
// of room) has written the table: the file reads as it, and the save says
// so.
TEST_F(CfgTest, AWriteInPlaceThatFailsOverTheOldTableHasWrittenTheNewOne) {
  const Pairs game = gameTable();
  const Pairs won = with(game, {{"best_result", "65432"}});
  const fs::path p = dir_ / "maze.cfg", probe = dir_ / "probe.cfg";
  writeBytes(p, textOf(game));
  cfgCTy t;
  for (const auto& [name, value] : won) t.SetStr(name.c_str(), value.c_str());
  plat::test::failNext("new file", 1, EACCES);
  plat::test::failNext("write over", 1, EIO);
  EXPECT_TRUE(t.Save(p.c_str())) << GetLastError();
  plat::test::clearFaults();
  EXPECT_EQ(readAs(probe, readBytes(p)), tableOf(won));
}

// A load that meets the file held open for writing by another process (a
// save under way) waits for it to be let go, and reads what was written
// meanwhile; one held longer than a save holds it (an editor) is read as it
// stands once ten seconds of the clock have gone.
TEST_F(CfgTest, ALoadWaitsForASaveThatHoldsTheFile) {
  const fs::path p = dir_ / "maze.cfg";
  for (const bool letGo : {true, false}) {
    SCOPED_TRACE(letGo ? "let go" : "kept");
    writeBytes(p, "best_result = 1\n");
    ChildProcess holder;
    ASSERT_TRUE(holder.run(
        [&] {
          HANDLE file = CreateFileA(p.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
          if (!ChildProcess::say(file != INVALID_HANDLE_VALUE ? "held" : "refused")) return 1;
          ChildProcess::untilInputEnds();
          DWORD done = 0;
          return letGo && !WriteFile(file, "best_result = 2\n", 16, &done, nullptr) ? 1 : 0;
        },
        ChildProcess::talking()));
    ASSERT_EQ(holder.line(), "held");
    cfgCTy t;
    if (letGo) {
      std::thread saveEnds([&holder, loader = gettid()] {
        untilBlockedIn(loader, {SYS_nanosleep, SYS_clock_nanosleep});  // the load waits
        holder.endInput();
        holder.wait(60000);
      });
      EXPECT_EQ(loadCatching(t, p), "");
      saveEnds.join();
      EXPECT_EQ(dump(t), (Pairs{{"best_result", "2"}}));
    } else {
      plat::test::setManualClock(true);
      EXPECT_EQ(loadCatching(t, p), "");
      const std::vector<DWORD> sleeps = plat::test::takeSleeps();
      plat::test::setManualClock(false);
      DWORD waited = 0;
      for (DWORD ms : sleeps) waited += ms;
      EXPECT_GE(waited, 10000u);
      EXPECT_LT(waited, 11000u);
      EXPECT_EQ(dump(t), (Pairs{{"best_result", "1"}}));
      holder.endInput();
      EXPECT_EQ(holder.wait(), 0);
    }
  }
}

namespace {

// A merge that keeps the smaller "best" of the file's and the table's (a
// missing one is none), and notes what it was given.
Pairs g_mergedFrom;
void keepSmallerBest(cfgCTy* written, cfgCTy* onFile) {
  g_mergedFrom = dump(*onFile);
  if (onFile->Find("best") && (!written->Find("best") || onFile->GetInt("best") < written->GetInt("best")))
    written->SetStr("best", onFile->GetStr("best"));
}

}  // namespace

// A save reads the file again as it writes it: its merge is given the
// pairs the file holds then (none where there is none) and sets what it
// keeps of them in the table written; the other pairs are the table's, and
// the table itself stays as it was. So also where a file is written in
// place.
TEST_F(CfgTest, ASaveKeepsWhatItsMergeTakesFromTheFileAsItFindsIt) {
  struct Case {
    const char* what;
    const char* file;  // null: none
    Pairs written;
  };
  const Case cases[] = {
      {"a better best on file", "best = 10\nother = x\nonly_on_file = 1\n",
       {{"best", "10"}, {"other", "y"}, {"mine", "1"}}},
      {"a worse best on file", "other = x\nbest = 30\n", {{"best", "20"}, {"other", "y"}, {"mine", "1"}}},
      {"no best on file", "other = x\n", {{"best", "20"}, {"other", "y"}, {"mine", "1"}}},
      {"no file", nullptr, {{"best", "20"}, {"other", "y"}, {"mine", "1"}}},
  };
  const fs::path p = dir_ / "maze.cfg";
  for (const bool inPlace : {false, true}) {
    for (const Case& c : cases) {
      if (inPlace && !c.file) continue;  // nothing to write over
      SCOPED_TRACE(std::string(c.what) + (inPlace ? ", in place" : ""));
      fs::remove(p);
      if (c.file) writeBytes(p, c.file);
      cfgCTy t;
      t.SetStr("best", "20");
      t.SetStr("other", "y");
      t.SetStr("mine", "1");
      t.saveMerge = keepSmallerBest;
      g_mergedFrom = {{"not", "called"}};
      if (inPlace) plat::test::failNext("new file", 1, EACCES);
      EXPECT_TRUE(t.Save(p.c_str())) << GetLastError();
      plat::test::clearFaults();
      cfgCTy none;
      if (c.file) {
        writeBytes(dir_ / "probe.cfg", c.file);
        none.Load((dir_ / "probe.cfg").c_str());
      }
      EXPECT_EQ(g_mergedFrom, dump(none));
      EXPECT_EQ(readBytes(p), textOf(c.written));
      EXPECT_EQ(dump(t), (Pairs{{"best", "20"}, {"other", "y"}, {"mine", "1"}}));
    }
  }
}

namespace {

// The first of two saves at once: its merge says that it has read the file
// (the second save starts then), and its sync is slow.
std::promise<void>* g_firstHasRead;
void keepSmallerBestAndSay(cfgCTy* written, cfgCTy* onFile) {
  keepSmallerBest(written, onFile);
  g_firstHasRead->set_value();
}

}  // namespace

// Two saves of one file at once: the second waits for the first's turn and
// merges what it wrote, so that the first's worse best, read before the
// second began and written after it, cannot undo the second's better one.
// Through the file's replacement and written in place.
TEST_F(CfgTest, TwoSavesAtOnceEachMergeWhatTheOtherWrote) {
  const fs::path p = dir_ / "maze.cfg";
  for (const bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "in place" : "replaced");
    writeBytes(p, "best = 99999\n");
    std::promise<void> hasRead;
    g_firstHasRead = &hasRead;
    if (inPlace) plat::test::failNext("new file", 2, EACCES);
    plat::test::failNext("fsync delay", 1, 500);
    std::thread first([&] {
      cfgCTy t;
      t.SetStr("best", "30000");
      t.SetStr("by", "first");
      t.saveMerge = keepSmallerBestAndSay;
      EXPECT_TRUE(t.Save(p.c_str())) << GetLastError();
    });
    hasRead.get_future().wait();
    cfgCTy second;
    second.SetStr("best", "12246");
    second.SetStr("by", "second");
    second.saveMerge = keepSmallerBest;
    EXPECT_TRUE(second.Save(p.c_str())) << GetLastError();
    first.join();
    plat::test::clearFaults();
    EXPECT_EQ(g_mergedFrom, (Pairs{{"best", "30000"}, {"by", "first"}}));  // the second read the first's
    EXPECT_EQ(readBytes(p), "best = 12246\nby = second\n");
  }
}

namespace {

// A merge during which a copy on another machine, which takes no turn here,
// saves its better best over the file (the first time only).
std::string g_otherCopysFile;
void keepSmallerBestAsAnotherCopySaves(cfgCTy* written, cfgCTy* onFile) {
  keepSmallerBest(written, onFile);
  if (g_otherCopysFile.empty()) return;
  writeBytes(g_otherCopysFile + ".other", "best = 12246\nby = other\n");
  std::rename((g_otherCopysFile + ".other").c_str(), g_otherCopysFile.c_str());
  g_otherCopysFile.clear();
}

}  // namespace

// A save whose file another copy replaced after it was read, before the
// table took its place: read again and merged anew, the table written once
// (not after the text made before).
TEST_F(CfgTest, ASaveWhoseFileChangedMeanwhileReadsItAgain) {
  const fs::path p = dir_ / "maze.cfg";
  writeBytes(p, "best = 99999\nby = none\n");
  cfgCTy t;
  t.SetStr("best", "30000");
  t.SetStr("by", "this");
  t.saveMerge = keepSmallerBestAsAnotherCopySaves;
  g_otherCopysFile = p.string();
  EXPECT_TRUE(t.Save(p.c_str())) << GetLastError();
  EXPECT_EQ(g_mergedFrom, (Pairs{{"best", "12246"}, {"by", "other"}}));
  EXPECT_EQ(readBytes(p), "best = 12246\nby = this\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// Two players of a game directory their group shares (2775, maze.cfg 0644
// of the last saver, as a umask of 022 leaves it) quitting at once, the one
// that may only replace the file first, then the one that may write it, and
// the other way round: the second waits for the first's turn and merges
// what it wrote, so that the better best is kept.
TEST_F(CfgTest, PlayersOfAGroupsDirectoryQuittingAtOnceKeepTheBetterBest) {
  if (::geteuid() != 0) GTEST_SKIP() << "not root: no other users to share a directory with";
  constexpr gid_t kGroup = other_user::kNobody;
  constexpr uid_t kOwner = other_user::kNobody, kOther = other_user::kNobody - 1;
  const fs::path games = other_user::sharedDir(dir_, "games", 02775);
  ASSERT_EQ(::chown(games.c_str(), 0, kGroup), 0);
  ASSERT_EQ(::chmod(games.c_str(), 02775), 0);
  const fs::path p = games / "maze.cfg";
  // A player's save of `best`; the first says once it has read the file,
  // and its sync is slow.
  const auto quit = [&](ChildProcess* player, uid_t uid, const char* best, bool first) {
    return player->run(
        [&, uid, best, first] {
          if (!other_user::become(uid, kGroup)) return 1;
          ::umask(022);
          cfgCTy t;
          t.SetStr("best", best);
          t.saveMerge = keepSmallerBest;
          if (first) {
            t.saveMerge = [](cfgCTy* written, cfgCTy* onFile) {
              keepSmallerBest(written, onFile);
              ChildProcess::say("read");
            };
            plat::test::failNext("fsync delay", 1, 500);
          }
          return t.Save(p.c_str()) ? 0 : 1;
        },
        ChildProcess::talking());
  };
  for (const bool replacerFirst : {true, false}) {
    SCOPED_TRACE(replacerFirst ? "the player that may only replace it first" : "the file's owner first");
    writeBytes(p, "best = 99999\n");
    ASSERT_EQ(::chown(p.c_str(), kOwner, kGroup), 0);
    ASSERT_EQ(::chmod(p.c_str(), 0644), 0);
    ChildProcess first, second;
    ASSERT_TRUE(quit(&first, replacerFirst ? kOther : kOwner, "30000", true));
    ASSERT_EQ(first.line(60000), "read");
    ASSERT_TRUE(quit(&second, replacerFirst ? kOwner : kOther, "12246", false));
    for (ChildProcess* player : {&first, &second}) {
      const int status = player->wait(60000);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_EQ(readBytes(p), "best = 12246\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(games), fs::directory_iterator()), 1);
  }
}
