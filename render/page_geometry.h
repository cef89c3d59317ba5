#pragma once
// Page rectangles as the engine reports them, and their size in pixels.
#include <cstdint>
#include <string>
#include <vector>

namespace qm {

// In twips (1/1440 inch), in the engine's document coordinates.
struct PageRect {
    long x = 0, y = 0, width = 0, height = 0;
    bool blank = false;  // a page the layout inserted, printed white: there is nothing to paint
};

// Parses "x, y, w, h; x, y, w, h; ...". Malformed items are dropped. Every well-formed item
// is a page the engine laid out, also when a document's page size made it degenerate: a
// negative side counts by its magnitude (as the engine's own export prints it), a side of 0
// stays 0 and is painted as a blank pixel. Pages of no size among pages with a size are the
// blank pages the layout inserts before a section that starts on an odd or an even page: they
// are printed, so they are kept as blank pages of the size of the page after them.
std::vector<PageRect> ParsePageRects(const std::string& text);

// Pixels for a length in twips at the given resolution, rounded to the nearest pixel, at least
// 1. Only for pages that passed PageFitsInMemory.
int TwipsToPixels(long twips, int dpi);

// Pixels for a length in twips at the given resolution, as TwipsToPixels but without its int
// bound, saturating instead of overflowing.
uint64_t PixelsFor(long twips, int dpi);

// The most a page's painted image (4 bytes a pixel) may take when it is painted whole.
inline constexpr uint64_t kMaxPageImageBytes = uint64_t {2} << 30;

// The bytes of the page's painted image, saturating instead of overflowing.
uint64_t PageImageBytes(const PageRect& rect, int x_dpi, int y_dpi);

}  // namespace qm
