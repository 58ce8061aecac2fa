/*
 * Ties a node to a handle and remembers the last hit, so asking again for the same node skips the
 * search.
 */
#include "engine/objects/richtext/LinkMap.h"

void LinkMap::Register(const TextNode* first, int32_t handle) {
  links_.emplace(first, handle);
}

int32_t LinkMap::Find(const TextNode* first) const {
  if (cached_ != links_.end() && cached_->first == first) return cached_->second;
  const auto found = links_.find(first);
  if (found == links_.end()) return 0;
  cached_ = found;
  return found->second;
}

int32_t LinkMap::Remove(const TextNode* first) {
  const auto found = links_.find(first);
  if (found == links_.end()) return 0;
  // The remembered position must go before the erase, which would leave it dangling for Find.
  if (cached_ == found) cached_ = links_.end();
  const int32_t handle = found->second;
  links_.erase(found);
  return handle;
}

void LinkMap::Clear() {
  links_.clear();
  cached_ = links_.end();
}
