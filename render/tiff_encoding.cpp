/*
 * Compresses a page's rows into TIFF strip payloads held in memory, apart from any output file.
 * For Deflate the strips come straight from RowDeflate. Otherwise a libtiff writer is opened on a
 * MemoryFile through the Mem callbacks and tagged by SetImageTags. It is then fed one strip at a
 * time, and the strips are copied back out using the StripOffsets and StripByteCounts tags.
 * libtiff errors are kept per thread, so each Failure carries the message of the thread that hit
 * it.
 */
#include "tiff_encoding.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "compression_choice.h"
#include "failure.h"
#include "row_deflate.h"

namespace qm {

namespace {

// Uncompressed bytes per strip: large strips compress faster and a little smaller.
constexpr size_t kStripBytes = 1024 * 1024;

// thread_local, so pages encoded at once on several threads each keep their own last error.
thread_local std::string tLastMessage;

// vsnprintf cuts a message to 511 characters, and the module name, when given, becomes a prefix.
void KeepMessage(const char* module, const char* format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    tLastMessage = module ? std::string(module) + ": " + text : std::string(text);
}

// Warnings are dropped, so they neither print nor replace the last error.
void IgnoreWarning(const char*, const char*, va_list) {}

// An in-memory file for libtiff: the page is compressed into it, then its strips copied out.
struct MemoryFile {
    // Grows to cover the furthest byte written; pos may lie past its end after a seek.
    std::vector<uint8_t> bytes;
    uint64_t pos = 0;
};

tsize_t MemRead(thandle_t h, tdata_t buf, tsize_t size)
{
    auto* f = static_cast<MemoryFile*>(h);
    // Only the bytes between pos and the end are read, so at or past the end n is 0.
    const uint64_t n =
        std::min<uint64_t>(size, f->pos < f->bytes.size() ? f->bytes.size() - f->pos : 0);
    std::memcpy(buf, f->bytes.data() + f->pos, n);
    f->pos += n;
    return static_cast<tsize_t>(n);
}

tsize_t MemWrite(thandle_t h, tdata_t buf, tsize_t size)
{
    auto* f = static_cast<MemoryFile*>(h);
    // Writing past the end grows the buffer, zero-filling any gap a seek left.
    if (f->pos + size > f->bytes.size())
        f->bytes.resize(f->pos + size);
    std::memcpy(f->bytes.data() + f->pos, buf, size);
    f->pos += size;
    return size;
}

// Any whence other than SEEK_SET and SEEK_CUR is handled as SEEK_END.
toff_t MemSeek(thandle_t h, toff_t off, int whence)
{
    auto* f = static_cast<MemoryFile*>(h);
    if (whence == SEEK_SET)
        f->pos = off;
    else if (whence == SEEK_CUR)
        f->pos += off;
    else
        f->pos = f->bytes.size() + off;
    return f->pos;
}

int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return static_cast<MemoryFile*>(h)->bytes.size(); }
// Returning 0 tells libtiff the file cannot be mapped, so it reads through MemRead instead.
int MemMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void MemUnmap(thandle_t, tdata_t, toff_t) {}

}  // namespace

void InstallTiffMessageHandlers()
{
    // call_once installs the handlers once, even when several encoding threads arrive together.
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(KeepMessage);
        TIFFSetWarningHandler(IgnoreWarning);
    });
}

std::string LastTiffMessage() { return tLastMessage; }

// Maps the choice from EffectiveCompression onto libtiff codes; any value not listed becomes Adobe
// Deflate.
uint16_t CompressionFor(int color_mode, int fax, int compression)
{
    switch (EffectiveCompression(color_mode, fax, compression)) {
    case QM_COMPRESSION_LZW:
        return COMPRESSION_LZW;
    case QM_COMPRESSION_JPEG:
        return COMPRESSION_JPEG;
    case QM_COMPRESSION_PACKBITS:
        return COMPRESSION_PACKBITS;
    case QM_COMPRESSION_NONE:
        return COMPRESSION_NONE;
    case QM_COMPRESSION_G4:
        return COMPRESSION_CCITTFAX4;
    case QM_COMPRESSION_G3:
        return COMPRESSION_CCITTFAX3;
    default:
        return COMPRESSION_ADOBE_DEFLATE;
    }
}

uint32_t RowsPerStrip(int width, int height, int color_mode, int fax, int compression)
{
    // max keeps a zero-height page at one row per strip.
    if (fax != QM_FAX_NONE)
        return static_cast<uint32_t>(std::max(1, height));
    const size_t row = std::max<size_t>(1, RowBytes(width, color_mode));
    // For example, a row of 7440 bytes gives 1048576 / 7440 = 140 rows, and JPEG rounds that down
    // to 128. A row over 1 MB still gets one row per strip.
    const size_t rows = std::max<size_t>(1, kStripBytes / row);
    if (CompressionFor(color_mode, fax, compression) == COMPRESSION_JPEG)
        return static_cast<uint32_t>(std::max<size_t>(16, rows / 16 * 16));
    return static_cast<uint32_t>(rows);
}

namespace {

// What a fax reader expects beyond the pixels: Group 3 options (two-dimensional coding for MR;
// every end of line byte-aligned, as fax servers like to send it) or Group 4 options, the bits
// of each byte in the order fax lines are sent (least significant first), and no damaged lines.
bool SetFaxTags(TIFF* tif, int fax)
{
    // Group 4 takes no options (0). Group 3 always byte-aligns its ends of line and adds 2-D
    // coding only for MR.
    const bool ok =
        fax == QM_FAX_G4
            ? TIFFSetField(tif, TIFFTAG_GROUP4OPTIONS, 0u)
            : TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS,
                           GROUP3OPT_FILLBITS | (fax == QM_FAX_G3_2D ? GROUP3OPT_2DENCODING : 0u));
    return ok && TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB) &&
           TIFFSetField(tif, TIFFTAG_CLEANFAXDATA, CLEANFAXDATA_CLEAN);
}

}  // namespace

bool SetImageTags(TIFF* tif, const EncodedPage& page)
{
    // Black and white is 1 bit per sample with 0 as white (MinIsWhite), while grey is 8-bit
    // MinIsBlack.
    const bool bw = page.color_mode == QM_COLOR_BW;
    const bool rgb = page.color_mode == QM_COLOR_RGB;
    const uint16_t compression = CompressionFor(page.color_mode, page.fax, page.compression);
    const bool jpeg = compression == COMPRESSION_JPEG;
    bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(page.width)) &&
              TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(page.height)) &&
              TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bw ? 1 : 8) &&
              TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, rgb ? 3 : 1) &&
              TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                           rgb ? (jpeg ? PHOTOMETRIC_YCBCR : PHOTOMETRIC_RGB)
                               : (bw ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK)) &&
              TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
              TIFFSetField(tif, TIFFTAG_COMPRESSION, compression) &&
              TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, page.rows_per_strip);
    // A fax page gets all the fax tags; Group 3 asked for without fax coding gets plain options 0.
    if (ok && page.fax != QM_FAX_NONE)
        ok = SetFaxTags(tif, page.fax);
    else if (ok && compression == COMPRESSION_CCITTFAX3)
        ok = TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, 0u);
    // JPEG: colour as YCbCr (far smaller than RGB at the same look), converted by the codec from
    // our RGB rows; every strip a whole JPEG stream with its own tables, since strips are
    // encoded apart from the file they end up in.
    if (ok && jpeg)
        ok = TIFFSetField(tif, TIFFTAG_JPEGQUALITY, page.jpeg_quality) &&
             TIFFSetField(tif, TIFFTAG_JPEGTABLESMODE, 0) &&
             (!rgb || TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB));
    return ok;
}

EncodedPage EncodePage(const PageImage& page)
{
    EncodedPage out;
    out.index = page.index;
    out.width = page.width;
    out.height = page.height;
    out.color_mode = page.color_mode;
    out.fax = page.fax;
    out.compression = page.compression;
    out.jpeg_quality = page.jpeg_quality;
    // Computed before EncodeStrips, which splits the rows by this count.
    out.rows_per_strip =
        RowsPerStrip(page.width, page.height, page.color_mode, page.fax, page.compression);
    out.strips = EncodeStrips(out, page.rows.data());
    return out;
}

std::vector<std::vector<uint8_t>> EncodeStrips(const EncodedPage& layout, const uint8_t* rows)
{
    // Installed before the first libtiff call, so that its errors reach LastTiffMessage.
    InstallTiffMessageHandlers();
    const size_t row = RowBytes(layout.width, layout.color_mode);
    const uint32_t height = static_cast<uint32_t>(layout.height);
    if (CompressionFor(layout.color_mode, layout.fax, layout.compression) ==
        COMPRESSION_ADOBE_DEFLATE) {
        // Colour and grey: our own encoder, made for rendered pages (see row_deflate.h).
        const size_t pixel = layout.color_mode == QM_COLOR_RGB ? 3 : 1;
        std::vector<std::vector<uint8_t>> out;
        // Each strip is its own zlib stream. For example, height 300 with 140 rows per strip gives
        // strips of 140, 140 and 20 rows.
        for (uint32_t first = 0; first < height; first += layout.rows_per_strip) {
            const uint32_t count = std::min<uint32_t>(layout.rows_per_strip, height - first);
            out.push_back(RowDeflate(rows + first * row, count * row, row, pixel));
        }
        return out;
    }
    MemoryFile file;
    // A guess at the compressed size to cut down reallocations; the vector still grows as needed.
    file.bytes.reserve(row * height / 4);
    TIFF* tif = TIFFClientOpen("page", "w", &file, MemRead, MemWrite, MemSeek, MemClose, MemSize,
                               MemMap, MemUnmap);
    if (!tif)
        throw Failure(QM_RENDER_FAILED, "cannot start the image encoder: " + LastTiffMessage());
    // Ceiling division: height 300 at 140 rows per strip gives 3 strips.
    const uint32_t strips = (height + layout.rows_per_strip - 1) / layout.rows_per_strip;
    bool ok = SetImageTags(tif, layout);
    // Stops at the first strip that fails, leaving ok false.
    for (uint32_t s = 0; ok && s < strips; ++s) {
        const uint32_t first = s * layout.rows_per_strip;
        const uint32_t count = std::min<uint32_t>(layout.rows_per_strip, height - first);
        ok = TIFFWriteEncodedStrip(tif, s, const_cast<uint8_t*>(rows + first * row),
                                   static_cast<tmsize_t>(count * row)) >= 0;
    }
    // Every strip is in the memory file once written; copy them out by their recorded place.
    uint64_t* offsets = nullptr;
    uint64_t* sizes = nullptr;
    ok = ok && TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets) &&
         TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &sizes);
    std::vector<std::vector<uint8_t>> out;
    if (ok) {
        out.reserve(strips);
        for (uint32_t s = 0; s < strips; ++s) {
            // The offsets are positions in file.bytes, which holds the whole TIFF as libtiff wrote
            // it. The arrays belong to tif, so they are read before the cleanup.
            const uint8_t* at = file.bytes.data() + offsets[s];
            out.emplace_back(at, at + sizes[s]);
        }
    }
    // Taken before TIFFCleanup, so the message of this encoder's failure is kept.
    const std::string message = LastTiffMessage();
    // Frees the writer without writing a directory, since only the strips are wanted.
    TIFFCleanup(tif);
    if (!ok)
        throw Failure(QM_RENDER_FAILED,
                      "cannot compress page " + std::to_string(layout.index + 1) + ": " + message);
    return out;
}

}  // namespace qm
