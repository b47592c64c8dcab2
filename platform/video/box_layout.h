// What a MessageBoxA style asks of a message box (in SDL's terms, which the
// X box reads too), what its keys and its answer mean in Windows terms, and
// how the box's text is laid out: pure functions, shared by the boxes and
// their tests.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/win_types.h"

namespace plat::detail {

struct MessageBoxLayout {
  int count;                          // buttons, in the order shown
  SDL_MessageBoxButtonData buttons[3];  // buttonid: IDOK, IDCANCEL, ...
  Uint32 flags;                       // SDL_MESSAGEBOX_ERROR, _WARNING or _INFORMATION
  int closed;                         // the answer of a box closed without a button
  int headless;                       // the answer where no box can be shown
};

// The buttons of the style's type (OK for an unknown type), the default
// button (MB_DEFBUTTON2/3, the first where there is no such button) taking
// Return, Escape on Cancel (or on the only button), and the icon.
MessageBoxLayout messageBoxLayout(UINT type);

// The keys a box answers to as a Windows message box does: Tab and
// Shift+Tab move the focus to the next and the previous button (from the
// last round to the first, and back), Return and Space answer with the
// button that has the focus, Escape with the Escape button where the box
// has one.
enum class BoxKey { Tab, ShiftTab, Return, Space, Escape };

// The button (its index in the layout) that has the focus when the box
// comes up: the default, which Return answers with until the focus moves.
int boxFirstFocus(const MessageBoxLayout& layout);

// What the key does on the box whose button `*focus` has the focus: the
// button id it answers with, or 0 where it moves the focus (*focus becomes
// the button that has it) or does nothing.
int boxKey(const MessageBoxLayout& layout, BoxKey key, int* focus);

// MessageBoxA's result for SDL_ShowMessageBox's result and the button id it
// gave: 0 when the box could not be shown, the layout's closed answer for a
// box closed without a button (-1).
int messageBoxAnswer(const MessageBoxLayout& layout, int shown, int hit);

// The text as the box shows it: every line of more than `columns` characters
// is broken at its last blank that leaves the line within them (the blanks
// there become the line break), and a word longer than a line where the line
// is full. Lines are separated by '\n'; a UTF-8 character counts once and is
// never split. A box is as wide as its longest line and never wraps.
std::string wrapBoxText(std::string_view text, size_t columns);

// The text (lines separated by '\n') as a box shows it where only `lines`
// of its lines fit (a box is never higher than the work area): the text
// where it fits; else its first and its last lines, as many of each as fit
// (the first one more where they cannot be as many), with a line "..." in
// place of those left out between them. At least that line is shown.
std::string cutBoxText(std::string_view text, size_t lines);

// The text as written where no box can be shown (on the standard error):
// lines ended with '\n' alone (a box's text may end them with "\r\n"), and
// without the lines that tell the reader to press one of the box's buttons
// ("Press Retry to ...", "Press 'Abort'  to ...") and the empty lines before
// them: there is no button to press.
std::string writtenBoxText(std::string_view text, const MessageBoxLayout& layout);

// The characters a line of a box may hold on a screen that many pels wide.
size_t boxColumns(int screenWidth);

}  // namespace plat::detail
