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

namespace detail {

// Called by the message layer's wait: runs the pump (never re-entered), the
// descriptor to poll (-1 for none) and the latest time to wake for the pump.
void PumpThreadWaitSource();
int ThreadWaitSourceFd();
Deadline ThreadWaitSourceWake();

}  // namespace detail

}  // namespace plat
