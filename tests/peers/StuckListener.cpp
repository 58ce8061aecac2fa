#include "tests/peers/StuckListener.h"

#include <thread>

#include "tests/peers/Loopback.h"

namespace peers {

StuckListener::StuckListener() {
  // With a backlog of 0 the queue holds one connection; the next attempts
  // fill it for good, since nobody accepts.
  listener_ = ListenOnLoopback(0, &port_);
  for (int i = 0; i < 3; ++i) fillers_.push_back(StartLoopbackConnect(port_));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

StuckListener::~StuckListener() {
  for (int s : fillers_) CloseSocket(s);
  CloseSocket(listener_);
}

}  // namespace peers
