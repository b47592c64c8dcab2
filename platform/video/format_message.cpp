// FormatMessageA: the system's texts of last-error codes, and of the
// layer's own codes, each made where the code is raised (the video's start,
// the pointer, the whole-file writer), which knows why it failed. It stands
// in the video room, the one that may ask both the files and the video.
#include "platform/win_kernel.h"

#include <cstring>
#include <string>

#include "platform/files/file_replace.h"
#include "platform/video/detail.h"
#include "platform/win_file.h"
#include "platform/win_window.h"

DWORD FormatMessageA(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPSTR buffer, DWORD size, va_list*) {
  if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  char work[512];
  std::string message;
  if (messageId == ERROR_NO_DISPLAY) {
    message = plat::detail::noDisplayText();
  } else if (messageId == ERROR_CURSOR_NOT_PLACED) {
    message = plat::detail::cursorNotPlacedText();
  } else if (messageId == ERROR_DIRECTORY_TAKES_NO_FILE) {
    message = plat::directoryRefusalText();
  } else if (messageId == ERROR_FILE_NOT_SYNCED) {
    message = plat::unsyncedText();
  } else {
    // The GNU strerror_r returns the text (possibly not in work).
    const char* text = strerror_r(static_cast<int>(messageId), work, sizeof work);
    if (text && std::strncmp(text, "Unknown error", 13) != 0) message = text;
  }
  if (message.empty()) {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    size_t bytes = message.size() + 1;
    if (bytes < size) bytes = size;
    char* block = static_cast<char*>(LocalAlloc(LMEM_ZEROINIT, bytes));
    if (!block) {
      SetLastError(ENOMEM);
      return 0;
    }
    std::memcpy(block, message.c_str(), message.size() + 1);
    *reinterpret_cast<LPSTR*>(buffer) = block;
    return static_cast<DWORD>(message.size());
  }
  if (!buffer || message.size() >= size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buffer, message.c_str(), message.size() + 1);
  return static_cast<DWORD>(message.size());
}
