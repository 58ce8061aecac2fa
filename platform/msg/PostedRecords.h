// Heap records that travel with a posted message. They belong to the
// receiver once the post succeeds and stay with the sender when it fails: the
// helpers take the records as unique_ptrs and release them only on success,
// so a failed post frees them through the sender's own pointers. A message
// that is posted but never retrieved frees them as well.
#pragma once

#include <memory>

#include "platform/msg/Message.h"

namespace plat {

namespace detail {

template <class W, class WD, class L, class LD>
void DiscardRecords(WPARAM wParam, LPARAM lParam) {
  std::unique_ptr<W, WD> w(reinterpret_cast<W*>(wParam));
  std::unique_ptr<L, LD> l(reinterpret_cast<L*>(lParam));
}

template <class W, class WD, class L, class LD, class PostFn>
bool PostRecords(PostFn post, std::unique_ptr<W, WD>& w, std::unique_ptr<L, LD>& l) {
  if (!post(reinterpret_cast<WPARAM>(w.get()), reinterpret_cast<LPARAM>(l.get()),
            &DiscardRecords<W, WD, L, LD>))
    return false;
  w.release();
  l.release();
  return true;
}

}  // namespace detail

template <class W, class WD, class L, class LD>
bool PostMessageWithRecords(HWND wnd, UINT msg, std::unique_ptr<W, WD>& w, std::unique_ptr<L, LD>& l) {
  return detail::PostRecords(
      [&](WPARAM wp, LPARAM lp, DiscardProc discard) { return PostMessage(wnd, msg, wp, lp, discard); }, w,
      l);
}

template <class W, class WD, class L, class LD>
bool PostThreadMessageWithRecords(DWORD threadId, UINT msg, std::unique_ptr<W, WD>& w,
                                  std::unique_ptr<L, LD>& l) {
  return detail::PostRecords(
      [&](WPARAM wp, LPARAM lp, DiscardProc discard) {
        return PostThreadMessage(threadId, msg, wp, lp, discard);
      },
      w, l);
}

// The receiver's side: takes over a record that came with a message.
template <class T, class D = std::default_delete<T>>
std::unique_ptr<T, D> AdoptRecord(uintptr_t param) {
  return std::unique_ptr<T, D>(reinterpret_cast<T*>(param));
}

}  // namespace plat
