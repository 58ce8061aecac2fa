// A top-level view: the frame's main scene, the side bar and the table views
// derive from it. It keeps the rectangle it lays itself out in; the host
// window sets it after the engine starts and after every resize, and a
// derived scene arranges its children inside it in Layout. OnStart runs
// once, when the application reports that its start-up is complete.
#pragma once

#include "engine/objects/model/ObjectApi.h"
#include "platform/base/Types.h"

class Scene : public ObjectApi {
 public:
  // Places the children inside the layout rectangle; empty here.
  virtual void Layout() {}
  // The application has finished starting; empty here.
  virtual void OnStart() {}
  // A copy-data record the host window received; empty here.
  virtual void OnCopyData(const void* /*record*/) {}
  // Stores the rectangle and lays the scene out, also when it is unchanged.
  virtual void SetLayoutRect(const plat::RECT* rect);
  virtual void GetLayoutRect(plat::RECT* out) const;

 private:
  plat::RECT layoutRect_{};
};
