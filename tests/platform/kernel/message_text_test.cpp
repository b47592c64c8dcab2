// FormatMessageA's texts of the layer's own codes: the kernel gives them, the
// rooms that raise the codes add them, each before main, wherever the code
// can be raised; a code is one room's; threads add and ask at once.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/message_text.h"
#include "platform/win32.h"

namespace {

// Codes of the test's own, beside the layer's (0x20000001 and on).
constexpr DWORD kTestCode = 0x2000F000u;

std::string asked(DWORD code, DWORD* error = nullptr) {
  char text[512] = "";
  SetLastError(0);
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, 0, text, sizeof text, nullptr);
  if (error) *error = GetLastError();
  return n == std::strlen(text) ? std::string(text, n) : "<the count is not the text's length>";
}

}  // namespace

// The rooms add their texts as their files' objects are initialised: in a
// program that can raise each of the layer's codes (it links what raises
// them), every one has its text before main, and no other room can take it.
TEST(MessageText, TheLayersCodesHaveTheirRoomsTextsBeforeMain) {
  // What raises the codes: the window's video start, the pointer's warp and
  // the whole-file writer, whose files add the texts.
  const void* raisers[] = {reinterpret_cast<const void*>(&CreateWindowExA),
                           reinterpret_cast<const void*>(&SetCursorPos),
                           reinterpret_cast<const void*>(&WriteWholeFileA)};
  for (const void* raiser : raisers) ASSERT_NE(raiser, nullptr);
  for (const DWORD code : {ERROR_NO_DISPLAY, ERROR_CURSOR_NOT_PLACED, ERROR_DIRECTORY_TAKES_NO_FILE,
                           ERROR_FILE_NOT_SYNCED, ERROR_ACCESS_LIST_NOT_KEPT}) {
    EXPECT_FALSE(plat::detail::addMessageText(code, [] { return std::string("taken"); }))
        << std::hex << code << " had no text of its room's";
  }
  // The pointer's text needs no failure first; the others say the thread's
  // or the start's last failure, and there has been none.
  EXPECT_EQ(asked(ERROR_CURSOR_NOT_PLACED).rfind("The display does not let a program place the mouse pointer", 0), 0u);
  for (const DWORD code :
       {ERROR_NO_DISPLAY, ERROR_DIRECTORY_TAKES_NO_FILE, ERROR_FILE_NOT_SYNCED, ERROR_ACCESS_LIST_NOT_KEPT}) {
    DWORD error = 0;
    EXPECT_EQ(asked(code, &error), "") << std::hex << code;
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND)) << std::hex << code;
  }
}

// An added text is given as the system's texts are (into the caller's buffer,
// or a block of the call's); the first room's stays; a text that says
// nothing is none; and a code without one is still the system's.
TEST(MessageText, AnAddedTextIsGivenAndKeptByItsRoom) {
  static std::string said = "the test's own code: why it failed";
  ASSERT_TRUE(plat::detail::addMessageText(kTestCode, [] { return said; }));
  EXPECT_FALSE(plat::detail::addMessageText(kTestCode, [] { return std::string("another room's"); }));
  EXPECT_FALSE(plat::detail::addMessageText(kTestCode + 1, nullptr));
  EXPECT_EQ(asked(kTestCode), said);

  char* block = nullptr;
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, kTestCode, 0,
                                 reinterpret_cast<LPSTR>(&block), 0, nullptr);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::string(block, n), said);
  LocalFree(block);

  char small[8];
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, kTestCode, 0, small, sizeof small, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  said.clear();
  DWORD error = 0;
  EXPECT_EQ(asked(kTestCode, &error), "");
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));
  EXPECT_EQ(asked(ENOENT), std::strerror(ENOENT));
}

// Threads add texts and ask for them at once (ThreadSanitizer's run sees any
// race): each thread's code says its own text, the layer's keep theirs.
TEST(MessageText, ThreadsAddAndAskAtOnce) {
  constexpr int kThreads = 8;
  using Text = std::string (*)();
  static const Text texts[kThreads] = {
      [] { return std::string("0"); }, [] { return std::string("1"); }, [] { return std::string("2"); },
      [] { return std::string("3"); }, [] { return std::string("4"); }, [] { return std::string("5"); },
      [] { return std::string("6"); }, [] { return std::string("7"); }};
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  std::vector<std::string> wrong(kThreads);
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();
      const DWORD code = kTestCode + 0x100 + DWORD(i);
      if (!plat::detail::addMessageText(code, texts[i])) wrong[i] = "not added";
      for (int round = 0; round < 200 && wrong[i].empty(); ++round) {
        if (asked(code) != std::to_string(i)) wrong[i] = "its text is " + asked(code);
        if (asked(ERROR_CURSOR_NOT_PLACED).empty()) wrong[i] = "the pointer's text is gone";
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(wrong[i], "") << "thread " << i;
}
