/*
 * Fills fixed slots of font names in order; the count alone says which are in use.
 */
#include "engine/objects/richtext/FontTable.h"

#include <cstring>

#include "platform/text/Gbk.h"

FontTable::FontTable() {
  std::memset(entries_, 0, sizeof(entries_));
}

const char* FontTable::FindOrAdd(std::string_view face) {
  // Entries hold the cut form, so the search must use it too, or a long name would miss its own
  // entry.
  const std::string_view kept = face.substr(0, plat::GbkCutLength(face, kFaceBytes - 1));
  for (int32_t i = 0; i < count_; ++i) {
    if (kept == entries_[i]) return entries_[i];
  }
  if (count_ >= kCapacity) return nullptr;
  plat::CopyGbk(entries_[count_], kFaceBytes, kept);
  return entries_[count_++];
}

int32_t FontTable::Add(std::string_view face) {
  if (count_ >= kCapacity) return count_;
  plat::CopyGbk(entries_[count_], kFaceBytes, face);
  return ++count_;
}
