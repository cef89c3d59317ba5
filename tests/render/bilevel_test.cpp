#include "bilevel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "document_library.h"
#include "page_image.h"

namespace {

// A page at 200 dpi as the engine paints it (opaque BGRA over paper):
//   a light grey rule one pixel high (row 10), a 10% grey fill, two colours of the same
//   lightness side by side, anti-aliased black "text" (stems and a ring at fractional places),
//   a block of solid black, and paper everywhere else.
constexpr int kWidth = 240, kHeight = 170;
constexpr int kRuleRow = 10, kRuleFrom = 20, kRuleTo = 220;
constexpr int kFillLeft = 20, kFillRight = 100, kAreaTop = 30, kAreaBottom = 90;
constexpr int kPairLeft = 120, kPairMiddle = 170, kPairRight = 220;
constexpr int kTextLeft = 20, kTextRight = 110, kTextTop = 110, kTextBottom = 150;
constexpr int kBlockLeft = 200, kBlockRight = 230;

struct Page {
    std::vector<uint8_t> bgra = std::vector<uint8_t>(size_t {kWidth} * kHeight * 4, 255);
    void Set(int x, int y, int r, int g, int b)
    {
        uint8_t* p = &bgra[(static_cast<size_t>(y) * kWidth + x) * 4];
        p[0] = static_cast<uint8_t>(b);
        p[1] = static_cast<uint8_t>(g);
        p[2] = static_cast<uint8_t>(r);
        p[3] = 255;
    }
};

// Share of the pixel covered by the "text": 4 x 4 samples of two stems, a bar and a ring.
double TextCoverage(int x, int y)
{
    int hits = 0;
    for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
            const double fx = x + (sx + 0.5) / 4, fy = y + (sy + 0.5) / 4;
            const bool stems = fy >= 112.3 && fy < 147.6 &&
                               ((fx >= 25.4 && fx < 28.1) || (fx >= 44.7 && fx < 47.3));
            const bool bar = fx >= 25.4 && fx < 47.3 && fy >= 128.5 && fy < 131.1;
            const double r = std::hypot(fx - 80.3, fy - 130.2);
            hits += stems || bar || (r >= 14.6 && r < 17.2);
        }
    return hits / 16.0;
}

Page TestPage()
{
    Page page;
    for (int x = kRuleFrom; x < kRuleTo; ++x)
        page.Set(x, kRuleRow, 210, 210, 210);
    for (int y = kAreaTop; y < kAreaBottom; ++y) {
        for (int x = kFillLeft; x < kFillRight; ++x)
            page.Set(x, y, 230, 230, 230);
        // Lightness 130 both, as the conversion weighs the channels.
        for (int x = kPairLeft; x < kPairMiddle; ++x)
            page.Set(x, y, 200, 100, 100);
        for (int x = kPairMiddle; x < kPairRight; ++x)
            page.Set(x, y, 100, 157, 70);
    }
    for (int y = kTextTop; y < kTextBottom; ++y) {
        for (int x = kTextLeft; x < kTextRight; ++x) {
            const int v = static_cast<int>(std::lround(255 * (1 - TextCoverage(x, y))));
            page.Set(x, y, v, v, v);
        }
        for (int x = kBlockLeft; x < kBlockRight; ++x)
            page.Set(x, y, 0, 0, 0);
    }
    return page;
}

struct Bits {
    std::vector<uint8_t> rows;
    size_t row_bytes = qm::RowBytes(kWidth, QM_COLOR_BW);
    bool Black(int x, int y) const
    {
        return rows[static_cast<size_t>(y) * row_bytes + x / 8] & (0x80 >> (x % 8));
    }
    int Count(int left, int top, int right, int bottom) const
    {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                n += Black(x, y);
        return n;
    }
};

Bits Convert(const Page& page, int method)
{
    Bits bits;
    bits.rows.assign(bits.row_bytes * kHeight, 0xA5);  // the conversion writes every byte
    qm::BgraToBilevel(page.bgra.data(), kWidth, kHeight, method, {kWidth, 0, 0, 200, 200},
                      bits.rows.data());
    return bits;
}

// Paper, solid black and the fill's screen are the same in every method but the threshold.
void ExpectPaperWhiteAndBlackBlack(const Bits& bits, int method)
{
    EXPECT_EQ(bits.Count(0, 0, kWidth, kRuleRow - 2), 0) << method;
    EXPECT_EQ(bits.Count(0, kAreaBottom + 2, kWidth, kTextTop - 2), 0) << method;
    EXPECT_EQ(bits.Count(0, kTextBottom + 2, kWidth, kHeight), 0) << method;
    EXPECT_EQ(bits.Count(kBlockLeft, kTextTop, kBlockRight, kTextBottom),
              (kBlockRight - kBlockLeft) * (kTextBottom - kTextTop))
        << method;
}

// Inside an area (away from its rim), the share of black pixels.
double Share(const Bits& bits, int left, int right)
{
    const int inset = 4;
    const int n = (right - left - 2 * inset) * (kAreaBottom - kAreaTop - 2 * inset);
    return static_cast<double>(
               bits.Count(left + inset, kAreaTop + inset, right - inset, kAreaBottom - inset)) /
           n;
}

TEST(Bilevel, AutoKeepsTheLightRuleTheFillTheMeetingOfColoursAndCrispText)
{
    const Page page = TestPage();
    const Bits bits = Convert(page, QM_BW_AUTO);
    const Bits threshold = Convert(page, QM_BW_THRESHOLD);
    ExpectPaperWhiteAndBlackBlack(bits, QM_BW_AUTO);

    // The light rule is a solid black line one pixel high.
    EXPECT_EQ(bits.Count(kRuleFrom, kRuleRow, kRuleTo, kRuleRow + 1), kRuleTo - kRuleFrom);
    EXPECT_EQ(bits.Count(0, kRuleRow - 1, kWidth, kRuleRow), 0);
    EXPECT_EQ(bits.Count(0, kRuleRow + 1, kWidth, kRuleRow + 2), 0);

    // The 10% fill is a regular screen of about its darkness (a period of 8 pixels both ways).
    EXPECT_NEAR(Share(bits, kFillLeft, kFillRight), 0.10, 0.04);
    for (int y = kAreaTop + 4; y < kAreaBottom - 12; ++y)
        for (int x = kFillLeft + 4; x < kFillRight - 12; ++x)
            ASSERT_TRUE(bits.Black(x, y) == bits.Black(x + 8, y) &&
                        bits.Black(x, y) == bits.Black(x, y + 8))
                << x << "," << y;

    // Two colours of the same lightness get the same screen, and a line where they meet.
    EXPECT_NEAR(Share(bits, kPairLeft, kPairMiddle), 0.5, 0.08);
    EXPECT_NEAR(Share(bits, kPairMiddle, kPairRight), 0.5, 0.08);
    for (int y = kAreaTop + 2; y < kAreaBottom - 2; ++y)
        EXPECT_TRUE(bits.Black(kPairMiddle - 1, y) || bits.Black(kPairMiddle, y)) << y;

    // Black text comes out as the threshold cuts it, no dot more or less.
    EXPECT_GT(threshold.Count(kTextLeft, kTextTop, kTextRight, kTextBottom), 300);
    for (int y = kTextTop - 2; y < kTextBottom + 2; ++y)
        for (int x = kTextLeft - 2; x < kTextRight + 2; ++x)
            ASSERT_EQ(bits.Black(x, y), threshold.Black(x, y)) << x << "," << y;
}

TEST(Bilevel, ThresholdDropsEverythingLighterThanMidGrey)
{
    const Bits bits = Convert(TestPage(), QM_BW_THRESHOLD);
    ExpectPaperWhiteAndBlackBlack(bits, QM_BW_THRESHOLD);
    EXPECT_EQ(bits.Count(0, kRuleRow - 1, kWidth, kAreaBottom + 1), 0);  // rule, fill, colours
    EXPECT_GT(bits.Count(kTextLeft, kTextTop, kTextRight, kTextBottom), 300);
}

TEST(Bilevel, DitherScreensEverythingTheColoursMeetingUnmarked)
{
    const Page page = TestPage();
    const Bits bits = Convert(page, QM_BW_DITHER);
    const Bits automatic = Convert(page, QM_BW_AUTO);
    ExpectPaperWhiteAndBlackBlack(bits, QM_BW_DITHER);
    // The rule is dotted, not solid, and not gone.
    const int rule = bits.Count(kRuleFrom, kRuleRow, kRuleTo, kRuleRow + 1);
    EXPECT_GT(rule, 0);
    EXPECT_LT(rule, (kRuleTo - kRuleFrom) / 2);
    // Areas get the same screen as in auto, up to the meeting of the two colours, unmarked.
    for (int y = kAreaTop + 4; y < kAreaBottom - 4; ++y) {
        for (int x = kFillLeft + 4; x < kFillRight - 4; ++x)
            ASSERT_EQ(bits.Black(x, y), automatic.Black(x, y)) << x << "," << y;
        for (int x = kPairLeft + 4; x < kPairRight - 4; ++x)
            ASSERT_EQ(bits.Black(x, y), bits.Black(x < kPairMiddle ? x + 8 : x - 8, y))
                << x << "," << y;
    }
}

// A page converted in two bands has the screen where the whole page has it; a page placed on a
// wider line (a fax page) is the plain page moved, pixel for pixel, with paper either side.
TEST(Bilevel, BandsAndAWiderLineGiveThePlainPage)
{
    const Page page = TestPage();
    const Bits whole = Convert(page, QM_BW_DITHER);
    Bits banded;
    banded.rows.assign(banded.row_bytes * kHeight, 0);
    const int split = 60;  // inside the areas
    for (const auto& [top, rows] : {std::pair {0, split}, std::pair {split, kHeight - split}})
        qm::BgraToBilevel(page.bgra.data() + static_cast<size_t>(top) * kWidth * 4, kWidth, rows,
                          QM_BW_DITHER, {kWidth, 0, top, 200, 200},
                          banded.rows.data() + static_cast<size_t>(top) * banded.row_bytes);
    EXPECT_EQ(banded.rows, whole.rows);

    const Bits plain = Convert(page, QM_BW_AUTO);
    const int offset = 13, wide = kWidth + 2 * offset;
    const size_t wide_bytes = qm::RowBytes(wide, QM_COLOR_BW);
    std::vector<uint8_t> placed(wide_bytes * kHeight, 0xFF);
    qm::BgraToBilevel(page.bgra.data(), kWidth, kHeight, QM_BW_AUTO, {wide, offset, 0, 200, 200},
                      placed.data());
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < wide; ++x) {
            const bool black =
                placed[static_cast<size_t>(y) * wide_bytes + x / 8] & (0x80 >> (x % 8));
            const bool inside = x >= offset && x < offset + kWidth;
            ASSERT_EQ(black, inside && plain.Black(x - offset, y)) << x << "," << y;
        }
}

}  // namespace
