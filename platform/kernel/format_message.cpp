// FormatMessageA: the system's texts of last-error codes, and of the
// layer's own codes, whose texts the rooms that raise them add (see
// message_text.h): the room knows why it failed.
#include "platform/win_kernel.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/kernel/message_text.h"

namespace {

using plat::detail::MessageText;

struct Texts {
  std::mutex lock;
  std::map<DWORD, MessageText> of;
};

// Made at its first use, whichever file's objects are initialised first, and
// kept for the process: a text may be asked while it ends.
Texts& texts() {
  static auto* t = new Texts;
  return *t;
}

MessageText textOf(DWORD code) {
  Texts& t = texts();
  std::lock_guard<std::mutex> hold(t.lock);
  const auto it = t.of.find(code);
  return it == t.of.end() ? nullptr : it->second;
}

}  // namespace

namespace plat::detail {

bool addMessageText(DWORD code, MessageText text) {
  Texts& t = texts();
  std::lock_guard<std::mutex> hold(t.lock);
  return text && t.of.emplace(code, text).second;
}

}  // namespace plat::detail

DWORD FormatMessageA(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPSTR buffer, DWORD size, va_list*) {
  if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  char work[512];
  std::string message;
  if (const MessageText own = textOf(messageId)) {
    message = own();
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
