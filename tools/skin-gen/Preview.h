// A mock screen of the skin for the contact sheet.
#pragma once

#include <cairo.h>

#include <functional>
#include <string>

#include "tools/skin-gen/Encode.h"

namespace skin {

// The frames of a picture by title (and character number for portraits);
// null when the skin has none.
using PreviewLookup = std::function<const Frames*(const std::string& title, int variant)>;

inline constexpr int kPreviewWidth = 1280;
inline constexpr int kPreviewHeight = 800;

// A new premultiplied Cairo surface holding frame i of `frames`; the caller
// destroys it.
cairo_surface_t* FrameSurface(const Frames& frames, int i);

// Draws the mock screen with its top-left corner at (x, y).
void DrawPreview(cairo_t* cr, double x, double y, const PreviewLookup& find);

}  // namespace skin
