#include "page_geometry.h"

#include <climits>
#include <cstdio>
#include <sstream>

namespace qm {

namespace {

long Magnitude(long value) { return value == LONG_MIN ? LONG_MAX : (value < 0 ? -value : value); }

// Pixels as a wide number, for sizes that may not fit an int.
unsigned __int128 WidePixels(long twips, int dpi)
{
    return (static_cast<unsigned __int128>(Magnitude(twips)) * static_cast<unsigned>(dpi) + 720) /
           1440;
}

}  // namespace

std::vector<PageRect> ParsePageRects(const std::string& text)
{
    std::vector<PageRect> rects;
    std::stringstream items(text);
    std::string item;
    while (std::getline(items, item, ';')) {
        PageRect r;
        char tail = 0;
        if (std::sscanf(item.c_str(), " %ld , %ld , %ld , %ld %c", &r.x, &r.y, &r.width, &r.height,
                        &tail) == 4) {
            r.width = Magnitude(r.width);
            r.height = Magnitude(r.height);
            rects.push_back(r);
        }
    }
    // The blank pages the layout inserts so that a section starts on an odd or an even page
    // have no size. Printing prints them, at the size of the page that follows (the one before,
    // at the end), and so do we, as white pages. A document whose only pages have no size
    // keeps them as they are.
    for (size_t i = 0; i < rects.size(); ++i) {
        if (rects[i].width != 0 || rects[i].height != 0)
            continue;
        const PageRect* sized = nullptr;
        for (size_t j = i + 1; j < rects.size() && !sized; ++j)
            if (rects[j].width != 0 || rects[j].height != 0)
                sized = &rects[j];
        for (size_t j = i; j-- > 0 && !sized;)
            if (rects[j].width != 0 || rects[j].height != 0)
                sized = &rects[j];
        if (sized) {
            rects[i].width = sized->width;
            rects[i].height = sized->height;
            rects[i].blank = true;
        }
    }
    return rects;
}

int TwipsToPixels(long twips, int dpi)
{
    const unsigned __int128 pixels = WidePixels(twips, dpi);
    return pixels < 1 ? 1 : pixels > INT_MAX ? INT_MAX : static_cast<int>(pixels);
}

uint64_t PixelsFor(long twips, int dpi)
{
    const unsigned __int128 pixels = WidePixels(twips, dpi);
    return pixels < 1 ? 1 : pixels > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(pixels);
}

uint64_t PageImageBytes(const PageRect& rect, int x_dpi, int y_dpi)
{
    const unsigned __int128 w = WidePixels(rect.width, x_dpi);
    const unsigned __int128 h = WidePixels(rect.height, y_dpi);
    const unsigned __int128 bytes = (w < 1 ? 1 : w) * (h < 1 ? 1 : h) * 4;
    return bytes > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(bytes);
}

}  // namespace qm
