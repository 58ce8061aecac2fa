// Which link object each link's text belongs to: the first node of the
// link's text (flagged TN_LINK_FIRST) to the handle of its UrlLink. Ordered
// by node, unique keys; the last position found is remembered, since the
// pointer tends to stay on one link for many moves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

struct TextNode;

class LinkMap {
 public:
  LinkMap() = default;
  LinkMap(const LinkMap&) = delete;
  LinkMap& operator=(const LinkMap&) = delete;

  // Adds the entry unless the node is already a key.
  void Register(const TextNode* first, int32_t handle);
  // The handle registered for the node, 0 for none.
  int32_t Find(const TextNode* first) const;
  // Removes the node's entry; the handle it had, 0 for none.
  int32_t Remove(const TextNode* first);
  void Clear();
  size_t GetSize() const { return links_.size(); }
  // Every registered handle, in key order.
  template <typename F>
  void ForEachHandle(F&& visit) const {
    for (const auto& [node, handle] : links_) visit(handle);
  }

 private:
  using Map = std::map<const TextNode*, int32_t>;
  Map links_;
  mutable Map::const_iterator cached_ = links_.end();
};
