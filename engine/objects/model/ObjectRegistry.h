// What an engine object needs of the module that registers it (module 1002):
// the object module implements this beside ModuleBase and offers it as a
// service (ModuleBase::OfferService), and BaseObject finds it in the kernel
// when it is attached. Objects are named to the module by
// handle, never by pointer, so that a message about an object that is gone
// (a second deferred delete, a late change) finds nothing instead of freed
// memory.
#pragma once

#include <cstdint>

class BaseObject;

class ObjectRegistry {
 public:
  virtual ~ObjectRegistry() = default;

  // Registers `object`, created by `source` (whose owner it inherits), and
  // runs its OnCreate; returns that result.
  virtual int32_t AddObject(BaseObject* object, BaseObject* source) = 0;
  // The largest z of the registered objects of a layer, never below 0.
  virtual double GetMaxZ(int32_t layer) = 0;
  // The module messages objects call directly:
  //   EM_SEND_RECORD    param const MessageRecord*: delivered at once, the handler's result
  //   EM_POST_RECORD    param const MessageRecord*: copied, delivered at the next update
  //   EM_OBJECT_CHANGED param object handle: re-read its state and dirty the screen
  //   EM_DELETE_OBJECT  param object handle: remove and delete it (none: nothing)
  // The object module's ModuleBase::OnMessage is the same function.
  virtual int32_t OnMessage(int32_t code, intptr_t param, intptr_t sender) = 0;
};
