// Xvfb for the display and host tests, under the names they know it by: the
// shared Xvfb peer, started on a display number it picks itself and stopped
// when the object goes.
#pragma once

#include <unistd.h>

#include <string>

#include "tests/peers/XvfbServer.h"

namespace plat::testing {

constexpr const char* kXvfb = peers::XvfbServer::kProgram;

class XServer : public peers::XvfbServer {
 public:
  const std::string& name() const { return Name(); }
};

}  // namespace plat::testing
