// GTK and its GLib main loop, run inside the message waits of the thread that
// started it (the UI thread), never on a thread of their own.
//
// GLib's descriptors are gathered into one epoll descriptor, and GLib's next
// time-out arms a timerfd in the same set, so the thread's wait (WaitSource.h)
// sleeps on that one descriptor and wakes exactly when GLib has work; each
// wake runs GLib's prepare / query / check / dispatch cycle without blocking.
#pragma once

#include <cstdint>
#include <functional>

namespace plat::web {

// Starts GTK on the calling thread the first time (false when there is no
// display or another thread started it) and counts a user; the loop is pumped
// by the thread's waits while it has users.
bool AcquireGtk();
void ReleaseGtk();
// Runs `after` at the end of every pump, once GLib's work is done (the views
// send their frames there). Returns an id for RemovePumpHook.
int AddPumpHook(std::function<void()> after);
void RemovePumpHook(int id);

}  // namespace plat::web
