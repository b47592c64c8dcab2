/*
 * Tests the error module. They cover errSystemText, raising codes with texts looked up in a chain
 * of tables, levels, the message hook and box, and ERR_TRY/ERR_CATCH frames. The ErrTest fixture
 * records every hook call in hookCalls(). plat::test captures each message box and answers it from
 * a queue filled by pushMessageBoxAnswer. Outside a frame, an error-level raise calls the hook and
 * shows a box, while a warning only calls the hook. Inside a frame, a raise jumps to the innermost
 * frame with that frame already popped, and each CATCH block ends with errEndCatch, which clears
 * the stored code, file name and drive.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "base/err.h"
#include "err_fixture.h"
#include "platform/test_api.h"
#include "platform/win32.h"

namespace {

using RaiseTest = ErrTest;
using TryTest = ErrTest;

// The system's text of a last-error code where it has one, else the code's
// number; either cut to the buffer.
TEST(SystemText, SystemWordsOrTheCode) {
  // size is what errSystemText is told the buffer holds; text is the expected result after any
  // cut.
  struct Case {
    uint32_t code;
    size_t size;
    const char* text;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, 64, "No such file or directory"},
      {ERROR_FILE_NOT_FOUND, 8, "error 2"},  // the system's words do not fit
      {99999, 64, "error 99999"},
      {99999, 6, "error"},
  };
  for (const Case& c : cases) {
    char text[64];
    // Prefilling with 'x' means the string compared is only what errSystemText wrote, not zeros
    // left in the buffer.
    std::memset(text, 'x', sizeof text);
    // The call returns the buffer it was given, so callers can use it in place.
    EXPECT_EQ(errSystemText(c.code, text, c.size), text);
    EXPECT_STREQ(text, c.text) << c.code << " in " << c.size;
  }
}

// Raises outside any TRY frame: the text chosen, the level, whether the box
// showed, and what the raise returned.
TEST_F(RaiseTest, TextLookupLevelsAndBoxOutsideTry) {
  // levelBit is tested with &, so the hook's level may carry other bits; result is what the raise
  // itself returns.
  struct Case {
    const char* name;
    std::function<errCode()> raise;
    const char* text;
    unsigned levelBit;
    bool box;
    errCode result;
  } cases[] = {
      {"plain text of a file code", [] { return errRaise(-17); }, "Can't open file", ERR_LEVEL_ERROR, true, -93},
      {"file-name variant", [] { return errRaiseArg(-17, "data\\mask.bmp"); }, "Can't open file 'data\\mask.bmp'",
       ERR_LEVEL_ERROR, true, -93},
      {"code without file variant ignores the name", [] { return errRaiseArg(-5, "x.rw"); }, "Data error",
       ERR_LEVEL_ERROR, true, -93},
      {"unknown code falls back", [] { return errRaise(-4); }, "Error -4", ERR_LEVEL_ERROR, true, -93},
      {"unknown positive code falls back", [] { return errRaise(0x1234); }, "Error 4660", ERR_LEVEL_ERROR, true, -93},
      {"warning level: hook only", [] { return errRaise(-70); }, "Number overflow", ERR_LEVEL_WARNING, false, -70},
      {"drive variant", [] {
         // The drive is set inside the raise because the loop resets it to ERR_NO_DRIVE before
         // each case; drive 2 shows as 'C'.
         errGetState()->drive = 2;
         return errRaise(-25);
       },
       "Disk 'C' is full", ERR_LEVEL_ERROR, true, -93},
      {"drive code without drive", [] { return errRaiseArg(-25, "f.dat"); }, "Disk is full", ERR_LEVEL_ERROR, true,
       -93},
      {"printf text at error level", [] { return errPrintf(ERR_LEVEL_ERROR, "bad %s #%d", "line", 7); },
       "bad line #7", ERR_LEVEL_ERROR, true, -93},
      {"printf text at warning level", [] { return errPrintf(ERR_LEVEL_WARNING, "careful"); }, "careful",
       ERR_LEVEL_WARNING, false, -97},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case so the single-call check counts only this raise.
    hookCalls().clear();
    errGetState()->drive = ERR_NO_DRIVE;
    errCode r = c.raise();
    EXPECT_EQ(r, c.result);
    ASSERT_EQ(hookCalls().size(), 1u);
    EXPECT_EQ(hookCalls()[0].text, c.text);
    EXPECT_TRUE(hookCalls()[0].level & c.levelBit);
    auto boxes = plat::test::takeMessageBoxes();
    ASSERT_EQ(boxes.size(), c.box ? 1u : 0u);
    if (c.box) {
      // The box's text must hold the raise's text after a blank line and before a newline.
      EXPECT_NE(boxes[0].text.find(std::string("\n\n") + c.text + "\n"), std::string::npos) << boxes[0].text;
      EXPECT_EQ(boxes[0].caption, "Error Message");
    }
  }
}

TEST_F(RaiseTest, CodeZeroDoesNothingAndOutcomesDoNotStick) {
  // Code 0 is no error: both forms return 0 and reach neither hook nor box.
  errGetState()->code = 0;
  EXPECT_EQ(errRaise(0), 0);
  EXPECT_EQ(errRaiseArg(0, "f"), 0);
  EXPECT_TRUE(hookCalls().empty());
  EXPECT_TRUE(plat::test::takeMessageBoxes().empty());

  // The queued IDRETRY answer becomes ERR_OUTCOME_RETRY, both as the return value and in
  // lastOutcome.
  plat::test::pushMessageBoxAnswer(IDRETRY);
  EXPECT_EQ(errRaise(-2), ERR_OUTCOME_RETRY);
  EXPECT_EQ(errGetState()->lastOutcome, ERR_OUTCOME_RETRY);
  // A later raise that shows no box returns its own code.
  EXPECT_EQ(errRaise(-70), -70);
  // A raise that shows no box resets lastOutcome, so a previous answer does not stick.
  EXPECT_EQ(errGetState()->lastOutcome, 0);
}

// A raise while a raise is being handled is stored but neither handled nor
// jumped: a message hook that raises gets its code back at once.
TEST_F(RaiseTest, RaiseInsideHandlingIsOnlyStored) {
  // Statics, because the hook is a captureless lambda and can reach no locals.
  static errCode inner;
  static int calls;
  static bool caughtInHook;
  calls = 0;
  caughtInHook = false;
  errGetState()->messageHook = [](errState*, const char*) {
    ++calls;
    // Not even a frame opened here takes it.
    ERR_TRY(frame) { inner = errRaise(-5); }
    ERR_CATCH(frame, code) {
      caughtInHook = code != 0;
      errEndCatch(errGetState(), &frame);
    }
    ERR_END_TRY
  };
  // The outer warning calls the hook once. The inner raise returns -5 at once without jumping into
  // the hook's own frame, leaves its code stored, shows no box, and handlerFlags is back to 0.
  EXPECT_EQ(errRaise(-70), -70);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(inner, -5);
  EXPECT_FALSE(caughtInHook);
  EXPECT_EQ(errGetState()->code, -5);  // stored
  EXPECT_TRUE(plat::test::takeMessageBoxes().empty());
  EXPECT_EQ(errGetState()->handlerFlags, 0);
}

// Without a handler (before set-up) a raise only jumps or returns its code.
TEST_F(RaiseTest, WithoutHandlerRaiseOnlyJumps) {
  // A null handler stands for the state before set-up.
  errGetState()->handler = nullptr;
  EXPECT_EQ(errRaise(-2), -2);
  EXPECT_TRUE(hookCalls().empty());
  EXPECT_TRUE(plat::test::takeMessageBoxes().empty());
  errCode got = 0;
  ERR_TRY(frame) { errRaise(-5); }
  ERR_CATCH(frame, code) {
    got = code;
    errEndCatch(errGetState(), &frame);
  }
  ERR_END_TRY
  EXPECT_EQ(got, -5);
  // After errEndCatch, no frame is left linked.
  EXPECT_EQ(errTryHead(), nullptr);
}

// The CATCH block names its code freely, also after the frame's own fields.
TEST_F(RaiseTest, CatchCodeTakesAnyName) {
  errGetState()->handler = nullptr;
  errCode got = 0;
  ERR_TRY(frame) { errRaise(-9); }
  ERR_CATCH(frame, caught) {
    got = caught;
    errEndCatch(errGetState(), &frame);
  }
  ERR_END_TRY
  EXPECT_EQ(got, -9);
  ERR_TRY(other) { errRaise(-2); }
  ERR_CATCH(other, prev) {
    got = prev;
    errEndCatch(errGetState(), &other);
  }
  ERR_END_TRY
  EXPECT_EQ(got, -2);
  EXPECT_EQ(errTryHead(), nullptr);
}

TEST_F(RaiseTest, SetupAgainAfterDoneLinksNoTableTwice) {
  auto chain = [] {
    std::vector<const errTextTable*> v;
    // The cap of 100 ends the walk if a table was linked into a cycle, so the comparison fails
    // instead of looping.
    for (const errTextTable* t = errGetState()->tables; t && v.size() < 100; t = t->next) v.push_back(t);
    return v;
  };
  auto before = chain();
  ASSERT_EQ(before.size(), 2u);
  EXPECT_EQ(before[0], &errFileTable);
  EXPECT_EQ(before[1], &errGeneralTable);
  errDone();
  errSetup();
  errInit();
  // Pushing a table already in the chain, or null, must leave the chain as it was.
  errPushTable(&errFileTable);
  errPushTable(nullptr);
  EXPECT_EQ(chain(), before);

  // A pushed table is searched first.
  static const errTextRecord records[] = {{-17, ERR_LEVEL_ERROR, "Surface lost", nullptr}, {0, 0, nullptr, nullptr}};
  // Its records end with an all-zero record.
  static errTextTable extra = {nullptr, ERR_LANGUAGE, 0, records, nullptr};
  errPushTable(&extra);
  EXPECT_EQ(std::string(errLookupText(-17, 0)), "Surface lost");
  // A code missing from the pushed table is still found in the tables behind it.
  EXPECT_EQ(std::string(errLookupText(-3, 0)), "Array too large");
  // Unlink it again for the other tests of this process.
  errGetState()->tables = extra.next;
}

TEST_F(RaiseTest, MinusOneEndsTheProcessWithoutBox) {
  // With the threadsafe style, the death test's child runs the test again from the start instead
  // of forking.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(errRaise(-1), ::testing::ExitedWithCode(255), "");
}

// Counts its destructions, to show that the jump out of raiseDeep unwinds the C++ frames it
// passes.
struct Tracker {
  int* count;
  ~Tracker() { ++*count; }
};

// Builds depth + 1 Trackers before raising: depth 3 gives the 4 checked below.
void raiseDeep(int depth, int* destroyed, errCode code) {
  Tracker t{destroyed};
  if (depth == 0) {
    errRaise(code);
    // Only reached if errRaise returned instead of jumping.
    ADD_FAILURE() << "raise returned inside a TRY frame";
    return;
  }
  raiseDeep(depth - 1, destroyed, code);
}

TEST_F(TryTest, RaiseJumpsToInnermostFrameAndRunsDestructors) {
  int destroyed = 0;
  errCode got = 0;
  bool after = false;
  ERR_TRY(frame) {
    EXPECT_EQ(errTryHead(), &frame);
    // From here the raise jumps straight to CATCH, so after stays false.
    raiseDeep(3, &destroyed, -41);
    after = true;
  }
  ERR_CATCH(frame, code) {
    got = code;
    // The CATCH path starts with the frame popped; the state still holds the raise.
    EXPECT_EQ(errTryHead(), nullptr);
    EXPECT_EQ(errGetState()->code, -41);
    EXPECT_STREQ(errGetState()->text, "Bad data in file");
    errEndCatch(errGetState(), &frame);
  }
  ERR_END_TRY
  EXPECT_FALSE(after);
  EXPECT_EQ(got, -41);
  EXPECT_EQ(destroyed, 4);
  EXPECT_TRUE(hookCalls().empty());
  EXPECT_TRUE(plat::test::takeMessageBoxes().empty());
}

TEST_F(TryTest, NestedFramesReraiseWithReportCurrent) {
  errCode innerCode = 0, outerCode = 0;
  std::string outerText;
  ERR_TRY(outer) {
    ERR_TRY(inner) {
      // Each frame links to the one it is nested in.
      EXPECT_EQ(inner.prev, &outer);
      errRaiseArg(-19, "save.rw");
    }
    ERR_CATCH(inner, code) {
      innerCode = code;
      EXPECT_EQ(errTryHead(), &outer);
      // Inside the outer frame, the stored code jumps on with its file name still kept, so the
      // outer text names save.rw.
      errReportCurrent();  // goes on to the outer frame with its text
      ADD_FAILURE() << "errReportCurrent returned";
    }
    ERR_END_TRY
  }
  ERR_CATCH(outer, code) {
    outerCode = code;
    outerText = errGetState()->text;
    EXPECT_STREQ(errGetState()->fileArg, "save.rw");
    errEndCatch(errGetState(), &outer);
  }
  ERR_END_TRY
  EXPECT_EQ(innerCode, -19);
  EXPECT_EQ(outerCode, -19);
  EXPECT_EQ(outerText, "Can't read from file 'save.rw'");
  EXPECT_EQ(errTryHead(), nullptr);
  EXPECT_TRUE(plat::test::takeMessageBoxes().empty());
}

TEST_F(TryTest, EndCatchBookkeepingAndReportOutsideFrames) {
  errTryFrame* before = errTryHead();
  std::string reported;
  ERR_TRY(frame) {
    errGetState()->drive = 3;
    errRaiseArg(-17, "a.bmp");
  }
  ERR_CATCH(frame, code) {
    EXPECT_EQ(code, -17);
    // Outside every frame the stored text reaches the box.
    plat::test::pushMessageBoxAnswer(IDIGNORE);
    EXPECT_EQ(errReportCurrent(), ERR_OUTCOME_IGNORE);
    auto boxes = plat::test::takeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    reported = boxes[0].text;
    // The CATCH path already popped the frame; errEndCatch leaves the head at
    // its previous frame all the same.
    errSetTryHead(&frame);
    EXPECT_EQ(errEndCatch(errGetState(), &frame), 0);
    EXPECT_EQ(errTryHead(), before);
    EXPECT_EQ(errGetState()->code, 0);
    EXPECT_EQ(errGetState()->fileArg, nullptr);
    EXPECT_EQ(errGetState()->drive, ERR_NO_DRIVE);
    // After errEndCatch there is nothing left to report.
    EXPECT_EQ(errReportCurrent(), 0);
  }
  ERR_END_TRY
  EXPECT_NE(reported.find("\n\nCan't open file 'a.bmp'\n"), std::string::npos) << reported;
  // The box shows the code in hex and decimal: -17 is 0xFFFFFFEF as 32 bits.
  EXPECT_NE(reported.find("0xFFFFFFEF (-17)"), std::string::npos) << reported;
}

TEST_F(TryTest, KeptCodeRaisedAgainAfterEndCatchLooksUpItsText) {
  errCode kept = 0;
  ERR_TRY(outer) {
    ERR_TRY(inner) { errRaiseArg(-35, "big.dat"); }
    ERR_CATCH(inner, code) {
      kept = code;
      errEndCatch(errGetState(), &inner);
      // errEndCatch has cleared the file name, so this raise finds the plain text for -35.
      errRaise(kept);  // the plain text now: no file name is stored any more
    }
    ERR_END_TRY
  }
  ERR_CATCH(outer, code) {
    EXPECT_EQ(code, -35);
    EXPECT_STREQ(errGetState()->text, "File seek error");
    errEndCatch(errGetState(), &outer);
  }
  ERR_END_TRY
  EXPECT_EQ(kept, -35);
}

TEST_F(TryTest, PrintfWarningInsideFrameStillJumps) {
  errCode got = 0;
  ERR_TRY(frame) {
    // Inside a frame even a warning jumps, with code ERR_PRINTF and no hook call.
    errPrintf(ERR_LEVEL_WARNING, "volume %d of %d", 3, 10);
    ADD_FAILURE() << "errPrintf returned inside a TRY frame";
  }
  ERR_CATCH(frame, code) {
    got = code;
    EXPECT_STREQ(errGetState()->text, "volume 3 of 10");
    errEndCatch(errGetState(), &frame);
  }
  ERR_END_TRY
  EXPECT_EQ(got, ERR_PRINTF);
  EXPECT_TRUE(hookCalls().empty());
}

TEST_F(TryTest, BodyThatReturnsEarlyLeavesNoFrameBehind) {
  auto leave = [] {
    // The body returns without reaching CATCH; the test checks the frame is unlinked all the same.
    ERR_TRY(frame) { return 1; }
    ERR_CATCH(frame, code) { return static_cast<int>(code); }
    ERR_END_TRY
    return 0;
  };
  EXPECT_EQ(leave(), 1);
  EXPECT_EQ(errTryHead(), nullptr);
  // A frame left linked would make this raise jump into a stack frame that no longer exists.
  EXPECT_EQ(errRaise(-70), -70);  // reaches the hook, not a dead frame
}

TEST_F(TryTest, RaiseOnAnotherThreadDoesNotJumpIntoThisThreadsFrame) {
  errCode threadResult = 0;
  // Starts at 1 so that nullptr shows the thread really read its head.
  errTryFrame* threadHead = reinterpret_cast<errTryFrame*>(1);
  bool bodyFinished = false;
  ERR_TRY(frame) {
    plat::test::pushMessageBoxAnswer(IDIGNORE);
    // The TRY chain is per thread: this thread sees no frame, so its raise shows a box, takes the
    // IDIGNORE answer and returns.
    std::thread([&] {
      threadHead = errTryHead();
      threadResult = errRaise(-2);
    }).join();
    EXPECT_EQ(errTryHead(), &frame);
    bodyFinished = true;
  }
  ERR_CATCH(frame, code) {
    ADD_FAILURE() << "caught " << code;
    errEndCatch(errGetState(), &frame);
  }
  ERR_END_TRY
  EXPECT_TRUE(bodyFinished);
  EXPECT_EQ(threadHead, nullptr);
  EXPECT_EQ(threadResult, ERR_OUTCOME_IGNORE);
  auto boxes = plat::test::takeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  // The text shown for -2 contains "No memory".
  EXPECT_NE(boxes[0].text.find("No memory"), std::string::npos);
}

}  // namespace
