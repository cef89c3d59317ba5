#pragma once
// A Deflate (zlib stream) encoder made for rendered pages. A page is mostly paper and runs of
// one colour, and where it is not, its rows repeat the row above (a stroke of a letter, a table
// rule). So instead of searching a whole window for repeats, the encoder looks at only two
// places: the pixel to the left and the same byte in the row above. Long runs of paper then
// cost a few word compares per 258 bytes, several times faster than a general Deflate
// encoder, and what it writes is an ordinary zlib stream every Deflate reader decodes.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qm {

// Compresses `size` bytes of rows, each `row_bytes` long and made of pixels of `pixel_bytes`
// (1 for grey, 3 for RGB), into a zlib stream (RFC 1950 around RFC 1951 blocks). `size` need
// not be a whole number of rows, and any bytes compress correctly; only the compression ratio
// depends on them being rows of pixels.
std::vector<uint8_t> RowDeflate(const uint8_t* data, size_t size, size_t row_bytes,
                                size_t pixel_bytes);

}  // namespace qm
