// An integer drawn with digit pictures: the frames 0-9 of one image are the
// digits, a text suffix (with glyphs of its own) may follow, and the number
// can count towards a target by a step per interval as a timed event,
// reporting when it gets there.
#pragma once

#include <cstdint>
#include <string>

#include "engine/objects/widgets/BitmapText.h"

class BitmapNumber : public BitmapText {
 public:
  // The digits from frames 0-9 of the image; a cell is two frames wide, so
  // a digit takes exactly one frame. Nothing without the image.
  virtual void LoadDigits(const char* imageName, int32_t flags);
  virtual int32_t GetValue() const { return value_; }
  virtual void SetValue(int32_t value);
  // Shown after the digits from the next refresh on.
  virtual void SetSuffix(const char* suffix);
  virtual void ClearSuffix();
  // Adds to the value (kept within the 32-bit range) and refreshes.
  virtual void AddValue(int32_t delta);
  // Draws "%d" of the value, or "%d%s" with the suffix.
  virtual void Refresh();
  // Counts towards `target` by |step| (0 counts by 1) every `intervalMs`
  // (0: the least effect interval) and delivers `done` on arrival. The
  // event's handle value; 0 when no event could be had.
  virtual uint64_t CountTo(int32_t target, int32_t step, int32_t intervalMs, const MessageRecord* done);
  // Stops every timed event of the number.
  virtual void StopCounting();

  const std::string& GetSuffix() const { return suffix_; }
  // The text Refresh draws.
  std::string GetShownText() const;

 private:
  int32_t value_ = 0;
  std::string suffix_;
};
