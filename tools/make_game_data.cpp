// make_game_data <game directory>: brings the game's data directory DATA/,
// the configuration file maze.cfg and, for the tests, solution.txt (the
// maze's solution as scene points from the start to the goal, one "x y" a
// line) to what the game needs. Each data file is written where it is
// missing or does not hold exactly what the tool makes; one that does is not
// touched, so a run over a good directory writes nothing. An existing
// maze.cfg is kept and only repaired where the game could not play with it,
// so that the player's best time and settings survive; each key it sets is
// named on stdout with its old and new value.
//
// make_game_data --config <game directory>: only maze.cfg, written or
// repaired.
//
// make_game_data --help (or -h): the usage; any other option is refused.
//
// Everything comes from the layout and fixed seeds: two runs make the same
// bytes.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/win_file.h"
#include "tools/audio.h"
#include "tools/ball_set.h"
#include "tools/config.h"
#include "tools/files.h"
#include "tools/layout.h"
#include "tools/pictures.h"

namespace {

constexpr uint32_t kMazeSeed = 0x6D617A65;  // "maze"
constexpr uint32_t kMusicSeed = 31;

Bytes solution(const Maze& maze) {
  std::string text;
  for (const ScenePoint& p : maze.solution()) text += std::to_string(p.x) + " " + std::to_string(p.y) + "\n";
  return Bytes(text.begin(), text.end());
}

// Whether something stands at the path, found as the game finds it
// (whatever the case of its name); with `directory`, a directory.
bool found(const std::filesystem::path& path, bool directory = false) {
  const DWORD attributes = GetFileAttributesA(path.string().c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (!directory || (attributes & FILE_ATTRIBUTE_DIRECTORY));
}

// Every data file, restored; in a game directory made before, what was
// missing or changed is named on stdout.
void restoreData(const std::filesystem::path& root) {
  const std::filesystem::path data = root / "DATA";
  const bool existed = found(data, true);
  if (!existed && found(root / "maze.cfg"))
    std::printf("make_game_data: %s was missing: written again\n", data.string().c_str());
  if (!existed) std::filesystem::create_directories(data);
  auto restore = [&](const std::filesystem::path& path, const Bytes& bytes) {
    const FileWas was = restoreFile(path.string(), bytes);
    if (existed && was != FileWas::Same)
      std::printf("make_game_data: %s %s: written again\n", path.string().c_str(),
                  was == FileWas::Missing ? "was missing" : "differed from what the tool makes");
  };
  auto in = [&](const char* name) { return data / name; };

  const Maze maze(kMazeSeed);
  restore(in("mask.bmp"), bmp24(paintMask(maze)));
  restore(in("bkg.jpg"), jpeg(paintBackground(maze), 92));
  restore(in("ball.imgs"), ballSet(paintBall()));
  restore(in("cursor.bmp"), bmp24(paintCursor()));
  restore(in("game_over.tga"), tga32(paintBanner("GAME OVER", {196, 40, 40, 235})));
  restore(in("game_win.tga"), tga32(paintBanner("YOU WIN!", {40, 150, 64, 235})));
  restore(in("but_new0.bmp"), bmp24(paintButton("NEW", false)));
  restore(in("but_new1.bmp"), bmp24(paintButton("NEW", true)));
  restore(in("but_exit0.bmp"), bmp24(paintButton("QUIT", false)));
  restore(in("but_exit1.bmp"), bmp24(paintButton("QUIT", true)));
  const DigitFont font = paintDigitFont();
  restore(in("big-digits.fda"), font.description);
  restore(in("big-digits.tga"), tga32(font.glyphs));
  restore(in("click.wav"), wav(soundClick(), kSoundRate));
  restore(in("start.wav"), wav(soundStart(), kSoundRate));
  restore(in("gamewin.wav"), wav(soundWin(), kSoundRate));
  restore(in("gameover.wav"), wav(soundLose(), kSoundRate));
  restore(in("music.mid"), musicMidi(kMusicSeed));
  restoreFile((root / "solution.txt").string(), solution(maze));
}

}  // namespace

int main(int argc, char** argv) {
  const char* usage = "usage: make_game_data [--config] <game directory>\n";
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (std::find(args.begin(), args.end(), "--help") != args.end() ||
      std::find(args.begin(), args.end(), "-h") != args.end()) {
    std::printf("%s", usage);
    return 0;
  }
  const bool configOnly = !args.empty() && args[0] == "--config";
  // A game directory whose name starts with '-' is given as ./-name.
  for (size_t i = configOnly ? 1 : 0; i < args.size(); ++i)
    if (args[i].starts_with('-')) {
      std::fprintf(stderr, "make_game_data: unknown option %s\n%s", args[i].c_str(), usage);
      return 2;
    }
  if (args.size() != (configOnly ? 2u : 1u)) {
    std::fprintf(stderr, "%s", usage);
    return 2;
  }
  try {
    const std::filesystem::path root = argv[argc - 1];
    if (!configOnly) restoreData(root);
    const std::string config = (root / "maze.cfg").string();
    for (const std::string& set : restoreGameConfig(config))
      std::printf("make_game_data: %s: %s\n", config.c_str(), set.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_game_data: %s\n", e.what());
    return 1;
  }
  return 0;
}
