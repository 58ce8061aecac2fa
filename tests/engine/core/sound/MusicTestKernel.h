// The music module in a kernel with the resource module and a stand-in
// object module, over a temporary program folder in virtual time: sampled
// sounds play on SDL's dummy driver, MIDI goes to a recording stream the test
// plays by hand.
#pragma once

#include <stdlib.h>

#include <memory>
#include <vector>

#include "engine/core/kernel/GameCore.h"
#include "engine/core/kernel/MessageRecord.h"
#include "engine/core/kernel/ModuleBase.h"
#include "engine/core/resources/ResourceModule.h"
#include "engine/core/sound/MusicModule.h"
#include "platform/audio/RecordingMidiStream.h"
#include "tests/engine/core/EngineTestHome.h"
#include "tests/engine/core/StandInModule.h"

// Takes the notification records the music module posts, as the object
// module does, and keeps a copy of each. The record itself came with the
// message, which frees it after the handling.
class DeliveryModule : public StandInModule {
 public:
  DeliveryModule() : StandInModule(MODULE_ID_OBJECT, "ObjectModule") {}
  int32_t OnMessage(int32_t code, intptr_t param, intptr_t) override {
    if (code != EM_DELIVER_AND_FREE) return MODULE_MESSAGE_NO_RESULT;
    delivered.push_back(*reinterpret_cast<const MessageRecord*>(param));
    return VANTREL_RETURN_OK;
  }
  std::vector<MessageRecord> delivered;
};

class MusicTestKernel : public EngineTestHome {
 protected:
  void SetUp() override {
    EngineTestHome::SetUp();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    core_.Initialize(nullptr);
    auto resources = std::make_unique<ResourceModule>();
    auto objects = std::make_unique<DeliveryModule>();
    auto music = std::make_unique<MusicModule>();
    resources_ = resources.get();
    objects_ = objects.get();
    music_ = music.get();
    ASSERT_EQ(core_.LoadModule(std::move(resources), true, false), VANTREL_RETURN_OK);
    ASSERT_EQ(core_.LoadModule(std::move(objects), true, false), VANTREL_RETURN_OK);
    ASSERT_EQ(core_.LoadModule(std::move(music), true, false), VANTREL_RETURN_OK);
  }
  void TearDown() override {
    core_.UnloadAllModules();
    EngineTestHome::TearDown();
  }

  plat::RecordingMidiBackend midi_;
  plat::ScopedMidiBackend midiScope_{&midi_};
  GameCore core_;
  ResourceModule* resources_ = nullptr;
  DeliveryModule* objects_ = nullptr;
  MusicModule* music_ = nullptr;
};
