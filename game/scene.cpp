#include "game/scene.h"

#include <cstdio>

#include "base/err.h"
#include "engine/app/app.h"
#include "engine/inp.h"
#include "platform/win_kernel.h"
#include "platform/win_window.h"

void gameReadPos(const char* name, int* x, int* y) {
  char key[1024];
  std::snprintf(key, sizeof key, "%s_x", name);
  *x = gaApp->cfg->GetInt(key);
  std::snprintf(key, sizeof key, "%s_y", name);
  *y = gaApp->cfg->GetInt(key);
}

void gameClientOrigin(int* x, int* y) {
  POINT origin{0, 0};
  if (gaApp && gaApp->window && !ClientToScreen(gaApp->window, &origin)) origin = {0, 0};
  *x = origin.x;
  *y = origin.y;
}

int gameMouseX() {
  int x, y;
  gameClientOrigin(&x, &y);
  return inpMouseX() - x;
}

int gameMouseY() {
  int x, y;
  gameClientOrigin(&x, &y);
  return inpMouseY() - y;
}

void gameSetMouse(int x, int y) {
  int originX, originY;
  gameClientOrigin(&originX, &originY);
  if (inpSetMouse(x + originX, y + originY) || GetLastError() != ERROR_CURSOR_NOT_PLACED) return;
  // A display that never places the pointer: the ball follows the pointer
  // wherever it stands, so no run could start on the start point. Said once,
  // with the system's words on what to do; the game ends with status 1.
  static bool said = false;
  if (said) return;
  said = true;
  char reason[1024];
  errSystemText(ERROR_CURSOR_NOT_PLACED, reason, sizeof reason);
  if (gaApp) {
    gaApp->exitCode = 1;
    gaApp->quit = 1;
  }
  errPrintf(ERR_LEVEL_ERROR, "Initialization.\n The game can't put the mouse pointer on the start point.\n %s", reason);
}
