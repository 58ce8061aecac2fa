// A window procedure for tests that writes down the messages it gets.
#pragma once

#include <algorithm>
#include <functional>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/display/Display.h"
#include "platform/display/WindowMessages.h"

namespace plat::testing {

struct Got {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  uint32_t at;  // GetTickCount when it was handled
};

class Recorder {
 public:
  // Extra handling after the message is written down (the default handling
  // of display messages unless replaced).
  std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> then = DefDisplayProc;

  WindowProc Proc() {
    return [this](HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
      got.push_back({msg, wParam, lParam, GetTickCount()});
      return then ? then(wnd, msg, wParam, lParam) : 0;
    };
  }
  std::vector<Got> Only(std::initializer_list<UINT> kinds) const {
    std::vector<Got> out;
    for (const Got& g : got)
      if (std::find(kinds.begin(), kinds.end(), g.msg) != kinds.end()) out.push_back(g);
    return out;
  }
  std::vector<UINT> Kinds(std::initializer_list<UINT> kinds) const {
    std::vector<UINT> out;
    for (const Got& g : Only(kinds)) out.push_back(g.msg);
    return out;
  }
  int Count(UINT kind) const {
    return static_cast<int>(
        std::count_if(got.begin(), got.end(), [&](const Got& g) { return g.msg == kind; }));
  }
  std::vector<Got> got;
};

}  // namespace plat::testing
