// What every stand-in module of the engine tests shares: it starts and stops
// with nothing to do, hands its queue to OnMessage on each update, and answers
// to the id and name it is given. A stand-in adds only what it records.
#pragma once

#include <cstdint>

#include "engine/core/kernel/ModuleBase.h"

class StandInModule : public ModuleBase {
 public:
  StandInModule(int32_t id, const char* name) : id_(id), name_(name) {}
  bool Init() override { return true; }
  void Shutdown() override {}
  void Update() override { DispatchMessages(); }
  int32_t GetID() const override { return id_; }
  const char* GetName() const override { return name_; }

 private:
  int32_t id_;
  const char* name_;
};
