// The game's interface: buttons, texts and snapshots.
#include <string>

#include "engine/app/app.h"
#include "engine/gfx.h"
#include "engine/inp.h"
#include "engine/surf.h"
#include "game/game.h"
#include "game/pointer_way.h"
#include "game/share_image.h"
#include "platform/win_window.h"
#include "talvo/File.h"

void gameUpdateUi() {
  // With the info page down, only Exit, New and ShowInfo take input. With it up, only HideInfo
  // does. So the two groups never judge the same release.
  if (!gameInfoShown) {
    gameButExit.Update();
    gameButNew.Update();
    gameButShowInfo.Update();
    gameButHideInfo.sprite.Hide();
    gameInfoPage.Hide();
  } else {
    gameButHideInfo.Update();
    gameButHideInfo.sprite.Show();
    gameInfoPage.Show();
  }
  // The buttons have judged the releases made so far.
  if (inpKeyReleased(VK_LBUTTON)) gameForgetReleases();
  if (inpKeyPressed(VK_F9) || inpKeyPressed(VK_F5)) gameSnapshot();
  inpUpdate();
}

void gameInitText(sprDfStrCTy* text, const char* fontName, int32_t depth, const char* name) {
  // Both start at 0, and gameReadPos gives 0 for a missing key, so a text without position keys
  // stands at the scene's top left.
  int x = 0, y = 0;
  gameReadPos(name, &x, &y);
  sprsCTy::Add(&gameSprites, text);
  text->SetPos(x, y);
  text->SetZ(depth);
  text->Show();
  text->AddFont(fontName);
  text->SetAlign(spr_ALIGN_CENTRE);
}

void gameSnapshot() {
  imgRowCTy shot;
  pelFmtDesc desc;
  desc.Set(pel_FMT_R8G8B8, nullptr);
  shot.SetSize(gameSceneW, gameSceneH, &desc);
  // The picture of the previous pass: the frame is drawn after this pass's
  // interface.
  imgCTy* scene = gameShareImage() ? static_cast<imgCTy*>(&gameOutputImage)
                                   : (gfxDevice ? static_cast<imgCTy*>(gfxDevice->back) : nullptr);
  // The scene is drawn unclipped into a shot of 800 x 600, so a surface of any other size, or
  // none, writes no file.
  if (!scene || scene->width != gameSceneW || scene->height != gameSceneH) return;
  scene->Draw(&shot, 0, 0, nullptr);
  const std::string prefix = gaApp->cfg->GetStr("WND_NAME");
  std::string name;
  // This takes the first n whose file does not exist: with "<WND_NAME>_0.bmp" and "_1.bmp"
  // present, the shot goes to "_2.bmp".
  for (int n = 0;; ++n) {
    name = prefix + "_" + std::to_string(n) + ".bmp";
    if (!talvo::file_exists(name.c_str())) break;
  }
  shot.SaveBmp(name.c_str());
}
