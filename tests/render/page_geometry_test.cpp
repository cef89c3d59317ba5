#include "page_geometry.h"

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

TEST(PageGeometry, DropsMalformedAndEmptyRectangles)
{
    EXPECT_TRUE(qm::ParsePageRects("").empty());
    EXPECT_TRUE(qm::ParsePageRects("1, 2, 3").empty());
    EXPECT_TRUE(qm::ParsePageRects("0, 0, 0, 100").empty());
    EXPECT_TRUE(qm::ParsePageRects("0, 0, 10, 10, 10").empty());
    EXPECT_EQ(qm::ParsePageRects("junk; 0, 0, 10, 10").size(), 1u);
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
