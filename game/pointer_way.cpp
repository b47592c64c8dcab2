/*
 * Gathers, between two passes of the main loop, the places of the main window's pointer moves and
 * left-button releases in two module lists. The pass builds its way from the moves, then gameFrame
 * forgets them. The buttons judge the releases, and gameUpdateUi then forgets them.
 */
#include "game/pointer_way.h"

#include <algorithm>

namespace {

std::vector<ScenePlace> g_moves;
std::vector<ScenePlace> g_releases;

// Every second place, counted from the newest, goes; the newest stays.
void thin(std::vector<ScenePlace>& way) {
  // Only places an even distance from the newest stay, in order: of a b c d e, a, c and e stay. A
  // full list of 4096 keeps 2048, so the new move makes 2049.
  const size_t n = way.size();
  size_t kept = 0;
  for (size_t i = 0; i < n; ++i)
    if ((n - 1 - i) % 2 == 0) way[kept++] = way[i];
  way.resize(kept);
}

}  // namespace

void gameNoteMove(int32_t x, int32_t y) {
  if (g_moves.size() >= gameMostMoves) thin(g_moves);
  g_moves.push_back({x, y});
}

const std::vector<ScenePlace>& gameMoves() { return g_moves; }

void gameForgetMoves() { g_moves.clear(); }

std::vector<ScenePlace> gameWayOfThePass(ScenePlace from, ScenePlace read) {
  std::vector<ScenePlace> way = g_moves;
  const bool passed = read == from || std::find(way.begin(), way.end(), read) != way.end();
  if (!passed || way.empty()) way.push_back(read);
  return way;
}

void gameNoteRelease(int32_t x, int32_t y) {
  if (g_releases.size() >= gameMostReleases) g_releases.erase(g_releases.begin());
  g_releases.push_back({x, y});
}

const std::vector<ScenePlace>& gameReleases() { return g_releases; }

void gameForgetReleases() { g_releases.clear(); }
