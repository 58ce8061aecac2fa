// The skin's sounds and music through the program's music module: every
// sound of the table package decodes and plays on SDL's dummy driver, and the
// background music goes to the MIDI player, which reads it to its end.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/kernel/GameCore.h"
#include "engine/core/resources/ResourceModule.h"
#include "engine/core/sound/MusicModule.h"
#include "platform/audio/RecordingMidiStream.h"
#include "tests/engine/core/EngineTestHome.h"
#include "tests/engine/core/sound/MusicTestKernel.h"
#include "tests/tools/skin/SkinTestSupport.h"

namespace {

class SkinSoundTest : public MusicTestKernel {
 protected:
  void SetUp() override {
    MusicTestKernel::SetUp();
    if (HasFatalFailure()) return;
    // The program folder is the fixture's; the package is named by its full path.
    ASSERT_GT(resources_->LoadPackage(SKIN_DIR "/skins/common.pwr"), 0);
  }
};

TEST_F(SkinSoundTest, EverySoundPlays) {
  int played = 0;
  for (const SkinItem& item : skintest::Inventory()) {
    if (item.kind != "sound" || !item.InPackage()) continue;
    const uint32_t channel = music_->PlayByName(item.titleGbk.c_str(), 1, nullptr);
    EXPECT_NE(channel, 0u) << item.title;
    EXPECT_NE(music_->IsPlaying(channel), 0) << item.title;
    music_->StopAll();
    ++played;
  }
  EXPECT_GE(played, 25);
  // Names are kept apart by case: the two message sounds are two sounds.
  EXPECT_EQ(music_->GetSoundCount(), static_cast<size_t>(played));
}

TEST_F(SkinSoundTest, TheMusicGoesToTheMidiPlayerAndReadsToItsEnd) {
  EXPECT_EQ(music_->PlayByName("default", 10000, nullptr), 0u);
  MidiStreamPlayer* player = music_->GetMidiPlayer();
  ASSERT_NE(player, nullptr);
  EXPECT_NE(music_->IsPlaying(MUSIC_CHANNEL_MIDI), 0);
  EXPECT_EQ(player->GetTrackCount(), 4);
  EXPECT_EQ(player->GetDivision(), 480);
  plat::RecordingMidiStream* stream = midi_.GetStream();
  ASSERT_NE(stream, nullptr);
  // Hand the buffers back until the piece ends: every track reads cleanly.
  for (int i = 0; i < 400 && !player->IsSongEndPending(); ++i) ASSERT_TRUE(stream->PlayNext()) << i;
  EXPECT_TRUE(player->IsSongEndPending());
  EXPECT_GT(player->GetBytesHanded(), 1000u);
  EXPECT_EQ(player->GetTempo(), 714286u);
}

}  // namespace
