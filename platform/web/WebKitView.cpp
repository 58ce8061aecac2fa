// The WebKit backend: a WebKitWebView in a GTK offscreen window. The window's
// damage events say what changed; after each pump of GLib's loop the changed
// parts are copied out of the window's surface into the frame the listener
// gets. Input is synthesised as GDK events addressed to the view's window.
//
// Notes on what the browser can and cannot do here:
// - Navigations are decided in "decide-policy": link clicks, forms, scripts,
//   Navigate and Reload, redirects and addresses of unknown schemes all pass
//   there before anything is sent.
// - WebKit's API has no request body, so POST data travels in a generated
//   form that posts itself (see BuildPostFormPage); the listener is asked
//   once, before the form page is even made, and a cancelled POST leaves the
//   page as it was.
// - A link that asks for a new window is asked about and, when allowed,
//   opens in this view (there is no second window to open).
// - Downloads (a response the view cannot show) are refused.
// - WebKit's own error pages never replace a page: a failed navigation is
//   reported and the old page stays.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display/VirtualKeys.h"
#include "platform/display/WindowMessages.h"
#include "platform/text/Gbk.h"
#include "platform/web/GlibLoop.h"
#include "platform/web/WebKitView.h"
#include "platform/web/WebParts.h"

namespace plat::web {

namespace {

struct KeyName {
  uint32_t vk;
  guint keyval;
};

// Keys that edit or move rather than type; typed text comes through Char.
constexpr KeyName kKeys[] = {
    {VK_BACK, GDK_KEY_BackSpace},
    {VK_TAB, GDK_KEY_Tab},
    {VK_RETURN, GDK_KEY_Return},
    {VK_ESCAPE, GDK_KEY_Escape},
    {VK_SPACE, GDK_KEY_space},
    {VK_PRIOR, GDK_KEY_Page_Up},
    {VK_NEXT, GDK_KEY_Page_Down},
    {VK_END, GDK_KEY_End},
    {VK_HOME, GDK_KEY_Home},
    {VK_LEFT, GDK_KEY_Left},
    {VK_UP, GDK_KEY_Up},
    {VK_RIGHT, GDK_KEY_Right},
    {VK_DOWN, GDK_KEY_Down},
    {VK_INSERT, GDK_KEY_Insert},
    {VK_DELETE, GDK_KEY_Delete},
    {VK_SHIFT, GDK_KEY_Shift_L},
    {VK_CONTROL, GDK_KEY_Control_L},
    {VK_MENU, GDK_KEY_Alt_L},
    {VK_LSHIFT, GDK_KEY_Shift_L},
    {VK_RSHIFT, GDK_KEY_Shift_R},
    {VK_LCONTROL, GDK_KEY_Control_L},
    {VK_RCONTROL, GDK_KEY_Control_R},
    {VK_LMENU, GDK_KEY_Alt_L},
    {VK_RMENU, GDK_KEY_Alt_R},
};

// Finds the GDK key for a virtual-key code, or 0 when the code sends no key event, in which case
// Key skips SendKey. The table is tried first, then F1 to F12, then letters and digits. F5 is
// VK_F1 + 4 and so gives GDK_KEY_F1 + 4; with Ctrl held, 'C' is 'A' + 2 and gives GDK_KEY_a + 2,
// the lower-case c.
guint KeyvalOf(uint32_t vk, bool withModifier) {
  for (const KeyName& k : kKeys)
    if (k.vk == vk) return k.keyval;
  if (vk >= VK_F1 && vk <= VK_F1 + 11) return GDK_KEY_F1 + (vk - VK_F1);
  // Letters and digits act as keys only with Ctrl or Alt (shortcuts); alone
  // they type, and their text comes with WM_CHAR.
  if (withModifier && vk >= 'A' && vk <= 'Z') return GDK_KEY_a + (vk - 'A');
  if (withModifier && vk >= '0' && vk <= '9') return GDK_KEY_0 + (vk - '0');
  return 0;
}

// Turns an MK_ word into GDK state bits. The word has no bit for Alt, which is why the move,
// button and wheel methods also OR in modifiers_, kept by Key.
guint StateOf(uint32_t mk) {
  guint s = 0;
  if (mk & MK_SHIFT) s |= GDK_SHIFT_MASK;
  if (mk & MK_CONTROL) s |= GDK_CONTROL_MASK;
  if (mk & MK_LBUTTON) s |= GDK_BUTTON1_MASK;
  if (mk & MK_MBUTTON) s |= GDK_BUTTON2_MASK;
  if (mk & MK_RBUTTON) s |= GDK_BUTTON3_MASK;
  return s;
}

// WebKit gives null for an address it does not have, as before the first page; that becomes an
// empty text here.
std::string ToGbk(const char* utf8) {
  return utf8 ? Utf8ToGbkLossy(utf8) : std::string();
}

// Two flows meet in this class. The owner's calls go in as loads or as GDK events; out of GLib's
// loop come the signals, whose static handlers get the view as their last argument, and the pump
// hook that sends frames. What links a call to a later signal is kept in formPage_, allowNext_ and
// failed_, so the order in which these are set and cleared matters. Start must succeed before the
// view is used, since methods such as Resize take view_ and window_ unchecked.
class View final : public WebView {
 public:
  View(WebViewListener* listener) : listener_(listener) {}

  // Fails only when GTK cannot be had; acquired_ then stays false, so the destructor does not
  // release what was not acquired.
  bool Start(int32_t width, int32_t height) {
    if (!AcquireGtk()) return false;
    acquired_ = true;
    size_ = {std::max(width, 1), std::max(height, 1)};
    window_ = gtk_offscreen_window_new();
    // The view's own reference keeps window_ valid until the destructor has destroyed the widget
    // and drops it. view_ gets no such reference: the window, as its container, owns it.
    g_object_ref_sink(window_);
    WebKitSettings* settings = webkit_settings_new_with_settings(
        "enable-javascript", TRUE, "enable-developer-extras", FALSE,
        "enable-write-console-messages-to-stdout", FALSE, "javascript-can-open-windows-automatically", FALSE,
        "enable-back-forward-navigation-gestures", FALSE, "hardware-acceleration-policy",
        WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, nullptr);
    view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_settings(settings));
    g_object_unref(settings);
    gtk_widget_set_size_request(GTK_WIDGET(view_), size_.cx, size_.cy);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_window_resize(GTK_WINDOW(window_), size_.cx, size_.cy);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&View::OnDecidePolicy), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(&View::OnLoadChanged), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(&View::OnLoadFailed), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&View::OnProcessGone), this);
    g_signal_connect(window_, "damage-event", G_CALLBACK(&View::OnDamage), this);
    gtk_widget_show_all(window_);
    // Damage events only mark what changed and this hook sends it, so several of them in one pump
    // become one frame.
    hook_ = AddPumpHook([this] { SendFrame(); });
    // Opaque white until the page paints. One operand is widened first, so the product is computed
    // in size_t.
    pixels_.assign(static_cast<size_t>(size_.cx) * size_.cy, 0xFFFFFFFF);
    return true;
  }

  ~View() override {
    // The hook goes first, and the handlers go before stop_loading and gtk_widget_destroy, because
    // those calls can raise signals that would otherwise reach an object being destroyed. The null
    // tests also cover a view whose Start failed.
    if (hook_) RemovePumpHook(hook_);
    if (view_) {
      g_signal_handlers_disconnect_by_data(view_, this);
      webkit_web_view_stop_loading(view_);
    }
    if (window_) {
      g_signal_handlers_disconnect_by_data(window_, this);
      gtk_widget_destroy(window_);
      g_object_unref(window_);
    }
    // Comes last, as the calls above still need GTK.
    if (acquired_) ReleaseGtk();
  }

  // A refused size leaves the view as it was, and an unchanged one succeeds without a new frame.
  // Otherwise size_ and pixels_ change together, because SendFrame takes size_.cx as the row
  // length of the buffer. The old picture is replaced by white, so the whole view is marked for
  // the next frame.
  bool Resize(int32_t width, int32_t height) override {
    if (width < 1 || height < 1) return false;
    if (width == size_.cx && height == size_.cy) return true;
    size_ = {width, height};
    pixels_.assign(static_cast<size_t>(width) * height, 0xFFFFFFFF);
    gtk_widget_set_size_request(GTK_WIDGET(view_), width, height);
    gtk_window_resize(GTK_WINDOW(window_), width, height);
    DamageAll();
    return true;
  }
  SIZE GetSize() const override { return size_; }

  // Showing the view marks all of it as changed, so the listener gets a full picture after the
  // pause and not just the parts damaged meanwhile.
  void SetVisible(bool visible) override {
    if (visible == visible_) return;
    visible_ = visible;
    if (visible) {
      gtk_widget_show(window_);
      DamageAll();
    } else {
      gtk_widget_hide(window_);
    }
  }
  bool IsVisible() const override { return visible_; }

  // True means that the request was accepted, not that a page will load: a GET is put to the
  // listener later, in OnDecidePolicy, and a POST that the listener cancels here returns true as
  // well. An address with a NUL inside is refused because c_str() would show WebKit only the part
  // before it.
  bool Navigate(std::string_view url, std::span<const uint8_t> postData) override {
    std::string utf8;
    if (url.empty() || !GbkToUtf8(url, utf8) || utf8.find('\0') != std::string::npos) {
      Log("navigation refused: an address that is empty or not GBK text");
      return false;
    }
    if (postData.empty()) {
      webkit_web_view_load_uri(view_, utf8.c_str());
      return true;
    }
    // Built before the listener is asked, so data that no form can carry returns false without a
    // question.
    std::string page;
    if (!BuildPostFormPage(utf8, postData, &page)) {
      Log("POST to %s refused: the data is not form text in GBK", UrlForLog(utf8).c_str());
      return false;
    }
    // Asked once here; the form's own submission then goes through unasked.
    WebNavigation n;
    n.url = std::string(url);
    n.kind = WebNavigationKind::FormSubmit;
    if (listener_ && listener_->OnBeforeNavigate(n)) return true;
    // Set before the load starts, since OnDecidePolicy knows the form page by this state together
    // with the address about:blank. Without it the listener would be asked about a page it did not
    // request.
    formPage_ = FormPage::Loading;
    webkit_web_view_load_html(view_, page.c_str(), "about:blank");
    return true;
  }

  void Reload() override { webkit_web_view_reload_bypass_cache(view_); }
  void Stop() override { webkit_web_view_stop_loading(view_); }
  std::string GetUrl() const override { return ToGbk(webkit_web_view_get_uri(view_)); }

  // Returns before anything is clicked, as the script runs later in the web process; no callback
  // is given, so its result and errors are dropped. The text travels as an argument instead of
  // being pasted into the source, so quotes in it need no escaping.
  void ClickElementByText(std::string_view text) override {
    std::string utf8;
    if (!GbkToUtf8(text, utf8)) return;
    // querySelectorAll returns a fixed list, so elements that a click adds are not visited. The
    // typeof test skips elements without a click method, such as SVG ones.
    static const char kBody[] =
        "for (const e of document.querySelectorAll('*'))"
        "  if (e.innerText === text && typeof e.click === 'function') e.click();";
    GVariantDict dict;
    g_variant_dict_init(&dict, nullptr);
    g_variant_dict_insert(&dict, "text", "s", utf8.c_str());
    // The length -1 says that the script ends at its NUL. g_variant_dict_end returns a floating
    // variant, which this call takes over, so nothing is left to unref.
    webkit_web_view_call_async_javascript_function(view_, kBody, -1, g_variant_dict_end(&dict), nullptr,
                                                   nullptr, nullptr, nullptr, nullptr);
  }

  // The view fills the offscreen window from its corner, so the root coordinates repeat the view's
  // own.
  void MouseMove(int32_t x, int32_t y, uint32_t mk) override {
    GdkEvent* e = NewEvent(GDK_MOTION_NOTIFY, true);
    e->motion.x = x;
    e->motion.y = y;
    e->motion.x_root = x;
    e->motion.y_root = y;
    e->motion.state = StateOf(mk) | modifiers_;
    Deliver(e);
  }

  void MouseButton(WebMouseButton button, bool down, int32_t x, int32_t y, uint32_t mk,
                   bool doubleClick) override {
    const guint number = button == WebMouseButton::Left ? 1 : button == WebMouseButton::Middle ? 2 : 3;
    auto send = [&](GdkEventType type) {
      GdkEvent* e = NewEvent(type, true);
      e->button.x = x;
      e->button.y = y;
      e->button.x_root = x;
      e->button.y_root = y;
      e->button.button = number;
      e->button.state = StateOf(mk) | modifiers_;
      Deliver(e);
    };
    // GDK reports a double click as an extra event after the ordinary second press, so both are
    // sent, in that order.
    if (down) {
      send(GDK_BUTTON_PRESS);
      if (doubleClick) send(GDK_2BUTTON_PRESS);
    } else {
      send(GDK_BUTTON_RELEASE);
    }
  }

  void MouseLeave() override {
    GdkEvent* e = NewEvent(GDK_LEAVE_NOTIFY, true);
    e->crossing.mode = GDK_CROSSING_NORMAL;
    e->crossing.detail = GDK_NOTIFY_ANCESTOR;
    Deliver(e);
  }

  // The sign flips because a positive wheel delta points away from the user, while a positive GDK
  // delta scrolls down: 120 becomes -1.0 and -60 becomes 0.5. Parts of a notch survive because the
  // smooth direction carries fractions.
  void MouseWheel(int32_t x, int32_t y, int32_t delta, uint32_t mk) override {
    GdkEvent* e = NewEvent(GDK_SCROLL, true);
    e->scroll.x = x;
    e->scroll.y = y;
    e->scroll.x_root = x;
    e->scroll.y_root = y;
    e->scroll.state = StateOf(mk) | modifiers_;
    e->scroll.direction = GDK_SCROLL_SMOOTH;
    e->scroll.delta_x = 0;
    // One notch (120) scrolls as one step of a wheel does.
    e->scroll.delta_y = -static_cast<double>(delta) / WHEEL_DELTA;
    Deliver(e);
  }

  // A modifier key is both sent and remembered. modifiers_ changes only after the event has gone
  // out, because GDK's state describes the moment before the event: the press of Ctrl travels
  // without GDK_CONTROL_MASK, its release with it.
  void Key(uint32_t vk, bool down) override {
    guint mod = 0;
    if (vk == VK_SHIFT || vk == VK_LSHIFT || vk == VK_RSHIFT) mod = GDK_SHIFT_MASK;
    if (vk == VK_CONTROL || vk == VK_LCONTROL || vk == VK_RCONTROL) mod = GDK_CONTROL_MASK;
    if (vk == VK_MENU || vk == VK_LMENU || vk == VK_RMENU) mod = GDK_MOD1_MASK;
    const guint keyval = KeyvalOf(vk, (modifiers_ & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) != 0);
    if (keyval) SendKey(keyval, down);
    if (mod) modifiers_ = down ? (modifiers_ | mod) : (modifiers_ & ~mod);
  }

  // The byte reaches the joiner before any test, so lead and trail bytes stay paired even when the
  // character is then dropped. For the bytes D6 D0 the first call ends with nothing and the second
  // yields U+4E2D.
  void Char(uint8_t gbkByte) override {
    std::optional<char32_t> c = joiner_.Feed(gbkByte);
    // Control characters come with their keys (Enter, Backspace, Tab, ...),
    // and letters typed with Ctrl or Alt are shortcuts sent by Key.
    if (!c || *c < 0x20 || *c == 0x7F || (modifiers_ & (GDK_CONTROL_MASK | GDK_MOD1_MASK))) return;
    const guint keyval = gdk_unicode_to_keyval(*c);
    // WM_CHAR has no counterpart for letting go, so press and release are sent together.
    SendKey(keyval, true);
    SendKey(keyval, false);
  }

  // The event names the offscreen window's GdkWindow, not the view's as in NewEvent, and goes
  // straight to the view's widget instead of through Deliver. gdk_event_free gives back the window
  // reference taken here.
  void SetFocus(bool focused) override {
    focused_ = focused;
    if (focused) gtk_widget_grab_focus(GTK_WIDGET(view_));
    GdkEvent* e = gdk_event_new(GDK_FOCUS_CHANGE);
    e->focus_change.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window_)));
    e->focus_change.send_event = TRUE;
    e->focus_change.in = focused;
    gdk_event_set_device(e, Keyboard());
    gtk_widget_send_focus_change(GTK_WIDGET(view_), e);
    gdk_event_free(e);
  }

 private:
  // The steps of a POST: Navigate sets Loading, the decision on about:blank moves it to Posting,
  // and the decision on the form's submission, or a failed load, returns it to None.
  enum class FormPage { None, Loading, Posting };

  static GdkDevice* Pointer() {
    return gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
  }
  static GdkDevice* Keyboard() {
    return gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default()));
  }

  // The caller owns the event and passes it to Deliver, which frees it and with it the window
  // reference taken here. A view that is not realised has no GdkWindow; the event is still made,
  // and Deliver discards it.
  GdkEvent* NewEvent(GdkEventType type, bool pointer) {
    GdkEvent* e = gdk_event_new(type);
    GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(view_));
    e->any.window = w ? GDK_WINDOW(g_object_ref(w)) : nullptr;
    e->any.send_event = TRUE;
    // Times rise, so that the browser can tell a double click from two.
    const guint32 now = static_cast<guint32>(g_get_monotonic_time() / 1000);
    // The time goes into the struct that belongs to the event's type. It counts milliseconds cut
    // to 32 bits, so it wraps after about 49.7 days.
    switch (type) {
      case GDK_MOTION_NOTIFY:
        e->motion.time = now;
        break;
      case GDK_BUTTON_PRESS:
      case GDK_2BUTTON_PRESS:
      case GDK_BUTTON_RELEASE:
        e->button.time = now;
        break;
      case GDK_SCROLL:
        e->scroll.time = now;
        break;
      case GDK_KEY_PRESS:
      case GDK_KEY_RELEASE:
        e->key.time = now;
        break;
      case GDK_LEAVE_NOTIFY:
        e->crossing.time = now;
        break;
      default:
        break;
    }
    gdk_event_set_device(e, pointer ? Pointer() : Keyboard());
    return e;
  }

  void Deliver(GdkEvent* e) {
    if (e->any.window) gtk_main_do_event(e);
    gdk_event_free(e);
  }

  // Takes the first keymap entry that produces the key. When there is none, as is usual for a
  // Chinese character, the key code stays 0 from gdk_event_new, and keyval and string still name
  // the character: U+4E2D gets the three bytes E4 B8 AD.
  void SendKey(guint keyval, bool down) {
    GdkEvent* e = NewEvent(down ? GDK_KEY_PRESS : GDK_KEY_RELEASE, false);
    e->key.keyval = keyval;
    e->key.state = modifiers_;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval,
                                          &keys, &count) &&
        count > 0) {
      e->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
      e->key.group = static_cast<guint8>(keys[0].group);
    }
    g_free(keys);
    const gunichar u = gdk_keyval_to_unicode(keyval);
    if (u) {
      char buf[8] = {};
      // Writes at most 6 bytes and no terminator, which g_strndup adds. The event owns the string,
      // and gdk_event_free releases it.
      const int len = g_unichar_to_utf8(u, buf);
      e->key.string = g_strndup(buf, static_cast<gsize>(len));
      e->key.length = len;
    } else {
      e->key.string = g_strdup("");
    }
    Deliver(e);
  }

  void DamageAll() {
    dirty_ = true;
    dirtyBox_ = {0, 0, size_.cx, size_.cy};
  }

  // While the view is hidden or has no surface yet, dirty_ stays set, so a later pump tries again.
  void SendFrame() {
    if (!dirty_ || !visible_ || !listener_) return;
    cairo_surface_t* source = gtk_offscreen_window_get_surface(GTK_OFFSCREEN_WINDOW(window_));
    if (!source) return;
    RECT box;
    // The box may date from before a Resize to something smaller. Uncut, it would make the loop
    // below write outside pixels_.
    const bool inside = IntersectRect(&box, dirtyBox_, RECT{0, 0, size_.cx, size_.cy});
    // Cleared before OnFrame runs, so damage noted during that call is kept for the next frame.
    dirty_ = false;
    if (!inside) return;
    // The frame's words are the surface's native 0x00RRGGBB pixels; the
    // unused top byte becomes 0xFF.
    cairo_surface_t* target =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels_.data()),
                                            CAIRO_FORMAT_RGB24, size_.cx, size_.cy, size_.cx * 4);
    cairo_t* cr = cairo_create(target);
    cairo_rectangle(cr, box.left, box.top, box.right - box.left, box.bottom - box.top);
    cairo_clip(cr);
    // Replaces the old pixels in the box instead of blending the new ones over them.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    // The surface only borrows pixels_, so cairo has to be done with it before the words are
    // changed directly.
    cairo_surface_flush(target);
    cairo_surface_destroy(target);
    // Only the box needs this, as the other words still have the 0xFF of an earlier pass or of the
    // white fill. A pixel 0x00336699 becomes 0xFF336699.
    for (int32_t y = box.top; y < box.bottom; ++y) {
      uint32_t* row = pixels_.data() + static_cast<size_t>(y) * size_.cx;
      for (int32_t x = box.left; x < box.right; ++x) row[x] |= 0xFF000000u;
    }
    listener_->OnFrame(PixelRows{pixels_.data(), size_.cx, size_.cy, size_.cx}, {&box, 1});
  }

  // Keeps one box around everything changed since the last frame: {0,0,10,10} and then
  // {50,20,60,30} give {0,0,60,30}. FALSE lets other handlers of the event run.
  static gboolean OnDamage(GtkWidget*, GdkEventExpose* e, View* self) {
    const RECT r{e->area.x, e->area.y, e->area.x + e->area.width, e->area.y + e->area.height};
    if (!self->dirty_) {
      self->dirtyBox_ = r;
    } else {
      self->dirtyBox_.left = std::min(self->dirtyBox_.left, r.left);
      self->dirtyBox_.top = std::min(self->dirtyBox_.top, r.top);
      self->dirtyBox_.right = std::max(self->dirtyBox_.right, r.right);
      self->dirtyBox_.bottom = std::max(self->dirtyBox_.bottom, r.bottom);
    }
    self->dirty_ = true;
    return FALSE;
  }

  // Returns TRUE on every path, which tells WebKit that the decision was made here. The order of
  // the tests matters: navigations already allowed are let through before the listener is asked.
  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, View* self) {
    // Handled first, because the cast to a navigation decision below does not fit a response.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
        Log("a download was refused");
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    const WebKitNavigationType navType = webkit_navigation_action_get_navigation_type(action);
    // The generated form page, and then its submission, which the listener
    // allowed already.
    if (self->formPage_ == FormPage::Loading && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        uri && std::strcmp(uri, "about:blank") == 0) {
      self->formPage_ = FormPage::Posting;
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    // Spares the listener a second question about the POST it allowed in Navigate. The state is
    // cleared at once, so the next form is asked about.
    if (self->formPage_ == FormPage::Posting && navType == WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED) {
      self->formPage_ = FormPage::None;
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    // Good for one use: the address is forgotten, so a later visit to it is put to the listener
    // again.
    if (!self->allowNext_.empty() && uri && self->allowNext_ == uri) {
      self->allowNext_.clear();
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    WebNavigation n;
    n.url = ToGbk(uri);
    // Tested before the navigation type, so a redirected link click is reported as Redirect, not
    // Link. What matches none of the cases, such as a call of Navigate, stays Other.
    if (webkit_navigation_action_is_redirect(action)) {
      n.kind = WebNavigationKind::Redirect;
    } else if (navType == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) {
      n.kind = WebNavigationKind::Link;
    } else if (navType == WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED ||
               navType == WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED) {
      n.kind = WebNavigationKind::FormSubmit;
    }
    const bool cancel = self->listener_ && self->listener_->OnBeforeNavigate(n);
    if (cancel) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      // No second window: the page opens here, already allowed.
      webkit_policy_decision_ignore(decision);
      // Remembered before the load begins, because that load comes back here as a navigation of
      // its own.
      self->allowNext_ = uri ? uri : "";
      webkit_web_view_load_request(self->view_, request);
      return TRUE;
    }
    webkit_policy_decision_use(decision);
    return TRUE;
  }

  // WebKit reports FINISHED after a failed load too; failed_, cleared at each start, keeps such an
  // end from being reported as a completed document. The form page's own end is kept quiet as
  // well.
  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, View* self) {
    if (event == WEBKIT_LOAD_STARTED) self->failed_ = false;
    if (event != WEBKIT_LOAD_FINISHED) return;
    const char* uri = webkit_web_view_get_uri(view);
    if (self->failed_ || (uri && std::strcmp(uri, "about:blank") == 0 && self->formPage_ != FormPage::None))
      return;
    if (self->listener_) self->listener_->OnDocumentComplete(ToGbk(uri));
  }

  static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, View* self) {
    // Set before the test for cancelled loads, so that these do not lead to OnDocumentComplete
    // either.
    self->failed_ = true;
    // A POST that failed midway must not leave its state behind, or a later form could pass
    // unasked.
    if (self->formPage_ != FormPage::None) self->formPage_ = FormPage::None;
    // A navigation cancelled by the listener (or replaced by another) is not
    // an error.
    if (g_error_matches(error, WEBKIT_POLICY_ERROR,
                        WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
        g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))
      return TRUE;
    Log("navigation to %s failed: %s", UrlForLog(uri ? uri : "").c_str(), error->message);
    if (self->listener_) self->listener_->OnNavigateError(ToGbk(uri), error->code, ToGbk(error->message));
    return TRUE;  // no error page of the browser's own
  }

  // Reported as a navigation error with code -1, which stands in for a WebKit error code; the page
  // is not loaded again here.
  static void OnProcessGone(WebKitWebView* view, WebKitWebProcessTerminationReason, View* self) {
    Log("the page's web process ended");
    if (self->listener_)
      self->listener_->OnNavigateError(ToGbk(webkit_web_view_get_uri(view)), -1, "web process ended");
  }

  WebViewListener* listener_;
  bool acquired_ = false;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  // Zero means that no hook is installed.
  int hook_ = 0;
  SIZE size_{1, 1};
  bool visible_ = true;
  bool focused_ = false;
  bool failed_ = false;
  FormPage formPage_ = FormPage::None;
  // The address of an allowed new-window request on its way into this view; empty when none is
  // waiting.
  std::string allowNext_;
  // GDK bits of the Shift, Ctrl and Alt keys held, changed only by Key and read by the mouse and
  // text methods.
  guint modifiers_ = 0;
  GbkCharJoiner joiner_;
  // size_.cx * size_.cy words, row after row without padding; OnFrame lends them to the listener.
  std::vector<uint32_t> pixels_;
  bool dirty_ = false;
  // Has meaning only while dirty_ is set; the first damage after a frame overwrites it.
  RECT dirtyBox_{};
};

}  // namespace

// When Start fails, the view is destroyed on return, and its destructor undoes only what was set
// up.
std::unique_ptr<WebView> CreateWebKitView(WebViewListener* listener, int32_t width, int32_t height) {
  auto view = std::make_unique<View>(listener);
  if (!view->Start(width, height)) return nullptr;
  return view;
}

}  // namespace plat::web
