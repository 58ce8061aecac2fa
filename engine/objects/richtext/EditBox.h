// The engine's text input: a rich text view in edit mode with key
// handling, an optional history of sent texts, a submit target that
// receives the typed text as plain text, a prompt that goes on first use, a
// length limit, a password mode and a Tab chain to the next box.
//
// Typed characters are appended one at a time, so they never form markup;
// pasted text is read as markup (style attributes apply, objects are
// refused); texts recalled from the history come back exactly as typed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/richtext/RichText.h"

// The text an embedded object stands for in an edit box's plain text.
inline constexpr char kEditBoxObjectText[] = "[控件]";

class EditBox : public RichText {
 public:
  EditBox();
  ~EditBox() override;

  using ObjectApi::SetFocus;
  using RichText::Create;
  using RichText::OnKeyDown;

  // An edit view of width x height: caret, selection, insertion at the
  // caret, the end kept in view; font size height - 2.
  virtual void Create(int32_t width, int32_t height, uint32_t flags);
  // Enter sends the text as {target, messageId, p1 = the text, p2 = this
  // box}; the receiver owns the text (new[]) and frees it with delete[].
  virtual void SetSubmitTarget(int32_t target, int32_t messageId, bool hideAfterSubmit);
  // The editing keys; 1 when the key was one of them.
  virtual int32_t OnChar(uint32_t key, uint32_t keyFlags);
  virtual void OnEnterKey();
  virtual void SendText();
  // An entry for Up and Down (RTV_HISTORY only; never in password mode).
  virtual void AddHistory(const char* text);
  // The character a character event carries, appended as text.
  virtual void InsertRecordText(const InputState* state);
  virtual void OnKeyDown(const InputState* state);
  virtual void Paste();
  virtual void FocusNext();
  virtual void ReleaseFocus();
  // Text was refused at the length limit.
  virtual void OnTextFull() {}
  // The content as plain text (objects as "[控件]"), zero-terminated.
  virtual std::unique_ptr<char[]> GetPlainText();
  // Bytes: 2 a two-byte character, 1 a one-byte one, 6 an object.
  virtual int32_t GetTextLength();
  virtual void SetPasswordMode(bool on);
  virtual void SetNextEdit(EditBox* next);
  // Takes the keyboard focus, shows the caret, clears a prompt.
  virtual void SetFocus();
  virtual void DisableInput();
  virtual void EnableInput();
  // Replaces the content with a prompt in `colour` that goes on first use.
  virtual void SetText(const char* text, uint32_t colour);

  int32_t HandleMessage(const MessageRecord* record) override;
  // Edit boxes embed no objects.
  int32_t ParseObjectTag(const char* /*tag*/) override { return 0; }
  // Within the length limit: refused whole when the box is full, else the
  // inserted run is trimmed from its end.
  int32_t AppendText(const char* text) override;
  void OnMouseDown(int32_t x, int32_t y) override;

  // 0 or less: no limit.
  void SetMaxLength(int32_t bytes) { maxLength_ = bytes; }
  int32_t GetMaxLength() const { return maxLength_; }
  bool IsPromptShown() const { return promptShown_; }
  const std::vector<std::string>& GetHistory() const { return history_; }
  int32_t GetHistoryIndex() const { return historyIndex_; }

 private:
  // Appends markup, or with `plain` the bytes as they stand, then trims the
  // inserted run back to the limit.
  int32_t AppendLimited(const char* text, bool plain);
  void ClearPrompt();
  void RecallHistory(int32_t step);

  bool promptShown_ = false;
  bool hideAfterSubmit_ = false;
  int32_t nextEdit_ = 0;  // handle
  int32_t submitTarget_ = 0;
  int32_t submitMessage_ = 0;
  std::vector<std::string> history_;
  int32_t historyIndex_ = 0;
  int32_t maxLength_ = -1;
};
