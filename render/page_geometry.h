#pragma once
// Page rectangles as the engine reports them, and their size in pixels.
#include <string>
#include <vector>

namespace qm {

// In twips (1/1440 inch), in the engine's document coordinates.
struct PageRect {
    long x = 0, y = 0, width = 0, height = 0;
};

// Parses "x, y, w, h; x, y, w, h; ...". Malformed or empty rectangles are dropped.
std::vector<PageRect> ParsePageRects(const std::string& text);

// Pixels for a length in twips at the given resolution, rounded to the nearest pixel.
int TwipsToPixels(long twips, int dpi);

}  // namespace qm
