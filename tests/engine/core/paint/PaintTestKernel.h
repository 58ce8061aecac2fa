// A kernel with the resource module and the paint back end loaded, in a
// fresh program folder on the virtual clock; image files are made by the
// test (tests/platform/image's fixtures) and handed to the resource module
// as loose files, a package or memory entries.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/kernel/GameCore.h"
#include "engine/core/paint/GdiPaintModule.h"
#include "engine/core/resources/ResourceModule.h"
#include "tests/engine/core/EngineTestHome.h"

using Bytes = std::vector<uint8_t>;

class PaintTestKernel : public EngineTestHome {
 protected:
  void SetUp() override {
    EngineTestHome::SetUp();
    StartKernel(nullptr, 0);
  }
  void TearDown() override {
    core_.reset();
    EngineTestHome::TearDown();
  }

  // A new kernel on `window` with a paint module for a display of `depth`
  // bits (0: the screen's).
  void StartKernel(plat::HWND window, int32_t depth) {
    core_.reset();
    core_ = std::make_unique<GameCore>();
    core_->Initialize(window);
    ASSERT_EQ(core_->LoadModule(std::make_unique<ResourceModule>(), true, true), VANTREL_RETURN_OK);
    ASSERT_EQ(core_->LoadModule(std::make_unique<GdiPaintModule>(depth), true, true), VANTREL_RETURN_OK);
    resources_ = core_->FindService<ResourceModule>();
    paint_ = dynamic_cast<GdiPaintModule*>(core_->FindService<PaintModule>());
    ASSERT_NE(paint_, nullptr);
  }

  // Writes `bytes` as `fileName` in the program folder and adds it as a
  // loose resource; returns its key.
  ResourceKey AddFile(const std::string& fileName, const Bytes& bytes) {
    WriteHomeFile(fileName, bytes);
    return resources_->AddFile((home_ + fileName).c_str());
  }
  void WriteHomeFile(const std::string& fileName, const Bytes& bytes) {
    std::ofstream out(home_ + fileName, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // Advances the virtual clock and runs one kernel tick.
  void TickAfter(uint32_t ms) {
    clock_.Advance(ms);
    core_->Tick();
  }

  std::unique_ptr<GameCore> core_;
  ResourceModule* resources_ = nullptr;
  GdiPaintModule* paint_ = nullptr;
};

// Four bytes blue, green, red, alpha of a true-colour pixel.
inline std::vector<uint8_t> PixelBytes(const ImageInfo& image, int x, int y, int frame = 0) {
  const size_t at = ((static_cast<size_t>(frame) * image.height + y) * image.width + x) * 4;
  return {image.pixels[at], image.pixels[at + 1], image.pixels[at + 2], image.pixels[at + 3]};
}
