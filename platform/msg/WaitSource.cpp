#include "platform/msg/WaitSource.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace plat {

namespace {

struct ThreadSource {
  int id = 0;  // 0 for the first source, set with SetThreadWaitSource
  int fd = -1;
  std::function<void()> pump;
  uint32_t maxSleepMs = INFINITE;
  bool pumping = false;
};

struct ThreadSources {
  ThreadSource first;
  // Shared so that a pump that removes its own source (or another one) while
  // it runs leaves the running one whole.
  std::vector<std::shared_ptr<ThreadSource>> more;
  int nextId = 1;
};

thread_local ThreadSources t_sources;

void RunPump(ThreadSource& s) {
  if (!s.pump || s.pumping) return;
  s.pumping = true;
  // A copy, so that the pump may replace or clear the source while it runs.
  std::function<void()> pump = s.pump;
  pump();
  s.pumping = false;
}

}  // namespace

void SetThreadWaitSource(int fd, std::function<void()> pump, uint32_t maxSleepMs) {
  t_sources.first.fd = fd;
  t_sources.first.pump = std::move(pump);
  t_sources.first.maxSleepMs = maxSleepMs;
}

void ClearThreadWaitSource() {
  t_sources.first.fd = -1;
  t_sources.first.pump = nullptr;
  t_sources.first.maxSleepMs = INFINITE;
}

void SetThreadWaitSourceFd(int fd) {
  t_sources.first.fd = fd;
}

int AddThreadWaitSource(int fd, std::function<void()> pump, uint32_t maxSleepMs) {
  auto s = std::make_shared<ThreadSource>();
  s->id = t_sources.nextId++;
  s->fd = fd;
  s->pump = std::move(pump);
  s->maxSleepMs = maxSleepMs;
  t_sources.more.push_back(s);
  return s->id;
}

void RemoveThreadWaitSource(int id) {
  auto& more = t_sources.more;
  more.erase(std::remove_if(more.begin(), more.end(), [id](const auto& s) { return s->id == id; }),
             more.end());
}

namespace detail {

void PumpThreadWaitSource() {
  RunPump(t_sources.first);
  if (t_sources.more.empty()) return;
  std::vector<std::shared_ptr<ThreadSource>> more = t_sources.more;
  for (const auto& s : more) RunPump(*s);
}

void AppendThreadWaitSourceFds(std::vector<int>& fds) {
  if (t_sources.first.pump && t_sources.first.fd >= 0) fds.push_back(t_sources.first.fd);
  for (const auto& s : t_sources.more)
    if (s->pump && s->fd >= 0) fds.push_back(s->fd);
}

Deadline ThreadWaitSourceWake() {
  Deadline wake = t_sources.first.pump ? Deadline::After(t_sources.first.maxSleepMs) : Deadline::Never();
  for (const auto& s : t_sources.more)
    if (s->pump) wake = wake.Min(Deadline::After(s->maxSleepMs));
  return wake;
}

}  // namespace detail

}  // namespace plat
