#pragma once
// Compresses one page into TIFF strips, independently of the output file, so that several
// pages can be compressed at once on several cores.
#include <cstdint>
#include <string>
#include <vector>

#include <tiffio.h>

#include "page_image.h"

namespace qm {

struct EncodedPage {
    int index = 0;
    int width = 0;
    int height = 0;
    int color_mode = QM_COLOR_RGB;
    int fax = QM_FAX_NONE;
    int compression = QM_COMPRESSION_DEFAULT;  // enum qm_compression
    int jpeg_quality = QM_DEFAULT_JPEG_QUALITY;
    uint32_t rows_per_strip = 0;
    std::vector<std::vector<uint8_t>> strips;  // compressed, in order
};

// The TIFF compression of a page: the one asked for (enum qm_compression), or by default
// Deflate for colour and grey and CCITT Group 4 for black and white; a fax coding asks for its
// own (Group 3 for MH and MR, Group 4 for MMR).
uint16_t CompressionFor(int color_mode, int fax = QM_FAX_NONE,
                        int compression = QM_COMPRESSION_DEFAULT);

// Rows per strip: strips of about 1 MB before compression (a multiple of 16 rows for JPEG, its
// blocks' height); a fax page is one strip, as fax servers want it.
uint32_t RowsPerStrip(int width, int height, int color_mode, int fax = QM_FAX_NONE,
                      int compression = QM_COMPRESSION_DEFAULT);

// Sets the tags that describe the pixels (size, layout, compression, and a fax page's coding
// options and fill order) on a TIFF being written. The page's strips are not looked at.
bool SetImageTags(TIFF* tif, const EncodedPage& page);

// Throws Failure(QM_RENDER_FAILED) when the codec fails.
EncodedPage EncodePage(const PageImage& page);

// Compresses `layout.height` rows (RowBytes each) into strips of layout.rows_per_strip rows,
// the last one shorter if the rows run out: a run of strips of a page painted in bands, which
// layout describes but for its height. Throws Failure(QM_RENDER_FAILED) when the codec fails.
std::vector<std::vector<uint8_t>> EncodeStrips(const EncodedPage& layout, const uint8_t* rows);

// libtiff reports through process-wide handlers; ours keep the last message of the calling
// thread instead of printing it. Installed once.
void InstallTiffMessageHandlers();
std::string LastTiffMessage();

}  // namespace qm
