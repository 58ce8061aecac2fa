// Which installed families stand for the face names the program uses.
// "宋体" stands first for AR PL UMing CN, whose embedded bitmap strikes at 12
// to 16 pixels give crisp small Chinese text; "黑体" for WenQuanYi Zen Hei,
// its cut with bitmap strikes first for the same reason; "幼圆" for a sans as
// well (drawn from outlines), the rounded face having no counterpart here. Any other
// name falls back to the "宋体" chain, as text in an unknown face must still
// show.
#pragma once

#include <span>
#include <string_view>

namespace plat {

enum class FaceFamily { kSong, kHei, kYuan };

// The chain a face name (GBK bytes) belongs to.
FaceFamily ClassifyFace(std::string_view gbkFace);

// Family names tried in order (fontconfig names, UTF-8); the first installed
// one gives the metrics, the others serve characters it lacks.
std::span<const char* const> FaceChain(FaceFamily family);

// A fontconfig pattern for the last resort of a chain, when none of its
// families is installed.
const char* FaceFallbackPattern(FaceFamily family);

}  // namespace plat
