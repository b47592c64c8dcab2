// The engine reads what make_game_data writes; a damaged data file comes
// back as the tool makes it; an existing maze.cfg is repaired into one the
// game plays with, the player's values kept.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/err.h"
#include "base/mem.h"
#include "engine/app/app.h"
#include "engine/cfg.h"
#include "engine/pal.h"
#include "engine/rle8/img_rle8.h"
#include "engine/rw.h"
#include "platform/test_api.h"
#include "support/access_list.h"
#include "support/shell.h"
#include "support/socket_file.h"
#include "support/temp_dir.h"
#include "tools/config.h"
#include "tools/files.h"

namespace {

class GameData : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(std::system(shellCommand({MAKE_GAME_DATA, dir.path.string()}).c_str()), 0);
  }
  TempDir dir;
};

TEST_F(GameData, ConfigurationReadsAsTheGameExpects) {
  cfgCTy cfg;
  cfg.Load(dir.file("maze.cfg").c_str());
  EXPECT_EQ(cfg.GetInt("SCR_LX"), 800);
  EXPECT_EQ(cfg.GetInt("SCR_LY"), 600);
  EXPECT_EQ(cfg.GetInt("USE_GFX"), 1);
  EXPECT_STREQ(cfg.GetStr("WND_NAME"), "Ball Maze");
  EXPECT_EQ(cfg.GetInt("best_result"), 0);
  // The ball starts on the start point; the start lies on the maze.
  EXPECT_EQ(cfg.GetInt("ball_x"), cfg.GetInt("start_x"));
  EXPECT_EQ(cfg.GetInt("ball_y"), cfg.GetInt("start_y"));
  EXPECT_GT(cfg.GetInt("start_x"), 0);
  EXPECT_GT(cfg.GetInt("start_y"), 0);
}

// The set's layout read step by step as an image set reads it: version 1,
// one shared palette, RLE8 frames created by class name.
TEST_F(GameData, BallFramesAreKeyedRle8ImagesSharingOnePalette) {
  rwStream* s = rwRdOpen(dir.file("DATA/ball.imgs").c_str());
  ASSERT_FALSE(s->failed);
  EXPECT_EQ(static_cast<uint32_t>(rwReadInt(s)), 0xFFFF0001u);
  const int count = rwReadInt(s);
  ASSERT_EQ(count, 16);
  ASSERT_EQ(rwReadInt(s), 1);
  palCTy palette;
  palette.Read(s);
  EXPECT_GE(palette.count, 2u);
  EXPECT_EQ(palette.Entry(0) & 0xFFFFFF, 0xFF00FFu);  // index 0 is the magenta key
  std::vector<uint16_t> indices(count);
  rwRead(s, indices.data(), count * 2);
  for (uint16_t i : indices) EXPECT_EQ(i, 0);
  std::vector<int32_t> offsets(count);
  for (int32_t& o : offsets) o = rwReadInt(s);
  char* name = rwReadString(s);
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "imgRle8CTy");
  std::string className = name;
  memHooks.free(name);
  EXPECT_EQ(rwReadString(s), nullptr);

  std::vector<std::unique_ptr<imgRle8CTy>> frames;
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(rwReadInt(s), 0);
    auto* frame = dynamic_cast<imgRle8CTy*>(rwObjCreateByClassName(className.c_str()));
    ASSERT_NE(frame, nullptr);
    frames.emplace_back(frame);
    frame->ReadHeader(s);
    EXPECT_TRUE(frame->desc.waitsShared) << "frame " << i;
    frame->SharePalette(&palette);
  }
  for (int i = 0; i < count; ++i) {
    rwSetPos(s, offsets[i]);
    frames[i]->ReadData(s);
  }
  EXPECT_FALSE(s->failed);
  rwClose(s);

  std::vector<uint8_t> previous;
  for (auto& frame : frames) {
    EXPECT_EQ(frame->width, 24);
    EXPECT_EQ(frame->height, 24);
    EXPECT_TRUE(frame->keyFlag);
    EXPECT_EQ(frame->keyPel, 0u);
    const rectCTy b = frame->GetBounds();
    EXPECT_GT(b.w, 16);
    EXPECT_GT(b.h, 16);
    // The corners are transparent; the centre is not.
    frame->Lock(nullptr, img_LOCK_READ);
    std::vector<uint8_t> pels(frame->data, frame->data + 24 * 24);
    frame->Unlock();
    EXPECT_EQ(pels[0], 0);
    EXPECT_EQ(pels[24 * 24 - 1], 0);
    EXPECT_NE(pels[12 * 24 + 12], 0);
    EXPECT_NE(pels, previous);  // the ball turns from frame to frame
    previous = pels;
  }
}

// Every file below a directory: its bytes and modification time, by path.
struct Snapshot {
  std::map<std::string, std::string> bytes;
  std::map<std::string, std::filesystem::file_time_type> times;
};
Snapshot snapshot(const std::filesystem::path& root) {
  Snapshot s;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().lexically_relative(root).string();
    s.bytes[name] = readBytes(entry.path().string());
    s.times[name] = entry.last_write_time();
  }
  return s;
}

// A byte in the middle of the file changed: the same size, other content.
void flipByte(const std::filesystem::path& p) {
  std::string bytes = readBytes(p.string());
  bytes[bytes.size() / 2] ^= 0x40;
  writeBytes(p.string(), bytes);
}

// Every file dated back a day, so that a file written again shows.
void backdate(const std::filesystem::path& root) {
  const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    if (entry.is_regular_file()) std::filesystem::last_write_time(entry.path(), past);
}

// The tool run once more over a damaged game directory brings back exactly
// what it made, and touches nothing else; over a good directory it writes
// nothing at all.
TEST_F(GameData, EveryDamagedDataFileComesBackByteForByte) {
  namespace fs = std::filesystem;
  const fs::path data = dir.path / "DATA";
  struct Case {
    const char* what;
    std::vector<std::string> damaged;  // below the game directory
    std::function<void()> damage;
  };
  const Case cases[] = {
      {"nothing", {}, [] {}},
      {"a deleted image set", {"DATA/ball.imgs"}, [&] { fs::remove(data / "ball.imgs"); }},
      {"a font cut short", {"DATA/big-digits.fda"}, [&] { fs::resize_file(data / "big-digits.fda", 100); }},
      {"a changed sound and mask",
       {"DATA/click.wav", "DATA/mask.bmp"},
       [&] {
         flipByte(data / "click.wav");
         flipByte(data / "mask.bmp");
       }},
      {"emptied music and solution",
       {"DATA/music.mid", "solution.txt"},
       [&] {
         fs::resize_file(data / "music.mid", 0);
         fs::resize_file(dir.path / "solution.txt", 0);
       }},
  };
  const Snapshot made = snapshot(dir.path);
  ASSERT_EQ(made.bytes.size(), 19u);  // 17 data files, maze.cfg, solution.txt
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    backdate(dir.path);
    const Snapshot before = snapshot(dir.path);
    c.damage();
    ASSERT_EQ(std::system(shellCommand({MAKE_GAME_DATA, dir.path.string()}).c_str()), 0);
    const Snapshot after = snapshot(dir.path);
    EXPECT_EQ(after.bytes, made.bytes);  // and nothing left beside them
    for (const auto& [name, time] : after.times) {
      const bool damaged = std::find(c.damaged.begin(), c.damaged.end(), name) != c.damaged.end();
      EXPECT_EQ(time == before.times.at(name), !damaged) << name;
    }
  }
  // The whole data directory gone.
  fs::remove_all(data);
  ASSERT_EQ(std::system(shellCommand({MAKE_GAME_DATA, dir.path.string()}).c_str()), 0);
  EXPECT_EQ(snapshot(dir.path).bytes, made.bytes);
}

// Data files behind symbolic links: a damaged one, one whose link dangles,
// one in another file system where there is one. Each link stays, and the
// file it leads to comes back as the tool makes it. A read-only file that
// differs is kept, and the tool stops saying so.
TEST_F(GameData, ADataFileBehindALinkComesBackThroughIt) {
  namespace fs = std::filesystem;
  const fs::path data = dir.path / "DATA", elsewhere = dir.path / "elsewhere";
  const Snapshot made = snapshot(dir.path);
  fs::create_directory(elsewhere);
  std::map<std::string, fs::path> linked = {{"mask.bmp", elsewhere / "mask.bmp"}, {"click.wav", elsewhere / "click.wav"}};
  fs::rename(data / "mask.bmp", elsewhere / "mask.bmp");
  flipByte(elsewhere / "mask.bmp");
  fs::create_symlink("../elsewhere/mask.bmp", data / "mask.bmp");
  fs::remove(data / "click.wav");
  fs::create_symlink("../elsewhere/click.wav", data / "click.wav");
  struct stat shm, ours;
  std::string shared = "/dev/shm/talvo-test-XXXXXX";
  const bool otherFileSystem = ::stat("/dev/shm", &shm) == 0 && ::stat(dir.path.c_str(), &ours) == 0 &&
                               shm.st_dev != ours.st_dev && ::mkdtemp(shared.data());
  if (otherFileSystem) {
    linked["music.mid"] = fs::path(shared) / "music.mid";
    fs::copy_file(data / "music.mid", linked["music.mid"]);
    flipByte(linked["music.mid"]);
    fs::remove(data / "music.mid");
    fs::create_symlink(linked["music.mid"], data / "music.mid");
  }
  const std::string out = dir.file("said");
  ASSERT_EQ(std::system((shellCommand({MAKE_GAME_DATA, dir.path.string()}) + " >" + shellQuote(out)).c_str()), 0);
  const std::string said = readBytes(out);
  fs::remove(out);
  for (const auto& [name, file] : linked) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(data / name)));
    EXPECT_EQ(readBytes(file.string()), made.bytes.at("DATA/" + name));
    EXPECT_EQ(snapshot(file.parent_path()).bytes.size(), file.parent_path() == elsewhere ? 2u : 1u);
  }
  EXPECT_NE(said.find((data / "mask.bmp").string() + " differed from what the tool makes: written again"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find((data / "click.wav").string() + " was missing: written again"), std::string::npos) << said;
  Snapshot after = snapshot(dir.path);
  after.bytes.erase("elsewhere/mask.bmp");
  after.bytes.erase("elsewhere/click.wav");
  EXPECT_EQ(after.bytes, made.bytes);
  if (otherFileSystem) fs::remove_all(shared);

  // A read-only file that differs.
  const fs::path cursor = data / "cursor.bmp";
  flipByte(cursor);
  fs::permissions(cursor, fs::perms::owner_read | fs::perms::group_read);
  const std::string damaged = readBytes(cursor.string());
  const int status =
      std::system((shellCommand({MAKE_GAME_DATA, dir.path.string()}) + " 2>" + shellQuote(out) + " >/dev/null").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(readBytes(out).find("cannot write " + cursor.string() + ": Permission denied"), std::string::npos)
      << readBytes(out);
  EXPECT_EQ(readBytes(cursor.string()), damaged);
  fs::remove(out);
  fs::permissions(cursor, fs::perms::owner_read | fs::perms::owner_write);
}

// make_game_data --config over a directory holding maze.cfg (or none);
// the file's text afterwards, and what the tool said on stdout.
std::string configAfterTool(const TempDir& dir, const std::string* before, std::string* said = nullptr) {
  const std::string path = dir.file("maze.cfg");
  if (before) writeBytes(path, *before);
  else std::filesystem::remove(path);
  const std::string out = dir.file("said");
  EXPECT_EQ(std::system((shellCommand({MAKE_GAME_DATA, "--config", dir.path.string()}) + " >" + shellQuote(out)).c_str()),
            0);
  if (said) *said = readBytes(out);
  std::filesystem::remove(out);
  return readBytes(path);
}

// The lines of a text.
std::multiset<std::string> linesOf(const std::string& text) {
  std::multiset<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.insert(line);
  return lines;
}

// The table as the engine writes it back at exit: its defaults in their
// order, then the given keys.
std::string engineWritten(const TempDir& dir, const std::map<std::string, std::string>& keys) {
  auto app = std::make_unique<gaCTy>();
  app->appName = dir.file("engine");
  app->startedUp = true;  // a start the game took: written back at shutdown
  app->SetDefaults();
  for (const auto& [name, value] : keys) app->cfg->SetStr(name.c_str(), value.c_str());
  app.reset();
  return readBytes(dir.file("engine.cfg"));
}

// A key set on the line of its name, or added at the end.
std::string withValue(std::string text, const std::string& name, const std::string& value) {
  const size_t at = text.find(name + " = ");
  if (at == std::string::npos) return text + name + " = " + value + "\n";
  const size_t end = text.find('\n', at);
  return text.replace(at, end - at, name + " = " + value);
}
std::string without(std::string text, const std::string& name) {
  const size_t at = text.find(name + " = ");
  return at == std::string::npos ? text : text.erase(at, text.find('\n', at) + 1 - at);
}

// A configuration file read as the game reads it: a malformed line ends
// nothing but itself.
void loadAsGame(cfgCTy& cfg, const std::string& path) {
  ERR_TRY(load) { cfg.Load(path.c_str()); }
  ERR_CATCH(load, code) { errEndCatch(errGetState(), &load); }
  ERR_END_TRY
}

// Every pair of a configuration file, as the game reads it.
std::map<std::string, std::string> pairsOf(const std::string& path) {
  cfgCTy cfg;
  loadAsGame(cfg, path);
  std::map<std::string, std::string> pairs;
  for (uint32_t i = 0; i < cfg.count; ++i) pairs[cfg.entries[i]->name] = cfg.entries[i]->value;
  return pairs;
}

TEST(GameConfig, AnExistingFileIsMadePlayableAndKeepsThePlayersValues) {
  errInit();
  TempDir dir;
  const std::string fresh = configAfterTool(dir, nullptr);
  writeBytes(dir.file("fresh.cfg"), fresh);
  const auto scene = pairsOf(dir.file("fresh.cfg"));
  // The keys a repair may set: the scene's, and the player's that it sets
  // back only when the game cannot play with them (or they are missing).
  const std::set<std::string> playerKeys = {"FPS_LIMIT", "music", "snd_volume"};
  std::set<std::string> repairable = {"SCR_LX", "SCR_LY", "USE_GFX", "WND_NAME", "start_x", "start_y"};
  repairable.insert(playerKeys.begin(), playerKeys.end());
  for (const char* object : {"bkg", "score", "highscore", "game_over", "game_win", "cursor", "but_new", "but_exit",
                             "ball"})
    for (const char* axis : {"_x", "_y"}) repairable.insert(std::string(object) + axis);

  std::string players = withValue(fresh, "best_result", "777");
  for (const auto& [name, value] : {std::pair<std::string, std::string>{"music", "0"}, {"snd_volume", "0"},
                                    {"FPS_LIMIT", "25"}, {"WINDOW_STORE_POSITION", "1"}, {"WINDOW_X", "300"}})
    players = withValue(players, name, value);
  std::string damaged = "-- a comment\r\n" + fresh + "a line without its equals sign\n";
  for (const auto& [name, value] : {std::pair<std::string, std::string>{"SCR_LX", "640"}, {"USE_GFX", "0"},
                                    {"WND_NAME", ""}, {"start_x", "abc"}, {"but_new_y", "9999"}, {"music", "0"}})
    damaged = withValue(damaged, name, value);
  damaged = without(without(without(damaged, "ball_x"), "snd_volume"), "best_result");

  struct Case {
    const char* what;
    std::string before;
    bool unchanged;
    std::map<std::string, std::string> kept;  // the player's values afterwards
  };
  const Case cases[] = {
      {"the engine's defaults written back with a best time",
       engineWritten(dir, {{"best_result", "1234"}, {"WINDOW_X", "120"}, {"WINDOW_Y", "90"}}),
       false,
       {{"best_result", "1234"}, {"WINDOW_X", "120"}, {"WINDOW_Y", "90"}, {"FPS_LIMIT", "0"}, {"music", "1"},
        {"snd_volume", "94"}}},
      {"a new file", fresh, true, {}},
      {"a file with the player's values", players, true, {}},
      {"damaged and missing values",
       damaged,
       false,
       {{"music", "0"}, {"snd_volume", "94"}, {"best_result", "(missing)"}, {"FPS_LIMIT", "10"}}},
      // A pass a second is the slowest kept; none or below is no limit. A
      // value that is no number would be read as no limit.
      {"a pass every 100 s", withValue(players, "FPS_LIMIT", "100000"), false, {{"FPS_LIMIT", "10"}}},
      {"a pass every 1.001 s", withValue(players, "FPS_LIMIT", "1001"), false, {{"FPS_LIMIT", "10"}}},
      {"a pass a second", withValue(players, "FPS_LIMIT", "1000"), true, {}},
      {"no limit", withValue(players, "FPS_LIMIT", "0"), true, {}},
      {"a negative limit", withValue(players, "FPS_LIMIT", "-5"), true, {}},
      {"no limit key", without(players, "FPS_LIMIT"), true, {}},
      {"a limit that is no number", withValue(players, "FPS_LIMIT", "abc"), false, {{"FPS_LIMIT", "10"}}},
      {"an empty limit", withValue(players, "FPS_LIMIT", ""), false, {{"FPS_LIMIT", "10"}}},
      {"a limit with a fraction", withValue(players, "FPS_LIMIT", "12.5"), false, {{"FPS_LIMIT", "10"}}},
      // The sound effects' volume: 0 (off) to 100 (full). Another value is
      // set to what the game plays: the number it starts with (none: 0),
      // within 0 to 100.
      {"the sound at full volume", withValue(players, "snd_volume", "100"), true, {}},
      {"the sound above full volume", withValue(players, "snd_volume", "1000"), false, {{"snd_volume", "100"}}},
      {"the sound below off", withValue(players, "snd_volume", "-1"), false, {{"snd_volume", "0"}}},
      {"a volume that is no number", withValue(players, "snd_volume", "loud"), false, {{"snd_volume", "0"}}},
      {"a volume with a fraction", withValue(players, "snd_volume", "12.5"), false, {{"snd_volume", "12"}}},
      {"an empty volume", withValue(players, "snd_volume", ""), false, {{"snd_volume", "0"}}},
      // The music: 0 is off, any other whole number on; another value is
      // set to what the game plays, as the volume.
      {"the music on as 2", withValue(players, "music", "2"), true, {}},
      {"music that is no number", withValue(players, "music", "on"), false, {{"music", "0"}}},
      {"music switched off in words", withValue(players, "music", "off"), false, {{"music", "0"}}},
      {"music on with a unit", withValue(players, "music", "1x"), false, {{"music", "1"}}},
      {"all three at once",
       withValue(withValue(withValue(players, "FPS_LIMIT", "x"), "snd_volume", "101"), "music", "-"),
       false,
       {{"FPS_LIMIT", "10"}, {"snd_volume", "100"}, {"music", "0"}, {"best_result", "777"}, {"WINDOW_X", "300"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string said;
    const std::string after = configAfterTool(dir, &c.before, &said);
    if (c.unchanged) {
      EXPECT_EQ(after, c.before);
      EXPECT_EQ(said, "");
      continue;
    }
    // Each key set is named, with what it held and what it holds now.
    writeBytes(dir.file("before.cfg"), c.before);
    const auto was = pairsOf(dir.file("before.cfg"));
    std::multiset<std::string> named;
    for (const auto& [key, value] : pairsOf(dir.file("maze.cfg"))) {
      const bool missing = !was.count(key);
      if (!missing && was.at(key) == value) continue;
      named.insert("make_game_data: " + dir.file("maze.cfg") + ": " + key + " was " +
                   (missing ? "missing" : was.at(key).empty() ? "empty" : was.at(key)) + ", set to " + value);
    }
    EXPECT_EQ(linesOf(said), named);
    // Written as the engine writes its table.
    cfgCTy table;
    loadAsGame(table, dir.file("maze.cfg"));
    EXPECT_TRUE(table.Save(dir.file("engine-written.cfg").c_str()));
    EXPECT_EQ(after, readBytes(dir.file("engine-written.cfg")));
    const auto pairs = pairsOf(dir.file("maze.cfg"));
    for (const auto& [key, value] : scene) {
      if (!repairable.count(key) || playerKeys.count(key)) continue;
      EXPECT_EQ(pairs.at(key), value) << key;
    }
    for (const auto& [key, value] : c.kept)
      EXPECT_EQ(pairs.count(key) ? pairs.at(key) : "(missing)", value) << key;
    // Nothing else moved: every other value the file held stands.
    for (const auto& [key, value] : was) {
      if (repairable.count(key)) continue;
      EXPECT_EQ(pairs.at(key), value) << key;
    }
    // Once repaired, a file is good.
    EXPECT_EQ(configAfterTool(dir, &after, &said), after);
    EXPECT_EQ(said, "");
  }
  // As make run shows it.
  std::string said;
  const std::string slow =
      withValue(withValue(withValue(players, "FPS_LIMIT", "100000"), "WND_NAME", ""), "snd_volume", "1000");
  configAfterTool(dir, &slow, &said);
  const std::string prefix = "make_game_data: " + dir.file("maze.cfg") + ": ";
  EXPECT_EQ(said, prefix + "WND_NAME was empty, set to Ball Maze\n" + prefix + "FPS_LIMIT was 100000, set to 10\n" +
                      prefix + "snd_volume was 1000, set to 100\n");
}

// The tool over a maze.cfg it may not replace: what it holds is kept, and
// the tool says why with a status that is not 0. So is what the game could
// not read (a directory, a named pipe, a device, a socket), at once: a
// pipe's open does not wait, and a device of endless zeros is not read. One
// it need not write is left alone, read-only or not. A symbolic
// link stays a link, also a dangling one and one into another file system:
// the file it leads to is repaired or written.
TEST(GameConfig, AFileTheToolMayNotWriteIsKeptAndSaidSo) {
  namespace fs = std::filesystem;
  TempDir dir;
  const std::string good = configAfterTool(dir, nullptr);
  const std::string needsRepair = withValue(withValue(good, "SCR_LX", "640"), "best_result", "4321");
  const std::string path = dir.file("maze.cfg");
  const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  // Another file system, where the shared memory one is of its own.
  struct stat shm, ours;
  std::string shared = "/dev/shm/talvo-test-XXXXXX";
  const bool otherFileSystem = ::stat("/dev/shm", &shm) == 0 && ::stat(dir.path.c_str(), &ours) == 0 &&
                               shm.st_dev != ours.st_dev && ::mkdtemp(shared.data());
  struct Case {
    const char* what;
    std::function<void()> lay;  // puts maze.cfg in place
    int status;
    const char* said;          // in the tool's stderr
    std::string linked = "";   // the file a link leads to
    const char* best = "";     // its best time afterwards
  };
  const std::vector<Case> cases = {
      {"a read-only file that needs a repair",
       [&] {
         writeBytes(path, needsRepair);
         fs::permissions(path, readOnly);
       },
       1, "Permission denied"},
      {"a good read-only file",
       [&] {
         writeBytes(path, good);
         fs::permissions(path, readOnly);
       },
       0, ""},
      {"a directory", [&] { fs::create_directories(dir.file("maze.cfg/inside")); }, 1,
       "is not a file but a directory"},
      {"a named pipe", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, 1, "is not a file but a named pipe"},
      {"a link to endless zeros", [&] { fs::create_symlink("/dev/zero", path); }, 1, "is not a file but a device"},
      {"a link to a device", [&] { fs::create_symlink("/dev/null", path); }, 1, "is not a file but a device"},
      {"a socket", [&] { bindSocket(path); }, 1, "is not a file but a socket"},
      {"a link to a file that needs a repair",
       [&] {
         writeBytes(dir.file("kept.cfg"), needsRepair);
         fs::create_symlink("kept.cfg", path);
       },
       0, "", dir.file("kept.cfg"), "4321"},
      {"a dangling link", [&] { fs::create_symlink("kept.cfg", path); }, 0, "", dir.file("kept.cfg"), "0"},
      {"a link into another file system",
       [&] {
         if (!otherFileSystem) return;
         writeBytes(shared + "/kept.cfg", needsRepair);
         fs::create_symlink(shared + "/kept.cfg", path);
       },
       0, "", shared + "/kept.cfg", "4321"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.linked.rfind("/dev/shm/", 0) == 0 && !otherFileSystem) continue;
    fs::remove_all(path);
    fs::remove_all(dir.file("kept.cfg"));
    c.lay();
    const auto before = snapshot(dir.path);
    const fs::file_type kind = fs::symlink_status(path).type();
    const fs::path target = kind == fs::file_type::symlink ? fs::read_symlink(path) : fs::path();
    const fs::perms permissions = fs::status(path).permissions();
    // A tool that waits is ended, and fails.
    const auto started = std::chrono::steady_clock::now();
    const std::string tool =
        shellCommand({"timeout", "-s", "KILL", "60", MAKE_GAME_DATA, "--config", dir.path.string()});
    const int status = std::system((tool + " 2>" + shellQuote(dir.file("said")) + " >/dev/null").c_str());
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 15);
    const std::string said = readBytes(dir.file("said"));
    fs::remove(dir.file("said"));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status) << said;
    if (*c.said) {
      EXPECT_NE(said.find(path), std::string::npos) << said;
      EXPECT_NE(said.find(c.said), std::string::npos) << said;
    } else {
      EXPECT_EQ(said, "");
    }
    if (!c.linked.empty()) {
      ASSERT_TRUE(fs::is_symlink(fs::symlink_status(path)));
      EXPECT_EQ(fs::absolute(dir.path / fs::read_symlink(path)), fs::path(c.linked));
      EXPECT_EQ(pairsOf(c.linked).at("SCR_LX"), "800");
      EXPECT_EQ(pairsOf(c.linked).at("best_result"), c.best);
      // Nothing left beside the link or the file.
      EXPECT_EQ(snapshot(fs::path(c.linked).parent_path()).bytes.size(), c.linked == dir.file("kept.cfg") ? 2u : 1u);
      continue;
    }
    EXPECT_EQ(snapshot(dir.path).bytes, before.bytes);  // kept, and nothing left beside it
    EXPECT_EQ(fs::symlink_status(path).type(), kind);
    if (kind == fs::file_type::symlink) {
      EXPECT_EQ(fs::read_symlink(path), target);
    }
    if (fs::is_regular_file(path)) {
      EXPECT_EQ(fs::status(path).permissions(), permissions);
    }
  }
  fs::remove_all(path);
  if (otherFileSystem) fs::remove_all(shared);
}

// A file the game reads: megabytes of the player's comments after the table,
// and a byte-order mark before its first key. The repair reads it whole as
// the game does and sets only what needs it; the mark's line is the key it
// names.
TEST(GameConfig, ALargeFileBehindAMarkIsRepairedAsTheGameReadsIt) {
  errInit();
  TempDir dir;
  const std::string good = configAfterTool(dir, nullptr);
  ASSERT_EQ(good.rfind("SCR_LX = 800\n", 0), 0u);
  std::string comments;
  while (comments.size() < (size_t(2) << 20)) comments += "-- the player's note\n";
  const std::string marked =
      "\xEF\xBB\xBF" + withValue(withValue(good, "SCR_LY", "480"), "best_result", "4321") + comments;
  std::string said;
  configAfterTool(dir, &marked, &said);
  EXPECT_EQ(said, "make_game_data: " + dir.file("maze.cfg") + ": SCR_LY was 480, set to 600\n");
  writeBytes(dir.file("good.cfg"), withValue(good, "best_result", "4321"));
  EXPECT_EQ(pairsOf(dir.file("maze.cfg")), pairsOf(dir.file("good.cfg")));
}

// make_game_data --help (or -h) says how it is used and makes nothing; an
// option it does not know is refused with status 2, and nothing is made.
TEST(GameDataTool, HelpIsSaidAndAnUnknownOptionRefused) {
  namespace fs = std::filesystem;
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* out;  // stdout
    const char* err;  // the start of stderr
  };
  const char* usage = "usage: make_game_data [--config] <game directory>\n";
  const Case cases[] = {
      {{"--help"}, 0, usage, ""},
      {{"-h"}, 0, usage, ""},
      {{"--config", "--help"}, 0, usage, ""},
      {{"--bogus"}, 2, "", "make_game_data: unknown option --bogus\n"},
      {{"--config", "-x"}, 2, "", "make_game_data: unknown option -x\n"},
      {{"-x", "game"}, 2, "", "make_game_data: unknown option -x\n"},
      {{}, 2, "", usage},
  };
  for (const Case& c : cases) {
    std::vector<std::string> command = {MAKE_GAME_DATA};
    command.insert(command.end(), c.args.begin(), c.args.end());
    const std::string line = shellCommand(command);
    SCOPED_TRACE(line);
    const fs::path out = dir.path.parent_path() / (dir.path.filename().string() + ".out");
    const fs::path err = dir.path.parent_path() / (dir.path.filename().string() + ".err");
    const int status = std::system(("cd " + shellQuote(dir.path.string()) + " && " + line + " >" +
                                    shellQuote(out.string()) + " 2>" + shellQuote(err.string()))
                                       .c_str());
    const std::string said = readBytes(out.string()), complained = readBytes(err.string());
    fs::remove(out);
    fs::remove(err);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    EXPECT_EQ(said, c.out);
    EXPECT_EQ(complained.substr(0, std::strlen(c.err)), c.err);
    EXPECT_EQ(complained.empty(), !*c.err) << complained;
    EXPECT_TRUE(fs::is_empty(dir.path));
  }
}

// The repair of a maze.cfg its new file may not replace (the rename refused:
// another user's file in a sticky directory, a file mounted over the game
// directory's) but the tool may write: written in place, as the game writes
// it, and said; the player's values kept, nothing left beside it.
TEST(GameConfig, AFileTheToolMayNotReplaceIsRepairedInPlace) {
  errInit();
  TempDir dir;
  const std::string good = configAfterTool(dir, nullptr);
  const std::string path = dir.file("maze.cfg");
  for (const int refused : {EPERM, EBUSY}) {
    SCOPED_TRACE(std::strerror(refused));
    writeBytes(path, withValue(withValue(good, "SCR_LX", "640"), "best_result", "4321"));
    ::testing::internal::CaptureStderr();
    plat::test::failNext("rename", 1, refused);
    const std::vector<std::string> set = restoreGameConfig(path);
    plat::test::clearFaults();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(set, std::vector<std::string>{"SCR_LX was 640, set to 800"});
    writeBytes(dir.file("good.cfg"), withValue(good, "best_result", "4321"));
    EXPECT_EQ(pairsOf(path), pairsOf(dir.file("good.cfg")));
    std::filesystem::remove(dir.file("good.cfg"));
    EXPECT_EQ(said, "'" + path + "' was written in place: it could not be replaced (" + std::strerror(refused) +
                        ")\n");
    EXPECT_EQ(snapshot(dir.path).bytes.size(), 1u);
  }
}

// A repair replaces maze.cfg as the game's save does: the file keeps its
// access list, the player it lets write it and the group it lets only read
// it (its mask, which the bits show, wider than the group's rights).
TEST(GameConfig, ARepairKeepsTheFilesAccessList) {
  namespace al = access_list;
  errInit();
  const al::Dir acl;
  if (!acl.ready()) GTEST_SKIP() << acl.why();
  TempDir dir;
  const std::string good = configAfterTool(dir, nullptr);
  const std::string path = (acl.path() / "maze.cfg").string();
  writeBytes(path, withValue(withValue(good, "SCR_LX", "640"), "best_result", "4321"));
  const std::vector<al::Entry> list = {
      {al::kOwner, 6}, {al::kUser, 6, 65534}, {al::kOwningGroup, 4}, {al::kMask, 6}, {al::kOther, 4}};
  ASSERT_EQ(al::give(path, list), 0);
  EXPECT_EQ(restoreGameConfig(path), std::vector<std::string>{"SCR_LX was 640, set to 800"});
  EXPECT_EQ(pairsOf(path).at("SCR_LX"), "800");
  EXPECT_EQ(pairsOf(path).at("best_result"), "4321");
  EXPECT_EQ(al::of(path), al::text(list));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(acl.path()), std::filesystem::directory_iterator()), 1);
}

// A file written whose directory could not be brought to disk afterwards (a
// file system without that sync, a failing device) is written: the tool
// goes on, with a warning that names it, as the game does.
TEST(GameDataFiles, AFileWhoseDirectorySyncFailsIsWrittenWithAWarning) {
  errInit();
  TempDir dir;
  const std::string unsynced = "its directory could not be brought to disk (Input/output error)";
  const Bytes bytes = {'B', 'M', 1, 2, 3};
  ::testing::internal::CaptureStderr();
  plat::test::failNext("fsync directory", 1, EIO);
  EXPECT_EQ(restoreFile(dir.file("mask.bmp"), bytes), FileWas::Missing);
  plat::test::failNext("fsync directory", 1, EIO);
  EXPECT_TRUE(restoreGameConfig(dir.file("maze.cfg")).empty());
  plat::test::clearFaults();
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(readBytes(dir.file("mask.bmp")), std::string(bytes.begin(), bytes.end()));
  EXPECT_EQ(pairsOf(dir.file("maze.cfg")).at("SCR_LX"), "800");
  EXPECT_NE(said.find("make_game_data: warning: " + dir.file("mask.bmp") + " was written, but " + unsynced),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("make_game_data: warning: '" + dir.file("maze.cfg") + "' was written, but " + unsynced),
            std::string::npos)
      << said;
}

// The tool finds a file as the game finds it, whatever the case of its name
// (the data directory, a data file, maze.cfg): a good one is left alone and
// nothing is said, a damaged one is written again under its own name, and no
// second file of the tool's spelling is made beside it.
TEST_F(GameData, AFileUnderAnotherCaseOfItsNameIsTheGamesFile) {
  namespace fs = std::filesystem;
  const Snapshot made = snapshot(dir.path);
  const fs::path data = dir.path / "data";
  fs::rename(dir.path / "DATA", data);
  fs::rename(data / "bkg.jpg", data / "Bkg.JPG");
  fs::rename(data / "mask.bmp", data / "MASK.BMP");
  flipByte(data / "MASK.BMP");
  writeBytes(dir.file("Maze.Cfg"), withValue(readBytes(dir.file("maze.cfg")), "SCR_LX", "640"));
  fs::remove(dir.path / "maze.cfg");
  backdate(dir.path);
  const Snapshot before = snapshot(dir.path);
  const std::string out = (dir.path.parent_path() / (dir.path.filename().string() + ".said")).string();
  ASSERT_EQ(std::system((shellCommand({MAKE_GAME_DATA, dir.path.string()}) + " >" + shellQuote(out)).c_str()), 0);
  const std::string said = readBytes(out);
  fs::remove(out);
  const std::string prefix = "make_game_data: " + dir.path.string() + "/";
  EXPECT_EQ(said, prefix + "DATA/mask.bmp differed from what the tool makes: written again\n" + prefix +
                      "maze.cfg: SCR_LX was 640, set to 800\n");
  const Snapshot after = snapshot(dir.path);
  std::set<std::string> names, namesBefore;
  for (const auto& [name, bytes] : after.bytes) names.insert(name);
  for (const auto& [name, bytes] : before.bytes) namesBefore.insert(name);
  EXPECT_EQ(names, namesBefore);
  EXPECT_EQ(after.times.at("data/Bkg.JPG"), before.times.at("data/Bkg.JPG"));
  EXPECT_EQ(after.bytes.at("data/MASK.BMP"), made.bytes.at("DATA/mask.bmp"));
  EXPECT_EQ(pairsOf(dir.file("Maze.Cfg")).at("SCR_LX"), "800");
}

}  // namespace
