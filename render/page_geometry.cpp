#include "page_geometry.h"

#include <cstdio>
#include <sstream>

namespace qm {

std::vector<PageRect> ParsePageRects(const std::string& text)
{
    std::vector<PageRect> rects;
    std::stringstream items(text);
    std::string item;
    while (std::getline(items, item, ';')) {
        PageRect r;
        char tail = 0;
        if (std::sscanf(item.c_str(), " %ld , %ld , %ld , %ld %c", &r.x, &r.y, &r.width,
                        &r.height, &tail) == 4 &&
            r.width > 0 && r.height > 0)
            rects.push_back(r);
    }
    return rects;
}

int TwipsToPixels(long twips, int dpi)
{
    return static_cast<int>((static_cast<long long>(twips) * dpi + 720) / 1440);
}

}  // namespace qm
