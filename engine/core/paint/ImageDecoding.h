// Image resources decoded into descriptors: the type of a resource by its
// extension hash, and a decoded picture of the platform's decoders turned
// into the engine's image descriptor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/image/ImageInfo.h"
#include "platform/image/ImageDecoder.h"

// What DecodeImage does with a resource, by its extension.
inline constexpr int IMAGE_TYPE_NONE = 0;  // not an image
inline constexpr int IMAGE_TYPE_PPS = -1;  // the engine's own format
// Otherwise a plat::ImageType code: ".bmp" 1, ".gif" 2, ".jpg" and ".jpeg" 3,
// ".png" 4, ".ico" 5, ".tif" 6, ".tga" 7, ".pcx" 8, ".wbmp" 9, ".wmf" 10,
// ".mng" 17.
int ImageTypeOfExtension(uint32_t extensionHash);

// A frame delay of the file (hundredths of a second) as a duration in ms; a
// delay of 0 is shown for 40 ms.
uint32_t FrameDurationMs(int delay);

// Fills `out` (emptied first) from a decoded picture of the given type:
//  - paletted pictures keep their indices (with the alpha byte after each
//    index when they carry alpha) and palette; the colour key is the
//    transparent index, 256 for none;
//  - true colour becomes blue, green, red, alpha; a transparent colour turns
//    the pixels of that colour to alpha 0, and its COLORREF is the key
//    (0xff00ff when the picture names none);
//  - IMGF_TRANSPARENT when a transparent index or colour is named and, for a
//    picture without alpha, at least one pixel has it; IMGF_ALPHA with an
//    alpha channel;
//  - an icon keeps its first frame only; two frames or more get durations.
// Every size is checked against the pixels and the descriptor's fields
// before anything is copied: false, with the reason in `error`, and `out`
// empty when they do not agree.
bool ConvertDecodedImage(const plat::DecodedImage& decoded, int typeCode, ImageInfo& out, std::string* error);
