// A heap record that travels with a posted module message, whose param is
// the record's address. The record belongs to the receiver only once the post
// succeeds: the poster hands it over as a unique_ptr that is released only
// then, so a failed post leaves it with the poster. Every path that drops a
// posted message (no module takes its target, its queue overflowed, the
// receiver was unloaded, the kernel went away) discards the record, and so
// does the dispatch when the receiver's OnMessage did not take it over.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

class MessagePayload {
 public:
  MessagePayload() = default;
  // Takes the record over with its deleter, which must be stateless (the
  // default one, or a function object such as a free() caller).
  template <class T, class D>
  explicit MessagePayload(
      std::unique_ptr<T, D> record) requires std::is_empty_v<D> && std::is_default_constructible_v<D> {
    if (!record) return;
    record_ = const_cast<void*>(static_cast<const void*>(record.release()));
    discard_ = &Discard<T, D>;
    type_ = &kTypeTag<T, D>;
  }
  MessagePayload(MessagePayload&& other) noexcept
      : record_(std::exchange(other.record_, nullptr)),
        discard_(std::exchange(other.discard_, nullptr)),
        type_(std::exchange(other.type_, nullptr)) {}
  MessagePayload& operator=(MessagePayload&& other) noexcept {
    if (this != &other) {
      Reset();
      record_ = std::exchange(other.record_, nullptr);
      discard_ = std::exchange(other.discard_, nullptr);
      type_ = std::exchange(other.type_, nullptr);
    }
    return *this;
  }
  MessagePayload(const MessagePayload&) = delete;
  MessagePayload& operator=(const MessagePayload&) = delete;
  ~MessagePayload() { Reset(); }

  explicit operator bool() const { return record_ != nullptr; }
  // The value the message's param carries: the record's address (0 for none).
  intptr_t GetParam() const { return reinterpret_cast<intptr_t>(record_); }
  // True when the record was handed over as a unique_ptr<T, D>.
  template <class T, class D = std::default_delete<T>>
  bool Holds() const {
    return record_ && type_ == &kTypeTag<T, D>;
  }
  // Takes the record back out as the unique_ptr it came in; empty when the
  // payload holds none or a record of another type, which it then keeps.
  template <class T, class D = std::default_delete<T>>
  std::unique_ptr<T, D> Take() {
    if (!Holds<T, D>()) return nullptr;
    auto* record = static_cast<typename std::unique_ptr<T, D>::pointer>(record_);
    record_ = nullptr;
    discard_ = nullptr;
    type_ = nullptr;
    return std::unique_ptr<T, D>(record);
  }
  // Discards the record, if any.
  void Reset() {
    void* record = std::exchange(record_, nullptr);
    auto discard = std::exchange(discard_, nullptr);
    type_ = nullptr;
    if (record) discard(record);
  }

 private:
  template <class T, class D>
  static void Discard(void* record) {
    D()(static_cast<typename std::unique_ptr<T, D>::pointer>(record));
  }
  // One writable byte per record type: its address tells the types apart,
  // and a writable variable is never folded into another.
  template <class T, class D>
  static inline char kTypeTag = 0;

  void* record_ = nullptr;
  void (*discard_)(void*) = nullptr;
  const void* type_ = nullptr;
};

// Points a receiver's "record being delivered" at one message's record for
// the length of its handling, also when the handler throws; the slot gets its
// earlier value back (a handler may dispatch further messages).
class PayloadDelivery {
 public:
  PayloadDelivery(MessagePayload*& slot, MessagePayload& payload) : slot_(slot), outer_(slot) {
    slot = &payload;
  }
  ~PayloadDelivery() { slot_ = outer_; }
  PayloadDelivery(const PayloadDelivery&) = delete;
  PayloadDelivery& operator=(const PayloadDelivery&) = delete;

 private:
  MessagePayload*& slot_;
  MessagePayload* outer_;
};
