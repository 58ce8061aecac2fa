// The value record engine objects talk with, with the numbered object events
// of the engine layer. It serves as a widget's notification to its owner, as
// the record an event subscription sends, as the completion of a timed event
// or a sound and as the carrier of an input event.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/core/kernel/MessageRecord.h"

// Stores the four values into `out` and returns `out`, so that a record can
// be built inside an argument list.
MessageRecord* MakeMessage(MessageRecord* out, int32_t target, int32_t message, intptr_t p1 = 0,
                           intptr_t p2 = 0);

// The record an input event delivers for one subscription: the stored record,
// whose p2 is replaced by the address of the input-state copy when the
// subscription left it 0.
MessageRecord MakeSubscriptionDelivery(const MessageRecord& subscribed, intptr_t inputState);

// The heap block that EV_DATA_MESSAGE and EV_DATA_MESSAGE_2 carry in p1
// (DataBlockParam). It has one owner, whoever delivers the message: a
// sender keeps it for the call and frees it afterwards, a post hands it to
// the message and it goes with the message, delivered or dropped. Handlers
// only read it during the call, so a message forwarded to several children
// or refused by a missing target frees its block exactly once.
using DataBlock = std::unique_ptr<uint8_t[]>;
// A copy of `size` bytes (one zero byte beyond them, so a text stays
// terminated); never null.
DataBlock MakeDataBlock(const void* data, size_t size);
inline intptr_t DataBlockParam(const DataBlock& block) {
  return reinterpret_cast<intptr_t>(block.get());
}

// Input events, raised by the input module and delivered through the
// subscriptions of the object they happen to.
inline constexpr int32_t EV_MOUSE_ENTER = 19840325;
inline constexpr int32_t EV_MOUSE_LEAVE = 19840326;
inline constexpr int32_t EV_MOUSE_MOVE = 19840327;
inline constexpr int32_t EV_LBUTTON_DOWN = 19840328;
inline constexpr int32_t EV_LBUTTON_UP = 19840329;
inline constexpr int32_t EV_LBUTTON_CLICK = 19840330;
inline constexpr int32_t EV_LBUTTON_DRAG = 19840331;
inline constexpr int32_t EV_RBUTTON_DOWN = 19840332;
inline constexpr int32_t EV_RBUTTON_UP = 19840333;
inline constexpr int32_t EV_RBUTTON_CLICK = 19840334;
inline constexpr int32_t EV_RBUTTON_DRAG = 19840335;
inline constexpr int32_t EV_BUTTON_RELEASED = 19840336;
inline constexpr int32_t EV_LBUTTON_DBLCLK = 19840337;
inline constexpr int32_t EV_HOVER = 19840338;
inline constexpr int32_t EV_HOVER_END = 19840339;
inline constexpr int32_t EV_MBUTTON = 19840340;
inline constexpr int32_t EV_WHEEL_UP = 19840342;
inline constexpr int32_t EV_WHEEL_DOWN = 19840343;
inline constexpr int32_t EV_KEY_DOWN = 19840345;
inline constexpr int32_t EV_KEY_UP = 19840346;
inline constexpr int32_t EV_CHAR = 19840347;
inline constexpr int32_t EV_FIRST_PRESS = 19840348;
inline constexpr int32_t EV_WINDOW_DEACTIVATED = 19840349;
inline constexpr int32_t EV_WINDOW_MOUSE_ENTER = 19840350;
inline constexpr int32_t EV_WINDOW_MOUSE_LEAVE = 19840351;
inline constexpr int32_t EV_FOCUS_GAINED = 19840352;
inline constexpr int32_t EV_FOCUS_LOST = 19840353;
inline constexpr int32_t EV_INPUT_FIRST = EV_MOUSE_ENTER;
inline constexpr int32_t EV_INPUT_LAST = EV_FOCUS_LOST;

// Commands and notifications between objects.
inline constexpr int32_t EV_ENABLED = 19840355;
inline constexpr int32_t EV_DISABLED = 19840356;
inline constexpr int32_t EV_CURSOR_HAND = 19840357;
inline constexpr int32_t EV_CURSOR_ARROW = 19840358;
inline constexpr int32_t EV_CURSOR_DRAW = 19840360;
inline constexpr int32_t EV_SCROLL_CHANGED = 19840362;
inline constexpr int32_t EV_SCROLL_RIGHT = 19840363;
inline constexpr int32_t EV_SCROLL_LEFT = 19840364;
inline constexpr int32_t EV_SCROLL_UP = 19840365;
inline constexpr int32_t EV_SCROLL_DOWN = 19840366;
inline constexpr int32_t EV_MOVE_TO = 19840372;
inline constexpr int32_t EV_SLIDER_VALUE = 19840374;
inline constexpr int32_t EV_SHOW = 19840375;
inline constexpr int32_t EV_HIDE = 19840376;
inline constexpr int32_t EV_DATA_MESSAGE = 19840388;
inline constexpr int32_t EV_DATA_MESSAGE_2 = 19840389;
inline constexpr int32_t EV_MSGBOX_OK = 19840392;
inline constexpr int32_t EV_MSGBOX_CANCEL = 19840393;
inline constexpr int32_t EV_MSGBOX_COUNTDOWN = 19840394;

constexpr bool IsInputEvent(int32_t id) {
  return id >= EV_INPUT_FIRST && id <= EV_INPUT_LAST;
}
