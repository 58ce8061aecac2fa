// The SDL backend on a real X server: Xvfb, started by the test on a display
// number it picks itself, and stopped at the end.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "platform/display/Display.h"
#include "platform/display/WindowMessages.h"
#include "tests/peers/XvfbServer.h"
#include "tests/platform/display/Artefacts.h"
#include "tests/platform/display/Recorder.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// On X11, SDL connects to the session bus (input methods, screen saver);
// libdbus keeps a read buffer after the connection is closed and freed. That
// is the library's, not ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n";
}

namespace plat {
namespace {

using testing::Recorder;

std::vector<uint32_t> Picture(int w, int h) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint32_t c = 0xFF203050;
      if ((x / 20 + y / 20) % 2) c = 0xFFD0A040;
      if (x > 40 && x < 120 && y > 40 && y < 100) c = 0xFF30C060;  // a green card
      if (std::abs(x - 2 * y) < 3) c = 0xFFFFFFFF;
      px[static_cast<size_t>(y) * w + x] = c;
    }
  }
  return px;
}

// Dispatches until `done` holds or three seconds of real time passed.
template <class Done>
bool LoopUntil(Done done) {
  const uint64_t end = GetTickCount64() + 3000;
  while (!done()) {
    if (GetTickCount64() > end) return false;
    MsgWaitForMultipleObjects({}, 5);
    MSG msg;
    while (PeekMessage(&msg, PM_REMOVE)) DispatchMessage(&msg);
  }
  return true;
}

class XvfbWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = peers::XvfbServer::Launch(); }
  static void TearDownTestSuite() { server_.reset(); }

  void SetUp() override {
    if (!server_) GTEST_SKIP() << "no Xvfb here";
    setenv("DISPLAY", server_->Name().c_str(), 1);
    DisplayConfig config;
    config.backend = DisplayBackend::Sdl;
    config.sdlVideoDriver = "x11";
    ASSERT_TRUE(OpenDisplay(config));
    rec_.then = [this](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
      if (m == WM_PAINT) {
        PresentUpdate(w, PixelRows{frame_.data(), 320, 240, 320});
        return 0;
      }
      return DefDisplayProc(w, m, wp, lp);
    };
    DisplayWindowDesc d;
    d.title = "牌桌";
    d.x = 50;
    d.y = 60;
    d.width = 320;
    d.height = 240;
    wnd_ = CreateDisplayWindow(d, rec_.Proc());
    ASSERT_NE(wnd_, nullptr);
    ASSERT_TRUE(LoopUntil([&] { return GetPresentStats(wnd_).presents > 0; }));
  }
  void TearDown() override { CloseDisplay(); }

  // What the X server shows in the window's client area, read over a
  // connection of our own.
  std::vector<uint32_t> Screenshot() {
    Display* x = XOpenDisplay(server_->Name().c_str());
    if (!x) return {};
    POINT o{0, 0};
    ClientToScreen(wnd_, &o);
    XImage* img = XGetImage(x, DefaultRootWindow(x), o.x, o.y, 320, 240, AllPlanes, ZPixmap);
    std::vector<uint32_t> out;
    if (img) {
      out.resize(320 * 240);
      for (int y = 0; y < 240; ++y)
        for (int xx = 0; xx < 320; ++xx) out[y * 320 + xx] = 0xFF000000u | (XGetPixel(img, xx, y) & 0xFFFFFF);
      XDestroyImage(img);
    }
    XCloseDisplay(x);
    return out;
  }

  static inline std::unique_ptr<peers::XvfbServer> server_;
  Recorder rec_;
  HWND wnd_ = nullptr;
  std::vector<uint32_t> frame_ = Picture(320, 240);
};

TEST_F(XvfbWindow, AClickAndATypedChineseCharacterReachTheWindowAndTheScreenShowsTheFrame) {
  // Through SDL's own queue, as the X server's events arrive.
  SDL_Window* sdl = SDL_GetWindowFromID(1);
  ASSERT_NE(sdl, nullptr);
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.windowID = SDL_GetWindowID(sdl);
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = SDL_PRESSED;
  e.button.clicks = 1;
  e.button.x = 40;
  e.button.y = 50;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  std::memset(&e, 0, sizeof e);
  e.type = SDL_TEXTINPUT;
  e.text.windowID = SDL_GetWindowID(sdl);
  std::strcpy(e.text.text, reinterpret_cast<const char*>(u8"牌"));
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  ASSERT_TRUE(LoopUntil([&] { return rec_.Count(WM_CHAR) >= 2; }));
  const auto press = rec_.Only({WM_LBUTTONDOWN});
  ASSERT_EQ(press.size(), 1u);
  EXPECT_EQ(GET_X_LPARAM(press[0].lParam), 40);
  EXPECT_EQ(GET_Y_LPARAM(press[0].lParam), 50);
  EXPECT_EQ(press[0].wParam, MK_LBUTTON);
  const auto chars = rec_.Only({WM_CHAR});
  ASSERT_EQ(chars.size(), 2u);
  EXPECT_EQ(chars[0].wParam, 0xC5u) << "lead byte of 牌 in GBK";
  EXPECT_EQ(chars[1].wParam, 0xC6u) << "trail byte";

  const std::vector<uint32_t> screen = Screenshot();
  ASSERT_EQ(screen.size(), frame_.size());
  SavePng(testing::ArtefactPath("xvfb-window.png"), PixelRows{screen.data(), 320, 240, 320}, false);
  EXPECT_EQ(screen, frame_) << "the X server shows what was presented";
  RECT r;
  ASSERT_TRUE(GetWindowRect(wnd_, &r));
  EXPECT_EQ(r.left, 50);
  EXPECT_EQ(r.top, 60);
  POINT cursor;
  EXPECT_TRUE(GetCursorPos(&cursor));
}

// Another X client, on a thread of its own, that reads the clipboard or
// owns it.
class ClipboardPeer {
 public:
  explicit ClipboardPeer(const std::string& display) : x_(XOpenDisplay(display.c_str())) {
    if (!x_) return;
    win_ = XCreateSimpleWindow(x_, DefaultRootWindow(x_), 0, 0, 1, 1, 0, 0, 0);
    clipboard_ = XInternAtom(x_, "CLIPBOARD", False);
    utf8_ = XInternAtom(x_, "UTF8_STRING", False);
    targets_ = XInternAtom(x_, "TARGETS", False);
    property_ = XInternAtom(x_, "KVLM_PASTE", False);
  }
  ~ClipboardPeer() {
    if (x_) XCloseDisplay(x_);
  }
  bool ok() const { return x_ != nullptr; }

  // Asks the owner for UTF-8 text and waits for it.
  bool Read(std::string* text) {
    XConvertSelection(x_, clipboard_, utf8_, property_, win_, CurrentTime);
    XFlush(x_);
    for (int i = 0; i < 3000; ++i) {
      while (XPending(x_)) {
        XEvent ev;
        XNextEvent(x_, &ev);
        if (ev.type != SelectionNotify) continue;
        if (ev.xselection.property == None) return false;
        Atom type;
        int format;
        unsigned long n, after;
        unsigned char* data = nullptr;
        XGetWindowProperty(x_, win_, property_, 0, 1 << 20, True, AnyPropertyType, &type, &format, &n, &after,
                           &data);
        text->assign(reinterpret_cast<char*>(data), n);
        XFree(data);
        return true;
      }
      usleep(1000);
    }
    return false;
  }

  // Owns the clipboard with `text` and answers requests until `stop`.
  void Own(const std::string& text, const std::atomic<bool>& stop, std::atomic<bool>& owning) {
    XSetSelectionOwner(x_, clipboard_, win_, CurrentTime);
    XFlush(x_);
    owning = true;
    while (!stop) {
      while (XPending(x_)) {
        XEvent ev;
        XNextEvent(x_, &ev);
        if (ev.type != SelectionRequest) continue;
        const XSelectionRequestEvent& rq = ev.xselectionrequest;
        XEvent reply;
        std::memset(&reply, 0, sizeof reply);
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = rq.requestor;
        reply.xselection.selection = rq.selection;
        reply.xselection.target = rq.target;
        reply.xselection.time = rq.time;
        reply.xselection.property = None;
        if (rq.target == utf8_) {
          XChangeProperty(x_, rq.requestor, rq.property, utf8_, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
          reply.xselection.property = rq.property;
        } else if (rq.target == targets_) {
          Atom list[] = {targets_, utf8_};
          XChangeProperty(x_, rq.requestor, rq.property, XA_ATOM, 32, PropModeReplace,
                          reinterpret_cast<unsigned char*>(list), 2);
          reply.xselection.property = rq.property;
        }
        XSendEvent(x_, rq.requestor, False, 0, &reply);
        XFlush(x_);
      }
      usleep(1000);
    }
  }

 private:
  Display* x_;
  Window win_ = 0;
  Atom clipboard_ = 0, utf8_ = 0, targets_ = 0, property_ = 0;
};

TEST_F(XvfbWindow, TheClipboardCarriesGbkHereAndUtf8ToOtherPrograms) {
  ClipboardPeer peer(server_->Name());
  ASSERT_TRUE(peer.ok());
  // Ours to the other program: GBK in, UTF-8 out.
  ASSERT_TRUE(SetClipboardText("复制的文字 abc"));
  std::string read;
  std::atomic<bool> done{false};
  bool got = false;
  std::thread reader([&] {
    got = peer.Read(&read);
    done = true;
  });
  LoopUntil([&] { return done.load(); });
  reader.join();
  ASSERT_TRUE(got);
  EXPECT_EQ(read, reinterpret_cast<const char*>(u8"复制的文字 abc"));

  // The other program's to us: UTF-8 in, GBK out; a character GBK lacks
  // becomes '?'.
  std::atomic<bool> stop{false}, owning{false};
  std::thread owner([&] { peer.Own(reinterpret_cast<const char*>(u8"外来文字 xyz 😀"), stop, owning); });
  while (!owning) usleep(1000);
  // Ownership moves to the other program when the window system tells us
  // the selection was taken; until our loop has seen that, we still read
  // our own text.
  std::string gbk;
  bool pasted = false;
  LoopUntil([&] {
    pasted = GetClipboardText(&gbk);
    return pasted && gbk != "复制的文字 abc";
  });
  stop = true;
  owner.join();
  ASSERT_TRUE(pasted);
  EXPECT_EQ(gbk, "外来文字 xyz ?");
}

}  // namespace
}  // namespace plat
