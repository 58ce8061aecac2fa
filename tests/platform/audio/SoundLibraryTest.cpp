// Sampled sounds on SDL_mixer with SDL's dummy audio driver, which consumes
// audio in real time: sounds really play, pause, end and restart.
#include "platform/audio/SoundLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/audio/AudioOutput.h"
#include "platform/base/Clock.h"
#include "tests/platform/audio/AudioTestData.h"

namespace {

using plat::SoundLibrary;

// Each test gets its own library, opened in SetUp and freed in TearDown. gtest runs TearDown even
// when the ASSERT in SetUp fails, so Free also has to cope with a failed Init.
class SoundLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SDL chooses its audio driver when audio is initialised, so the variable has to be set before
    // Init. The last argument, 1, replaces a value already in the environment.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_TRUE(library_.Init());
  }
  void TearDown() override { library_.Free(); }

  // Real milliseconds until the sound is no longer active; -1 after `limit`.
  int MsUntilStopped(uint32_t handle, int limit = 5000) {
    const uint64_t start = plat::GetTickCount64();
    // Only SOUND_STOPPED ends the loop. A sound left paused counts as active and runs into the
    // limit, giving -1, while an invalid handle reads as stopped and gives about 0 at once.
    while (library_.ChannelIsActive(handle) != plat::SOUND_STOPPED) {
      if (plat::GetTickCount64() - start > uint64_t(limit)) return -1;
      plat::Sleep(2);
    }
    return static_cast<int>(plat::GetTickCount64() - start);
  }

  SoundLibrary library_;
};

TEST_F(SoundLibraryTest, ASoundPlaysPausesAndEnds) {
  const std::vector<uint8_t> wav = MakeSineWav(120);
  const uint32_t handle = library_.StreamCreateMemory(wav.data(), wav.size());
  ASSERT_NE(handle, 0u) << library_.GetLastError();
  EXPECT_EQ(library_.ChannelIsActive(handle), plat::SOUND_STOPPED);  // decoded, not started
  ASSERT_TRUE(library_.ChannelPlay(handle, false));
  EXPECT_EQ(library_.ChannelIsActive(handle), plat::SOUND_PLAYING);
  ASSERT_TRUE(library_.ChannelPause(handle));
  // A paused sound has not finished, however long it waits.
  plat::Sleep(250);
  // The wait is twice the sound's 120 ms, so a pause that let the sound run on would show here as
  // SOUND_STOPPED.
  EXPECT_EQ(library_.ChannelIsActive(handle), plat::SOUND_PAUSED);
  // Playing without restart resumes it.
  ASSERT_TRUE(library_.ChannelPlay(handle, false));
  EXPECT_EQ(library_.ChannelIsActive(handle), plat::SOUND_PLAYING);
  // Zero or more only says that the resumed sound ended within the 5 s limit; -1 is the timeout.
  EXPECT_GE(MsUntilStopped(handle), 0);
  // An ended sound plays again from the beginning.
  ASSERT_TRUE(library_.ChannelPlay(handle, false));
  EXPECT_EQ(library_.ChannelIsActive(handle), plat::SOUND_PLAYING);
  // A replay lasts about 120 ms. Half of that is enough to tell it from a sound resumed at its
  // very end, which would stop almost at once, and leaves room for the mixer's buffering.
  EXPECT_GE(MsUntilStopped(handle), 60);
}

TEST_F(SoundLibraryTest, PlayingAPlayingSoundDoesNotStartASecondCopy) {
  const std::vector<uint8_t> wav = MakeSineWav(400);
  const uint32_t handle = library_.StreamCreateMemory(wav.data(), wav.size());
  ASSERT_NE(handle, 0u);
  library_.ChannelPlay(handle, false);
  library_.ChannelPlay(handle, false);
  library_.ChannelPlay(handle, false);
  // Had each of the three calls taken a channel, the count would be 3. The sound's 400 ms keep it
  // playing while the calls are made. The count is static, not tied to library_, so it is exact
  // only while nothing else is playing.
  EXPECT_EQ(SoundLibrary::GetBusyChannelCount(), 1);
  library_.ChannelPlay(handle, true);
  EXPECT_EQ(SoundLibrary::GetBusyChannelCount(), 1);
  library_.ChannelStop(handle);
  EXPECT_EQ(library_.ChannelIsActive(handle), plat::SOUND_STOPPED);
  EXPECT_EQ(SoundLibrary::GetBusyChannelCount(), 0);
}

TEST_F(SoundLibraryTest, ARestartPlaysFromTheBeginning) {
  const std::vector<uint8_t> wav = MakeSineWav(200);
  const uint32_t handle = library_.StreamCreateMemory(wav.data(), wav.size());
  ASSERT_NE(handle, 0u);
  // Taken before the first play, so the total below covers both the interrupted run and the full
  // one.
  const uint64_t start = plat::GetTickCount64();
  library_.ChannelPlay(handle, false);
  plat::Sleep(120);
  // Without the restart flag the sound would simply play on and end about 200 ms after the start,
  // well under the bound of 280. With it the total is 120 + 200 = 320 ms.
  library_.ChannelPlay(handle, true);
  ASSERT_GE(MsUntilStopped(handle), 0);
  // 120 ms played, then the whole 200 ms again (less the mixer's lead of
  // a buffer, 23 ms).
  EXPECT_GE(plat::GetTickCount64() - start, 280u);
}

TEST_F(SoundLibraryTest, MoreSoundsThanChannelsAllPlay) {
  const std::vector<uint8_t> wav = MakeSineWav(500);
  std::vector<uint32_t> handles;
  // SDL_mixer starts with 8 channels by default, so 40 sounds need more to be allocated. Each
  // lasts 500 ms, so the first is still playing when the last has been started and checked.
  for (int i = 0; i < 40; ++i) {
    handles.push_back(library_.StreamCreateMemory(wav.data(), wav.size()));
    ASSERT_NE(handles.back(), 0u);
    ASSERT_TRUE(library_.ChannelPlay(handles.back(), false));
  }
  for (uint32_t handle : handles) EXPECT_EQ(library_.ChannelIsActive(handle), plat::SOUND_PLAYING);
  EXPECT_EQ(SoundLibrary::GetBusyChannelCount(), 40);
  // Stopping one stops that one only.
  library_.ChannelStop(handles[7]);
  EXPECT_EQ(library_.ChannelIsActive(handles[7]), plat::SOUND_STOPPED);
  EXPECT_EQ(library_.ChannelIsActive(handles[8]), plat::SOUND_PLAYING);
}

TEST_F(SoundLibraryTest, BytesThatAreNoSoundGiveNoHandle) {
  const std::vector<uint8_t> good = MakeSineWav(50);
  std::vector<uint8_t> badFormat = good;
  // In a plain WAV file the format tag is at byte 20: 12 bytes of RIFF header, then 8 of chunk
  // header. The rest of the file stays valid.
  PutLe16(badFormat, 20, 0x7777);  // an unknown encoding
  // A plain WAV header takes 44 bytes, so 30 bytes end inside the format chunk.
  std::vector<uint8_t> cut(good.begin(), good.begin() + 30);
  const std::string text = "not a sound at all";
  // The cases hold bare pointers into the buffers above, which must outlive the table. The last
  // two rows separate a good pointer with no size from a null pointer with a size.
  struct Case {
    const char* name;
    const void* data;
    size_t size;
  } cases[] = {
      {"text", text.data(), text.size()},
      {"cut inside the header", cut.data(), cut.size()},
      {"unknown encoding", badFormat.data(), badFormat.size()},
      {"no bytes", good.data(), 0},
      {"null", nullptr, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(library_.StreamCreateMemory(c.data, c.size), 0u);
    EXPECT_FALSE(library_.GetLastError().empty());
  }
  // A refused load must not leave a stream behind in the count.
  EXPECT_EQ(library_.GetStreamCount(), 0u);
}

TEST_F(SoundLibraryTest, AFreedHandleStaysInvalidWhenItsSlotIsReused) {
  const std::vector<uint8_t> wav = MakeSineWav(50);
  const uint32_t first = library_.StreamCreateMemory(wav.data(), wav.size());
  ASSERT_TRUE(library_.StreamFree(first));
  const uint32_t second = library_.StreamCreateMemory(wav.data(), wav.size());
  EXPECT_NE(first, second);
  // The low 16 bits agree and the handles differ, so the difference lies in the upper 16 bits.
  // That is what lets a stale handle be told from the new one in the same slot.
  EXPECT_EQ(first & 0xFFFF, second & 0xFFFF);  // the same slot
  // The freed handle, zero, all bits set, and the slot after the one in use. ChannelIsActive
  // reports an invalid handle as stopped, so it cannot serve as a validity check.
  for (uint32_t bad : {first, 0u, 0xFFFFFFFFu, second + 1}) {
    EXPECT_FALSE(library_.ChannelPlay(bad, false)) << bad;
    EXPECT_FALSE(library_.StreamFree(bad)) << bad;
    EXPECT_EQ(library_.ChannelIsActive(bad), plat::SOUND_STOPPED) << bad;
  }
  EXPECT_TRUE(library_.ChannelPlay(second, false));
}

TEST_F(SoundLibraryTest, TheMasterVolumeIsKeptWithinRange) {
  // Values outside 0 to 1 are accepted and clamped: 2.0 becomes 1.0 and -1.0 becomes 0.0. NaN is
  // refused, and the expected value in its row is not read.
  struct Case {
    float set;
    bool accepted;
    float expected;
  } cases[] = {{0.5f, true, 0.5f}, {1.0f, true, 1.0f},  {0.0f, true, 0.0f},
               {2.0f, true, 1.0f}, {-1.0f, true, 0.0f}, {NAN, false, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    EXPECT_EQ(library_.SetVolume(c.set), c.accepted);
    if (c.accepted) {
      // SDL_mixer keeps volumes as whole numbers from 0 to 128, so a value read back may be off by
      // one step.
      EXPECT_NEAR(library_.GetVolume(), c.expected, 1.0 / 128);
    }
  }
  library_.SetVolume(1.0f);
}

TEST(AudioOutputTest, AnUnusableDriverFallsBackToTheDummyOne) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  ASSERT_TRUE(plat::AcquireAudioOutput());
  EXPECT_STREQ(plat::GetAudioDriverName(), "dummy");
  // A second user shares the open output.
  ASSERT_TRUE(plat::AcquireAudioOutput());
  plat::ReleaseAudioOutput();
  EXPECT_TRUE(plat::IsAudioOutputOpen());
  // Two acquires need two releases: the first left the output open for the other user, and this
  // one closes it.
  plat::ReleaseAudioOutput();
  EXPECT_FALSE(plat::IsAudioOutputOpen());
  EXPECT_STREQ(plat::GetAudioDriverName(), "");
  // The environment belongs to the whole process, so the bogus name would otherwise reach whatever
  // runs next.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
}

// Leaves the fixture out because its SetUp calls Init. Failure shows in each call's own way:
// handle 0, false, or a volume of 0.
TEST(SoundLibraryUnopenedTest, EveryCallFailsBeforeInit) {
  SoundLibrary library;
  const std::vector<uint8_t> wav = MakeSineWav(50);
  EXPECT_EQ(library.StreamCreateMemory(wav.data(), wav.size()), 0u);
  EXPECT_FALSE(library.SetVolume(0.5f));
  EXPECT_EQ(library.GetVolume(), 0.0f);
  EXPECT_FALSE(library.Stop());
  library.Free();  // harmless
}

}  // namespace
