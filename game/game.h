// The ball maze: the game's global objects, its rules and the functions the
// engine and the buttons call. The engine reaches the game through the hooks
// of engine/app/game_hooks.h, defined by the game library.
//
// Scene coordinates: the scene is the main window's client area, 800 x 600
// pels (game/scene.h); the mouse is taken relative to its origin.
#pragma once

#include <cstdint>
#include <string>

#include "engine/app/game_hooks.h"
#include "engine/cfg.h"
#include "engine/img_row.h"
#include "engine/sprs.h"
#include "engine/text.h"
#include "game/anim_sprite.h"
#include "game/game_music.h"
#include "game/image_button.h"
#include "game/scene.h"
#include "img/Image.h"
#include "talvo/Ptr.h"
#include "talvo/Stopwatch.h"

// The scene's size.
constexpr int gameSceneW = 800;
constexpr int gameSceneH = 600;

// The global objects, in the order they are built (and destroyed in
// reverse: gameSprites first, gameBkg last).
extern talvo::Stopwatch gameWatch;    // the current run's time
extern AnimSprite gameBkg;            // "bkg"
extern AnimSprite gameCursor;         // "cursor": follows the mouse once a run has ended
extern AnimSprite gameOverBanner;     // "game_over"
extern AnimSprite gameWinBanner;      // "game_win"
extern imgRowCTy gameOutputImage;     // the scene as the shared image receives it (share_image)
extern talvo::Ptr<AnimSprite> gameBall;  // "ball", from pre-init to shutdown
extern sprDfStrCTy gameScore;         // "score": the run's time in tenths of a second
extern sprDfStrCTy gameHighscore;     // "highscore": best_result in tenths
extern AnimSprite gameInfoPage;       // never loaded
extern GameMusic gameMusic;
extern QuitButton gameButExit;        // "but_exit"
extern NewGameButton gameButNew;      // "but_new"
extern ShowInfoButton gameButShowInfo;  // never loaded
extern HideInfoButton gameButHideInfo;  // never loaded
extern talvo::g::ImageRow gameMask;   // "data/mask.bmp" as Rgb888 pels
extern sprsCTy gameSprites;           // every sprite of the scene

// The run state.
extern int32_t gameStartX, gameStartY;  // start_x, start_y
extern uint8_t gameLost, gameWon, gameInfoShown;

// Starts a new run: the start sound, the run's time at 0 (a paused watch
// stays paused), neither lost nor won, the cursor on the start point.
void gameNewGame();
// The buttons, the snapshot keys (F9, F5), then the game's own input poll.
void gameUpdateUi();
// Places, shows and sets up a text sprite: the position keys of the name,
// the depth, the font (by name) and centred alignment.
void gameInitText(sprDfStrCTy* text, const char* fontName, int32_t depth, const char* name);
// Writes the scene as "<WND_NAME>_<n>.bmp", n the first free number.
void gameSnapshot();
// The best-time rule: 1 when a won run's elapsed milliseconds replace the
// stored best_result (best 0 or missing, or elapsed below best compared as
// unsigned 64-bit values, best widened with its sign), else 0.
int gameBetterTime(uint64_t elapsedMs, int64_t best);
// best_result in milliseconds, read as atoi reads an int but in 64 bits
// (blanks, a sign, the digits up to the first other character; 0 when
// missing; past the 64-bit range its nearest end), so that a time stored
// past 2^31 ms reads back as it was.
int64_t gameGetBest(cfgCTy* cfg);
// Stores a won run's milliseconds as best_result, exactly (the largest
// 64-bit signed value at most).
void gameSetBest(cfgCTy* cfg, uint64_t ms);
// The configuration's save merge (cfgCTy::saveMerge), set at pre-init: the
// table written takes the file's best_result where, as a won run's time, it
// would replace the session's by the best-time rule (a best of 0 on file is
// none), so that a copy that quits never raises the best time another copy
// of the same directory stored meanwhile. The other keys are the session's.
void gameKeepBetterBest(cfgCTy* written, cfgCTy* onFile);

// The places of TIME and BEST hold four characters of the digit font
// between the background's labels and the buttons.
constexpr int gameTimeChars = 4;
// Milliseconds as TIME and BEST show them: tenths of a second (truncated
// toward zero), two digits at least; a time wider than its place shows as
// the widest that fits (9999 for 999.9 s and more, -999 below).
std::string gameTimeText(int64_t ms);
