#pragma once
// One rendered page in the output's pixel format.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "document_library.h"

namespace qm {

struct PageImage {
    int index = 0;  // page position in the output, from 0
    int width = 0;
    int height = 0;
    int color_mode = QM_COLOR_RGB;
    int fax = QM_FAX_NONE;      // a fax coding: 1-bit rows, encoded as that coding asks
    int compression = QM_COMPRESSION_DEFAULT;  // enum qm_compression
    int jpeg_quality = QM_DEFAULT_JPEG_QUALITY;
    std::vector<uint8_t> rows;  // height rows of RowBytes(width, color_mode) bytes
};

// Bytes per row: 3 per pixel (RGB), 1 (grey), or 1 bit (black and white, padded to a byte).
size_t RowBytes(int width, int color_mode);

// Converts rows of the engine's premultiplied BGRA into the output format, composited over
// white paper. Grey is the luminance; black and white thresholds it at half (no dithering, so
// text stays crisp) and sets a bit for black (MinIsWhite).
void ConvertBgraRows(const uint8_t* bgra, int width, int rows, int color_mode, uint8_t* out);

// Black and white as ConvertBgraRows makes it, into rows out_width pixels wide: the painted
// rows of width pixels start at pixel x_offset, white paper around them.
void PlaceBgraRowsBw(const uint8_t* bgra, int width, int rows, int out_width, int x_offset,
                     uint8_t* out);

}  // namespace qm
