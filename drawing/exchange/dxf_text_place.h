#pragma once
// Where the canvas prints a DXF text. The canvas prints a text from the top-left of
// its line; a DXF text stands about its point by its alignment (TEXT groups 72 and 73,
// MTEXT group 71), so a centred or right-aligned label needs the width of its words.

#include <cstdint>
#include <string>

namespace mdv::drawing {

// Horizontal: 0 left, 1 centre, 2 right. Vertical: 0 baseline, 1 bottom (the
// descenders' foot), 2 middle, 3 top.
enum DxfHAlign : std::int8_t { kDxfLeft = 0, kDxfCentre = 1, kDxfRight = 2 };
enum DxfVAlign : std::int8_t { kDxfBaseline = 0, kDxfBottom = 1, kDxfMiddle = 2, kDxfTop = 3 };

// The offset (dx, dy) from a text's point to the top-left the canvas prints it from,
// in world units, for a text `height` high turned by `angle` degrees, measured in the
// font `font` (the canvas's font name; the words' width as that font sets them).
void DxfTextCorner(const std::string& text, double height, float angle, std::int8_t h_align,
                   std::int8_t v_align, const std::string& font, double& dx, double& dy);

// The width of `text` in `font`, and the depth of the font's descenders, both in text
// heights (a text 1 high).
double DxfTextWidth(const std::string& text, const std::string& font);
double DxfTextDescent(const std::string& font);

}  // namespace mdv::drawing
