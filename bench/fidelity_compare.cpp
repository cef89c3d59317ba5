// Compares a multi-page TIFF with a PDF rasterised at the TIFF's resolution, page by page.
// Prints "pages <tiff pages> <pdf pages>", then per page "page <n> <tiff WxH> <pdf WxH>
// <strict %> <ink %>":
//   strict:  share of pixels whose colour differs by more than the tolerance at the same place;
//   ink:     share of pixels that are ink (darker than mid-grey) in one image with no ink within
//            kReach pixels in the other. Page painting places each glyph on whole pixels while
//            the PDF rasteriser places it exactly, so glyphs of the same line sit up to two
//            pixels apart (a quarter of a millimetre at 200 dpi) and their edges are
//            anti-aliased differently; that does not count, while missing, extra, moved or
//            reflowed content (lines are 20 pixels or more apart) still does.
// Usage: fidelity_compare <tiff> <pdf>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int kTolerance = 64;  // of 255, per channel
constexpr int kReach = 2;       // pixels

struct Rgb {
    int width = 0, height = 0;
    std::vector<unsigned char> px;  // 3 bytes a pixel
    const unsigned char* at(int x, int y) const
    {
        return &px[(static_cast<size_t>(y) * width + x) * 3];
    }
};

bool Close(const unsigned char* a, const unsigned char* b)
{
    return std::abs(a[0] - b[0]) <= kTolerance && std::abs(a[1] - b[1]) <= kTolerance &&
           std::abs(a[2] - b[2]) <= kTolerance;
}

bool Ink(const Rgb& a, int x, int y)
{
    const unsigned char* p = a.at(x, y);
    return 299 * p[0] + 587 * p[1] + 114 * p[2] < 128 * 1000;
}

bool InkNear(const Rgb& a, int x, int y)
{
    for (int dy = -kReach; dy <= kReach; ++dy)
        for (int dx = -kReach; dx <= kReach; ++dx) {
            const int ax = x + dx, ay = y + dy;
            if (ax >= 0 && ay >= 0 && ax < a.width && ay < a.height && Ink(a, ax, ay))
                return true;
        }
    return false;
}

void Compare(const Rgb& a, const Rgb& b, double* strict, double* ink)
{
    const int w = std::max(a.width, b.width), h = std::max(a.height, b.height);
    long long strict_count = 0, ink_count = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool in_a = x < a.width && y < a.height, in_b = x < b.width && y < b.height;
            if (!in_a || !in_b) {  // outside the other page: differs
                ++strict_count;
                ++ink_count;
                continue;
            }
            if (!Close(a.at(x, y), b.at(x, y)))
                ++strict_count;
            if ((Ink(a, x, y) && !InkNear(b, x, y)) || (Ink(b, x, y) && !InkNear(a, x, y)))
                ++ink_count;
        }
    const double total = static_cast<double>(w) * h;
    *strict = 100.0 * strict_count / total;
    *ink = 100.0 * ink_count / total;
}

Rgb FromTiff(TIFF* tif)
{
    uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    std::vector<uint32_t> raster(static_cast<size_t>(w) * h);
    Rgb out;
    if (!TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0))
        return out;
    out.width = static_cast<int>(w);
    out.height = static_cast<int>(h);
    out.px.resize(raster.size() * 3);
    for (size_t i = 0; i < raster.size(); ++i) {
        out.px[3 * i] = TIFFGetR(raster[i]);
        out.px[3 * i + 1] = TIFFGetG(raster[i]);
        out.px[3 * i + 2] = TIFFGetB(raster[i]);
    }
    return out;
}

Rgb FromPdfPage(poppler::document& pdf, int index, double xdpi, double ydpi)
{
    std::unique_ptr<poppler::page> page(pdf.create_page(index));
    poppler::page_renderer renderer;
    renderer.set_render_hints(poppler::page_renderer::antialiasing |
                              poppler::page_renderer::text_antialiasing);
    renderer.set_image_format(poppler::image::format_argb32);
    const poppler::image image = renderer.render_page(page.get(), xdpi, ydpi);
    Rgb out;
    out.width = image.width();
    out.height = image.height();
    out.px.resize(static_cast<size_t>(out.width) * out.height * 3);
    for (int y = 0; y < out.height; ++y) {
        const auto* row = reinterpret_cast<const unsigned char*>(image.const_data()) +
                          static_cast<size_t>(y) * image.bytes_per_row();
        for (int x = 0; x < out.width; ++x) {
            unsigned char* o = &out.px[(static_cast<size_t>(y) * out.width + x) * 3];
            o[0] = row[4 * x + 2];
            o[1] = row[4 * x + 1];
            o[2] = row[4 * x];
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: fidelity_compare <tiff> <pdf>\n");
        return 2;
    }
    TIFFSetWarningHandler(nullptr);
    TIFF* tif = TIFFOpen(argv[1], "r");
    std::unique_ptr<poppler::document> pdf(poppler::document::load_from_file(argv[2]));
    if (!tif || !pdf) {
        std::fprintf(stderr, "cannot open %s\n", !tif ? argv[1] : argv[2]);
        return 2;
    }
    const int tiff_pages = TIFFNumberOfDirectories(tif);
    const int pdf_pages = pdf->pages();
    std::printf("pages %d %d\n", tiff_pages, pdf_pages);
    for (int i = 0; i < std::min(tiff_pages, pdf_pages); ++i) {
        TIFFSetDirectory(tif, static_cast<tdir_t>(i));
        float xres = 200, yres = 200;
        TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres);
        TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres);
        const Rgb a = FromTiff(tif);
        const Rgb b = FromPdfPage(*pdf, i, xres, yres);
        double strict = 0, ink = 0;
        Compare(a, b, &strict, &ink);
        std::printf("page %d %dx%d %dx%d %.3f %.3f\n", i + 1, a.width, a.height, b.width, b.height,
                    strict, ink);
    }
    TIFFClose(tif);
    return 0;
}
