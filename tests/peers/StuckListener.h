// A loopback listener whose accept queue is full, so that a further connect
// to it gets no answer and hangs until its time-out.
#pragma once

#include <cstdint>
#include <vector>

namespace peers {

class StuckListener {
 public:
  StuckListener();
  ~StuckListener();
  StuckListener(const StuckListener&) = delete;
  StuckListener& operator=(const StuckListener&) = delete;
  uint16_t port() const { return port_; }

 private:
  int listener_ = -1;
  uint16_t port_ = 0;
  std::vector<int> fillers_;
};

}  // namespace peers
