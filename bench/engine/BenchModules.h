// Stand-ins for the five engine modules in kernel benchmarks: each updates at
// the real module's interval and, where the real one does, dispatches what is
// queued for it; messages are taken and dropped.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "engine/core/kernel/GameCore.h"

namespace bench {

class BenchModule : public ModuleBase {
 public:
  BenchModule(int32_t id, uint32_t interval, bool dispatches) : id_(id), dispatches_(dispatches) {
    SetInterval(interval);
  }
  bool Init() override { return true; }
  void Shutdown() override {}
  void Update() override {
    if (dispatches_) DispatchMessages();
  }
  int32_t GetID() const override { return id_; }
  const char* GetName() const override { return "BenchModule"; }
  int32_t OnMessage(int32_t code, intptr_t param, intptr_t) override {
    benchmark::DoNotOptimize(code + param);
    return VANTREL_RETURN_OK;
  }
  // Room for the largest pending list a benchmark queues in one tick.
  uint32_t QueueCapacity() const override { return 1u << 20; }

 private:
  int32_t id_;
  bool dispatches_;
};

// The five modules in the host window's load order, with their intervals and
// whether their updates dispatch queued messages.
inline void LoadFiveModules(GameCore& core) {
  core.LoadModule(std::make_unique<BenchModule>(MODULE_ID_RESOURCE, 10, false), true, true);
  core.LoadModule(std::make_unique<BenchModule>(MODULE_ID_OBJECT, 10, true), true, false);
  core.LoadModule(std::make_unique<BenchModule>(MODULE_ID_PAINT, 10, true), true, true);
  core.LoadModule(std::make_unique<BenchModule>(MODULE_ID_MUSIC, 100, false), true, false);
  core.LoadModule(std::make_unique<BenchModule>(MODULE_ID_INPUT, 100, true), true, true);
}

}  // namespace bench
