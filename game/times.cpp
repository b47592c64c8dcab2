// The run's time and the best time: the best-time rule, best_result as the
// configuration keeps it, and the texts TIME and BEST show.
#include <charconv>
#include <cstdlib>

#include "game/game.h"

int gameBetterTime(uint64_t elapsedMs, int64_t best) {
  return best == 0 || elapsedMs < uint64_t(best) ? 1 : 0;
}

int64_t gameGetBest(cfgCTy* cfg) { return std::strtoll(cfg->GetStr("best_result"), nullptr, 10); }

void gameSetBest(cfgCTy* cfg, uint64_t ms) {
  char digits[24];
  const int64_t kept = ms > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(ms);
  *std::to_chars(digits, digits + sizeof digits - 1, kept).ptr = '\0';
  cfg->SetStr("best_result", digits);
}

void gameKeepBetterBest(cfgCTy* written, cfgCTy* onFile) {
  const int64_t stored = gameGetBest(onFile);
  if (stored != 0 && gameBetterTime(uint64_t(stored), gameGetBest(written)))
    written->SetStr("best_result", onFile->GetStr("best_result"));
}

std::string gameTimeText(int64_t ms) {
  int64_t widest = 1;
  for (int i = 0; i < gameTimeChars; ++i) widest *= 10;
  const int64_t most = widest - 1, least = -(widest / 10 - 1);  // 9999 and -999 in four
  int64_t tenths = ms / 100;
  if (tenths > most) tenths = most;
  if (tenths < least) tenths = least;
  char digits[24] = "0";
  const bool pad = tenths >= 0 && tenths < 10;
  *std::to_chars(digits + pad, digits + sizeof digits - 1, tenths).ptr = '\0';
  return digits;
}
