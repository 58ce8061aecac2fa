// The engine module interface: identity, update interval, flags, reference
// count, the owning kernel and the module's private message queue; with the
// module ids, the module message codes and the kernel's result codes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/kernel/MessageRing.h"

class GameCore;

// Module ids (message targets).
inline constexpr int32_t MODULE_ID_CORE = 0;
inline constexpr int32_t MODULE_ID_RESOURCE = 1001;
inline constexpr int32_t MODULE_ID_OBJECT = 1002;
inline constexpr int32_t MODULE_ID_PAINT = 1003;
inline constexpr int32_t MODULE_ID_MUSIC = 1004;
inline constexpr int32_t MODULE_ID_INPUT = 1005;
// The error handler; none is loaded in this system, so reports sent to it
// fail and the reporter logs or shows the fault itself.
inline constexpr int32_t MODULE_ID_ERROR = 1010;

// Kernel results. VANTREL_RETURN_OK is also what a module's OnMessage answers
// for a message it handled: the only answer SendMessage reports as true.
inline constexpr int32_t VANTREL_RETURN_OK = 10000;
inline constexpr int32_t VANTREL_RETURN_MODULE_CRASH = -99999;
inline constexpr int32_t VANTREL_RETURN_MODULE_NOT_FOUND = -99998;
inline constexpr int32_t VANTREL_RETURN_MODULE_INITIAL_FAILD = -99997;

// The other answers of OnMessage: a code the module does not take, and a
// message taken with nothing to report (the resource module's EM_ADD_FILE,
// every message of the paint module). A few messages answer a count or an
// object handler's result instead; their modules say which.
inline constexpr int32_t MODULE_MESSAGE_UNKNOWN = 1;
inline constexpr int32_t MODULE_MESSAGE_NO_RESULT = 0;

// Module message codes. They are a number space of their own: 1002 is both
// EM_ERROR and MODULE_ID_OBJECT.
inline constexpr int32_t EM_ERROR = 1002;
inline constexpr int32_t EM_ERROR_DUPLICATE_MODULE = 1003;
inline constexpr int32_t EM_ERROR_MODULE_INIT = 1004;
inline constexpr int32_t EM_ERROR_QUEUE_OVERFLOW = 1005;
inline constexpr int32_t EM_ERROR_COLOR_DEPTH = 1006;
inline constexpr int32_t EM_ENABLE_MODULE = 1008;
inline constexpr int32_t EM_DISABLE_MODULE = 1009;
inline constexpr int32_t EM_LOAD_MODULE = 1010;
inline constexpr int32_t EM_UNLOAD_MODULE = 1011;
inline constexpr int32_t EM_DELETE_OBJECT = 1015;
inline constexpr int32_t EM_DELIVER_POSTED = 1016;
inline constexpr int32_t EM_SEND_RECORD = 1017;
inline constexpr int32_t EM_POST_RECORD = 1018;
inline constexpr int32_t EM_DELIVER_AND_FREE = 1019;
inline constexpr int32_t EM_INPUT_EVENT = 1020;
inline constexpr int32_t EM_OBJECT_CHANGED = 1021;
// 1022 is not used.
inline constexpr int32_t EM_ADD_TIMED_EVENT = 1023;
inline constexpr int32_t EM_BEGIN_GROUP = 1024;
inline constexpr int32_t EM_NEXT_GROUP = 1025;
inline constexpr int32_t EM_END_GROUP = 1026;
inline constexpr int32_t EM_CANCEL_EVENT = 1027;
inline constexpr int32_t EM_CANCEL_GROUP = 1028;
inline constexpr int32_t EM_CANCEL_OBJECT_EVENTS = 1029;
inline constexpr int32_t EM_REDRAW_ALL = 1030;
inline constexpr int32_t EM_PAINT_FRAME = 1033;
inline constexpr int32_t EM_PRESENT = 1034;
inline constexpr int32_t EM_FREE_IMAGE = 1035;
inline constexpr int32_t EM_ADD_FILE = 1038;
inline constexpr int32_t EM_ADD_DIRECTORY = 1039;
inline constexpr int32_t EM_LOAD_PACKAGE = 1040;
inline constexpr int32_t EM_RELEASE_INPUT_EVENT = 1043;
inline constexpr int32_t EM_ENABLE_INPUT = 1044;
inline constexpr int32_t EM_DISABLE_INPUT = 1045;

// Module flag bits.
inline constexpr uint32_t MODULE_FLAG_ENABLED = 0x1;      // Tick runs Update
inline constexpr uint32_t MODULE_FLAG_INITIALIZED = 0x2;  // LoadModule does not call Init
inline constexpr uint32_t MODULE_FLAG_GUARDED = 0x40;     // ticked inside a catch-all
inline constexpr uint32_t MODULE_FLAGS_AT_START = 0x10;

// What a loaded module offers the others beside its messages (the object
// module's registry, the resource module's store): found by type through the
// kernel, so no caller searches by id and casts.
template <class Service>
inline char kModuleServiceTag = 0;

class ModuleBase {
 public:
  ModuleBase() = default;
  virtual ~ModuleBase() = default;
  ModuleBase(const ModuleBase&) = delete;
  ModuleBase& operator=(const ModuleBase&) = delete;

  // False makes LoadModule fail with VANTREL_RETURN_MODULE_INITIAL_FAILD.
  virtual bool Init() = 0;
  // Releases the module's resources; called just before it is deleted.
  virtual void Shutdown() = 0;
  // The periodic work, run by Tick when the interval has passed.
  virtual void Update() = 0;
  virtual int32_t GetID() const = 0;
  virtual const char* GetName() const = 0;
  // VANTREL_RETURN_OK means handled; unknown codes give something else.
  virtual int32_t OnMessage(int32_t code, intptr_t param, intptr_t sender) = 0;
  // The most queued messages tolerated between two collections.
  virtual uint32_t QueueCapacity() const { return 8192; }
  // 0 when disabled; else runs Update when now - last update (unsigned
  // 32-bit difference) is greater than the interval, and returns 1.
  virtual int32_t Tick(uint32_t now);

  void SetInterval(uint32_t ms) { interval_ = ms; }
  uint32_t GetInterval() const { return interval_; }
  uint32_t GetFlags() const { return flags_; }
  // The kernel clock at the last Update; modules use it as their current time.
  uint32_t GetLastUpdateTime() const { return lastUpdate_; }
  void Enable() { flags_ |= MODULE_FLAG_ENABLED; }
  void Disable() { flags_ &= ~MODULE_FLAG_ENABLED; }
  bool IsEnabled() const { return flags_ & MODULE_FLAG_ENABLED; }
  void SetGuarded(bool guarded) {
    flags_ = guarded ? flags_ | MODULE_FLAG_GUARDED : flags_ & ~MODULE_FLAG_GUARDED;
  }
  bool IsGuarded() const { return flags_ & MODULE_FLAG_GUARDED; }

  // Stores the owning kernel and counts one more reference.
  void Attach(GameCore* core) {
    core_ = core;
    ++references_;
  }
  // One reference less; returns the count left.
  int32_t Release() { return --references_; }

  // Kernel side, before every Tick: a queue holding more than QueueCapacity
  // messages is reported (EM_ERROR_QUEUE_OVERFLOW to MODULE_ID_ERROR) and
  // emptied; then the module's messages move from the pending list into it.
  void CollectMessages(PendingList& pending);
  // Module side, from Update: hands every queued message to OnMessage, oldest
  // first, then empties the queue. A record that came with a message and
  // that OnMessage did not take over (AdoptRecord) is discarded after it.
  void DispatchMessages();
  const MessageRing& GetQueue() const { return queue_; }

  // Forwarded to the owning kernel.
  ModuleBase* GetModule(int32_t id) const;
  template <class Service>
  Service* FindService() const;
  bool SendMessage(int32_t target, int32_t code, intptr_t param = 0, intptr_t sender = 0);
  size_t PostMessage(int32_t target, int32_t code, intptr_t param = 0, intptr_t sender = 0);
  // Posts with a record the param points at; 0 and the record stays with the
  // caller when the module is not loaded (see GameCore::PostMessageWithRecord).
  template <class T, class D>
  size_t PostMessageWithRecord(int32_t target, int32_t code, std::unique_ptr<T, D>& record,
                               intptr_t sender = 0);
  GameCore* GetCore() const { return core_; }

  // The service of type `Service` this module offers, or null.
  template <class Service>
  Service* GetOfferedService() const {
    for (const OfferedService& offered : services_)
      if (offered.type == &kModuleServiceTag<Service>) return static_cast<Service*>(offered.service);
    return nullptr;
  }

 protected:
  // For a module that prepares itself before it is loaded.
  void MarkInitialized() { flags_ |= MODULE_FLAG_INITIALIZED; }
  // Offers `service` (usually this module seen through one of its
  // interfaces) to the other modules while this one is loaded.
  template <class Service>
  void OfferService(Service* service) {
    services_.push_back({&kModuleServiceTag<Service>, service});
  }
  // From OnMessage of a dispatched message: takes over the record that came
  // with it when `param` is its address and it was posted as a
  // unique_ptr<T, D>; empty otherwise (the dispatch then discards it).
  template <class T, class D = std::default_delete<T>>
  std::unique_ptr<T, D> AdoptRecord(intptr_t param) {
    if (!delivering_ || delivering_->GetParam() != param) return nullptr;
    return delivering_->Take<T, D>();
  }

 private:
  struct OfferedService {
    const void* type;
    void* service;
  };

  int32_t references_ = 0;
  uint32_t interval_ = 10;
  uint32_t lastUpdate_ = 0;
  uint32_t flags_ = MODULE_FLAGS_AT_START;
  MessageRing queue_;
  GameCore* core_ = nullptr;
  std::vector<OfferedService> services_;
  // The record of the message DispatchMessages is handing to OnMessage.
  MessagePayload* delivering_ = nullptr;
};
