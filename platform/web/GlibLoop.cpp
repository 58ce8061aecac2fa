#include "platform/web/GlibLoop.h"

#include <gtk/gtk.h>
#include <sys/epoll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <utility>
#include <vector>

#include "platform/msg/Message.h"
#include "platform/msg/WaitSource.h"
#include "platform/web/WebParts.h"

namespace plat::web {

namespace {

// Dispatch rounds a pump runs at most before it lets the thread's own
// messages in; the wait comes back at once when GLib still has work.
constexpr int kMaxRounds = 16;
// A wake at least this often while views exist, whatever the descriptors say.
constexpr uint32_t kSafetyWakeMs = 100;

class Loop {
 public:
  bool Acquire() {
    if (owner_ == 0) {
      if (!gtk_init_check(nullptr, nullptr)) {
        Log("GTK could not start: no display (DISPLAY=%s)", g_getenv("DISPLAY") ? g_getenv("DISPLAY") : "");
        return false;
      }
      owner_ = GetCurrentThreadId();
    } else if (owner_ != GetCurrentThreadId()) {
      Log("web views belong to the thread that made the first one");
      return false;
    }
    if (users_++ == 0 && !Install()) {
      users_ = 0;
      return false;
    }
    return true;
  }

  void Release() {
    if (users_ == 0 || --users_ > 0) return;
    // GLib's pending work (the web processes' goodbyes) runs once more.
    Pump();
    Uninstall();
  }

  int AddHook(std::function<void()> after) {
    hooks_.emplace_back(++nextHook_, std::move(after));
    return nextHook_;
  }
  void RemoveHook(int id) {
    for (auto it = hooks_.begin(); it != hooks_.end(); ++it) {
      if (it->first == id) {
        hooks_.erase(it);
        return;
      }
    }
  }

 private:
  bool Install() {
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    timer_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (epoll_ < 0 || timer_ < 0) {
      Log("GLib loop: no epoll or timer descriptor (errno %d)", errno);
      Uninstall();
      return false;
    }
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = timer_;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, timer_, &ev);
    source_ = AddThreadWaitSource(
        epoll_, [this] { Pump(); }, kSafetyWakeMs);
    return true;
  }

  void Uninstall() {
    if (source_) RemoveThreadWaitSource(source_);
    source_ = 0;
    if (timer_ >= 0) close(timer_);
    if (epoll_ >= 0) close(epoll_);
    timer_ = epoll_ = -1;
    watched_.clear();
  }

  void Pump() {
    if (epoll_ < 0) return;
    uint64_t expirations;
    while (read(timer_, &expirations, sizeof expirations) == static_cast<ssize_t>(sizeof expirations)) {
    }
    GMainContext* context = g_main_context_default();
    if (!g_main_context_acquire(context)) return;
    gint timeout = -1;
    bool busy = true;
    for (int round = 0; round < kMaxRounds && busy; ++round) {
      gint priority = 0;
      g_main_context_prepare(context, &priority);
      gint n = 0;
      for (;;) {
        n = g_main_context_query(context, priority, &timeout, fds_.data(), static_cast<gint>(fds_.size()));
        if (n <= static_cast<gint>(fds_.size())) break;
        fds_.resize(static_cast<size_t>(n));
      }
      for (gint i = 0; i < n; ++i) fds_[i].revents = 0;
      if (n > 0) g_poll(fds_.data(), static_cast<guint>(n), 0);
      busy = g_main_context_check(context, priority, fds_.data(), n);
      if (busy) g_main_context_dispatch(context);
      if (!busy) Watch(n);
    }
    g_main_context_release(context);
    // Still work to do after the last round: come back at once.
    ArmTimer(busy ? 0 : timeout);
    const auto hooks = hooks_;
    for (const auto& [id, hook] : hooks) hook();
  }

  // The epoll set follows GLib's descriptors of the last query.
  void Watch(gint n) {
    std::map<int, uint32_t> want;
    for (gint i = 0; i < n; ++i) want[fds_[i].fd] |= static_cast<uint32_t>(fds_[i].events);
    for (auto it = watched_.begin(); it != watched_.end();) {
      if (!want.count(it->first)) {
        epoll_ctl(epoll_, EPOLL_CTL_DEL, it->first, nullptr);
        it = watched_.erase(it);
      } else {
        ++it;
      }
    }
    for (const auto& [fd, events] : want) {
      if (fd == timer_) continue;
      auto it = watched_.find(fd);
      if (it != watched_.end() && it->second == events) continue;
      epoll_event ev{};
      ev.events = events;
      ev.data.fd = fd;
      // A descriptor that was closed and reused is no longer in the set
      // (MOD fails), one the set still holds cannot be added again.
      if (it != watched_.end()) {
        if (epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &ev) != 0 && errno == ENOENT)
          epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev);
      } else if (epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev) != 0 && errno == EEXIST) {
        epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &ev);
      }
      watched_[fd] = events;
    }
  }

  // timeoutMs < 0: no time-out (disarmed); 0: as soon as possible.
  void ArmTimer(gint timeoutMs) {
    itimerspec when{};
    if (timeoutMs >= 0) {
      const long ns = timeoutMs == 0 ? 1 : static_cast<long>(timeoutMs) * 1000000L;
      when.it_value.tv_sec = ns / 1000000000L;
      when.it_value.tv_nsec = ns % 1000000000L;
    }
    timerfd_settime(timer_, 0, &when, nullptr);
  }

  std::atomic<DWORD> owner_ = 0;
  int users_ = 0;
  int source_ = 0;
  int epoll_ = -1;
  int timer_ = -1;
  std::vector<GPollFD> fds_ = std::vector<GPollFD>(16);
  std::map<int, uint32_t> watched_;
  std::vector<std::pair<int, std::function<void()>>> hooks_;
  int nextHook_ = 0;
};

Loop& TheLoop() {
  static Loop* loop = new Loop;  // lives as long as GTK, which never ends
  return *loop;
}

}  // namespace

bool AcquireGtk() {
  return TheLoop().Acquire();
}
void ReleaseGtk() {
  TheLoop().Release();
}
int AddPumpHook(std::function<void()> after) {
  return TheLoop().AddHook(std::move(after));
}
void RemovePumpHook(int id) {
  TheLoop().RemoveHook(id);
}

}  // namespace plat::web
