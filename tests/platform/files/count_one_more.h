// A writer in turn for tests of turns: it counts in a text file, reading the
// count within its turn and writing it one higher (WriteWholeTextFileInTurnA),
// so that a write over a count another wrote meanwhile loses one.
#pragma once

#include <cstdlib>
#include <string>

#include "platform/win32.h"
#include "support/temp_dir.h"

// Counts once in the file: whether it was written.
inline bool countOneMore(const std::string& path) {
  struct Count {
    std::string path, text;
  } count{path, {}};
  auto make = [](LPVOID context, WHOLE_TEXT* text) -> BOOL {
    Count& count = *static_cast<Count*>(context);
    count.text = std::to_string(std::atoi(readBytes(count.path).c_str()) + 1) + "\n";
    text->text = count.text.data();
    text->count = DWORD(count.text.size());
    return TRUE;
  };
  return WriteWholeTextFileInTurnA(path.c_str(), "--", make, &count) != FALSE;
}
