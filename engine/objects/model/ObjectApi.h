// The service layer every concrete screen object carries: a BaseObject that
// reaches the engine without knowing its modules. It forwards to the object,
// resource and music modules and the kernel's settings, creates, finds and
// deletes objects, plays sounds, opens, chains and cancels event groups and
// makes the timed effects. Control and Scene derive from it, and through them
// every widget and screen.
//
// Everything works through the object's kernel, so it needs a registered
// object: without one the reads answer their "no kernel" values and the
// rest does nothing. A created object is registered with this object as its
// source, so it inherits this object's owner.
#pragma once

#include <cstdint>

#include "engine/objects/effects/TimedEffects.h"
#include "engine/objects/model/BaseObject.h"
#include "platform/base/Types.h"
#include "platform/display/Display.h"

class Canvas;
class InputServices;
class MessageBoxParts;
class MusicModule;
class ObjectModule;
class PaintServices;
class ResourceModule;
class Sprite;
struct ImageRef;
struct InputState;

// Names of the objects the system boards are found by.
inline constexpr char kStatsNoteName[] = "object_systemnote";
inline constexpr char kSystemBoardName[] = "object-systemboard";

class ObjectApi : public BaseObject {
 public:
  // ---- Modules (null when the kernel has none) ----
  virtual ObjectModule* GetObjectModule() const;
  virtual PaintServices* GetPaintModule() const;
  virtual ResourceModule* GetResourceModule() const;
  virtual MusicModule* GetMusicModule() const;
  virtual InputServices* GetInputModule() const;

  // ---- System boards ----
  // A message box centred on the screen, laid out for its text (200 to 500
  // wide), faded in; the result is the handle of its fade, 0 when no box
  // could be made. `ok` and `cancel` are what its buttons send, `countdown`
  // its seconds (-1 none).
  virtual uint64_t ShowMessageBox(const char* text, const MessageRecord* ok, const MessageRecord* cancel,
                                  int32_t countdown);
  // A 300 x 200 box with the numbers of objects and events, the engine
  // pools' bytes and the frame rate.
  virtual void ShowSystemDetails();
  // The statistics overlay at the top left, refreshed every second, on or
  // off; one refresh runs however often it is turned on.
  virtual void ShowStats(bool show);
  // A text board centred on the screen that the user can drag away; without
  // text it shows its last picture. Hidden again after `seconds` (below 1:
  // never). The handle of that delay, else of its fade.
  virtual uint64_t ShowSystemBoard(const char* text, int32_t seconds);
  // Sends {int setting GCS_SYSTEM_NOTIFY_TARGET, int setting
  // GCS_SYSTEM_NOTIFY_MESSAGE, p1, p2} at once; nothing when either
  // setting is 0. A block in p1 stays the caller's: it is read during the
  // call and freed by the caller afterwards.
  virtual void NotifySystem(intptr_t p1, intptr_t p2);
  // Cancels the board's effects and hides it; nothing when there is none.
  virtual void HideSystemBoard();
  virtual BaseObject* FindSystemBoard();

  // ---- View, clock and settings ----
  // The paint module's view size; 0 without one.
  virtual int32_t GetScreenWidth();
  virtual int32_t GetScreenHeight();
  // The object module's view rectangle; all zero without one.
  virtual void GetViewRect(plat::RECT* out);
  // The kernel clock in milliseconds; 0 without a kernel.
  virtual uint32_t GetTime();
  virtual void SetIntSetting(int32_t key, int32_t value);
  // -1 when the key is absent, -2 without a kernel.
  virtual int32_t GetIntSetting(int32_t key);
  virtual void SetStringSetting(int32_t key, const char* text);
  // Null when absent or without a kernel; valid until the key is set again.
  virtual const char* GetStringSetting(int32_t key);

  // ---- Images (paint module) ----
  // A reference to frame `frame` of the image `name` (without category);
  // all zero when there is none, which the run log notes.
  virtual ImageRef* GetImage(ImageRef* out, const char* name, int32_t frame);
  // Drops the decoded image and, with `unloadData`, its file's bytes.
  virtual void ReleaseImage(const char* name, bool unloadData);
  // Writes the image as a pps file at `path` (a program path); 1 written, 0
  // when there is no such image or the file cannot be written.
  virtual int32_t SaveImage(const char* name, const char* path);
  // Into the background layer; a width or height below 1 is the screen's.
  virtual void DrawBackgroundImage(const ImageRef* ref, int32_t x, int32_t y, int32_t width, int32_t height,
                                   double angle);
  virtual void ClearBackground(plat::COLORREF colour);

  // ---- Resources ----
  // Files the file under `name` (its own file name when null); the first
  // word of its resource key, 0 without a resource module.
  virtual uint32_t AddResourceFile(const char* path, const char* name);
  // Adds a folder's files, or a package's index, before returning.
  virtual void AddResourceDirectory(const char* path);
  virtual void LoadResourcePackage(const char* path);
  // The bytes filed under `name` (with its category), or null; for the call
  // at hand.
  virtual const uint8_t* GetResourceData(const char* name);
  // Dirties the whole view and paints it at once.
  virtual void RedrawAll();

  // ---- Objects ----
  virtual BaseObject* CreateObject();
  // A sprite sized to `image` (none: an empty sprite).
  virtual Sprite* CreateSprite(const ImageRef* image);
  // A canvas of width x height cleared to `back` (0xff00ff: transparent).
  virtual Canvas* CreateCanvas(int32_t width, int32_t height, plat::COLORREF back);
  // A soft drop shadow under a sprite or canvas: a canvas one pixel larger
  // on every side, two pixels right of and below it and just beneath it,
  // its alpha the object's blurred, linked to the object with LINK_BODY.
  // Null for an object without a picture.
  virtual Canvas* CreateShadow(BaseObject* object);
  virtual BaseObject* FindObject(const char* name);
  virtual BaseObject* GetObject(int32_t handle);
  // Null does nothing. Deferred: hidden now and deleted at the object
  // module's later updates; else deleted before the call returns.
  virtual void DeleteObject(BaseObject* object, bool deferred);

  // ---- Sounds (music module) ----
  // `loops` 0 or less repeat for ever; `record` is delivered when the sound
  // ends. The channel, 0 when nothing plays.
  virtual uint32_t PlaySound(const char* name, int32_t loops, const MessageRecord* record);
  virtual void StopSound(uint32_t channel);
  virtual void ResumeSound(uint32_t channel, bool restart);
  virtual void PauseSound(uint32_t channel);
  virtual void UnloadSound(const char* name);
  virtual void StopAllSounds();
  virtual void SetMute(bool mute);

  // ---- Input (input module) ----
  // A subscription on the input module's event-sink object.
  virtual void AddInputHandler(int32_t event, const MessageRecord* record);
  virtual void RemoveInputHandler(int32_t event);
  // The object that receives every input event; returns the previous one.
  virtual int32_t SetInputSink(int32_t handle);
  // Only objects inside it get pointer events; 0 clears.
  virtual void SetModalObject(int32_t handle);
  // Replays a pointer move at the last position.
  virtual void RefreshMousePosition();
  virtual void SetCursor(plat::HCURSOR cursor);
  // A cursor file (.cur, or an icon) as the system cursor, kept by the
  // display until it closes; nothing (and a log line) for a file that is no
  // cursor. Needs the display open on this thread.
  virtual void LoadCursorFile(const char* path);
  virtual void ShowCursor(bool show);
  // The same operations as AddInputHandler, RemoveInputHandler and
  // SetInputSink.
  virtual void AddSinkHandler(int32_t event, const MessageRecord* record);
  virtual void RemoveSinkHandler(int32_t event);
  virtual int32_t SetSinkObject(int32_t handle);
  // Focus-lost and focus-gained events follow, OBJF_FOCUSED moves.
  virtual void SetFocus(int32_t handle);
  // A copy of the input state (all zero without an input module); returns
  // `out`.
  virtual InputState* GetInputState(InputState* out);

  // ---- Event groups and cancels, carried out at the object module's next
  // update in the order posted ----
  // Opens a group nested in the current one; its handle value, 0 when none
  // could be had.
  virtual uint64_t BeginGroup();
  // Opens a group that runs after the current one has finished.
  virtual uint64_t NextGroup();
  virtual void EndGroup();
  virtual void CancelGroup(uint64_t group);
  virtual void CancelObjectEvents(int32_t handle);
  // `event` is an effect's result.
  virtual void CancelEvent(uint64_t event);

  virtual uint32_t GetMinInterval() { return kMinEffectInterval; }

  // ---- Timed effects (TimedEffects says what each does) ----
  virtual uint64_t AlphaPulse(BaseObject* object, double step, int32_t count, int32_t interval, double max,
                              double min, const MessageRecord* record);
  virtual uint64_t RotateTo(BaseObject* object, double step, double angle, int32_t interval,
                            const MessageRecord* record);
  virtual uint64_t FadeTo(BaseObject* object, double step, double alpha, int32_t interval,
                          const MessageRecord* record);
  virtual uint64_t ShowLater(BaseObject* object, bool show, const MessageRecord* record);
  virtual uint64_t MoveTo(BaseObject* object, int32_t x, int32_t y, double speed, double accel,
                          double maxSpeed, const MessageRecord* record);
  virtual uint64_t Delay(int32_t ms, const MessageRecord* record);
  virtual uint64_t DelayPolled(int32_t ms, const MessageRecord* record);
  virtual uint64_t RepeatMessage(int32_t period, int32_t count, const MessageRecord* message);
  virtual uint64_t AnimateSprite(Sprite* sprite, int32_t mode, int32_t arg, int32_t startFrame,
                                 int32_t interval, const MessageRecord* record);
  virtual uint64_t PlaySoundEvent(const char* name, int32_t loops, const MessageRecord* record);
  virtual uint64_t DeleteLater(BaseObject* object, const MessageRecord* record);
  virtual uint64_t ResizeTo(BaseObject* object, int32_t w, int32_t h, int32_t toW, int32_t toH, int32_t stepW,
                            int32_t stepH, const MessageRecord* record);
  virtual uint64_t FlipImage(Sprite* sprite, int32_t stepDeg, int32_t totalDeg, const ImageRef* otherFace,
                             int32_t interval, const MessageRecord* record);
  virtual uint64_t CallLater(LaterFunction function, const void* args, int32_t length);

  // The kernel's tick lock, re-entrant: work on screen objects from outside
  // the engine's tick is bracketed with it so no tick runs in between.
  void LockCore();
  void UnlockCore();

 protected:
  // A new, unregistered message box widget for the boards: the engine's
  // MessageBoxObject; null shows no box.
  virtual MessageBoxParts* NewMessageBox();

 private:
  // A registered box built with its parts, or null.
  MessageBoxParts* MakeMessageBox(int32_t width, int32_t height, const MessageRecord* ok,
                                  const MessageRecord* cancel, int32_t countdown);
  // Centres the box on the screen and fades it in; the fade's handle.
  uint64_t FadeInCentred(BaseObject* box);
  TimedEffects Effects() const { return TimedEffects(GetCore()); }
  // Posts a module message to the object module; false without a kernel.
  bool PostToObjects(int32_t code, intptr_t param);
};
