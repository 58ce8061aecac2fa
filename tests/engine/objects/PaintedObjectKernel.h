// The object layer as a player sees it: a kernel with the resource, object
// and GDI paint modules on a headless window, in virtual time, the view
// centred on the window and the background cleared to a colour of the
// test's. What the window shows is read back from the presented frame.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "engine/core/kernel/GameCore.h"
#include "engine/core/paint/GdiPaintModule.h"
#include "engine/core/resources/ResourceModule.h"
#include "engine/objects/module/ObjectModule.h"
#include "platform/display/Display.h"
#include "tests/engine/core/EngineTestHome.h"
#include "tests/engine/core/paint/PaintedWindow.h"

class PaintedObjectKernel : public EngineTestHome {
 protected:
  // Opens the window and starts the kernel on it; a fixture calls it from
  // its SetUp after EngineTestHome::SetUp.
  void StartPaintedKernel(const char* title, int width, int height, uint32_t backgroundRef) {
    ASSERT_TRUE(display_.ok());
    window_ = CreatePaintedWindow(title, width, height, core_);
    ASSERT_NE(window_, nullptr);
    core_ = std::make_unique<GameCore>();
    core_->Initialize(window_);
    ASSERT_EQ(core_->LoadModule(std::make_unique<ResourceModule>(), true, true), VANTREL_RETURN_OK);
    ASSERT_EQ(core_->LoadModule(std::make_unique<ObjectModule>(), true, true), VANTREL_RETURN_OK);
    ASSERT_EQ(core_->LoadModule(std::make_unique<GdiPaintModule>(32), true, true), VANTREL_RETURN_OK);
    module_ = core_->FindService<ObjectModule>();
    paint_ = dynamic_cast<GdiPaintModule*>(core_->FindService<PaintModule>());
    ASSERT_NE(paint_, nullptr);
    paint_->Resize(width, height);
    paint_->ClearBackground(backgroundRef);
    module_->SetViewCentre(width / 2, height / 2);
    module_->SetViewSize(width, height);
  }
  void TearDown() override {
    core_.reset();
    plat::CloseDisplay();
    EngineTestHome::TearDown();
  }
  // Advances the virtual clock and runs one kernel tick.
  void Step(uint32_t ms) {
    clock_.Advance(ms);
    core_->Tick();
  }

  plat::ScopedDisplay display_{HeadlessDisplayConfig()};
  plat::HWND window_ = nullptr;
  std::unique_ptr<GameCore> core_;
  ObjectModule* module_ = nullptr;
  GdiPaintModule* paint_ = nullptr;
};
