// The pointer's way kept between two passes: every move in order up to its
// bound, thinned past it with the newest kept; the releases not yet judged.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "game/pointer_way.h"

namespace {

TEST(PointerWay, EveryMoveInOrderUpToTheBound) {
  gameForgetMoves();
  for (int32_t i = 0; i < int32_t(gameMostMoves); ++i) gameNoteMove(i, -i);
  const std::vector<ScenePlace>& way = gameMoves();
  ASSERT_EQ(way.size(), gameMostMoves);
  for (int32_t i = 0; i < int32_t(gameMostMoves); ++i) ASSERT_EQ(way[size_t(i)], (ScenePlace{i, -i}));
  gameForgetMoves();
  EXPECT_TRUE(gameMoves().empty());
}

// Past the bound the way keeps its newest move, its order, and the whole of
// its stretch at a detail that falls off toward its oldest end: no stretch
// between two places kept spans more moves than one older than it.
TEST(PointerWay, PastTheBoundTheWayIsThinnedKeepingTheNewest) {
  gameForgetMoves();
  const int32_t total = int32_t(gameMostMoves) * 5 + 123;
  for (int32_t i = 0; i < total; ++i) gameNoteMove(i, 0);
  const std::vector<ScenePlace> way = gameMoves();
  gameForgetMoves();
  EXPECT_LE(way.size(), gameMostMoves);
  EXPECT_GE(way.size(), gameMostMoves / 2);
  ASSERT_FALSE(way.empty());
  EXPECT_EQ(way.back().x, total - 1);
  // The moves noted since the last thinning are all there.
  int32_t span = 1;
  for (size_t i = way.size() - 1; i > 0; --i) {
    const int32_t gap = way[i].x - way[i - 1].x;
    ASSERT_GE(gap, 1) << "out of order at " << i;
    ASSERT_GE(gap, span) << "a newer stretch coarser than an older one at " << i;
    span = gap;
  }
  EXPECT_EQ(way[way.size() - 2].x, total - 2);
}

// Where the pass read the pointer ends the way, unless the way had been
// there: the moves after that place came later.
TEST(PointerWay, TheReadingEndsTheWayUnlessTheWayHadBeenThere) {
  const ScenePlace from{10, 10}, a{20, 10}, b{20, 30}, c{40, 30}, outside{-5, 30};
  struct Case {
    const char* what;
    std::vector<ScenePlace> moves;
    ScenePlace read;
    std::vector<ScenePlace> way;
  };
  const Case cases[] = {
      {"no move, the pointer still", {}, from, {from}},
      {"no move, the pointer elsewhere", {}, c, {c}},
      {"read at the last move", {a, b, c}, c, {a, b, c}},
      {"read before the last moves", {a, b, c}, a, {a, b, c}},
      {"read where the ball stood, moves after", {a, b, c}, from, {a, b, c}},
      {"read where no move went", {a, b}, outside, {a, b, outside}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    gameForgetMoves();
    for (ScenePlace p : k.moves) gameNoteMove(p.x, p.y);
    EXPECT_EQ(gameWayOfThePass(from, k.read), k.way);
  }
  gameForgetMoves();
}

TEST(PointerWay, TheReleasesNotYetJudgedTheOldestGoingFirst) {
  gameForgetReleases();
  const int32_t total = int32_t(gameMostReleases) + 3;
  for (int32_t i = 0; i < total; ++i) gameNoteRelease(i, 2 * i);
  const std::vector<ScenePlace>& releases = gameReleases();
  ASSERT_EQ(releases.size(), gameMostReleases);
  for (size_t i = 0; i < releases.size(); ++i) EXPECT_EQ(releases[i], (ScenePlace{3 + int32_t(i), 6 + 2 * int32_t(i)}));
  gameForgetReleases();
  EXPECT_TRUE(gameReleases().empty());
}

}  // namespace
