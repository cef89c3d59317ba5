// Which compression the colour and grey pages get: encodes the pages of existing TIFFs (as the
// converter wrote them) again with each candidate and prints, per candidate, the median time to
// encode a page and the mean size of a page, and both against LZW, the other lossless codec
// every TIFF reader knows. Strips of about 1 MB are written whole, as the document library
// writes them; "Deflate, rows" is the library's own encoder (row_deflate.h), the others are
// libtiff's codecs.
// Usage: tiff_compression_bench <tiff>...
#include <tiffio.h>

#include "row_deflate.h"

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Page {
    uint32_t width = 0, height = 0;
    uint16_t samples = 3;
    std::vector<unsigned char> rows;
};

struct Candidate {
    const char* name;
    uint16_t compression;
    int predictor;      // 1: none, 2: horizontal differencing
    int level;          // Deflate only
    bool rows = false;  // the library's own Deflate encoder
};

std::vector<Page> ReadPages(const char* path)
{
    std::vector<Page> pages;
    TIFF* tif = TIFFOpen(path, "r");
    if (!tif) {
        std::fprintf(stderr, "cannot open %s\n", path);
        return pages;
    }
    do {
        Page page;
        uint16_t bits = 8;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &page.width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &page.height);
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &page.samples);
        TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
        if (bits != 8)
            continue;  // black and white pages always get CCITT Group 4
        const tmsize_t row = TIFFScanlineSize(tif);
        page.rows.resize(static_cast<size_t>(row) * page.height);
        for (uint32_t y = 0; y < page.height; ++y)
            TIFFReadScanline(tif, &page.rows[static_cast<size_t>(y) * row], y);
        pages.push_back(std::move(page));
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return pages;
}

// Seconds to write the page to `file`, and its size.
double Encode(const Page& page, const Candidate& c, const std::string& file, long* bytes)
{
    const auto start = std::chrono::steady_clock::now();
    TIFF* tif = TIFFOpen(file.c_str(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, page.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, page.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, page.samples);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                 page.samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, c.compression);
    if (c.compression != COMPRESSION_NONE)
        TIFFSetField(tif, TIFFTAG_PREDICTOR, c.predictor);
    if (c.compression == COMPRESSION_ADOBE_DEFLATE && !c.rows)
        TIFFSetField(tif, TIFFTAG_ZIPQUALITY, c.level);
    const size_t row = page.rows.size() / page.height;
    // Strips of about 1 MB, as the document library writes them.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, std::max<uint32_t>(1, (1024 * 1024) / row));
    const uint32_t rows_per_strip = std::max<uint32_t>(1, (1024 * 1024) / row);
    for (uint32_t y = 0, strip = 0; y < page.height; y += rows_per_strip, ++strip) {
        const size_t bytes = std::min<uint32_t>(rows_per_strip, page.height - y) * row;
        unsigned char* at = const_cast<unsigned char*>(&page.rows[y * row]);
        if (c.rows) {
            const std::vector<uint8_t> encoded = qm::RowDeflate(at, bytes, row, page.samples);
            TIFFWriteRawStrip(tif, strip, const_cast<uint8_t*>(encoded.data()),
                              static_cast<tmsize_t>(encoded.size()));
        } else {
            TIFFWriteEncodedStrip(tif, strip, at, static_cast<tmsize_t>(bytes));
        }
    }
    TIFFClose(tif);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    FILE* f = std::fopen(file.c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    *bytes = std::ftell(f);
    std::fclose(f);
    return seconds;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: tiff_compression_bench <tiff>...\n");
        return 2;
    }
    std::vector<Page> pages;
    for (int i = 1; i < argc; ++i)
        for (Page& p : ReadPages(argv[i]))
            pages.push_back(std::move(p));
    if (pages.empty()) {
        std::fprintf(stderr, "no colour or grey pages found\n");
        return 2;
    }
    const Candidate candidates[] = {
        {"LZW", COMPRESSION_LZW, 1, 0},
        {"LZW + predictor", COMPRESSION_LZW, 2, 0},
        {"Deflate 1", COMPRESSION_ADOBE_DEFLATE, 1, 1},
        {"Deflate 3", COMPRESSION_ADOBE_DEFLATE, 1, 3},
        {"Deflate 6", COMPRESSION_ADOBE_DEFLATE, 1, 6},
        {"Deflate 6 + predictor", COMPRESSION_ADOBE_DEFLATE, 2, 6},
        {"Deflate 9", COMPRESSION_ADOBE_DEFLATE, 1, 9},
        {"Deflate, rows", COMPRESSION_ADOBE_DEFLATE, 1, 0, true},
    };
    char folder[] = "/tmp/quillmark-tiffbench.XXXXXX";
    if (!mkdtemp(folder))
        return 2;
    const std::string file = std::string(folder) + "/page.tiff";
    TIFFSetWarningHandler(nullptr);

    std::printf("%zu pages\n%-24s %10s %10s %9s %9s\n", pages.size(), "compression", "ms/page",
                "KB/page", "time/LZW", "size/LZW");
    double lzw_ms = 0, lzw_kb = 0;
    for (const Candidate& c : candidates) {
        std::vector<double> times;
        double total = 0;
        for (const Page& page : pages) {
            long bytes = 0;
            times.push_back(Encode(page, c, file, &bytes));
            total += static_cast<double>(bytes);
        }
        std::sort(times.begin(), times.end());
        const double ms = times[times.size() / 2] * 1000;
        const double kb = total / static_cast<double>(pages.size()) / 1024;
        if (c.compression == COMPRESSION_LZW && c.predictor == 1)
            lzw_ms = ms, lzw_kb = kb;
        std::printf("%-24s %10.1f %10.0f %9.2f %9.2f\n", c.name, ms, kb, ms / lzw_ms, kb / lzw_kb);
    }
    unlink(file.c_str());
    rmdir(folder);
    return 0;
}
