#include "platform/msg/WaitSource.h"

#include <utility>

namespace plat {

namespace {

struct ThreadSource {
  int fd = -1;
  std::function<void()> pump;
  uint32_t maxSleepMs = INFINITE;
  bool pumping = false;
};

thread_local ThreadSource t_source;

}  // namespace

void SetThreadWaitSource(int fd, std::function<void()> pump, uint32_t maxSleepMs) {
  t_source.fd = fd;
  t_source.pump = std::move(pump);
  t_source.maxSleepMs = maxSleepMs;
}

void ClearThreadWaitSource() {
  t_source.fd = -1;
  t_source.pump = nullptr;
  t_source.maxSleepMs = INFINITE;
}

void SetThreadWaitSourceFd(int fd) {
  t_source.fd = fd;
}

namespace detail {

void PumpThreadWaitSource() {
  if (!t_source.pump || t_source.pumping) return;
  t_source.pumping = true;
  // A copy, so that the pump may replace or clear the source while it runs.
  std::function<void()> pump = t_source.pump;
  pump();
  t_source.pumping = false;
}

int ThreadWaitSourceFd() {
  return t_source.pump ? t_source.fd : -1;
}

Deadline ThreadWaitSourceWake() {
  if (!t_source.pump) return Deadline::Never();
  return Deadline::After(t_source.maxSleepMs);
}

}  // namespace detail

}  // namespace plat
