// The pointer's own way between two passes of the main loop: the places its
// moves went through, in order, as the main window's WM_MOUSEMOVE messages
// carry them, and the places where the left button went up, as WM_LBUTTONUP
// carries them (scene coordinates, game/scene.h). A pass that comes late (a
// slow link, a busy machine) walks the ball along the way the player took,
// not straight across the corner the player went round, and judges a click
// where the button was released, wherever the pointer has gone since.
#pragma once

#include <cstddef>
#include <vector>

#include "game/scene.h"

// The moves kept for a pass: at most gameMostMoves. A move past that first
// thins the way: of the moves kept, counted from the newest, every second
// one goes (the newest stays), so that the way keeps its shape at half the
// detail, its older stretches the coarser the more often it is thinned. The
// ball goes straight between the places kept: a straight stretch across a
// wall still loses.
inline constexpr size_t gameMostMoves = 4096;
void gameNoteMove(int32_t x, int32_t y);
const std::vector<ScenePlace>& gameMoves();
void gameForgetMoves();

// The way the ball goes in a pass from where it stood (`from`): the places
// of the moves kept, ended by where the pass read the pointer. Where the way
// had been there already (`from`, or one of the moves), the moves after that
// place came after the reading (a display reports a move before it answers
// where the pointer is, and the moves after may come with that answer): the
// way ends at the last of them. The reading ends it where the pointer went
// without moves of the window's (out of it, or moved under another
// program's hold). Never empty.
std::vector<ScenePlace> gameWayOfThePass(ScenePlace from, ScenePlace read);

// The releases not yet judged: at most gameMostReleases, the oldest going
// first.
inline constexpr size_t gameMostReleases = 16;
void gameNoteRelease(int32_t x, int32_t y);
const std::vector<ScenePlace>& gameReleases();
void gameForgetReleases();
