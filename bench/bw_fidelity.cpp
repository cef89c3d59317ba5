// How much of a colour page's structure a black-and-white page keeps.
// Structure: the colour page's edge pixels: pixels with something drawn on them (darker than
// paper, kPaper) where the lightness changes by at least kEdge (of 255) between the pixels
// either side, across or down. (The paper just outside a line's soft edge is left out: a line
// drawn one pixel wide is kept, although the paper beside its anti-aliased fringe lies two
// pixels from it.) Kept: an edge pixel with a black pixel within one pixel of it in the
// black-and-white page.
// Prints per page: "page <n> <edges> <kept %>[ <differing %>]"; with a reference black-and-white
// TIFF, differing is the share of pixels that differ between the two black-and-white pages, in %
// of the reference's black pixels (for text pages: how far from the reference's glyphs).
// Usage: bw_fidelity <colour.tiff> <bw.tiff> [<reference bw.tiff>]
#include <tiffio.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kEdge = 32;
constexpr int kPaper = 250;

struct Gray {
    int width = 0, height = 0;
    std::vector<uint8_t> px;
    int at(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
};

using Tiff = std::unique_ptr<TIFF, void (*)(TIFF*)>;

Tiff Open(const char* path) { return Tiff(TIFFOpen(path, "r"), TIFFClose); }

// The page the directory points at, as lightness.
bool ReadPage(TIFF* tiff, Gray* page)
{
    uint32_t w = 0, h = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &h);
    std::vector<uint32_t> rgba(static_cast<size_t>(w) * h);
    if (!TIFFReadRGBAImageOriented(tiff, w, h, rgba.data(), ORIENTATION_TOPLEFT, 0))
        return false;
    page->width = static_cast<int>(w);
    page->height = static_cast<int>(h);
    page->px.resize(rgba.size());
    for (size_t i = 0; i < rgba.size(); ++i) {
        const uint32_t p = rgba[i];
        page->px[i] =
            static_cast<uint8_t>((77 * TIFFGetR(p) + 150 * TIFFGetG(p) + 29 * TIFFGetB(p)) >> 8);
    }
    return true;
}

bool Black(const Gray& bw, int x, int y)
{
    return x >= 0 && y >= 0 && x < bw.width && y < bw.height && bw.at(x, y) < 128;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: bw_fidelity <colour.tiff> <bw.tiff> [<reference bw.tiff>]\n");
        return 2;
    }
    Tiff colour = Open(argv[1]), bw = Open(argv[2]);
    Tiff reference(nullptr, TIFFClose);
    if (argc == 4)
        reference = Open(argv[3]);
    if (!colour || !bw || (argc == 4 && !reference))
        return 2;
    for (int page = 1;; ++page) {
        Gray c, b, r;
        if (!ReadPage(colour.get(), &c) || !ReadPage(bw.get(), &b) ||
            (reference && !ReadPage(reference.get(), &r)))
            return 1;
        long long edges = 0, kept = 0;
        for (int y = 1; y + 1 < c.height; ++y)
            for (int x = 1; x + 1 < c.width; ++x) {
                const int across = std::abs(c.at(x + 1, y) - c.at(x - 1, y));
                const int down = std::abs(c.at(x, y + 1) - c.at(x, y - 1));
                if ((across < kEdge && down < kEdge) || c.at(x, y) >= kPaper)
                    continue;
                ++edges;
                bool near = false;
                for (int dy = -1; dy <= 1 && !near; ++dy)
                    for (int dx = -1; dx <= 1 && !near; ++dx)
                        near = Black(b, x + dx, y + dy);
                kept += near;
            }
        std::printf("page %d %lld %.2f", page, edges, edges ? 100.0 * kept / edges : 100.0);
        if (reference) {
            long long differing = 0, ink = 0;
            for (int y = 0; y < r.height; ++y)
                for (int x = 0; x < r.width; ++x) {
                    ink += Black(r, x, y);
                    differing += Black(r, x, y) != Black(b, x, y);
                }
            std::printf(" %.2f", ink ? 100.0 * differing / ink : 0.0);
        }
        std::printf("\n");
        const bool more = TIFFReadDirectory(colour.get()) && TIFFReadDirectory(bw.get()) &&
                          (!reference || TIFFReadDirectory(reference.get()));
        if (!more)
            return 0;
    }
}
