// A recursive lock: the owning thread may enter it again, as the program's
// code relies on when a delivery path re-takes a lock its caller holds.
#pragma once

#include <mutex>

namespace plat {

class CriticalSection {
 public:
  void lock() { mutex_.lock(); }
  void unlock() { mutex_.unlock(); }
  bool try_lock() { return mutex_.try_lock(); }

 private:
  std::recursive_mutex mutex_;
};

using CriticalSectionLock = std::lock_guard<CriticalSection>;

}  // namespace plat
