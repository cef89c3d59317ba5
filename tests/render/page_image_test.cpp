#include "page_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// One premultiplied BGRA pixel.
std::vector<uint8_t> Bgra(uint8_t b, uint8_t g, uint8_t r, uint8_t a) { return {b, g, r, a}; }

struct PixelCase {
    const char* name;
    std::vector<uint8_t> bgra;
    std::vector<uint8_t> rgb;
    uint8_t gray;
    bool black;
};

class ConvertPixel : public testing::TestWithParam<PixelCase> {};

TEST_P(ConvertPixel, GivesTheSameColourInEveryMode)
{
    const PixelCase& c = GetParam();
    std::vector<uint8_t> rgb(3), gray(1), bw(1);
    qm::ConvertBgraRows(c.bgra.data(), 1, 1, QM_COLOR_RGB, rgb.data());
    qm::ConvertBgraRows(c.bgra.data(), 1, 1, QM_COLOR_GRAY, gray.data());
    qm::ConvertBgraRows(c.bgra.data(), 1, 1, QM_COLOR_BW, bw.data());
    EXPECT_EQ(rgb, c.rgb);
    EXPECT_EQ(gray[0], c.gray);
    EXPECT_EQ(bw[0], c.black ? 0x80 : 0x00);  // MinIsWhite: a set bit is black
}

INSTANTIATE_TEST_SUITE_P(
    Pixels, ConvertPixel,
    testing::Values(
        PixelCase {"white", Bgra(255, 255, 255, 255), {255, 255, 255}, 255, false},
        PixelCase {"black", Bgra(0, 0, 0, 255), {0, 0, 0}, 0, true},
        // The engine hands BGRA: red sits in the third byte.
        PixelCase {"red", Bgra(0, 0, 255, 255), {255, 0, 0}, 76, true},
        PixelCase {"blue", Bgra(255, 0, 0, 255), {0, 0, 255}, 28, true},
        // Nothing painted: transparent is white paper, not black.
        PixelCase {"transparent", Bgra(0, 0, 0, 0), {255, 255, 255}, 255, false},
        // Half-covered black, premultiplied, over white paper.
        PixelCase {"half black", Bgra(0, 0, 0, 128), {127, 127, 127}, 127, true},
        PixelCase {"light grey", Bgra(200, 200, 200, 255), {200, 200, 200}, 200, false},
        // Thresholded at half: 128 is paper, 127 is ink.
        PixelCase {"middle grey", Bgra(128, 128, 128, 255), {128, 128, 128}, 128, false},
        PixelCase {"just darker", Bgra(127, 127, 127, 255), {127, 127, 127}, 127, true}),
    [](const testing::TestParamInfo<PixelCase>& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (ch == ' ')
                ch = '_';
        return name;
    });

TEST(ConvertRows, PacksBlackAndWhiteMostSignificantBitFirstAndPadsRows)
{
    // Ten pixels: black, white, black, then seven white, over two rows.
    std::vector<uint8_t> bgra;
    for (int row = 0; row < 2; ++row)
        for (int x = 0; x < 10; ++x) {
            const uint8_t v = (x == 0 || x == 2 || (row == 1 && x == 9)) ? 0 : 255;
            bgra.insert(bgra.end(), {v, v, v, 255});
        }
    ASSERT_EQ(qm::RowBytes(10, QM_COLOR_BW), 2u);
    std::vector<uint8_t> out(4, 0xFF);
    qm::ConvertBgraRows(bgra.data(), 10, 2, QM_COLOR_BW, out.data());
    EXPECT_EQ(out, (std::vector<uint8_t> {0xA0, 0x00, 0xA0, 0x40}));
}

TEST(ConvertRows, RowBytesPerMode)
{
    EXPECT_EQ(qm::RowBytes(1654, QM_COLOR_RGB), 4962u);
    EXPECT_EQ(qm::RowBytes(1654, QM_COLOR_GRAY), 1654u);
    EXPECT_EQ(qm::RowBytes(1654, QM_COLOR_BW), 207u);
    EXPECT_EQ(qm::RowBytes(1656, QM_COLOR_BW), 207u);
}

}  // namespace

// Rows of paper with ink here and there, at every offset from the blocks the conversion takes
// paper in: each mode gives, pixel for pixel, what it gives for the pixels one at a time.
TEST(ConvertRows, RunsOfPaperConvertAsSinglePixelsDo)
{
    const int width = 41;
    std::vector<uint8_t> bgra;
    for (int x = 0; x < width; ++x) {
        const bool ink = x == 5 || x == 6 || x == 17 || x == 40 || (x >= 22 && x < 27);
        const bool transparent = x >= 30 && x < 36;
        const uint8_t v = ink ? static_cast<uint8_t>(x * 6) : transparent ? 0 : 255;
        bgra.insert(bgra.end(), {v, static_cast<uint8_t>(ink ? 40 : v), v,
                                 static_cast<uint8_t>(transparent ? 0 : 255)});
    }
    for (int mode : {QM_COLOR_RGB, QM_COLOR_GRAY, QM_COLOR_BW}) {
        std::vector<uint8_t> row(qm::RowBytes(width, mode), 0x5A);
        qm::ConvertBgraRows(bgra.data(), width, 1, mode, row.data());
        std::vector<uint8_t> single(qm::RowBytes(width, mode), 0);
        for (int x = 0; x < width; ++x) {
            uint8_t one[3] = {};
            qm::ConvertBgraRows(&bgra[4 * x], 1, 1, mode, one);
            if (mode == QM_COLOR_RGB)
                std::copy(one, one + 3, &single[3 * x]);
            else if (mode == QM_COLOR_GRAY)
                single[x] = one[0];
            else
                single[x / 8] |= static_cast<uint8_t>((one[0] >> 7) << (7 - x % 8));
        }
        EXPECT_EQ(row, single) << "mode " << mode;
    }
}
