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

// The releases not yet judged: at most gameMostReleases, the oldest going
// first.
inline constexpr size_t gameMostReleases = 16;
void gameNoteRelease(int32_t x, int32_t y);
const std::vector<ScenePlace>& gameReleases();
void gameForgetReleases();
