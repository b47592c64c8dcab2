#include "tools/config.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "base/err.h"
#include "engine/cfg.h"
#include "platform/win_file.h"
#include "platform/win_kernel.h"
#include "tools/files.h"
#include "tools/layout.h"

namespace {

// What a key of a new file must hold in an existing one.
enum class Need {
  Kept,        // the player's: never changed
  Exact,       // the scene's value
  NonZero,     // any whole number but 0
  Title,       // any text but none and the engine's default title
  Position,    // a whole number inside the scene, x or y
  FrameLimit,  // milliseconds a pass takes at least: a whole number, 1000 at most (0 and below: no limit)
  Switch,      // a whole number (0: off); written when missing
  Volume,      // a whole number from 0 (off) to 100 (full volume); written when missing
};

// Keys the player switches: an unusable value is set to what the game plays
// it as, not to a new file's.
bool playersSwitch(Need need) { return need == Need::Switch || need == Need::Volume; }

struct Key {
  std::string name;
  std::string value;
  Need need;
};

// The engine's window title when the file names none.
constexpr std::string_view kEngineTitle = "Sample Demo Game";
// The slowest pass a repaired file keeps: one a second.
constexpr int kSlowestPassMs = 1000;

// Every key of a new file, in its order.
std::vector<Key> gameKeys() {
  std::vector<Key> keys = {
      {"SCR_LX", std::to_string(kSceneW), Need::Exact},
      {"SCR_LY", std::to_string(kSceneH), Need::Exact},
      {"SCR_BPP", "16", Need::Kept},
      {"USE_GFX", "1", Need::NonZero},
      {"FULL_SCREEN", "0", Need::Kept},
      {"WND_NAME", "Ball Maze", Need::Title},
      {"FPS_LIMIT", "10", Need::FrameLimit},
      {"NEED_DRAW_FPS", "0", Need::Kept},
      {"start_x", std::to_string(Maze::start().x), Need::Position},
      {"start_y", std::to_string(Maze::start().y), Need::Position},
      {"music", "1", Need::Switch},
      // 6 dB under full volume: the effects sound 2 to 5 dB over the music,
      // and the two together stay about 1 dB under full scale.
      {"snd_volume", "94", Need::Volume},
      {"share_image", "0", Need::Kept},
      {"best_result", "0", Need::Kept},
  };
  for (const Placement& p : kPlacements) {
    keys.push_back({std::string(p.name) + "_x", std::to_string(p.x), Need::Position});
    keys.push_back({std::string(p.name) + "_y", std::to_string(p.y), Need::Position});
  }
  return keys;
}

// A whole decimal number, optionally signed, and nothing else.
bool wholeNumber(std::string_view s, long* out) {
  size_t i = s.size() > 0 && (s[0] == '-' || s[0] == '+') ? 1 : 0;
  if (i == s.size() || s.size() - i > 9) return false;
  long v = 0;
  for (size_t k = i; k < s.size(); ++k) {
    if (!std::isdigit(static_cast<unsigned char>(s[k]))) return false;
    v = v * 10 + (s[k] - '0');
  }
  *out = s[0] == '-' ? -v : v;
  return true;
}

bool usable(const Key& key, cfgCTy* cfg) {
  const std::string_view value = cfg->GetStr(key.name.c_str());
  long n = 0;
  switch (key.need) {
    case Need::Kept:
      return true;
    case Need::Exact:
      return wholeNumber(value, &n) && std::to_string(n) == key.value;
    case Need::NonZero:
      return wholeNumber(value, &n) && n != 0;
    case Need::Title:
      return !value.empty() && value != kEngineTitle;
    case Need::Position: {
      const bool isX = key.name.back() == 'x';
      return wholeNumber(value, &n) && n >= 0 && n < (isX ? kSceneW : kSceneH);
    }
    case Need::FrameLimit:
      return wholeNumber(value, &n) && n <= kSlowestPassMs;
    case Need::Switch:
      return wholeNumber(value, &n);
    case Need::Volume:
      return wholeNumber(value, &n) && n >= 0 && n <= 100;
  }
  return false;
}

}  // namespace

void newGameConfig(cfgCTy* cfg) {
  for (const Key& k : gameKeys()) cfg->SetStr(k.name.c_str(), k.value.c_str());
}

std::vector<std::string> repairGameConfig(cfgCTy* cfg) {
  std::vector<std::string> set;
  for (const Key& key : gameKeys()) {
    // A missing frame limit is the engine's: none.
    const bool addedWhenMissing = key.need != Need::Kept && key.need != Need::FrameLimit;
    const bool found = cfg->Find(key.name.c_str()) != nullptr;
    if (found ? usable(key, cfg) : !addedWhenMissing) continue;
    const std::string old = cfg->GetStr(key.name.c_str());
    std::string now = key.value;
    if (found && playersSwitch(key.need)) {
      // As the game reads it: the number it starts with (none: 0), the
      // volume within 0 to 100.
      const int played = cfg->GetInt(key.name.c_str());
      now = std::to_string(key.need == Need::Volume ? std::clamp(played, 0, 100) : played);
    }
    set.push_back(key.name + " was " + (!found ? "missing" : old.empty() ? "empty" : old) + ", set to " + now);
    cfg->SetStr(key.name.c_str(), now.c_str());
  }
  return set;
}

std::vector<std::string> restoreGameConfig(const std::string& path) {
  errInit();
  cfgCTy cfg;
  // What the game cannot read would be read as empty: the repair would lose
  // the player's values.
  const std::string refused = cfgRefusal(path.c_str());
  if (!refused.empty())
    throw std::runtime_error(refused +
                             ". It is kept as it was: remove or rename it, and the next run writes a new one");
  std::vector<std::string> set;
  // Found as the game finds it, whatever the case of its name.
  if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
    // As the game reads it: a malformed line ends nothing but itself.
    ERR_TRY(load) { cfg.Load(path.c_str()); }
    ERR_CATCH(load, code) { errEndCatch(errGetState(), &load); }
    ERR_END_TRY
    set = repairGameConfig(&cfg);
    if (set.empty()) return set;
  } else {
    newGameConfig(&cfg);
  }
  if (!cfg.Save(path.c_str())) {
    const DWORD why = GetLastError();
    if (why != ERROR_FILE_NOT_SYNCED)
      throw std::runtime_error(cfgSaveFailure(path.c_str(), why) +
                               ". It is kept as it was, though the game may not play with it");
    warnWritten(cfgSaveFailure(path.c_str(), why));
  }
  return set;
}
