// The time left on the progress line: from pages per second and the pages still to come, so
// that it moves while a long document is in hand and no document finishes.
#include <gtest/gtest.h>

#include "progress_line.h"

namespace {

// 10 documents of 4 pages converted in 20 s by 2 workers (2 pages/s), 100 documents in all.
BatchFigures Figures(std::vector<InHandDocument> inHand, double seconds = 20)
{
    BatchFigures f;
    f.total = 100;
    f.done = 10;
    f.converted = 10;
    f.pages = 40;
    f.seconds = seconds;
    f.workers = 2;
    f.inHand = std::move(inHand);
    return f;
}

TEST(TimeLeft, FromPagesPerSecondAndThePagesToCome)
{
    struct Case {
        const char* name;
        BatchFigures figures;
        double seconds;
    };
    for (const Case& c : {
             // 90 documents of 4 pages at 2 pages/s.
             Case {"none in hand", Figures({}), 180},
             // Page counts not known yet: as many as the others had, less what 1 page/s per
             // worker has done.
             Case {"two just taken", Figures({{0, 0}, {0, 0}}), 180},
             Case {"two half done", Figures({{0, 2}, {0, 2}}), 178},
             // One of 100 pages in hand for 10 s: 90 of its pages and 88 documents x 4 to come.
             Case {"a long one in hand", Figures({{100, 10}, {0, 0}}), (90 + 4 + 88 * 4) / 2.0},
             // ...10 s later, with no document finished: the rate fell to 40 pages in 30 s.
             Case {"the same 10 s later", Figures({{100, 20}, {4, 10}}, 30),
                   (100 - 20 * 40 / 30.0 / 2 + 0.5 + 88 * 4) / (40 / 30.0)},
         })
        EXPECT_NEAR(SecondsLeft(c.figures), c.seconds, 1e-6) << c.name;

    BatchFigures nothingYet = Figures({{10, 5}});
    nothingYet.converted = 0;
    nothingYet.pages = 0;
    EXPECT_LT(SecondsLeft(nothingYet), 0) << "no guess before a document is converted";
}

TEST(TimeLeft, MovesWhileALongDocumentIsInHand)
{
    QString last;
    for (double inHand = 0; inHand <= 60; inHand += 5) {
        const QString text = ProgressText(Figures({{300, inHand}}, 20 + inHand));
        EXPECT_NE(text, last) << "frozen at " << text.toStdString();
        EXPECT_TRUE(text.contains("left")) << text.toStdString();
        last = text;
    }
}

}  // namespace
