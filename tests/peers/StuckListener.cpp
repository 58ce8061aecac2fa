#include "tests/peers/StuckListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "tests/peers/Loopback.h"

namespace peers {

StuckListener::StuckListener() {
  // With a backlog of 0 the queue holds one connection; the next attempts
  // fill it for good, since nobody accepts.
  listener_ = ListenOnLoopback(0, &port_);
  sockaddr_in addr = LoopbackAddress(port_);
  for (int i = 0; i < 3; ++i) {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    fillers_.push_back(s);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

StuckListener::~StuckListener() {
  for (int s : fillers_) close(s);
  close(listener_);
}

}  // namespace peers
