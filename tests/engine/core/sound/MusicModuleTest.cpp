// The music module in a kernel with the resource module and a stand-in
// object module: sampled sounds really play on SDL's dummy driver (real
// time, short sounds), MIDI goes to a recording stream the test plays by
// hand. The kernel's own clock is virtual.
#include "engine/core/sound/MusicModule.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "engine/core/kernel/GameCore.h"
#include "engine/core/resources/ResourceModule.h"
#include "platform/audio/RecordingMidiStream.h"
#include "tests/engine/core/EngineTestHome.h"
#include "tests/engine/core/sound/MusicTestKernel.h"
#include "tests/engine/core/sound/SmfBuilder.h"
#include "tests/platform/audio/AudioTestData.h"

// Compares the four fields these tests set. It stands at global scope beside MessageRecord so that
// argument-dependent lookup finds it from inside std::vector's own comparison.
static bool operator==(const MessageRecord& a, const MessageRecord& b) {
  return a.target == b.target && a.message == b.message && a.p1 == b.p1 && a.p2 == b.p2;
}

namespace {

class MusicModuleTest : public MusicTestKernel {
 protected:
  void SetUp() override {
    MusicTestKernel::SetUp();
    // A failed ASSERT in the base only leaves the base's SetUp. Without this check the next line
    // would go on to use a module that did not load.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(music_->GetLibrary().IsInitialized());
  }

  // A file in the program folder, filed with the resource module.
  void AddResource(const std::string& name, const std::vector<uint8_t>& bytes) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before AddFile opens it.
    std::ofstream(home_ + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // A default ResourceKey is the result of a failed filing. The ASSERT leaves this helper only;
    // the calling test goes on.
    ASSERT_NE(resources_->AddFile((home_ + name).c_str()), ResourceKey{});
  }
  // One kernel step after 101 virtual milliseconds: the music module updates,
  // the object module takes what was posted.
  void Step() {
    clock_.Advance(101);
    core_.Tick();
  }
  // Steps every 5 real milliseconds until `done` or the real time limit.
  template <class Done>
  bool RunUntil(Done done, int limitMs = 3000) {
    // The limit counts the sleeps asked for, not measured time: 3000 ms are 600 steps, which move
    // the virtual clock by 60.6 seconds. A `done` that returns false throughout turns the call
    // into a plain wait that keeps the kernel running.
    for (int waited = 0; waited < limitMs; waited += 5) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      Step();
      if (done()) return true;
    }
    return false;
  }
  // Real milliseconds from `start`.
  static uint64_t MsSince(uint64_t startUs) { return (RecordingMidiOut::SteadyUs() - startUs) / 1000; }
  // EXPECT and not ASSERT, because a fatal assertion may only stand in a function that returns
  // void.
  plat::RecordingMidiStream& MidiStream() {
    plat::RecordingMidiStream* stream = midi_.GetStream();
    EXPECT_NE(stream, nullptr);
    return *stream;
  }
  // Plays the MIDI buffers by hand until the piece has ended and the module
  // has seen it.
  bool PlayMidiToTheEnd() {
    // The bound of 50 buffers keeps a piece that loops inside the player from hanging the test. A
    // pending end is only a mark; the Step afterwards lets the module act on it, by playing again
    // or by finishing.
    for (int i = 0; i < 50 && !music_->GetMidiPlayer()->IsSongEndPending(); ++i)
      if (!MidiStream().PlayNext()) return false;
    Step();
    return true;
  }
};

// Thirty note-ons, the first at tick 0 and the rest 10 ticks apart, so the last falls on tick 290.
// At 480 ticks to the quarter and the MIDI default of 120 quarters a minute that is about 300 ms.
std::vector<uint8_t> ShortPiece() {
  SmfTrack track;
  for (int i = 0; i < 30; ++i) track.NoteOn(i == 0 ? 0 : 10, 0, 60, 100);
  track.End();
  return MakeSmf(0, 480, {track});
}

MessageRecord Record(int32_t target, int32_t message, intptr_t p1 = 0, intptr_t p2 = 0) {
  MessageRecord record;
  record.target = target;
  record.message = message;
  record.p1 = p1;
  record.p2 = p2;
  return record;
}

TEST_F(MusicModuleTest, ASoundPlaysOnceAndItsNotificationGoesToTheObjectModule) {
  AddResource("Beep.wav", MakeSineWav(80));
  const MessageRecord notify = Record(7, 19840388, 11, 22);
  const uint64_t start = RecordingMidiOut::SteadyUs();
  // The record is passed by address and compared field by field below, so target, message and both
  // parameters must arrive unchanged.
  const uint32_t channel = music_->PlayByName("Beep", 1, &notify);
  ASSERT_NE(channel, MUSIC_CHANNEL_MIDI);
  EXPECT_NE(music_->IsPlaying(channel), 0);
  // Waiting for the delivery covers the whole path: the sound ends, the music module posts, the
  // object module receives.
  ASSERT_TRUE(RunUntil([&] { return !objects_->delivered.empty(); }));
  // The mixer works a buffer (23 ms) ahead of what is heard.
  EXPECT_GE(MsSince(start), 50u);
  EXPECT_EQ(objects_->delivered, std::vector<MessageRecord>{notify});
  EXPECT_EQ(music_->IsPlaying(channel), 0);
  EXPECT_EQ(music_->GetPlayingCount(), 0u);
  EXPECT_EQ(music_->GetSoundCount(), 1u);  // stays decoded
}

TEST_F(MusicModuleTest, TwoLoopsPlayTwiceAndNotifyOnce) {
  AddResource("Beep.wav", MakeSineWav(80));
  const MessageRecord notify = Record(7, 1000);
  const uint64_t start = RecordingMidiOut::SteadyUs();
  const uint32_t channel = music_->PlayByName("Beep", 2, &notify);
  ASSERT_TRUE(RunUntil([&] { return !objects_->delivered.empty(); }));
  // 160 ms less 23 leaves 137. A single play would end well below 120.
  EXPECT_GE(MsSince(start), 120u);  // two plays of 80 ms, less the mixer's lead
  EXPECT_EQ(music_->IsPlaying(channel), 0);
  // Another 200 ms, longer than both plays together, in which a second notification would show up.
  RunUntil([] { return false; }, 200);
  EXPECT_EQ(objects_->delivered.size(), 1u);
}

TEST_F(MusicModuleTest, NoLoopCountPlaysForEverUntilStopped) {
  AddResource("Beep.wav", MakeSineWav(40));
  const MessageRecord notify = Record(7, 1000);
  const uint32_t channel = music_->PlayByName("Beep", 0, &notify);
  // Several ends of the sound pass; it plays on.
  RunUntil([] { return false; }, 300);
  EXPECT_TRUE(objects_->delivered.empty());
  EXPECT_EQ(music_->GetPlayingCount(), 1u);
  // A sound without a loop count has no end of its own, so stopping it is what releases its
  // notification. The record reaches the object module with the following Step.
  music_->Stop(channel);
  EXPECT_EQ(music_->IsPlaying(channel), 0);
  Step();
  EXPECT_EQ(objects_->delivered, std::vector<MessageRecord>{notify});
  EXPECT_EQ(music_->GetPlayingCount(), 0u);
}

TEST_F(MusicModuleTest, APausedSoundCountsAsPlaying) {
  AddResource("Beep.wav", MakeSineWav(80));
  const MessageRecord notify = Record(7, 1000);
  const uint32_t channel = music_->PlayByName("Beep", 1, &notify);
  music_->Pause(channel);
  // 250 ms is three times the length of the sound, so it would have ended and notified if the
  // pause did not hold it.
  RunUntil([] { return false; }, 250);
  // IsPlaying returns the state and not just yes or no. Paused is a non-zero state, which is why
  // callers that test for zero see the sound as playing.
  EXPECT_EQ(music_->IsPlaying(channel), static_cast<int32_t>(plat::SOUND_PAUSED));
  EXPECT_TRUE(objects_->delivered.empty());
  music_->Resume(channel, 0);
  ASSERT_TRUE(RunUntil([&] { return !objects_->delivered.empty(); }));
}

TEST_F(MusicModuleTest, ARecordWithoutMessageIdIsNotPosted) {
  AddResource("Beep.wav", MakeSineWav(30));
  const MessageRecord noMessage = Record(7, 0, 1, 2);
  const uint32_t channel = music_->PlayByName("Beep", 1, &noMessage);
  music_->PlayByName("Beep", 1, nullptr);
  // No delivery will come to wait for, so the wait is on the playing count. The further Step would
  // bring in a record posted at the very end.
  ASSERT_TRUE(RunUntil([&] { return music_->GetPlayingCount() == 0; }));
  Step();
  EXPECT_TRUE(objects_->delivered.empty());
  EXPECT_EQ(music_->IsPlaying(channel), 0);
}

TEST_F(MusicModuleTest, AFolderAndAnExtensionDoNotChangeTheKey) {
  // 300 ms, so that the first play is still running when the second one is asked for.
  AddResource("Beep.wav", MakeSineWav(300));
  // Folder and extension are dropped before the key is made: this name and plain "Beep" both find
  // the resource filed from Beep.wav, and share one channel and one decoded sound.
  const uint32_t first = music_->PlayByName("sounds\\effects\\Beep.ogg", 1, nullptr);
  const uint32_t second = music_->PlayByName("Beep", 1, nullptr);
  ASSERT_NE(first, 0u);
  EXPECT_EQ(first, second);
  EXPECT_EQ(music_->GetSoundCount(), 1u);
  // The second play does not start a copy over the first.
  EXPECT_EQ(plat::SoundLibrary::GetBusyChannelCount(), 1);
  EXPECT_EQ(music_->PlayByName("Other", 1, nullptr), 0u);  // no such resource
}

TEST_F(MusicModuleTest, MuteStopsPlayingAndUnloadingByName) {
  AddResource("Beep.wav", MakeSineWav(200));
  music_->SetMute(1);
  EXPECT_EQ(music_->PlayByName("Beep", 1, nullptr), 0u);
  EXPECT_EQ(music_->GetPlayingCount(), 0u);
  // Mute is checked on the way in by name. A play by key goes through in spite of it and gives a
  // real channel.
  const uint32_t channel = music_->PlayByKey(MakeResourceKey("Beep.sound"), 1, nullptr);
  EXPECT_NE(channel, 0u);
  EXPECT_NE(music_->IsPlaying(channel), 0);
  // While muted, unloading by name does nothing either: the sound stays decoded until the same
  // call is made with mute off, which also ends its playing.
  music_->UnloadByName("Beep");
  EXPECT_EQ(music_->GetSoundCount(), 1u);
  music_->SetMute(0);
  music_->UnloadByName("Beep");
  EXPECT_EQ(music_->GetSoundCount(), 0u);
  EXPECT_EQ(music_->IsPlaying(channel), 0);
}

TEST_F(MusicModuleTest, TheVolumeIsTheLibrarysMasterVolume) {
  EXPECT_FLOAT_EQ(music_->GetVolume(), 1.0f);
  music_->SetVolume(0.25f);
  // The volume may come back rounded to a step, so the tolerance is one part in 128.
  EXPECT_NEAR(music_->GetVolume(), 0.25f, 1.0 / 128);
  music_->SetVolume(1.0f);
}

TEST_F(MusicModuleTest, ABrokenWaveIsKeptNowhereAndLeavesTheMusicAlone) {
  AddResource("default.mid", ShortPiece());
  std::vector<uint8_t> broken = MakeSineWav(50);
  // Offset 20 of a plain RIFF wave header holds the format tag. The rest of the file stays well
  // formed, so only the encoding can be the reason for the refusal.
  PutLe16(broken, 20, 0x7777);  // an encoding nobody decodes
  AddResource("Broken.wav", broken);
  // The music plays first because a failed sound returns 0, which is also the music's channel. A
  // mix-up of the two would disturb the music.
  EXPECT_EQ(music_->PlayByName("default", 0, nullptr), 0u);
  ASSERT_NE(music_->GetMidiPlayer(), nullptr);
  ASSERT_NE(music_->IsPlaying(MUSIC_CHANNEL_MIDI), 0);
  midi_.ClearLog();
  // The second attempt shows that the first left nothing behind that would be taken for a decoded
  // sound.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(music_->PlayByName("Broken", 3, nullptr), 0u);
    EXPECT_EQ(music_->GetSoundCount(), 0u);
  }
  EXPECT_EQ(music_->GetPlayingCount(), 1u);  // the music's entry only
  EXPECT_TRUE(midi_.GetLog().empty());       // the music was not touched
  const std::string logged = "sound resource of " + std::to_string(broken.size()) + " bytes cannot be played";
  EXPECT_NE(DailyLog().find(logged), std::string::npos) << DailyLog();
  Step();
  EXPECT_NE(music_->IsPlaying(MUSIC_CHANNEL_MIDI), 0);
  EXPECT_TRUE(objects_->delivered.empty());
}

TEST_F(MusicModuleTest, AMidiFileGoesToThePlayerAndLoopsThroughTheModule) {
  AddResource("default.mid", ShortPiece());
  const MessageRecord notify = Record(9, 2000);
  // 0 is the music's channel here and no failure, so the player and IsPlaying must tell whether it
  // plays.
  EXPECT_EQ(music_->PlayByName("music\\default.mid", 2, &notify), 0u);
  MidiStreamPlayer* player = music_->GetMidiPlayer();
  ASSERT_NE(player, nullptr);
  EXPECT_NE(music_->IsPlaying(MUSIC_CHANNEL_MIDI), 0);
  EXPECT_EQ(midi_.GetLog().back(), "restart");
  // The first end: the module finishes the stop and plays it again.
  ASSERT_TRUE(PlayMidiToTheEnd());
  EXPECT_NE(music_->IsPlaying(MUSIC_CHANNEL_MIDI), 0);
  EXPECT_TRUE(objects_->delivered.empty());
  // The second end: the notification.
  ASSERT_TRUE(PlayMidiToTheEnd());
  // PlayMidiToTheEnd closes with a Step in which the module sees the end; this one gives the
  // object module its turn to take the record.
  Step();
  EXPECT_EQ(music_->IsPlaying(MUSIC_CHANNEL_MIDI), 0);
  EXPECT_EQ(objects_->delivered, std::vector<MessageRecord>{notify});
  EXPECT_EQ(music_->GetMidiPlayer(), player);  // kept, ready for the next play
}

TEST_F(MusicModuleTest, StoppingChannelZeroStopsTheMusic) {
  AddResource("default.mid", ShortPiece());
  const MessageRecord notify = Record(9, 2000);
  music_->PlayByName("default", 0, &notify);
  music_->Stop(MUSIC_CHANNEL_MIDI);
  EXPECT_EQ(music_->IsPlaying(MUSIC_CHANNEL_MIDI), 0);
  Step();
  EXPECT_EQ(objects_->delivered, std::vector<MessageRecord>{notify});
  // Ready again, from the beginning.
  EXPECT_TRUE(music_->GetMidiPlayer()->HasStream());
}

TEST_F(MusicModuleTest, UnloadingANameNeverPlayedUnloadsTheMusic) {
  AddResource("default.mid", ShortPiece());
  music_->PlayByName("default", 0, nullptr);
  ASSERT_NE(music_->GetMidiPlayer(), nullptr);
  // A name that matches no sound played so far is taken to mean the music: the player goes and its
  // stream is closed.
  music_->UnloadByName("never played");
  EXPECT_EQ(music_->GetMidiPlayer(), nullptr);
  EXPECT_EQ(music_->IsPlaying(MUSIC_CHANNEL_MIDI), 0);
  EXPECT_EQ(midi_.GetOpenCount(), 0);
  // Every MIDI play reads the file again.
  EXPECT_EQ(music_->PlayByName("default", 0, nullptr), 0u);
  EXPECT_NE(music_->IsPlaying(MUSIC_CHANNEL_MIDI), 0);
}

TEST_F(MusicModuleTest, ADamagedMidiFilePlaysNothing) {
  std::vector<uint8_t> damaged = ShortPiece();
  // The cut falls inside the closing end-of-track event. The track chunk still announces 124
  // bytes, but only 122 follow.
  damaged.resize(damaged.size() - 2);
  AddResource("bad.mid", damaged);
  EXPECT_EQ(music_->PlayByName("bad", 0, nullptr), 0u);
  // The return value is 0 for music that plays as well, so the missing player is what shows the
  // refusal.
  EXPECT_EQ(music_->GetMidiPlayer(), nullptr);
  EXPECT_EQ(music_->GetPlayingCount(), 0u);
  EXPECT_NE(DailyLog().find("MIDI file of"), std::string::npos);
}

TEST_F(MusicModuleTest, StopAllSendsEveryNotification) {
  AddResource("Beep.wav", MakeSineWav(500));
  AddResource("Boop.wav", MakeSineWav(500));
  AddResource("default.mid", ShortPiece());
  const MessageRecord a = Record(1, 100), b = Record(2, 200), c = Record(3, 300);
  const uint32_t beep = music_->PlayByName("Beep", 0, &a);
  const uint32_t boop = music_->PlayByName("Boop", 0, &b);
  music_->PlayByName("default", 0, &c);
  music_->StopAll();
  EXPECT_EQ(music_->GetPlayingCount(), 0u);
  EXPECT_EQ(music_->IsPlaying(beep), 0);
  EXPECT_EQ(music_->IsPlaying(boop), 0);
  EXPECT_EQ(music_->IsPlaying(MUSIC_CHANNEL_MIDI), 0);
  Step();
  // The records arrive in the order in which the three were started, the music's among them.
  EXPECT_EQ(objects_->delivered, (std::vector<MessageRecord>{a, b, c}));
}

TEST_F(MusicModuleTest, ShutdownFreesTheSounds) {
  AddResource("Beep.wav", MakeSineWav(100));
  ASSERT_NE(music_->PlayByName("Beep", 1, nullptr), 0u);
  // The module stays loaded in the kernel after this, and a later play must answer 0 instead of
  // reaching for the closed library.
  music_->Shutdown();
  EXPECT_EQ(music_->GetSoundCount(), 0u);
  EXPECT_FALSE(music_->IsLibraryLoaded());
  EXPECT_EQ(music_->PlayByName("Beep", 1, nullptr), 0u);
}

using MusicModuleInitTest = EngineTestHome;

// This fixture is the bare program folder without a kernel, so no resource module is loaded and
// the music module must refuse to start and log it.
TEST_F(MusicModuleInitTest, TheResourceModuleIsNeeded) {
  GameCore core;
  EXPECT_EQ(core.LoadModule(std::make_unique<MusicModule>(), true, false),
            VANTREL_RETURN_MODULE_INITIAL_FAILD);
  EXPECT_NE(DailyLog().find("ErrorModuleMusicModule"), std::string::npos) << DailyLog();
}

}  // namespace
