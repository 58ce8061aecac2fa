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
#include "tests/engine/core/sound/DeliveryModule.h"
#include "tests/tools/skin/SkinTestSupport.h"

namespace {

class SkinSoundTest : public EngineTestHome {
 protected:
  void SetUp() override {
    EngineTestHome::SetUp();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    core_.Initialize(nullptr);
    auto resources = std::make_unique<ResourceModule>();
    auto music = std::make_unique<MusicModule>();
    resources_ = resources.get();
    music_ = music.get();
    ASSERT_EQ(core_.LoadModule(std::move(resources), true, false), VANTREL_RETURN_OK);
    ASSERT_EQ(core_.LoadModule(std::make_unique<DeliveryModule>(), true, false), VANTREL_RETURN_OK);
    ASSERT_EQ(core_.LoadModule(std::move(music), true, false), VANTREL_RETURN_OK);
    // The program folder is the fixture's; the package is named by its full path.
    ASSERT_GT(resources_->LoadPackage(SKIN_DIR "/skins/common.pwr"), 0);
  }
  void TearDown() override {
    core_.UnloadAllModules();
    EngineTestHome::TearDown();
  }

  plat::RecordingMidiBackend midi_;
  plat::ScopedMidiBackend midiScope_{&midi_};
  GameCore core_;
  ResourceModule* resources_ = nullptr;
  MusicModule* music_ = nullptr;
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
