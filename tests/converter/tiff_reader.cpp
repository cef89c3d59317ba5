/*
 * Reads TIFF files with libtiff for tests: ReadTiffPages copies each directory's tags into a
 * TiffPage, ReadTiffPixels decodes one directory to packed RGBA words, and RedPixels uses both to
 * count plainly red pixels. Each call opens and closes its own handle, and an unreadable file
 * gives an empty result.
 */
#include "tiff_reader.h"

#include <tiffio.h>

namespace {

// A missing tag or a null value gives an empty string, because a std::string cannot be built from
// a null pointer.
std::string Text(TIFF* tif, ttag_t tag)
{
    const char* value = nullptr;
    return TIFFGetField(tif, tag, &value) && value ? value : "";
}

}  // namespace

std::vector<TiffPage> ReadTiffPages(const QString& path)
{
    std::vector<TiffPage> pages;
    TIFF* tif = TIFFOpen(path.toUtf8().constData(), "r");
    if (!tif)
        return pages;
    // TIFFOpen has already loaded the first directory, so the body runs once before
    // TIFFReadDirectory moves on; a one-page file gives one entry.
    do {
        TiffPage p;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &p.width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &p.height);
        TIFFGetField(tif, TIFFTAG_SUBFILETYPE, &p.subfile_type);
        TIFFGetField(tif, TIFFTAG_PAGENUMBER, &p.page_number, &p.page_count);
        TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &p.resolution_unit);
        TIFFGetField(tif, TIFFTAG_XRESOLUTION, &p.x_resolution);
        TIFFGetField(tif, TIFFTAG_YRESOLUTION, &p.y_resolution);
        // These give libtiff's default for an absent tag, while the other fields keep TiffPage's
        // zeros.
        TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &p.bits);
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &p.samples);
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &p.photometric);
        TIFFGetField(tif, TIFFTAG_COMPRESSION, &p.compression);
        TIFFGetField(tif, TIFFTAG_FILLORDER, &p.fill_order);
        // Presence is recorded separately because 0 is also a valid options value.
        p.group3_options_set = TIFFGetField(tif, TIFFTAG_GROUP3OPTIONS, &p.group3_options);
        p.group4_options_set = TIFFGetField(tif, TIFFTAG_GROUP4OPTIONS, &p.group4_options);
        p.strips = TIFFNumberOfStrips(tif);
        p.software = Text(tif, TIFFTAG_SOFTWARE);
        p.date_time = Text(tif, TIFFTAG_DATETIME);
        p.document_name = Text(tif, TIFFTAG_DOCUMENTNAME);
        pages.push_back(p);
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return pages;
}

std::vector<uint32_t> ReadTiffPixels(const QString& path, int page, uint32_t* width,
                                     uint32_t* height)
{
    std::vector<uint32_t> pixels;
    TIFF* tif = TIFFOpen(path.toUtf8().constData(), "r");
    if (!tif)
        return pixels;
    uint32_t w = 0, h = 0;
    if (TIFFSetDirectory(tif, static_cast<tdir_t>(page)) &&
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) && TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h)) {
        // Widened before multiplying so a large w*h cannot wrap in 32 bits.
        pixels.resize(static_cast<size_t>(w) * h);
        if (!TIFFReadRGBAImageOriented(tif, w, h, pixels.data(), ORIENTATION_TOPLEFT, 0))
            pixels.clear();
    }
    TIFFClose(tif);
    if (width)
        *width = w;
    if (height)
        *height = h;
    return pixels;
}

size_t RedPixels(const QString& path)
{
    size_t red = 0;
    for (size_t page = 0; page < ReadTiffPages(path).size(); ++page)
        for (uint32_t px : ReadTiffPixels(path, static_cast<int>(page)))
            red += TIFFGetR(px) > 200 && TIFFGetG(px) < 80 && TIFFGetB(px) < 80;
    return red;
}
