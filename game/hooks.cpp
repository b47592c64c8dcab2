// The hooks through which the engine runs the game, and the rules of a run.
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "engine/app/app.h"
#include "engine/gfx.h"
#include "engine/gfx_dirty.h"
#include "engine/inp.h"
#include "engine/surf.h"
#include "game/game.h"
#include "game/pointer_way.h"
#include "game/share_image.h"
#include "img/DibDecoder.h"
#include "platform/win_file.h"
#include "platform/win_user.h"
#include "sound/midi_player.h"
#include "sound/snd.h"
#include "talvo/File.h"
#include "talvo/Stream.h"

namespace {

constexpr uint8_t kWall[3] = {255, 255, 255};  // B, G, R
constexpr uint8_t kGoal[3] = {0, 0, 255};

// The place a mouse message carries: client coordinates, each a signed
// 16-bit value.
ScenePlace placeOf(LPARAM lParam) { return {int16_t(LOWORD(lParam)), int16_t(HIWORD(lParam))}; }

// The back surface, when the display has one of the scene's size.
imgCTy* sceneSurface() {
  imgCTy* back = gfxDevice ? gfxDevice->back : nullptr;
  if (!back || back->width != gameSceneW || back->height != gameSceneH) return nullptr;
  return back;
}

// Why the configuration gives the game no display of the scene's size, in
// words for the player with what to do; "" when it is not the configuration.
std::string configurationFault() {
  cfgCTy* cfg = gaApp->cfg;
  const std::string file = gaApp->appName + ".cfg";
  const std::string readFrom = ". The game reads its display of 800 x 600 pels from that file: ";
  const std::string writesNew = "run \"make run\" in the game's source directory, which writes a new " + file + ".";
  // The engine read nothing from it.
  const std::string refused = cfgRefusal(file.c_str());
  if (!refused.empty()) return refused + readFrom + "remove or rename what stands there, then " + writesNew;
  if (GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILE_NOT_FOUND)
    return "'" + file + "' is missing" + readFrom + writesNew;
  if (!cfg->GetInt("USE_GFX") || cfg->GetInt("SCR_LX") != gameSceneW || cfg->GetInt("SCR_LY") != gameSceneH)
    return "The game needs a display of 800 x 600 pels: USE_GFX 1, SCR_LX 800 and SCR_LY 600 in " + file +
           ". Run \"make run\" in the game's source directory: it repairs the configuration and keeps your best "
           "time.";
  return "";
}

// "data/mask.bmp" as Rgb888 pels of the file's size, whatever its depth.
void readMask() {
  talvo::io::IArcStream stream;
  stream.set_flags(stream.flags() | talvo::io::Stream::raw);
  stream.open("data/mask.bmp", talvo::AbstractFile::in, talvo::io::Stream::badbit | talvo::io::Stream::failbit);
  talvo::g::DibDecoder decoder;
  decoder.open(stream);
  talvo::g::ImageDecoderI::Info info;
  decoder.get_info(info);
  gameMask.create(info.width, info.height, talvo::g::PelFmt(talvo::g::pel_type::rgb888));
  decoder.read(gameMask, talvo::g::ResampleMode::nearest);
  decoder.close();
}

// The background: the JPEG drawn onto an image of the scene in the pel
// format it is drawn into.
void loadBackground() {
  imgRowCTy jpeg;
  jpeg.LoadJpg("DATA/bkg.jpg");
  pelFmtDesc desc;
  if (gameShareImage()) desc.Set(pel_FMT_R5G6B5, nullptr);
  else desc = sceneSurface()->GetPelFmtDesc();
  auto* scene = new imgRowCTy;
  scene->SetSize(gameSceneW, gameSceneH, &desc);
  if (jpeg.width > 0 && jpeg.height > 0) jpeg.Draw(scene, 0, 0, nullptr);
  gameBkg.SetImage("bkg", scene, 100000);
}

// A run won: its sound, the banner, the best time, the watch stopped.
void takeWin() {
  sndPlayFile("DATA/gamewin.wav");
  gameWinBanner.Show();
  const uint64_t elapsed = gameWatch.elapsed_ms();
  if (gameBetterTime(elapsed, gameGetBest(gaApp->cfg))) gameSetBest(gaApp->cfg, elapsed);
  gameWatch.pause();
}

void takeLoss() {
  sndPlayFile("DATA/gameover.wav");
  gameOverBanner.Show();
  gameWatch.pause();
}

// A time in its text sprite. Printf marks the text for redrawing even when
// it says the same: the text is given only when it changes.
void showTime(sprDfStrCTy* text, int64_t ms) {
  const std::string digits = gameTimeText(ms);
  if (!text->text || digits != text->text) text->Printf("%s", digits.c_str());
}

// The window shows while the scene loads: a click the player made on a
// button meanwhile waits in the queue, and would be judged by the first pass,
// after the start-up has put the pointer on the start point. Each release of
// the left button made so far is judged where it was made, as a pass judges
// one (the first pass sees its press and release again, on the start point,
// where no button lies). True when one of them clicked a button.
bool takeClicksOfTheStartUp() {
  MSG message;
  bool clicked = false;
  while (PeekMessageA(&message, gaApp->window, WM_LBUTTONUP, WM_LBUTTONUP, PM_REMOVE)) {
    const ScenePlace at = placeOf(message.lParam);
    clicked |= gameButExit.ReleasedAt(at.x, at.y);
    clicked |= gameButNew.ReleasedAt(at.x, at.y);
  }
  return clicked;
}

// The moves the pointer made up to where this pass read it: the display
// reports them before it answers where the pointer is, and the pass took
// its messages before that. Moves made since may come with them.
void takeMovesUpToTheReading() {
  if (!gaApp || !gaApp->window) return;
  MSG message;
  while (PeekMessageA(&message, gaApp->window, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE)) DispatchMessageA(&message);
}

}  // namespace

// Every program linking the game takes its hooks (game/CMakeLists.txt): the
// engine, linked after the game, calls them.
extern "C" {
extern const int gameHooksLinked;
const int gameHooksLinked = 1;
}

void gamePreInit() {
  // Another copy of the game may store a better time before this one quits.
  gaApp->cfg->saveMerge = gameKeepBetterBest;
  gameShareOpen();
  std::srand(unsigned(std::time(nullptr)));
  gameBall = talvo::Ptr<AnimSprite>(new AnimSprite);
  gameBall->LoadFrames("ball", "ball", -10000, 30);
  gameBall->Show();
  gameBall->Start();
  pelFmtDesc desc;
  desc.Set(pel_FMT_R5G6B5, nullptr);
  gameOutputImage.SetSize(gameSceneW, gameSceneH, &desc);
}

void gameInit() {
  cfgCTy* cfg = gaApp->cfg;
  // The scene is drawn unclipped into a back surface of its own size.
  if (!gameShareImage() && !sceneSurface()) {
    const std::string fault = configurationFault();
    if (!fault.empty()) {
      gaSayError(fault);
      errPrintf(ERR_LEVEL_ERROR, "Initialization.\n %s", fault.c_str());
    }
    // Otherwise the window or the display could not be made: that was said.
    gaApp->exitCode = 1;
    gaApp->quit = 1;
    return;
  }
  gameStartX = cfg->GetInt("start_x");
  gameStartY = cfg->GetInt("start_y");
  gameMusic = new MidiPlayer(gaApp->window);
  if (cfg->GetInt("music")) gameMusic->Play("DATA/music.mid");
  inpUpdate();
  ShowCursor(TRUE);
  gameSprites.SetSize(gameSceneW, gameSceneH);
  readMask();
  loadBackground();
  gameInitText(&gameScore, "DATA/big-digits", -1, "score");
  gameScore.SetAlign(spr_ALIGN_CENTRE);
  gameInitText(&gameHighscore, "DATA/big-digits", -1, "highscore");
  gameHighscore.SetAlign(spr_ALIGN_CENTRE);
  gameOverBanner.LoadImage("game_over", -24000);
  gameOverBanner.Hide();
  gameWinBanner.LoadImage("game_win", -24000);
  gameWinBanner.Hide();
  gameCursor.LoadImage("cursor", -100000);
  gameCursor.SetHotSpot(1, 1);
  gameButExit.Load("but_exit", -5);
  gameButNew.Load("but_new", -5);
  sndSetVolume(cfg->GetInt("snd_volume"));
  // A Quit clicked meanwhile leaves the pointer where the player has it; a
  // New clicked meanwhile has started the run already.
  if (!takeClicksOfTheStartUp()) gameNewGame();
}

void gameFrame() {
  gameUpdateUi();
  // The reading in the client area where the window stood as it was made:
  // the pump that takes the moves may move the window (a window manager
  // that moves and resizes it at once).
  const ScenePlace mouse{gameMouseX(), gameMouseY()};
  takeMovesUpToTheReading();
  AnimSprite* ball = gameBall.get();
  // Where the ball stood, and the pointer's way since: a move is tested
  // along it.
  const ScenePlace from = ball ? ScenePlace{ball->x, ball->y} : mouse;
  std::vector<ScenePlace> way = gameWayOfThePass(from, mouse);
  const ScenePlace end = way.back();
  way.pop_back();
  if (!gameLost && !gameWon) {
    if (ball) ball->SetPos(end.x, end.y);
    gameCursor.Hide();
  } else {
    gameCursor.SetPos(mouse.x, mouse.y);
    gameCursor.Show();
  }
  if (ball) ball->Animate();
  if (!gameWon) {
    if (!gameLost) {
      const ScenePlace start{gameStartX, gameStartY};
      if (end != start || std::any_of(way.begin(), way.end(), [start](ScenePlace p) { return p != start; }))
        gameWatch.resume();
      const int hit = ball ? ball->CollideAlong(from.x, from.y, way, gameMask, kWall, kGoal) : -1;
      if (hit == 0) gameLost = 1;
      else if (hit == 1) gameWon = 1;
    }
    if (!gameWon) gameWinBanner.Hide();
  }
  if (gameWon && !gameWinBanner.sprite.shown) takeWin();
  if (!gameLost) gameOverBanner.Hide();
  else if (!gameOverBanner.sprite.shown) takeLoss();
  const uint64_t elapsed = gameWatch.elapsed_ms();
  showTime(&gameScore, elapsed > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(elapsed));
  showTime(&gameHighscore, gameGetBest(gaApp->cfg));
  gameShareFrame();
  gameForgetMoves();
}

int gameDraw() {
  if (gameShareImage()) return 1;
  if (imgCTy* back = sceneSurface()) {
    gameSprites.DrawDirty(back);
    // The screen update presents what was drawn, once.
    gfxDirtyTouchRects(gameSprites.Drawn());
  }
  return 1;
}

void gameShutdown() {
  gameInfoPage.Detach();
  gameBkg.Detach();
  gameCursor.Detach();
  gameOverBanner.Detach();
  gameWinBanner.Detach();
  gameBall = talvo::Ptr<AnimSprite>();
}

void gameExit() { gameShareClose(); }

int gameOnMessage(HWND, UINT message, WPARAM, LPARAM lParam) {
  if (gameMusic) gameMusic->OnMessage(message);
  // The pointer's way and where the left button went up, for the pass.
  const ScenePlace at = placeOf(lParam);
  if (message == WM_MOUSEMOVE) gameNoteMove(at.x, at.y);
  else if (message == WM_LBUTTONUP) gameNoteRelease(at.x, at.y);
  return 0;
}

void gameOnActivate() {
  const rectCTy scene{0, 0, gameSceneW, gameSceneH};
  gameSprites.MarkDirty(&scene, &scene, 3);
  ShowCursor(FALSE);
}
