// Popup menus: their size and the places of their items, finding and
// enabling items, the item looks, and a menu opened, walked with the
// pointer, clicked and dismissed under scripted input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/objects/views/Canvas.h"
#include "engine/objects/widgets/Button.h"
#include "engine/objects/widgets/MenuItem.h"
#include "engine/objects/widgets/PopupMenu.h"
#include "tests/engine/objects/widgets/WidgetTestKit.h"

namespace {

using namespace widgettest;

constexpr int32_t kFirst = 7301, kSecond = 7302, kThird = 7303;
constexpr int32_t kItemW = 100, kItemH = 20, kLeft = 200, kTop = 100;

class PopupMenuTest : public WidgetTest {
 protected:
  PopupMenu* MakeMenu(int items = 3) {
    PopupMenu* menu = Make<PopupMenu>();
    menu->Create(kItemW, kItemH, 12, 0xFFFFFF);
    const char* texts[] = {"查看资料", "加为好友", "踢出"};
    const int32_t messages[] = {kFirst, kSecond, kThird};
    for (int i = 0; i < items; ++i) {
      MessageRecord click;
      EXPECT_NE(menu->AddItem(texts[i], MakeMessage(&click, scene_->GetHandle(), messages[i], i), 0x000000),
                nullptr);
    }
    return menu;
  }
  // The centre of item k of a menu opened at (kLeft, kTop).
  static int32_t ItemX() { return kLeft + 2 + kItemW / 2; }
  static int32_t ItemY(int k) { return kTop + 2 + k * kItemH + kItemH / 2; }
  std::vector<int32_t> Clicked() const {
    std::vector<int32_t> out;
    for (const Received& r : scene_->received)
      if (r.record.message >= kFirst && r.record.message <= kThird) out.push_back(r.record.message);
    return out;
  }
};

TEST_F(PopupMenuTest, TheBodyHoldsTheItemsStackedInsideItsMargin) {
  PopupMenu* menu = MakeMenu();
  Canvas* body = menu->GetCanvas();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->GetPixelWidth(), 104);
  EXPECT_EQ(body->GetPixelHeight(), 64);
  EXPECT_EQ(menu->GetWidth(), 104);
  EXPECT_EQ(menu->GetHeight(), 64);
  menu->ShowAt(kLeft, kTop);
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    MenuItem* item = menu->GetItemAt(k);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetX(), kLeft + (kItemW + 1) / 2 + 2);
    EXPECT_EQ(item->GetY(), kTop + (kItemH + 1) / 2 + 2 + k * kItemH);
    EXPECT_EQ(item->GetWidth(), kItemW);
    EXPECT_TRUE(item->IsVisible());
  }
  Settle();
  // The black frame of the body shows around the items.
  EXPECT_EQ(Pixel(kLeft, kTop), Over(Rgb(0, 0, 0), kBackgroundPixel));
  EXPECT_EQ(Pixel(kLeft + 103, kTop + 63), Over(Rgb(0, 0, 0), kBackgroundPixel));
  SaveWindow("widget_popup_menu.png");
}

TEST_F(PopupMenuTest, ItemsAreFoundByPlaceAndByTheirWholeText) {
  PopupMenu* menu = MakeMenu();
  EXPECT_EQ(menu->GetItemCount(), 3);
  EXPECT_EQ(menu->GetItemAt(3), nullptr);
  EXPECT_EQ(menu->GetItemAt(-1), nullptr);
  EXPECT_EQ(menu->FindItemByText("加为好友"), menu->GetItemAt(1));
  EXPECT_EQ(menu->FindItemByText("加为"), nullptr);
  EXPECT_EQ(menu->FindItemByText("加为好友吗"), nullptr);
  EXPECT_EQ(menu->FindItemByText(nullptr), nullptr);
  // An item deleted by someone else is no longer counted; the others close
  // up at the next layout.
  objects_->RemoveObject(menu->GetItemAt(1)->GetHandle());
  EXPECT_EQ(menu->GetItemCount(), 2);
  menu->Layout();
  EXPECT_EQ(menu->GetCanvas()->GetPixelHeight(), 2 * kItemH + 4);
  EXPECT_EQ(menu->FindItemByText("踢出"), menu->GetItemAt(1));
}

TEST_F(PopupMenuTest, AMenuWithoutItemsHides) {
  PopupMenu* menu = MakeMenu(0);
  menu->Show();
  menu->Layout();
  EXPECT_FALSE(menu->IsVisible());
}

// Items are enabled and disabled by the record they send when clicked.
TEST_F(PopupMenuTest, EnableItemFindsItemsByTheirClickRecord) {
  PopupMenu* menu = MakeMenu();
  menu->EnableItem(scene_->GetHandle(), kSecond, false);
  EXPECT_TRUE(menu->GetItemAt(0)->IsActive());
  EXPECT_FALSE(menu->GetItemAt(1)->IsActive());
  EXPECT_EQ(menu->GetItemAt(1)->GetLook(), LOOK_DISABLED);
  EXPECT_DOUBLE_EQ(menu->GetItemAt(1)->GetCanvas()->GetAlpha(), 0.3);
  // Another target with the same message matches nothing.
  menu->EnableItem(scene_->GetHandle() + 1000, kFirst, false);
  EXPECT_TRUE(menu->GetItemAt(0)->IsActive());
  menu->EnableItem(scene_->GetHandle(), kSecond, true);
  EXPECT_TRUE(menu->GetItemAt(1)->IsActive());
  EXPECT_DOUBLE_EQ(menu->GetItemAt(1)->GetCanvas()->GetAlpha(), 1.0);
}

// The hover look is bold text on a blue tint in a rosy border; the pressed
// look inverts what the canvas shows.
TEST_F(PopupMenuTest, TheItemLooksAreTheMenusOwn) {
  PopupMenu* menu = MakeMenu();
  MenuItem* item = menu->GetItemAt(0);
  Canvas& canvas = *item->GetCanvas();
  item->DrawState(LOOK_HOVER);
  // White tinted towards blue (COLORREF 0xff0000) by a fifth: a = 51,
  // c = (c x 204 + t x 51) >> 8.
  const uint32_t tinted = Rgb((255 * 204) >> 8, (255 * 204) >> 8, (255 * 204 + 255 * 51) >> 8);
  EXPECT_EQ(PixelOf(canvas.GetPixelColour(5, 2)), tinted);
  EXPECT_EQ(canvas.GetPixelColour(0, 0), kMenuItemHoverBorder);
  EXPECT_EQ(canvas.GetPixelColour(kItemW - 1, kItemH - 1), kMenuItemHoverBorder);
  std::vector<uint32_t> hover;
  for (int y = 0; y < kItemH; ++y)
    for (int x = 0; x < kItemW; ++x) hover.push_back(canvas.GetPixelColour(x, y));
  item->DrawState(LOOK_PRESSED);
  int wrong = 0;
  for (int y = 0; y < kItemH; ++y)
    for (int x = 0; x < kItemW; ++x)
      wrong += canvas.GetPixelColour(x, y) != (~hover[size_t(y) * kItemW + x] & 0xFFFFFF);
  EXPECT_EQ(wrong, 0);
  item->DrawState(LOOK_NORMAL);
  EXPECT_EQ(canvas.GetPixelColour(0, 0), 0xFFFFFFu);
}

// Opened, walked with the pointer (each item lights up in turn), an item
// clicked, then dismissed by a press anywhere else.
TEST_F(PopupMenuTest, AnOpenMenuFollowsThePointerSendsTheClickedItemAndHidesWhenTheFocusLeaves) {
  PopupMenu* menu = MakeMenu();
  menu->ShowAt(kLeft, kTop);
  Settle();
  EXPECT_EQ(input_->GetInputState().focused, menu->GetCanvas()->GetHandle());
  for (int k : {0, 1, 2, 1}) {
    SCOPED_TRACE(k);
    Move(ItemX(), ItemY(k));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(menu->GetItemAt(i)->GetLook(), i == k ? LOOK_HOVER : LOOK_NORMAL);
    // The hover border shows on the screen.
    EXPECT_EQ(Pixel(ItemX() - kItemW / 2, ItemY(k)), Over(PixelOf(kMenuItemHoverBorder), kBackgroundPixel));
  }
  SaveWindow("widget_popup_menu_hover.png");
  Press(ItemX(), ItemY(1));
  EXPECT_EQ(menu->GetItemAt(1)->GetLook(), LOOK_PRESSED);
  Release(ItemX(), ItemY(1));
  EXPECT_EQ(Clicked(), std::vector<int32_t>{kSecond});
  EXPECT_EQ(scene_->Of(kSecond).at(0).record.p1, 1);
  // A click inside the menu keeps it open.
  EXPECT_TRUE(menu->IsVisible());
  // A disabled item takes no click.
  menu->EnableItem(scene_->GetHandle(), kThird, false);
  Click(ItemX(), ItemY(2));
  EXPECT_EQ(Clicked(), std::vector<int32_t>{kSecond});
  EXPECT_TRUE(menu->IsVisible());
  // A press elsewhere takes the focus away: the menu hides, items and all.
  Click(500, 400);
  EXPECT_FALSE(menu->IsVisible());
  EXPECT_FALSE(menu->GetItemAt(0)->IsVisible());
  EXPECT_EQ(Pixel(ItemX(), ItemY(0)), kBackgroundPixel);
}

TEST_F(PopupMenuTest, DeletingTheMenuDeletesItsItems) {
  PopupMenu* menu = MakeMenu();
  std::vector<int32_t> parts{menu->GetCanvas()->GetHandle()};
  for (int k = 0; k < 3; ++k) {
    parts.push_back(menu->GetItemAt(k)->GetHandle());
    parts.push_back(menu->GetItemAt(k)->GetCanvas()->GetHandle());
  }
  const size_t before = objects_->GetObjectCount();
  objects_->RemoveObject(menu->GetHandle());
  for (int32_t handle : parts) EXPECT_EQ(objects_->FindByHandle(handle), nullptr) << handle;
  EXPECT_EQ(objects_->GetObjectCount(), before - 1 - parts.size());
}

}  // namespace
