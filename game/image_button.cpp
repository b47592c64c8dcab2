#include "game/image_button.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/app/app.h"
#include "engine/inp.h"
#include "engine/sprs.h"
#include "game/game.h"
#include "game/pointer_way.h"
#include "platform/win_window.h"
#include "sound/snd.h"

ImageButton::ImageButton() = default;

// The sprite, a member declared after the pictures, is destroyed first and
// takes itself out of its list while its picture still exists.
ImageButton::~ImageButton() = default;

void ImageButton::OnClick() {}

void ImageButton::Load(const char* name, int32_t depth) {
  int px = 0, py = 0;
  gameReadPos(name, &px, &py);
  for (int i = 0; i < 2; ++i) {
    char file[1024];
    std::snprintf(file, sizeof file, "DATA/%s%d.bmp", name, i);
    images[i].LoadBmp(file);
  }
  sprsCTy::Add(&gameSprites, &sprite);
  sprite.SetImage(&images[0]);
  sprite.SetPos(px, py);
  sprite.SetZ(depth);
  sprite.Show();
}

namespace {

bool over(const ImageButton& button, int x, int y) {
  return gameSprites.HitTest(-1000, 100, x, y, nullptr) == &button.sprite;
}

void click(ImageButton& button) {
  button.OnClick();
  sndPlayFile("DATA/click.wav");
}

}  // namespace

void ImageButton::Update() {
  const bool pointed = over(*this, gameMouseX(), gameMouseY());
  sprite.SetImage(&images[pointed && inpKeyDown(VK_LBUTTON) ? 1 : 0]);
  if (!inpKeyReleased(VK_LBUTTON)) return;
  // Where the button went up; where the pointer is when no release was
  // taken from the window's messages.
  const std::vector<ScenePlace>& releases = gameReleases();
  const bool released = releases.empty() ? pointed
                                         : std::any_of(releases.begin(), releases.end(),
                                                       [this](ScenePlace p) { return over(*this, p.x, p.y); });
  if (released) click(*this);
}

bool ImageButton::ReleasedAt(int x, int y) {
  if (!over(*this, x, y)) return false;
  click(*this);
  return true;
}

void QuitButton::OnClick() {
  if (gaApp) gaApp->quit = 1;
}

void NewGameButton::OnClick() { gameNewGame(); }

void ShowInfoButton::OnClick() { gameInfoShown = 1; }

void HideInfoButton::OnClick() { gameInfoShown = 0; }
