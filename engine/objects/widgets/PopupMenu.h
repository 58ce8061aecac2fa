// A vertical menu of text items in a bordered canvas. Its owner adds the
// items (each with the record it sends when clicked), shows it somewhere
// and gives it the keyboard focus; the menu hides itself as soon as the
// focus goes elsewhere, so a click anywhere outside it dismisses it. The
// items live and die with the menu.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/model/Control.h"

class Canvas;
class MenuItem;

// The link of an item to its menu: it moves, shows, hides, repaints and
// stacks with the menu. The link does not delete it; the menu deletes its
// items itself when it goes.
inline constexpr uint32_t kMenuItemLink = LINK_INVALIDATE | LINK_Z | LINK_MOVE | LINK_SHOW | LINK_HIDE;
static_assert(kMenuItemLink == 0x198020);

class PopupMenu : public Control {
 public:
  // Deletes the items still registered.
  ~PopupMenu() override;

  // The body: a canvas of one item's size in the back colour, topmost; the
  // menu can take the focus and hides when it loses it.
  virtual void Create(int32_t itemWidth, int32_t itemHeight, int32_t fontSize, uint32_t backColour);
  // Appends an item (black on white, then drawn in `textColour`) sending
  // `click` when clicked, and lays the menu out again. Null when the menu
  // is not registered.
  virtual MenuItem* AddItem(const char* text, const MessageRecord* click, uint32_t textColour);
  // Enables or disables every item whose click record has that target and
  // message.
  virtual void EnableItem(int32_t target, int32_t message, bool enabled);
  // Sizes the body to the items and stacks them from its top; a menu
  // without items hides.
  virtual void Layout();
  virtual MenuItem* GetItemAt(int32_t index);
  // The first item whose whole text equals `text` byte for byte.
  virtual MenuItem* FindItemByText(const char* text);

  // What an owner does to open the menu: shows it with its top-left corner
  // at (left, top), above every other topmost object, and gives it the
  // keyboard focus.
  void ShowAt(int32_t left, int32_t top);
  int32_t GetItemCount();
  Canvas* GetCanvas();
  int32_t GetItemWidth() const { return itemWidth_; }
  int32_t GetItemHeight() const { return itemHeight_; }
  int32_t GetMargin() const { return margin_; }

 private:
  // The items still registered, in insertion order; handles of items
  // deleted by someone else are dropped.
  std::vector<MenuItem*> LiveItems();

  int32_t itemWidth_ = 0;
  int32_t itemHeight_ = 0;
  int32_t fontSize_ = 12;
  int32_t margin_ = 2;
  std::vector<int32_t> items_;  // handles, in insertion order
};
