// A music module that plays nothing and keeps every call made of it, so the
// object layer's sound calls can be checked without an audio library or a
// resource module.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/sound/MusicModule.h"

class RecordingMusicModule : public MusicModule {
 public:
  struct Played {
    std::string name;
    int32_t loops;
    MessageRecord notification;
  };

  bool Init() override { return true; }
  void Shutdown() override {}
  void Update() override {}

  uint32_t PlayByName(const char* path, int32_t loops, const MessageRecord* notification) override {
    played.push_back({path, loops, notification ? *notification : MessageRecord{}});
    return static_cast<uint32_t>(played.size()) + 100;
  }
  void UnloadByName(const char* path) override { calls.push_back(std::string("unload ") + path); }
  void Pause(uint32_t channel) override { calls.push_back("pause " + std::to_string(channel)); }
  void Stop(uint32_t channel) override { calls.push_back("stop " + std::to_string(channel)); }
  void Resume(uint32_t channel, int32_t restart) override {
    calls.push_back("resume " + std::to_string(channel) + " " + std::to_string(restart));
  }
  void StopAll() override { calls.push_back("stop all"); }
  void SetMute(int32_t flag) override { calls.push_back("mute " + std::to_string(flag)); }

  std::vector<Played> played;
  std::vector<std::string> calls;
};
