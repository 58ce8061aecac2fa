// A per-thread addition to the thread's message wait, for a source of input
// that lives outside the message layer (the display's window-system events).
//
// While a source is installed on a thread, every wait of that thread for
// queue input (GetMessage, PeekMessage, MsgWaitForMultipleObjects) calls
// `pump` before it looks for input and again each time it wakes, also polls
// `fd` (when it is >= 0), and sleeps at most `maxSleepMs` between calls (for
// sources that cannot offer a descriptor for all their input). The pump
// turns what it finds into posted messages; it must not block or wait for
// messages itself. Waits that take no queue input (WaitForSingleObject, the
// wait of a cross-thread SendMessage) never call it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/msg/Deadline.h"
#include "platform/msg/Event.h"

namespace plat {

// Replaces the calling thread's source. maxSleepMs INFINITE: only the
// descriptor and the queue wake the wait.
void SetThreadWaitSource(int fd, std::function<void()> pump, uint32_t maxSleepMs = INFINITE);
void ClearThreadWaitSource();
// Changes the descriptor of the installed source (a window system connection
// may appear only once its first window exists).
void SetThreadWaitSourceFd(int fd);

// Further sources beside the one above, for a second event loop that lives on
// the same thread (an embedded browser's main loop beside the display's
// events). They behave as the first one does: each is pumped (never
// re-entered) by the waits that take queue input, its descriptor is polled,
// and the wait sleeps no longer than the smallest interval of all sources.
// Returns an id (> 0) for RemoveThreadWaitSource.
int AddThreadWaitSource(int fd, std::function<void()> pump, uint32_t maxSleepMs = INFINITE);
void RemoveThreadWaitSource(int id);

namespace detail {

// Called by the message layer's wait: runs the pumps (none re-entered), the
// descriptors to poll (appended to `fds`) and the latest time to wake for a
// pump.
void PumpThreadWaitSource();
void AppendThreadWaitSourceFds(std::vector<int>& fds);
Deadline ThreadWaitSourceWake();

}  // namespace detail

}  // namespace plat
