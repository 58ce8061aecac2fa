// Rich text markup of any bytes through real views: the first byte picks
// the view (a chat pane with links and a scroll bar, a single-line view, an
// edit box with a length limit, a password edit box), the rest is appended
// as markup in two halves, laid out, scrolled and drawn. Whatever the bytes,
// the views keep their counts and bounds: every node lies within the text,
// the length limit holds, the line cap holds, the scroll position stays in
// range, and clearing leaves nothing behind.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/host/EngineHostWindow.h"
#include "engine/core/image/NameHash.h"
#include "engine/core/paint/GdiPaintModule.h"
#include "engine/objects/model/Scene.h"
#include "engine/objects/module/ObjectModule.h"
#include "engine/objects/richtext/EditBox.h"
#include "engine/objects/richtext/RichText.h"
#include "platform/base/Clock.h"
#include "platform/display/Display.h"
#include "platform/display/InputScript.h"
#include "platform/log/DailyLog.h"
#include "platform/shell/UrlOpener.h"
#include "tests/support/TempProgramFolder.h"

namespace {

// A failed condition is named before the abort.
#define Check(condition) Expect((condition), #condition, __LINE__)
void Expect(bool ok, const char* what, int line) {
  if (ok) return;
  std::fprintf(stderr, "rich text fuzz: line %d: %s does not hold\n", line, what);
  std::abort();
}

// The root scene; it takes no copy data.
class FuzzScene : public Scene {
 public:
  using Scene::OnCopyData;
  void OnCopyData(const plat::COPYDATASTRUCT&) {}
};

constexpr int32_t kMaxLines = 20;
constexpr int32_t kMaxLength = 40;

// One engine for the whole run: the host window on the headless display
// in virtual time, with four views and a picture for "z=" tags.
struct Rig {
  Rig() {
    plat::SetLogFilesEnabled(false);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    home = support::EnterTempProgramFolder("kvlm-richtext-fuzz");
    plat::DisplayConfig config;
    config.backend = plat::DisplayBackend::Headless;
    display = std::make_unique<plat::ScopedDisplay>(config);
    Check(display->ok());
    host = std::make_unique<EngineHostWindow>();
    plat::DisplayWindowDesc desc;
    desc.title = "fuzz";
    desc.width = 640;
    desc.height = 480;
    Check(host->CreateWnd(desc));
    scene = new FuzzScene();
    Check(host->InitEngine(MakeRootScene(scene)) != 0);
    auto* paint = static_cast<GdiPaintModule*>(host->GetCore().FindService<PaintModule>());
    Check(paint != nullptr);
    ImageInfo image;
    image.width = image.height = 8;
    image.frameCount = 2;
    image.framesPerRow = 1;
    image.colourKey = NO_TINT;
    image.byteSize = 8 * 8 * 4 * 2;
    image.pixels.reset(new uint8_t[image.byteSize]());
    paint->AddImage(MakeResourceKey("pic.imge"), std::move(image));
    // No address is ever opened.
    plat::SetUrlLaunchHook([](const std::string&) { return false; });

    chat = Make<RichText>();
    chat->Create(200, 100, RTV_LINKS | RTV_SELECTABLE | RTV_KEEP_VISIBLE | RTV_SCROLLBARS | RTV_RENDER_NOW,
                 RTV_PLAIN_BACKGROUND);
    chat->SetMaxLines(kMaxLines);
    chat->SetMaxFontSize(30);
    line = Make<RichText>();
    line->Create(120, 20, RTV_SINGLE_LINE | RTV_KEEP_VISIBLE | RTV_SCROLLBARS | RTV_LINKS,
                 RTV_PLAIN_BACKGROUND);
    box = Make<EditBox>();
    box->Create(150, 20, RTV_SINGLE_LINE | RTV_HISTORY);
    box->SetMaxLength(kMaxLength);
    secret = Make<EditBox>();
    secret->Create(150, 40, 0);
    secret->SetPasswordMode(true);
    for (RichText* view : {chat, line, static_cast<RichText*>(box), static_cast<RichText*>(secret)})
      view->Show();
  }
  template <class T>
  T* Make() {
    auto* view = new T();
    scene->RegisterObject(view);
    view->SetPosition(320, 240);
    return view;
  }

  std::string home;
  plat::VirtualClock clock;
  plat::ScopedClock scope{&clock};
  std::unique_ptr<plat::ScopedDisplay> display;
  std::unique_ptr<EngineHostWindow> host;
  FuzzScene* scene = nullptr;
  RichText* chat = nullptr;
  RichText* line = nullptr;
  EditBox* box = nullptr;
  EditBox* secret = nullptr;
};

Rig& TheRig() {
  static Rig* rig = new Rig();
  return *rig;
}

// The nodes are a chain of nodeCount nodes; lines never pass the cap; the
// scroll position lies within the content.
void CheckView(RichText& view, bool singleLine) {
  const RichTextLayout& l = view.GetLayout();
  int32_t count = 0;
  const TextNode* last = nullptr;
  for (const TextNode* n = view.GetFirstNode(); n; n = n->next) {
    ++count;
    last = n;
    Check(count <= l.nodeCount);
    if (n->flags & TN_OBJECT) continue;
    Check((n->flags & (TN_SINGLE | TN_DOUBLE)) != 0);
    if (n->face) Check(std::strlen(n->face) < 32);
  }
  Check(count == l.nodeCount);
  Check(last == view.GetLastNode());
  if (!singleLine) Check(l.lineCount <= l.maxLines);
  if (!singleLine && l.contentHeight >= l.viewHeight) {
    Check(l.scrollY >= l.contentTop && l.scrollY <= l.contentTop + l.contentHeight);
  }
  for (const TextNode* n : {view.GetCaretNode(), view.GetSelectionStart(), view.GetSelectionEnd()}) {
    if (n) Check(view.GetLayout().Contains(n));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TheRig();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Rig& rig = TheRig();
  RichText* views[] = {rig.chat, rig.line, rig.box, rig.secret};
  RichText& view = *views[data[0] % 4];
  const bool singleLine = &view == rig.line || &view == rig.box;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  // The text as a C string stops at its first zero; both halves are used.
  const size_t half = text.size() / 2;
  view.AppendText(text.substr(0, half).c_str());
  if (!view.GetFirstNode() || (data[0] & 4)) view.SelectAll();
  view.AppendText(text.c_str() + half);
  view.ScrollUp();
  view.Render(true);
  view.ScrollDown();
  view.SetViewSize(view.GetViewWidth() + (data[0] & 8 ? 7 : 0), view.GetViewHeight());
  view.Render(true);
  if (auto* box = dynamic_cast<EditBox*>(&view)) {
    Check(box->GetMaxLength() <= 0 || box->GetTextLength() <= box->GetMaxLength());
    const std::unique_ptr<char[]> plain = box->GetPlainText();
    Check(std::strlen(plain.get()) == static_cast<size_t>(box->GetTextLength()));
    box->DeleteBackward();
  }
  CheckView(view, singleLine);
  // Deferred deletes and renders happen.
  plat::RunFor(rig.clock, 6);
  if (view.GetNodeCount() > 500 || (data[0] & 16)) {
    view.Clear();
    Check(view.GetNodeCount() == 0 && view.GetFirstNode() == nullptr);
    plat::RunFor(rig.clock, 6);
  }
  return 0;
}
