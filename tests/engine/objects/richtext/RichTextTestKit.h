// Rich text views in the whole engine, in virtual time, on the headless
// display: the widget test kit's host window and modules, views made by the
// test, flat pictures for items, addresses that would be opened written
// down instead of opened, and helpers that read a view's text and place the
// pointer on its nodes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/objects/richtext/EditBox.h"
#include "engine/objects/richtext/RichItem.h"
#include "engine/objects/richtext/RichText.h"
#include "engine/objects/richtext/UrlLink.h"
#include "platform/display/Display.h"
#include "platform/display/VirtualKeys.h"
#include "platform/shell/UrlOpener.h"
#include "tests/engine/objects/widgets/WidgetTestKit.h"

namespace richtexttest {

using namespace widgettest;

// Where the tests put their views: the centre of the window.
inline constexpr int32_t kCentreX = 320;
inline constexpr int32_t kCentreY = 240;
// The pictures the tests embed: 20 x 20, frames red, green, blue, grey.
inline constexpr int32_t kPictureSize = 20;
inline const std::vector<uint32_t> kPictureFrames = {Rgb(255, 0, 0), Rgb(0, 255, 0), Rgb(0, 0, 255),
                                                     Rgb(128, 128, 128)};

class RichTextTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    if (HasFatalFailure()) return;
    plat::SetUrlLaunchHook([this](const std::string& url) {
      opened.push_back(url);
      return true;
    });
    AddImage("pic", FlatFrames(kPictureSize, kPictureSize, kPictureFrames));
    AddImage("wide", FlatFrames(300, 10, {Rgb(0, 128, 0)}));
  }
  void TearDown() override {
    plat::SetUrlLaunchHook({});
    WidgetTest::TearDown();
  }

  // A view of width x height at the centre of the window, shown.
  template <class View = RichText>
  View* MakeView(int32_t width, int32_t height, uint32_t flags) {
    View* view = Make<View>();
    view->SetPosition(kCentreX, kCentreY);
    view->Create(width, height, flags, RTV_PLAIN_BACKGROUND);
    view->Show();
    view->Invalidate();
    Settle(20);
    return view;
  }
  EditBox* MakeEditBox(int32_t width, int32_t height, uint32_t flags) {
    auto* box = Make<EditBox>();
    box->SetPosition(kCentreX, kCentreY);
    box->Create(width, height, flags);
    box->Show();
    box->Invalidate();
    Settle(20);
    return box;
  }

  // The view's text: characters as their bytes, items as "[]".
  static std::string TextOf(const RichText& view) {
    std::string text;
    for (const TextNode* n = view.GetFirstNode(); n; n = n->next)
      text += IsCharacterNode(*n) ? std::string(NodeText(*n)) : std::string("[]");
    return text;
  }
  static TextNode* NodeAt(const RichText& view, int32_t index) { return view.GetLayout().NodeAt(index); }
  static int32_t IndexOf(const RichText& view, const TextNode* node) {
    int32_t i = 0;
    for (const TextNode* n = view.GetFirstNode(); n; n = n->next, ++i)
      if (n == node) return i;
    return -1;  // the end
  }
  // Screen point `dx` pixels into the node and a few rows down its height.
  static plat::POINT PointOn(const RichText& view, const TextNode& node, int32_t dx = 1) {
    const plat::RECT r = view.GetViewRect();
    const RichTextLayout& l = view.GetLayout();
    return {r.left + node.x - l.scrollX + dx, r.top + node.y - l.scrollY + node.height / 2};
  }
  // The pointer moved onto the node's left edge.
  void MoveOnto(const RichText& view, int32_t index, int32_t dx = 1) {
    const plat::POINT p = PointOn(view, *NodeAt(view, index), dx);
    Move(p.x, p.y);
  }
  // Keys with Ctrl or Shift held (the view reads the key state when the
  // event reaches it, so the modifier stays down a while).
  void ChordKey(uint32_t modifier, uint32_t vk) {
    Play(plat::InputScript().KeyDown(modifier).At(20).Key(vk).At(60).KeyUp(modifier));
  }
  std::string Clipboard() {
    std::string text;
    return plat::GetClipboardText(&text) ? text : std::string("<none>");
  }

  std::vector<std::string> opened;  // addresses the view had opened
};

}  // namespace richtexttest
