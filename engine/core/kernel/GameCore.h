// The engine kernel: loads and unloads modules, carries messages between
// them (at once, or through the pending list until the next tick), ticks every
// module under one lock, keeps the engine clock and two small settings
// stores read by the object layer.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/kernel/MessageRing.h"
#include "engine/core/kernel/ModuleBase.h"

// Settings keys. 22-31 are text settings, the others integer settings.
inline constexpr int32_t GCS_DEFAULT_FONT_SIZE = 5;
inline constexpr int32_t GCS_MSGBOX_TEXT_COLOR = 8;
inline constexpr int32_t GCS_MSGBOX_BACK_COLOR = 9;
inline constexpr int32_t GCS_MSGBOX_BORDER_COLOR = 10;
inline constexpr int32_t GCS_MSGBOX_BUTTON_COLOR = 11;
inline constexpr int32_t GCS_SYSTEM_NOTIFY_TARGET = 16;
inline constexpr int32_t GCS_SYSTEM_NOTIFY_MESSAGE = 17;
inline constexpr int32_t GCS_GDI_PAINT = 18;
inline constexpr int32_t GCS_SCROLLBAR_VERT_BACK = 22;
inline constexpr int32_t GCS_SCROLLBAR_VERT_BTN = 23;
inline constexpr int32_t GCS_SCROLLBAR_VERT_PATTERN = 24;
inline constexpr int32_t GCS_SCROLLBAR_VERT_UP_BTN = 25;
inline constexpr int32_t GCS_SCROLLBAR_VERT_DOWN_BTN = 26;
inline constexpr int32_t GCS_SCROLLBAR_HORZ_BACK = 27;
inline constexpr int32_t GCS_SCROLLBAR_HORZ_BTN = 28;
inline constexpr int32_t GCS_SCROLLBAR_HORZ_PATTERN = 29;
inline constexpr int32_t GCS_SCROLLBAR_HORZ_LEFT_BTN = 30;
inline constexpr int32_t GCS_SCROLLBAR_HORZ_RIGHT_BTN = 31;

// The host window, opaque to the kernel.
using EngineWindow = void*;

class GameCore {
 public:
  GameCore();
  virtual ~GameCore();
  GameCore(const GameCore&) = delete;
  GameCore& operator=(const GameCore&) = delete;

  // Writes the default settings, stores the window and starts the run log.
  void Initialize(EngineWindow window);

  // The kernel owns the module from now on, also when loading fails (the
  // module is then deleted). VANTREL_RETURN_OK, VANTREL_RETURN_MODULE_CRASH
  // for an id already loaded, or VANTREL_RETURN_MODULE_INITIAL_FAILD.
  int32_t LoadModule(std::unique_ptr<ModuleBase> module, bool enabled, bool guarded);
  // VANTREL_RETURN_OK or VANTREL_RETURN_MODULE_NOT_FOUND. Messages for the
  // module that wait in the pending list are dropped after the next tick;
  // what they carry is discarded with them, as is what its queue held.
  int32_t UnloadModule(int32_t id);
  // Unloads the modules in load order.
  void UnloadAllModules();
  // The first module in load order with that id, for messages and switches;
  // callers that need a module's interface ask FindService instead.
  ModuleBase* GetModule(int32_t id) const;
  // The service of type `Service` the first loaded module offering one
  // offers (ModuleBase::OfferService), or null.
  template <class Service>
  Service* FindService() const;

  // Delivers at once. To MODULE_ID_CORE: handled by OnMessage, true.
  // Otherwise true only when the module exists and answered VANTREL_RETURN_OK.
  bool SendMessage(int32_t target, int32_t code, intptr_t param = 0, intptr_t sender = 0);
  // Appends to the pending list and returns the number pending. The next tick
  // moves it to its module; a message whose target no module has (such as
  // MODULE_ID_ERROR) is dropped at the end of that tick.
  size_t PostMessage(int32_t target, int32_t code, intptr_t param = 0, intptr_t sender = 0);
  // The same for a message whose param is a heap record: param becomes the
  // record's address and the record belongs to the message from now on
  // (`record` is left empty). The receiver may take it over while it handles
  // the message (ModuleBase::AdoptRecord); otherwise it is discarded after
  // the handling, and with the message when the message is dropped.
  template <class T, class D>
  size_t PostMessageWithRecord(int32_t target, int32_t code, std::unique_ptr<T, D>& record,
                               intptr_t sender = 0);
  size_t GetPendingCount() const { return pending_.size(); }
  // The kernel's own messages: EM_ENABLE_MODULE, EM_DISABLE_MODULE and
  // EM_UNLOAD_MODULE (param points to a module id) and EM_LOAD_MODULE (param
  // is a module object the kernel adopts, loaded disabled and guarded; when
  // posted with its record, the record must be a unique_ptr<ModuleBase>).
  void OnMessage(int32_t code, intptr_t param, intptr_t sender);

  // One engine step: every module collects its messages and takes its tick,
  // in load order; then the kernel handles its own messages. A guarded module
  // that throws is disabled and reported once the walk is over. A nested call
  // from inside the step does nothing.
  void Tick();
  // Milliseconds since construction (low 32 bits); never steps back.
  uint32_t GetTime();
  // The tick lock, re-entrant on one thread.
  void Lock() { lock_.lock(); }
  void Unlock() { lock_.unlock(); }

  void SetIntSetting(int32_t key, int32_t value) { intSettings_[key] = value; }
  // -1 when the key is absent.
  int32_t GetIntSetting(int32_t key) const;
  void SetStringSetting(int32_t key, const std::string& text) { stringSettings_[key] = text; }
  // Null when the key is absent; valid until the key is set again.
  const char* GetStringSetting(int32_t key) const;

  EngineWindow GetWindow() const { return window_; }
  virtual void SetDefaultSettings();

 private:
  struct Fault {
    int32_t id;
    std::string name;
  };
  class TickScope;

  bool IsLoaded(const ModuleBase* module) const;
  bool HasModuleFor(int32_t target) const;
  void TakeTurn(ModuleBase& module, uint32_t now, std::vector<Fault>& faults);
  void HandleKernelMessages();
  void DropUndeliverable();
  void ReportFault(const Fault& fault);
  void ReportFaults(const std::vector<Fault>& faults);

  uint64_t startMs_;
  uint64_t lastMs_ = 0;
  std::vector<std::unique_ptr<ModuleBase>> modules_;
  // The modules a tick walks, in load order (only Tick uses it; a nested
  // Tick returns before touching it).
  std::vector<ModuleBase*> tickOrder_;
  // Modules unloaded during a tick; deleted once the module walk is over.
  std::vector<std::unique_ptr<ModuleBase>> unloaded_;
  PendingList pending_;
  // The record of the kernel message being handled.
  MessagePayload* delivering_ = nullptr;
  std::recursive_mutex lock_;
  bool ticking_ = false;
  std::map<int32_t, int32_t> intSettings_;
  std::map<int32_t, std::string> stringSettings_;
  EngineWindow window_ = nullptr;
};

template <class Service>
Service* GameCore::FindService() const {
  for (const auto& module : modules_)
    if (Service* service = module->GetOfferedService<Service>()) return service;
  return nullptr;
}

template <class T, class D>
size_t GameCore::PostMessageWithRecord(int32_t target, int32_t code, std::unique_ptr<T, D>& record,
                                       intptr_t sender) {
  MessagePayload payload(std::move(record));
  const intptr_t param = payload.GetParam();
  return pending_.Push(PostedMessage{{target, code, param, sender}, std::move(payload)});
}

template <class Service>
Service* ModuleBase::FindService() const {
  return core_ ? core_->FindService<Service>() : nullptr;
}

template <class T, class D>
size_t ModuleBase::PostMessageWithRecord(int32_t target, int32_t code, std::unique_ptr<T, D>& record,
                                         intptr_t sender) {
  return core_ ? core_->PostMessageWithRecord(target, code, record, sender) : 0;
}
