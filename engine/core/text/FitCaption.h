// Sizing a caption to a box (a button, a tab): the font size, letter spacing
// and origin that spread the caption across the box, on two lines when a
// caption of Chinese characters gets a larger font that way, shortened with
// ".." when it cannot fit at a readable size.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/text/TextStyle.h"
#include "platform/base/Types.h"

// Fits `text` into a width x height box: sets the style's size (even),
// pitch, row space and left margin, may shorten the text, and returns the
// origin to draw it at. Margins and the fixed size count only when not 0.
// Shortening never splits a two-byte character.
plat::POINT FitCaption(int32_t width, int32_t height, std::string& text, TextStyle& style,
                       int32_t horizontalMargin, int32_t verticalMargin, int32_t fixedSize);

// The caption shortened once: its last three or four bytes become "..", on a
// character boundary; a caption of at most four bytes keeps its first
// character only.
void ShortenCaption(std::string& text);
