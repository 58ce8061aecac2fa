// The service layer on a kernel with the real object and resource modules and
// a recording music module: settings with and without a kernel, the system
// notification, the system board's hiding, resources by name, creating,
// finding and deleting objects at once and later, sounds, groups and the
// kernel lock.
#include "engine/objects/model/ObjectApi.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/kernel/GameCore.h"
#include "engine/core/resources/ResourceModule.h"
#include "engine/objects/module/ObjectModule.h"
#include "engine/objects/views/Sprite.h"
#include "platform/base/Clock.h"
#include "platform/image/PngWriter.h"
#include "tests/engine/objects/RecordingMusicModule.h"
#include "tests/engine/objects/module/ModuleTestKit.h"
#include "tools/PackageWriter.h"

namespace {

// Adds resources, music and the service layer to the kernel of ModuleTest. The sink is the object
// that messages and notifications are addressed to, and its handle is what the tests compare.
class ObjectApiTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    ASSERT_EQ(core->LoadModule(std::make_unique<ResourceModule>(), true, false), VANTREL_RETURN_OK);
    ASSERT_EQ(core->LoadModule(std::make_unique<RecordingMusicModule>(), true, false), VANTREL_RETURN_OK);
    music = static_cast<RecordingMusicModule*>(core->GetModule(MODULE_ID_MUSIC));
    api = new ObjectApi();
    module->AddObject(api, nullptr);
    sink = Place<RecordingObject>(20, 20, 4, 4);
  }
  // Creates the missing parent folders first. Binary mode keeps the bytes as given, and the
  // temporary stream closes at the end of its statement, so the file is complete when the caller
  // goes on.
  void WriteHomeFile(const std::string& rel, const std::string& bytes) {
    const std::filesystem::path path = home_ + rel;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::string Data(const char* name) {
    const uint8_t* bytes = api->GetResourceData(name);
    return bytes ? reinterpret_cast<const char*>(bytes) : "<none>";
  }

  ObjectApi* api = nullptr;
  RecordingObject* sink = nullptr;
  RecordingMusicModule* music = nullptr;
};

TEST_F(ObjectApiTest, SettingsThroughTheKernelAndWithoutOne) {
  // An integer setting that was not set reads as -1, which differs from the -2 of a service layer
  // without a kernel below.
  EXPECT_EQ(api->GetIntSetting(4711), -1);
  api->SetIntSetting(4711, 12);
  EXPECT_EQ(api->GetIntSetting(4711), 12);
  EXPECT_EQ(core->GetIntSetting(4711), 12);
  EXPECT_EQ(api->GetStringSetting(4712), nullptr);
  api->SetStringSetting(4712, "ScrollBar_VertBack");
  EXPECT_STREQ(api->GetStringSetting(4712), "ScrollBar_VertBack");

  // Never added to a module, so it has no kernel to reach: queries answer with fixed values and
  // the setters do nothing.
  ObjectApi loose;
  EXPECT_EQ(loose.GetIntSetting(4711), -2);
  EXPECT_EQ(loose.GetStringSetting(4712), nullptr);
  loose.SetIntSetting(4711, 1);  // ignored
  loose.SetStringSetting(4712, "x");
  EXPECT_EQ(loose.GetTime(), 0u);
  EXPECT_EQ(loose.GetObjectModule(), nullptr);
  EXPECT_EQ(loose.CreateObject(), nullptr);
  // The sink belongs to the running kernel, so finding it afterwards proves that the call did not
  // delete it.
  loose.DeleteObject(sink, false);  // no kernel: nothing
  EXPECT_EQ(module->FindByHandle(sink->GetHandle()), sink);
}

TEST_F(ObjectApiTest, NotifySystemSendsToTheObjectTheSettingsName) {
  struct Case {
    const char* name;
    bool setTarget;
    int32_t message;
    bool delivered;
  };
  // Target and message must both be non-zero; either one at 0 turns the notification off.
  const Case cases[] = {
      {"target and message set", true, 4242, true},
      {"no target", false, 4242, false},
      {"message 0", true, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sink->received.clear();
    api->SetIntSetting(GCS_SYSTEM_NOTIFY_TARGET, c.setTarget ? sink->GetHandle() : 0);
    api->SetIntSetting(GCS_SYSTEM_NOTIFY_MESSAGE, c.message);
    api->NotifySystem(11, 22);
    // No Step comes between the call and this check, so a posted message would not have arrived
    // yet. It must stop the test, as the next lines read the first entry.
    ASSERT_EQ(sink->received.size(), c.delivered ? 1u : 0u) << "sent at once, not posted";
    if (c.delivered) {
      EXPECT_EQ(sink->received[0].message, 4242);
      EXPECT_EQ(sink->received[0].p1, 11);
      EXPECT_EQ(sink->received[0].p2, 22);
    }
  }
}

TEST_F(ObjectApiTest, HidingTheSystemBoardStopsItsEffects) {
  api->HideSystemBoard();  // none yet: nothing
  RecordingObject* board = Place<RecordingObject>(200, 150, 50, 20);
  board->SetName(kSystemBoardName);
  board->SetAlpha(0);
  EXPECT_EQ(api->FindSystemBoard(), board);
  // Raises the alpha by 0.1 a step towards 1.0, so the two steps below bring it from 0 to 0.2.
  ASSERT_NE(api->FadeTo(board, 0.1, 1.0, 0, nullptr), 0u);
  Step(30);
  Step(30);
  api->HideSystemBoard();
  EXPECT_FALSE(board->IsVisible()) << "hidden at once";
  for (int i = 0; i < 5; ++i) Step(30);
  // Five more steps would have reached 0.7 if the fade were still running. The event count of 0
  // shows that it was removed, not just paused.
  EXPECT_NEAR(board->GetAlpha(), 0.2, 1e-9);
  EXPECT_EQ(module->GetEventCount(), 0u);
}

TEST_F(ObjectApiTest, ViewClockAndIntervals) {
  plat::RECT view;
  api->GetViewRect(&view);
  EXPECT_EQ(view, module->GetViewRect());
  const uint32_t before = api->GetTime();
  // The test clock moves only when told to, so the difference is exactly 250 and does not depend
  // on the speed of the machine.
  clock_.Advance(250);
  EXPECT_EQ(api->GetTime(), before + 250);
  EXPECT_EQ(api->GetMinInterval(), 30u);
}

TEST_F(ObjectApiTest, ResourcesByNameFromFilesFoldersAndPackages) {
  WriteHomeFile("skin/card.png", "CARD");
  WriteHomeFile("sounds/hit.wav", "HIT");
  WriteHomeFile("sounds/miss.wav", "MISS");
  std::filesystem::create_directories(home_ + "skins");
  ASSERT_TRUE(WritePackage("skins/table.pwr", {{"felt.png", {'F', 'E', 'L', 'T'}}}));

  // The given name replaces the file name, and the extension picks the category: .png gives
  // "front.imge", as .wav gives "hit.sound" below.
  EXPECT_NE(api->AddResourceFile("skin\\card.png", "front"), 0u);
  EXPECT_EQ(Data("front.imge"), "CARD");
  EXPECT_EQ(api->AddResourceFile("skin\\missing.png", nullptr), 0u);
  // Without given names, each file is registered under its own name less the extension.
  api->AddResourceDirectory("sounds");
  EXPECT_EQ(Data("hit.sound"), "HIT");
  EXPECT_EQ(Data("miss.sound"), "MISS");
  api->LoadResourcePackage("skins\\table.pwr");
  EXPECT_EQ(Data("felt.imge"), "FELT");
  EXPECT_EQ(Data("nothing.imge"), "<none>");
  EXPECT_EQ(Data("front"), "<none>") << "the name is used as given, with its category";
}

TEST_F(ObjectApiTest, CreatedObjectsInheritTheCallersOwner) {
  BaseObject* owner = Plain();
  // The owner is set on the service layer itself, and objects it creates take over that same
  // owner.
  api->SetOwner(owner);
  BaseObject* plain = api->CreateObject();
  Sprite* sprite = api->CreateSprite(nullptr);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(plain->GetOwner(), owner);
  EXPECT_EQ(sprite->GetOwner(), owner);
  EXPECT_EQ(api->GetObject(sprite->GetHandle()), sprite);
  sprite->SetName("named");
  EXPECT_EQ(api->FindObject("named"), sprite);
  EXPECT_EQ(api->FindObject("unnamed"), nullptr);
  EXPECT_EQ(api->GetObject(99999), nullptr);
}

TEST_F(ObjectApiTest, DeleteObjectAtOnceOrLater) {
  RecordingObject* now = Place<RecordingObject>(100, 100, 10, 10);
  // The handle is saved first because the pointer must not be used after the delete; a lookup by
  // handle can still be asked safely.
  const int32_t nowHandle = now->GetHandle();
  bool goneInTheSameChain = false;
  // Captures locals by reference, which works because SendMessage runs the handler before it
  // returns.
  sink->onMessage = [&](const MessageRecord&) {
    api->DeleteObject(now, false);
    goneInTheSameChain = api->GetObject(nowHandle) == nullptr;
  };
  MessageRecord record{sink->GetHandle(), 1, 0, 0};
  api->SendMessage(&record);
  EXPECT_TRUE(goneInTheSameChain);

  RecordingObject* later = Place<RecordingObject>(100, 100, 10, 10);
  const int32_t laterHandle = later->GetHandle();
  api->DeleteObject(later, true);
  // The object is hidden at once, although it can still be found by handle until the second step.
  EXPECT_FALSE(later->IsVisible());
  Step(30);  // the delete event runs and posts the delete
  EXPECT_NE(api->GetObject(laterHandle), nullptr);
  // Carries out the delete that the previous step posted, so a delayed delete takes two steps.
  Step(30);
  EXPECT_EQ(api->GetObject(laterHandle), nullptr);
  // Null is accepted in both modes and does nothing.
  api->DeleteObject(nullptr, false);
  api->DeleteObject(nullptr, true);
}

TEST_F(ObjectApiTest, SoundCallsReachTheMusicModule) {
  const MessageRecord notify{sink->GetHandle(), 5, 0, 0};
  EXPECT_EQ(api->PlaySound("SndTouchButton", 1, &notify), 101u);
  api->StopSound(7);
  api->ResumeSound(7, true);
  api->ResumeSound(7, false);
  api->PauseSound(7);
  api->UnloadSound("SndTouchButton");
  api->StopAllSounds();
  api->SetMute(true);
  api->SetMute(false);
  // Played sounds are recorded apart from the other calls, so the list below starts with the stop.
  ASSERT_EQ(music->played.size(), 1u);
  EXPECT_EQ(music->played[0].name, "SndTouchButton");
  EXPECT_EQ(music->played[0].notification.target, sink->GetHandle());
  EXPECT_EQ(music->calls,
            (std::vector<std::string>{"stop 7", "resume 7 1", "resume 7 0", "pause 7",
                                      "unload SndTouchButton", "stop all", "mute 1", "mute 0"}));
  EXPECT_EQ(api->GetMusicModule(), music);
}

TEST_F(ObjectApiTest, GroupsOpenAtTheNextUpdateInTheOrderPosted) {
  // The ids are handed out at once, non-zero and rising, although the groups open only at the next
  // update.
  const uint64_t outer = api->BeginGroup();
  const uint64_t inner = api->BeginGroup();
  EXPECT_NE(outer, 0u);
  EXPECT_GT(inner, outer);
  EXPECT_EQ(module->GetScheduler().GetCurrentGroup(), nullptr) << "posted, not yet carried out";
  Step();
  ASSERT_NE(module->GetScheduler().FindGroup(inner), nullptr);
  // The groups open in the order posted, so the inner one is opened last and is the current one.
  EXPECT_EQ(module->GetScheduler().GetCurrentGroup(), module->GetScheduler().FindGroup(inner));
  // Two ends for two begins: the first closes the inner group, the second the outer, both in the
  // same step.
  api->EndGroup();
  api->EndGroup();
  Step();
  EXPECT_EQ(module->GetScheduler().GetCurrentGroup(), nullptr);
  EXPECT_EQ(module->GetScheduler().GetGroupCount(), 0u) << "empty groups end when closed";
}

TEST_F(ObjectApiTest, TheKernelLockIsReentrantAndHoldsOffOtherThreadsTicks) {
  api->LockCore();
  // Locked twice on purpose: one unlock must not be enough to let another thread in.
  api->LockCore();
  core->Tick();  // the holding thread still ticks
  // Atomic because the other thread writes it while this one reads it.
  std::atomic<bool> ticked{false};
  std::thread other([&] {
    core->Tick();
    ticked = true;
  });
  api->UnlockCore();
  // The wait cannot make a correct lock fail: if the other thread starts late, the flag is simply
  // still false.
  plat::SystemClock().Sleep(50);  // real time: the other thread gets its chance
  EXPECT_FALSE(ticked) << "one level of the lock is still held";
  api->UnlockCore();
  // Joining before the last unlock would deadlock, since the other thread waits for the lock in
  // its tick.
  other.join();
  EXPECT_TRUE(ticked);
}

TEST_F(ObjectApiTest, RedrawAllPaintsTheWholeView) {
  Step();
  // Throws away the frames painted so far, so that what is counted below comes from RedrawAll
  // alone, which paints without a further step.
  TakeFrames();
  api->RedrawAll();
  const std::vector<PaintedFrame> frames = TakeFrames();
  ASSERT_EQ(frames.size(), 1u);
  ASSERT_EQ(frames[0].rects.size(), 1u);
  EXPECT_EQ(frames[0].rects[0], (plat::RECT{0, 0, kViewWidth, kViewHeight}));
}

TEST_F(ObjectApiTest, InputCallsReachTheInputModule) {
  const MessageRecord record{sink->GetHandle(), 9, 0, 0};
  // Gives the sink a known value: SetInputSink returns the previous 3, and SetSinkObject then
  // returns 5, so both calls change the same sink.
  input->sink = 3;
  EXPECT_EQ(api->SetInputSink(5), 3);
  EXPECT_EQ(api->SetSinkObject(6), 5);
  api->AddInputHandler(EV_KEY_DOWN, &record);
  api->AddSinkHandler(EV_CHAR, &record);
  api->AddInputHandler(EV_CHAR, nullptr);  // no record: nothing
  api->RemoveInputHandler(EV_KEY_DOWN);
  api->RemoveSinkHandler(EV_CHAR);
  api->SetModalObject(8);
  api->RefreshMousePosition();
  api->SetFocus(4);
  api->ShowCursor(false);
  api->SetCursor(nullptr);
  const std::string target = std::to_string(sink->GetHandle());
  // The sink handler calls arrive as the same "add" and "remove" as the input handler calls. The
  // call with a null record leaves no entry, and the event numbers are written out, so a changed
  // constant shows up here.
  EXPECT_EQ(input->calls,
            (std::vector<std::string>{"sink 5", "sink 6", "add 19840345 " + target, "add 19840347 " + target,
                                      "remove 19840345", "remove 19840347", "modal 8", "resend", "focus 4",
                                      "hide", "no cursor"}));
  input->state.x = 123;
  input->state.character[0] = 'a';
  InputState state;
  // Fills the caller's structure and returns its address.
  EXPECT_EQ(api->GetInputState(&state), &state);
  EXPECT_EQ(state.x, 123);
  EXPECT_EQ(state.character[0], 'a');
}

// A cursor file: the icon directory with type 2, the hot spot in the entry,
// and a PNG picture.
std::string CursorFile(int32_t hotX, int32_t hotY) {
  std::vector<uint32_t> pixels(16 * 16, 0xff2080c0);
  const std::vector<uint8_t> png = plat::EncodePng(plat::PixelRows{pixels.data(), 16, 16, 16}, true);
  // The braces keep the zero bytes, where a string literal would end at the first one. Six bytes
  // of header (reserved, type, a count of 1) are followed by the entry's width, height, colour
  // count and reserved byte.
  std::string file = {0, 0, 2, 0, 1, 0, 16, 16, 0, 0};
  // Appends 16 bits with the low byte first, so 22 becomes the bytes 22 and 0.
  const auto u16 = [&file](uint32_t v) {
    file.push_back(char(v & 0xff));
    file.push_back(char(v >> 8));
  };
  u16(hotX);
  u16(hotY);
  // The size is a 32-bit field written as two halves, low half first; the picture's offset below
  // is written the same way.
  u16(png.size() & 0xffff);
  u16(png.size() >> 16);
  // The picture starts after the 6-byte header and one 16-byte entry, which is 22.
  u16(22);
  u16(0);
  file.append(png.begin(), png.end());
  return file;
}

TEST_F(ObjectApiTest, CursorFilesBecomeTheSystemCursor) {
  plat::DisplayConfig config;
  config.backend = plat::DisplayBackend::Headless;
  // The display must be up before the cursor is loaded and stay up while it is used, so it lives
  // to the end of the test.
  plat::ScopedDisplay display(config);
  ASSERT_TRUE(display.ok());
  WriteHomeFile("cursors/hand.cur", CursorFile(3, 4));
  WriteHomeFile("cursors/broken.cur", "not a cursor");
  api->LoadCursorFile("cursors\\hand.cur");
  ASSERT_EQ(input->calls, std::vector<std::string>{"cursor"});
  // SetCursor returns the cursor it replaces, which is still the arrow here.
  EXPECT_EQ(plat::SetCursor(input->cursor), plat::LoadCursor(nullptr, plat::IDC_ARROW))
      << "a cursor the display knows";
  // Cleared so that an empty list proves that neither a broken nor a missing file reaches the
  // input module.
  input->calls.clear();
  api->LoadCursorFile("cursors\\broken.cur");
  api->LoadCursorFile("cursors\\missing.cur");
  EXPECT_TRUE(input->calls.empty());
  EXPECT_NE(DailyLog().find("cursor file \"cursors\\broken.cur\" cannot be read"), std::string::npos)
      << DailyLog();
}

}  // namespace
