// What the platform tells the player of the sound device reaches the log
// once the sound API is set up: a device that cannot start is said there,
// and the game plays on without sound effects and without a box.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/err.h"
#include "platform/test_api.h"
#include "sound/snd.h"
#include "sound/snd_ds.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

// The main log of this process goes to a directory of its own (ctest runs
// the program's tests side by side): <dir>/sound.log.
class LogDir : public ::testing::Environment {
 public:
  void SetUp() override { plat::test::setModuleFileName(dir.file("sound.exe").c_str()); }
  TempDir dir;
};
LogDir* const logDir = static_cast<LogDir*>(::testing::AddGlobalTestEnvironment(new LogDir));

TEST(SoundNotices, ADeviceThatCannotStartIsSaidInTheLog) {
  errInit();
  plat::test::takeMessageBoxes();
  plat::test::setManualAudioClock(false);
  {
    const ScopedEnv driver("SDL_AUDIODRIVER", "no-such-sound-driver");
    sndInit(nullptr);
  }
  EXPECT_EQ(sndGlobals.directSound, nullptr) << "no sound effects";
  sndPlayFile("DATA/click.wav");
  sndDone();
  EXPECT_TRUE(plat::test::takeMessageBoxes().empty());
  const std::string log = readBytes(logDir->dir.file("sound.log"));
  EXPECT_NE(log.find("No sound: SDL could not start the audio driver \"no-such-sound-driver\""), std::string::npos)
      << log;
}

}  // namespace
