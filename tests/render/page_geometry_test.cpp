#include "page_geometry.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(PageGeometry, ParsesTheEnginesRectangleList)
{
    const auto rects = qm::ParsePageRects("284, 284, 11906, 16838; 284, 17406, 16838, 11906");
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[1].x, 284);
    EXPECT_EQ(rects[1].y, 17406);
    EXPECT_EQ(rects[1].width, 16838);
    EXPECT_EQ(rects[1].height, 11906);
}

TEST(PageGeometry, DropsMalformedRectangles)
{
    EXPECT_TRUE(qm::ParsePageRects("").empty());
    EXPECT_TRUE(qm::ParsePageRects("1, 2, 3").empty());
    EXPECT_TRUE(qm::ParsePageRects("0, 0, 10, 10, 10").empty());
    EXPECT_EQ(qm::ParsePageRects("junk; 0, 0, 10, 10").size(), 1u);
}

// A page size of 0, a negative one, or one that overflowed inside the engine still gives a
// page the engine laid out: it is kept, with its sides as the engine's own export prints them.
TEST(PageGeometry, KeepsThePagesOfDegeneratePageSizes)
{
    struct Case {
        const char* text;
        long width, height;
    };
    for (const Case& c :
         {Case {"284, 284, 0, 0", 0, 0}, Case {"284, 284, -5000, -5000", 5000, 5000},
          Case {"284, 284, -287458442, 15840", 287458442, 15840},
          Case {"0, 0, -9223372036854775808, 10", 9223372036854775807, 10}}) {
        const auto rects = qm::ParsePageRects(c.text);
        ASSERT_EQ(rects.size(), 1u) << c.text;
        EXPECT_EQ(rects[0].width, c.width) << c.text;
        EXPECT_EQ(rects[0].height, c.height) << c.text;
    }
}

// The layout's inserted blank pages have no size; they print at the size of the page after them
// (before them, at the end). A document of only such pages keeps them as they are (see above).
TEST(PageGeometry, InsertedBlankPagesTakeTheSizeOfTheirNeighbour)
{
    struct Case {
        const char* text;
        std::vector<long> heights;
        std::vector<bool> blank;
    };
    for (const Case& c :
         {Case {"284, 284, 16838, 11906; 12190, 17406, 0, 0; 284, 17406, 11906, 15000",
                {11906, 15000, 15000},
                {false, true, false}},
          Case {"284, 284, 11906, 16838; 284, 284, 0, 0", {16838, 16838}, {false, true}},
          Case {"284, 284, 0, 0; 284, 284, 0, 0", {0, 0}, {false, false}},
          Case {"284, 284, 0, 10; 284, 300, 11906, 16838", {10, 16838}, {false, false}}}) {
        std::vector<long> heights;
        std::vector<bool> blank;
        for (const qm::PageRect& r : qm::ParsePageRects(c.text)) {
            heights.push_back(r.height);
            blank.push_back(r.blank);
        }
        EXPECT_EQ(heights, c.heights) << c.text;
        EXPECT_EQ(blank, c.blank) << c.text;
    }
}

TEST(PageGeometry, PageImageBytesGrowWithoutOverflow)
{
    EXPECT_EQ(qm::PageImageBytes({0, 0, 11906, 16838}, 200, 200), 1654ull * 2339 * 4);
    EXPECT_EQ(qm::PageImageBytes({0, 0, 0, 0}, 600, 600), 4u);  // one blank pixel
    EXPECT_GT(qm::PageImageBytes({0, 0, 287458442, 15840}, 200, 200), qm::kMaxPageImageBytes);
    // 100 cm square at 600 dpi: about 2.2 GB, just past the bound.
    EXPECT_GT(qm::PageImageBytes({0, 0, 566929, 566929}, 600, 600), qm::kMaxPageImageBytes);
    EXPECT_EQ(qm::PageImageBytes({0, 0, 9223372036854775807, 9223372036854775807}, 600, 600),
              UINT64_MAX);
    EXPECT_EQ(qm::TwipsToPixels(9223372036854775807, 600), 2147483647);
}

TEST(PageGeometry, TwipsToPixelsRoundsToTheNearestPixel)
{
    EXPECT_EQ(qm::TwipsToPixels(11906, 200), 1654);  // A4 width: 1653.6
    EXPECT_EQ(qm::TwipsToPixels(16838, 200), 2339);  // A4 height: 2338.6
    EXPECT_EQ(qm::TwipsToPixels(12240, 200), 1700);  // US Letter width, exact
    EXPECT_EQ(qm::TwipsToPixels(11906, 204), 1687);  // fax, horizontal
    EXPECT_EQ(qm::TwipsToPixels(16838, 196), 2292);  // fax, vertical
    EXPECT_EQ(qm::TwipsToPixels(16838, 600), 7016);
}

}  // namespace
