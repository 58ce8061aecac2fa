// The face names a rich text view's nodes refer to: 20 entries of 31 bytes
// and a terminating zero. Nodes point into the table, so an entry is never
// moved or rewritten while nodes may use it; the view empties the table
// (all but its first two, permanent, entries) only together with its nodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

class FontTable {
 public:
  static constexpr int32_t kCapacity = 20;
  static constexpr size_t kFaceBytes = 32;
  static constexpr int32_t kPermanent = 2;

  FontTable();

  // The entry among those in use equal to `face` (exactly, case counted);
  // else `face` in a new entry when one is free; else null. A face is kept
  // to 31 bytes cut on a character boundary, and found by that form.
  const char* FindOrAdd(std::string_view face);
  // Appends without searching; the new count (unchanged when full).
  int32_t Add(std::string_view face);
  // Back to the permanent entries.
  void Reset() { count_ = count_ < kPermanent ? count_ : kPermanent; }
  int32_t GetCount() const { return count_; }
  const char* GetEntry(int32_t index) const {
    return index >= 0 && index < count_ ? entries_[index] : nullptr;
  }

 private:
  char entries_[kCapacity][kFaceBytes];
  int32_t count_ = 0;
};
