#include "engine/core/kernel/GameCore.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "engine/core/kernel/EngineLog.h"
#include "engine/core/kernel/MessageBoxes.h"
#include "engine/core/kernel/RunLog.h"
#include "platform/base/Clock.h"

namespace {

struct IntDefault {
  int32_t key;
  int32_t value;
};
struct TextDefault {
  int32_t key;
  const char* text;
};

// Keys 3, 4, 6 and 7 are written for compatibility and read by nobody.
constexpr IntDefault kIntDefaults[] = {
    {3, 22},
    {4, 16},
    {GCS_DEFAULT_FONT_SIZE, 14},
    {6, 12},
    {7, 40},
    {GCS_MSGBOX_TEXT_COLOR, 0xffffff},
    {GCS_MSGBOX_BACK_COLOR, 0x8000},
    {GCS_MSGBOX_BORDER_COLOR, 0},
    {GCS_MSGBOX_BUTTON_COLOR, 0xff0080},
    {GCS_SYSTEM_NOTIFY_TARGET, 0},
    {GCS_SYSTEM_NOTIFY_MESSAGE, 19840388},  // the object layer's data-message event
};

constexpr TextDefault kTextDefaults[] = {
    {GCS_SCROLLBAR_VERT_BACK, "ScrollBar_VertBack"},
    {GCS_SCROLLBAR_VERT_BTN, "ScrollBar_VertBtn"},
    {GCS_SCROLLBAR_VERT_PATTERN, "ScrollBar_VertPattern"},
    {GCS_SCROLLBAR_VERT_UP_BTN, "ScrollBar_VertUpBtn"},
    {GCS_SCROLLBAR_VERT_DOWN_BTN, "ScrollBar_VertDownBtn"},
    {GCS_SCROLLBAR_HORZ_BACK, "ScrollBar_HorzBack"},
    {GCS_SCROLLBAR_HORZ_BTN, "ScrollBar_HorzBtn"},
    {GCS_SCROLLBAR_HORZ_PATTERN, "ScrollBar_HorzPattern"},
    {GCS_SCROLLBAR_HORZ_LEFT_BTN, "ScrollBar_HorzLeftBtn"},
    {GCS_SCROLLBAR_HORZ_RIGHT_BTN, "ScrollBar_HorzRightBtn"},
};

// The engine's version and build stamp as the run log reports them.
constexpr double kEngineVersion = 1.0;
constexpr char kEngineBuildDate[] = "Aug 13 2013";
constexpr char kEngineBuildTime[] = "16:00:55";

const int32_t* ModuleIdAt(intptr_t param) {
  return reinterpret_cast<const int32_t*>(param);
}

}  // namespace

// Holds the tick lock and marks the module walk for the length of one tick;
// modules unloaded meanwhile are deleted when it ends, also when an unguarded
// module's exception leaves the tick.
class GameCore::TickScope {
 public:
  explicit TickScope(GameCore& core) : core_(core) { core_.ticking_ = true; }
  ~TickScope() {
    core_.ticking_ = false;
    core_.unloaded_.clear();
  }
  TickScope(const TickScope&) = delete;
  TickScope& operator=(const TickScope&) = delete;

 private:
  GameCore& core_;
};

GameCore::GameCore() : startMs_(plat::GetClock().MonotonicMs()) {}

GameCore::~GameCore() {
  UnloadAllModules();
  // What messages still pending carry is discarded with them.
  pending_.Clear();
}

void GameCore::Initialize(EngineWindow window) {
  SetDefaultSettings();
  window_ = window;
  StartRunLog();
  WriteRunLog("VantrelVesion:%f", kEngineVersion);
  WriteRunLog("VantrelLastBulid:<%s>,<%s>", kEngineBuildDate, kEngineBuildTime);
}

void GameCore::SetDefaultSettings() {
  for (const IntDefault& d : kIntDefaults) SetIntSetting(d.key, d.value);
  for (const TextDefault& d : kTextDefaults) SetStringSetting(d.key, d.text);
}

int32_t GameCore::LoadModule(std::unique_ptr<ModuleBase> module, bool enabled, bool guarded) {
  if (!module) return VANTREL_RETURN_MODULE_INITIAL_FAILD;
  int32_t id = module->GetID();
  if (GetModule(id)) {
    if (!SendMessage(MODULE_ID_ERROR, EM_ERROR_DUPLICATE_MODULE, reinterpret_cast<intptr_t>(&id)))
      WriteDailyLog("GameCore::LoadModule---->VANTREL_RETURN_MODULE_CRASH");
    return VANTREL_RETURN_MODULE_CRASH;
  }
  module->Attach(this);
  if (!(module->GetFlags() & MODULE_FLAG_INITIALIZED) && !module->Init()) {
    if (!SendMessage(MODULE_ID_ERROR, EM_ERROR_MODULE_INIT, reinterpret_cast<intptr_t>(&id))) {
      WriteDailyLog("GameCore::LoadModule---->VANTREL_RETURN_MODULE_INITIAL_FAILD");
      WriteDailyLog("ErrorModule%s", module->GetName());
    }
    return VANTREL_RETURN_MODULE_INITIAL_FAILD;
  }
  if (enabled) module->Enable();
  module->SetGuarded(guarded);
  modules_.push_back(std::move(module));
  return VANTREL_RETURN_OK;
}

int32_t GameCore::UnloadModule(int32_t id) {
  auto it = std::find_if(modules_.begin(), modules_.end(), [id](const auto& m) { return m->GetID() == id; });
  if (it == modules_.end()) return VANTREL_RETURN_MODULE_NOT_FOUND;
  std::unique_ptr<ModuleBase> module = std::move(*it);
  modules_.erase(it);
  if (module->Release() > 0) {
    // Attached again by someone else, who deletes it in the end.
    module.release();
    return VANTREL_RETURN_OK;
  }
  module->Shutdown();
  // The module may be the one whose turn is running: keep it alive until the
  // walk is over.
  if (ticking_) unloaded_.push_back(std::move(module));
  return VANTREL_RETURN_OK;
}

void GameCore::UnloadAllModules() {
  while (!modules_.empty()) UnloadModule(modules_.front()->GetID());
}

ModuleBase* GameCore::GetModule(int32_t id) const {
  for (const auto& module : modules_)
    if (module->GetID() == id) return module.get();
  return nullptr;
}

bool GameCore::SendMessage(int32_t target, int32_t code, intptr_t param, intptr_t sender) {
  if (target == MODULE_ID_CORE) {
    OnMessage(code, param, sender);
    return true;
  }
  ModuleBase* module = GetModule(target);
  return module && module->OnMessage(code, param, sender) == VANTREL_RETURN_OK;
}

size_t GameCore::PostMessage(int32_t target, int32_t code, intptr_t param, intptr_t sender) {
  return pending_.Push(ModuleMessage{target, code, param, sender});
}

void GameCore::OnMessage(int32_t code, intptr_t param, intptr_t /*sender*/) {
  if (!param) return;
  ModuleBase* module = nullptr;
  switch (code) {
    case EM_ENABLE_MODULE:
      if ((module = GetModule(*ModuleIdAt(param)))) module->Enable();
      break;
    case EM_DISABLE_MODULE:
      if ((module = GetModule(*ModuleIdAt(param)))) module->Disable();
      break;
    case EM_LOAD_MODULE: {
      std::unique_ptr<ModuleBase> loaded;
      if (delivering_ && delivering_->GetParam() == param) {
        // Posted with its record: only a module handed over as a module is
        // taken; any other record is discarded with the message.
        loaded = delivering_->Take<ModuleBase>();
        if (!loaded) break;
      } else {
        loaded.reset(reinterpret_cast<ModuleBase*>(param));
      }
      LoadModule(std::move(loaded), false, true);
      break;
    }
    case EM_UNLOAD_MODULE:
      UnloadModule(*ModuleIdAt(param));
      break;
    default:
      break;
  }
}

uint32_t GameCore::GetTime() {
  uint64_t now = plat::GetClock().MonotonicMs();
  uint64_t ms = now > startMs_ ? now - startMs_ : 0;
  lastMs_ = std::max(lastMs_, ms);
  return static_cast<uint32_t>(lastMs_);
}

void GameCore::Tick() {
  std::lock_guard guard(lock_);
  if (ticking_) return;
  std::vector<Fault> faults;
  try {
    TickScope scope(*this);
    uint32_t now = GetTime();
    // Modules loaded during the walk take their first turn in the next tick;
    // modules unloaded during it lose their turn. The walk's list keeps its
    // room from tick to tick: an idle tick allocates nothing.
    tickOrder_.clear();
    for (const auto& module : modules_) tickOrder_.push_back(module.get());
    for (ModuleBase* module : tickOrder_)
      if (IsLoaded(module)) TakeTurn(*module, now, faults);
    HandleKernelMessages();
    DropUndeliverable();
  } catch (...) {
    // A guarded module disabled earlier in this walk is still reported when
    // an unguarded one's exception ends the tick.
    ReportFaults(faults);
    throw;
  }
  ReportFaults(faults);
}

void GameCore::ReportFaults(const std::vector<Fault>& faults) {
  for (const Fault& fault : faults) ReportFault(fault);
}

bool GameCore::IsLoaded(const ModuleBase* module) const {
  return std::any_of(modules_.begin(), modules_.end(), [module](const auto& m) { return m.get() == module; });
}

bool GameCore::HasModuleFor(int32_t target) const {
  return target == MODULE_ID_CORE || GetModule(target);
}

void GameCore::TakeTurn(ModuleBase& module, uint32_t now, std::vector<Fault>& faults) {
  if (!module.IsGuarded()) {
    module.CollectMessages(pending_);
    module.Tick(now);
    return;
  }
  try {
    module.CollectMessages(pending_);
    module.Tick(now);
  } catch (...) {
    module.Disable();
    faults.push_back({module.GetID(), module.GetName()});
  }
}

void GameCore::HandleKernelMessages() {
  // Kernel messages posted while these are handled wait for the next tick.
  std::vector<PostedMessage> messages = pending_.Take(MODULE_ID_CORE);
  for (PostedMessage& posted : messages) {
    {
      PayloadDelivery delivery(delivering_, posted.payload);
      OnMessage(posted.message.code, posted.message.param, posted.message.sender);
    }
    posted.payload.Reset();
  }
}

void GameCore::DropUndeliverable() {
  pending_.DropTargets([this](int32_t target) { return !HasModuleFor(target); });
}

void GameCore::ReportFault(const Fault& fault) {
  int32_t id = fault.id;
  if (SendMessage(MODULE_ID_ERROR, EM_ERROR, reinterpret_cast<intptr_t>(&id))) return;
  char text[512];
  std::snprintf(text, sizeof text, "模块:<%s>因故障关闭!", fault.name.c_str());
  ShowMessageBox(text, "", false);
  WriteDailyLog("%s", text);
}

int32_t GameCore::GetIntSetting(int32_t key) const {
  auto it = intSettings_.find(key);
  return it == intSettings_.end() ? -1 : it->second;
}

const char* GameCore::GetStringSetting(int32_t key) const {
  auto it = stringSettings_.find(key);
  return it == stringSettings_.end() ? nullptr : it->second.c_str();
}
