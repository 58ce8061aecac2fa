/*
 * Builds a menu whose body canvas is sized to its items. Items are kept as handles, and each
 * operation first asks LiveItems for those that still exist. Create has to come first, since
 * AddItem, Layout and ShowAt need the body; AddItem lays the menu out again each time, and ShowAt
 * uses the size that results.
 */
#include "engine/objects/widgets/PopupMenu.h"

#include <cstring>

#include "engine/objects/model/ObjectRegistry.h"
#include "engine/objects/views/Canvas.h"
#include "engine/objects/widgets/MenuItem.h"
#include "engine/objects/widgets/WidgetServices.h"

// Items are deleted by handle through the registry, so an unregistered menu has nothing to do
// here.
PopupMenu::~PopupMenu() {
  if (!IsRegistered()) return;
  for (int32_t handle : items_) GetRegistry()->OnMessage(EM_DELETE_OBJECT, handle, 0);
}

void PopupMenu::Create(int32_t itemWidth, int32_t itemHeight, int32_t fontSize, uint32_t backColour) {
  itemWidth_ = itemWidth;
  itemHeight_ = itemHeight;
  fontSize_ = fontSize;
  Canvas* body = CreateCanvas(itemWidth, itemHeight, backColour);
  if (!body) return;
  SetBody(body, LINK_BODY);
  // Focus and the focus subscription go to the body, which takes the clicks.
  SetFocusable(true);
  AddHandler(EV_FOCUS_LOST, GetHandle(), EV_HIDE);
  MakeTopmost();
}

Canvas* PopupMenu::GetCanvas() {
  BaseObject* body = GetBody();
  return body == this ? nullptr : dynamic_cast<Canvas*>(body);
}

// One pass both drops the dead handles and collects the live pointers. Callers fetch the list
// afresh instead of storing it, as an item may be deleted between calls.
std::vector<MenuItem*> PopupMenu::LiveItems() {
  std::vector<MenuItem*> live;
  std::erase_if(items_, [&](int32_t handle) {
    MenuItem* item = FindPart<MenuItem>(*this, handle);
    if (item) live.push_back(item);
    return item == nullptr;
  });
  return live;
}

MenuItem* PopupMenu::AddItem(const char* text, const MessageRecord* click, uint32_t textColour) {
  if (!GetCanvas()) return nullptr;
  auto* item = new MenuItem();
  if (!RegisterObject(item)) {
    delete item;
    return nullptr;
  }
  item->Create(text, itemWidth_, itemHeight_, fontSize_, 0xffffff, 0x000000, click);
  // Slightly above the menu, so the item is in front of the body.
  item->SetZ(GetZ() + 0.01);
  item->SetTextColour(textColour);
  AddChild(item, kMenuItemLink);
  // An item added to a menu on screen shows with it.
  if (IsVisible()) item->Show();
  items_.push_back(item->GetHandle());
  Layout();
  return item;
}

void PopupMenu::EnableItem(int32_t target, int32_t message, bool enabled) {
  // Items are found by the record they send when clicked.
  for (MenuItem* item : LiveItems()) {
    const MessageRecord& click = item->GetClickRecord();
    if (click.target == target && click.message == message) item->SetEnabled(enabled);
  }
}

void PopupMenu::Layout() {
  const std::vector<MenuItem*> items = LiveItems();
  Canvas* body = GetCanvas();
  if (items.empty() || !body) {
    Hide();
    Invalidate();
    return;
  }
  const int32_t n = static_cast<int32_t>(items.size());
  // Three items of 100 x 20 with a margin of 2 give a body of 104 x 64.
  const int32_t width = itemWidth_ + 2 * margin_, height = n * itemHeight_ + 2 * margin_;
  body->ResizeBuffer(width, height);
  body->SetSize(width, height);
  body->Clear();
  body->DrawBorder(0x000000, 1);
  body->Invalidate();
  // Read after the resize, because the edges depend on the new size.
  const double left = body->GetLeft(), top = body->GetTop();
  for (int32_t k = 0; k < n; ++k) {
    // Positions are centres. With left and top at 10 and items of 100 x 20, the first item is
    // centred at (62, 22) and the second at (62, 42).
    const int32_t x = static_cast<int32_t>(left + (itemWidth_ + 1) / 2 + margin_);
    const int32_t y = static_cast<int32_t>(top + (itemHeight_ + 1) / 2 + margin_ + k * itemHeight_);
    items[k]->SetPosition(x, y);
    items[k]->Invalidate();
  }
}

MenuItem* PopupMenu::GetItemAt(int32_t index) {
  const std::vector<MenuItem*> items = LiveItems();
  return index >= 0 && index < static_cast<int32_t>(items.size()) ? items[index] : nullptr;
}

MenuItem* PopupMenu::FindItemByText(const char* text) {
  if (!text) return nullptr;
  for (MenuItem* item : LiveItems())
    if (item->GetText() == text) return item;
  return nullptr;
}

int32_t PopupMenu::GetItemCount() {
  return static_cast<int32_t>(LiveItems().size());
}

void PopupMenu::ShowAt(int32_t left, int32_t top) {
  Canvas* body = GetCanvas();
  if (!body) return;
  // Turns the wanted corner into the centre that SetPosition takes.
  SetPosition(left + body->GetWidth() / 2, top + body->GetHeight() / 2);
  // AddZ takes a difference: with the highest z at 7 and the menu at 3, adding 5 brings it to 8.
  // The items follow through LINK_Z.
  if (ObjectModule* module = GetObjectModule()) AddZ(module->GetMaxZ(GetLayer()) + 1 - GetZ());
  Show();
  Invalidate();
  SetFocus(body->GetHandle());
}
