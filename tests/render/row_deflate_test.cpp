#include "row_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// What any Deflate reader (zlib here) makes of the stream; fails the test if it cannot.
std::vector<uint8_t> Inflate(const std::vector<uint8_t>& stream, size_t expected)
{
    std::vector<uint8_t> out(expected + 1);
    uLongf size = static_cast<uLongf>(out.size());
    const int rc = uncompress(out.data(), &size, stream.data(), static_cast<uLong>(stream.size()));
    EXPECT_EQ(rc, Z_OK) << "zlib cannot read the stream";
    out.resize(size);
    return out;
}

// A page-like area: white paper with short runs of grey "ink" that repeat, shifted, on the
// rows below, and now and then a glyph seen before further along the row.
std::vector<uint8_t> TextRows(size_t width, size_t height, size_t pixel, unsigned seed)
{
    std::mt19937 random(seed);
    const size_t row = width * pixel;
    std::vector<uint8_t> bytes(row * height, 0xFF);
    for (size_t y = 0; y < height; ++y) {
        uint8_t* line = bytes.data() + y * row;
        if (y % 40 > 25)
            continue;  // between lines of text
        if (y % 40 > 0 && random() % 4 != 0) {
            std::copy(line - row, line, line);  // the stroke goes on down
            if (random() % 2)
                continue;
        }
        for (int glyph = 0; glyph < 30; ++glyph) {
            const size_t at = (random() % width) * pixel;
            const size_t len = std::min<size_t>(row - at, (1 + random() % 9) * pixel);
            for (size_t i = 0; i < len; ++i)
                line[at + i] = static_cast<uint8_t>(random() % 256);
        }
    }
    return bytes;
}

std::vector<uint8_t> RandomBytes(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}

// Byte values with frequencies 1, 1, 2, 3, 5, 8, ...: a plain Huffman code for them is deeper
// than the 15 bits Deflate allows.
std::vector<uint8_t> FibonacciBytes(unsigned seed)
{
    std::vector<uint8_t> bytes;
    uint32_t a = 1, b = 1;
    for (int symbol = 0; symbol < 26; ++symbol) {
        bytes.insert(bytes.end(), a, static_cast<uint8_t>(symbol * 9));
        const uint32_t next = a + b;
        a = b;
        b = next;
    }
    std::shuffle(bytes.begin(), bytes.end(), std::mt19937(seed));
    return bytes;
}

struct StreamCase {
    const char* name;
    std::function<std::vector<uint8_t>()> make;
    size_t row_bytes;
    size_t pixel_bytes;
};

class RowDeflateStream : public testing::TestWithParam<StreamCase> {};

TEST_P(RowDeflateStream, IsReadBackByZlibAsTheSameBytes)
{
    const StreamCase& c = GetParam();
    const std::vector<uint8_t> bytes = c.make();
    const std::vector<uint8_t> stream =
        qm::RowDeflate(bytes.data(), bytes.size(), c.row_bytes, c.pixel_bytes);
    EXPECT_EQ(Inflate(stream, bytes.size()), bytes);
    // Never much more than the bytes themselves: stored blocks cost 5 bytes in 65535, and the
    // zlib header and check 6.
    EXPECT_LE(stream.size(), bytes.size() + 5 * (bytes.size() / 65535 + 1) + 6);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, RowDeflateStream,
    testing::Values(
        StreamCase {"empty", [] { return std::vector<uint8_t>(); }, 12, 3},
        StreamCase {"one_byte", [] { return std::vector<uint8_t> {42}; }, 3, 3},
        StreamCase {"colour_text", [] { return TextRows(1654, 211, 3, 1); }, 1654 * 3, 3},
        StreamCase {"grey_text", [] { return TextRows(2550, 400, 1, 2); }, 2550, 1},
        // Rows longer than Deflate's 32 KB window: no match can reach the row above.
        StreamCase {"rows_beyond_the_window", [] { return TextRows(12000, 30, 3, 3); }, 36000, 3},
        StreamCase {"part_of_a_row",
                    [] {
                        std::vector<uint8_t> b = TextRows(700, 50, 3, 4);
                        b.resize(b.size() - 1000);
                        return b;
                    },
                    2100, 3},
        StreamCase {"incompressible", [] { return RandomBytes(300000, 5); }, 2100, 3},
        StreamCase {"deep_huffman_code", [] { return FibonacciBytes(6); }, 1000, 1},
        StreamCase {"one_colour_ending_mid_word", [] { return std::vector<uint8_t>(70001, 0); },
                    4962, 3}),
    [](const testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

TEST(RowDeflate, CompressesPaperAndRepeatedRowsToAlmostNothing)
{
    const size_t row = 1654 * 3;
    std::vector<uint8_t> white(row * 211, 0xFF);
    EXPECT_LT(qm::RowDeflate(white.data(), white.size(), row, 3).size(), white.size() / 200);

    // One row of noise repeated: every row after the first is a match from the row above.
    const std::vector<uint8_t> noise = RandomBytes(row, 7);
    std::vector<uint8_t> striped;
    for (int y = 0; y < 200; ++y)
        striped.insert(striped.end(), noise.begin(), noise.end());
    const std::vector<uint8_t> stream = qm::RowDeflate(striped.data(), striped.size(), row, 3);
    EXPECT_EQ(Inflate(stream, striped.size()), striped);
    EXPECT_LT(stream.size(), striped.size() / 50);
}

TEST(RowDeflate, TextCompressesAboutAsWellAsZlib)
{
    const std::vector<uint8_t> page = TextRows(1654, 2339, 3, 8);
    const size_t ours = qm::RowDeflate(page.data(), page.size(), 1654 * 3, 3).size();
    uLongf theirs = compressBound(static_cast<uLong>(page.size()));
    std::vector<uint8_t> buffer(theirs);
    ASSERT_EQ(compress2(buffer.data(), &theirs, page.data(), static_cast<uLong>(page.size()), 3),
              Z_OK);
    EXPECT_LT(static_cast<double>(ours), 1.3 * static_cast<double>(theirs));
}

}  // namespace
