/*
 * Drives RowMover through the calls a mouse gesture makes against a shown fixture list: mouseDown,
 * the list selecting a row, itemClick, mouseMove calls at row centres, then mouseUp. The tests
 * expect each move onto another row to exchange the dragged row's text with the hovered row's
 * instead of shifting rows, and the drag to follow the text to its new row. The screen position
 * that setScreenPosition supplies decides whether a move also scrolls. Further tests cover
 * forgetting a removed row, pointer shapes and the shipped drag image.
 */
#include "row_mover.h"
#include "list_editing.h"
#include "list_fixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QScrollBar>

namespace {

class Moving : public ListFixture {
protected:
    Moving()
    {
        // The mover asks this callback for the pointer's screen position, so a test picks the
        // height by setting screenY before it moves.
        mover.setScreenPosition([this] { return QPoint(0, screenY); });
        list.resize(240, 300);
        list.show();
    }
    void fill(int count)
    {
        for (int i = 0; i < count; ++i)
            addRows({QStringLiteral("r%1").arg(i)});
    }
    QPoint centreOf(int index) const
    {
        return list.visualItemRect(list.topLevelItem(index)).center();
    }
    // Press on a row: the list selects it, then reports the item pressed.
    void press(int index)
    {
        // mouseDown comes before the selection changes and itemClick after it; the tests treat
        // mouseDown without itemClick as a press outside any row.
        mover.mouseDown();
        select(index);
        mover.itemClick();
    }
    void moveTo(int index) { mover.mouseMove(centreOf(index)); }
    bool visible(int index) const
    {
        // True only when the whole row lies inside the viewport, so a half-shown row counts as
        // hidden.
        return list.viewport()->rect().contains(list.visualItemRect(list.topLevelItem(index)));
    }

    RowMover mover {ctx, list};
    // By the scrolling cases, heights from 305 to 364 inclusive never scroll.
    int screenY = 330;  // inside the band where nothing scrolls
};

TEST_F(Moving, QuickAndSlowMovesExchangeTexts)
{
    const struct {
        const char* name;
        std::vector<int> path;
        QStringList expected;
    } cases[] = {
        {"quick", {3}, {"r3", "r1", "r2", "r0", "r4"}},
        {"slow", {1, 2, 3}, {"r1", "r2", "r3", "r0", "r4"}},
        {"slow, pausing on its own row", {1, 1, 2, 3, 3}, {"r1", "r2", "r3", "r0", "r4"}},
        {"there and back", {3, 0}, {"r0", "r1", "r2", "r3", "r4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        list.clear();
        fill(5);
        // Slow path traced: r0 onto 1 gives r1 r0 r2, onto 2 gives r1 r2 r0, onto 3 gives r1 r2 r3
        // r0 r4; the quick move exchanges r0 and r3 directly, and there-and-back undoes that
        // exchange.
        press(0);
        for (int index : c.path)
            moveTo(index);
        mover.mouseUp();
        EXPECT_EQ(rows(), c.expected);
        // The drag row is the last row hovered, because the dragged text now sits there.
        EXPECT_EQ(mover.dragRow(), list.topLevelItem(c.path.back()));
        EXPECT_EQ(list.currentItem(), list.topLevelItem(c.path.back()));

        // Released: further moves change nothing.
        moveTo(4);
        EXPECT_EQ(rows(), c.expected);
    }
}

TEST_F(Moving, EqualTextsAreNeverExchanged)
{
    // Rows 0 and 2 hold the same text, so the move onto 2 is skipped and the drag stays on row 0,
    // while the later move onto row 1 still exchanges.
    addRows({"/d/a.doc", "/d/b.doc", "/d/a.doc"});
    press(0);
    moveTo(2);
    EXPECT_EQ(rows(), QStringList({"/d/a.doc", "/d/b.doc", "/d/a.doc"}));
    EXPECT_EQ(mover.dragRow(), list.topLevelItem(0));
    moveTo(1);
    EXPECT_EQ(rows(), QStringList({"/d/b.doc", "/d/a.doc", "/d/a.doc"}));
}

TEST_F(Moving, ScreenHeightDecidesScrolling)
{
    const struct {
        const char* name;
        int top, drag, hover, y;
        bool sameText;
        int scrolled;  // -1 up, 0 not, +1 down
        int shown;     // row that must be visible afterwards, -1 none
    } cases[] = {
        {"above 305 the row above comes into view", 2, 3, 2, 300, false, -1, 1},
        {"at 305 nothing scrolls", 2, 3, 2, 305, false, 0, -1},
        {"at 364 nothing scrolls", 2, 5, 6, 364, false, 0, -1},
        {"below 364 the row below comes into view", 2, 5, 6, 365, false, +1, 7},
        {"the last row has none below", 15, 18, 19, 370, false, 0, -1},
        {"no exchange never scrolls", 2, 3, 2, 300, true, 0, -1},
    };
    fill(20);
    QCoreApplication::processEvents();
    const int rowHeight = list.visualItemRect(list.topLevelItem(0)).height();
    ASSERT_GT(rowHeight, 0);
    // The frame height outside the viewport plus five row heights leaves a viewport of exactly
    // five rows.
    list.resize(240, list.height() - list.viewport()->height() + 5 * rowHeight);
    QCoreApplication::processEvents();

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 20; ++i)
            list.topLevelItem(i)->setText(0, QStringLiteral("r%1").arg(i));
        // Giving the hovered row the dragged text makes the exchange a no-op, which must also
        // leave the scroll bar alone.
        if (c.sameText)
            list.topLevelItem(c.hover)->setText(0, QStringLiteral("r%1").arg(c.drag));
        if (c.top == 15)
            list.scrollToBottom();
        else
            list.scrollToItem(list.topLevelItem(c.top), QAbstractItemView::PositionAtTop);
        QCoreApplication::processEvents();
        ASSERT_TRUE(visible(c.drag) && visible(c.hover));
        const int before = list.verticalScrollBar()->value();

        screenY = c.y;
        press(c.drag);
        moveTo(c.hover);
        mover.mouseUp();

        const int after = list.verticalScrollBar()->value();
        EXPECT_EQ((after > before) - (after < before), c.scrolled);
        // This also holds in the no-exchange case, whose hovered text was set to the dragged one
        // beforehand.
        EXPECT_EQ(list.topLevelItem(c.hover)->text(0), QStringLiteral("r%1").arg(c.drag));
        if (c.shown >= 0) {
            EXPECT_TRUE(visible(c.shown));
        }
    }
}

TEST_F(Moving, DragRowIsForgottenWithItsRow)
{
    const struct {
        const char* name;
        std::function<void()> change;
        QStringList afterChange;
        QStringList afterMove;  // after a press outside any row and a move onto row 0
    } cases[] = {
        {"its row removed",
         [&] {
             select(2);
             RemoveSelectedRow(ctx, list);
         },
         {"r0", "r1", "r3", "r4"},
         {"r0", "r1", "r3", "r4"}},
        {"list cleared",
         [&] {
             PushButton3_Click(ctx, list);
             fill(5);
         },
         {"r0", "r1", "r2", "r3", "r4"},
         {"r0", "r1", "r2", "r3", "r4"}},
        {"a row above removed",
         [&] {
             select(0);
             RemoveSelectedRow(ctx, list);
         },
         {"r1", "r2", "r3", "r4"},
         {"r2", "r1", "r3", "r4"}},
    };
    // Pressing row 2 and releasing makes it the drag row before the change; afterwards the press
    // outside any row and the move onto row 0 show whether the drag row survived. When r0 is
    // removed, the drag row holding r2 is at index 1, and the move exchanges it with r1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        list.clear();
        fill(5);
        press(2);
        mover.mouseUp();
        c.change();
        ASSERT_EQ(rows(), c.afterChange);

        mover.mouseDown();
        moveTo(0);
        mover.mouseUp();
        EXPECT_EQ(rows(), c.afterMove);
    }
}

TEST_F(Moving, PointersWhileMoving)
{
    fill(1);
    // Without the image beside the program the closed hand stands in.
    press(0);
    EXPECT_EQ(list.viewport()->cursor().shape(), Qt::ClosedHandCursor);
    mover.mouseUp();
    EXPECT_EQ(list.viewport()->cursor().shape(), Qt::ArrowCursor);

    // With the image copied into the program folder, the mover is expected to use it as a bitmap
    // pointer.
    ASSERT_TRUE(QFile::copy(qEnvironmentVariable("QM_SOURCE_DIR") + "/shipped/drag.ico",
                            ctx.programFolder + "/drag.ico"));
    press(0);
    EXPECT_EQ(list.viewport()->cursor().shape(), Qt::BitmapCursor);
    EXPECT_FALSE(list.dragEnabled());

    // The window-wide pointer goes back to the arrow on every move, unless busy.
    for (int value : {MousePointer::Custom, MousePointer::Hourglass}) {
        pointer.set(value);
        mover.mouseMove(QPoint(1, 1));
        EXPECT_EQ(pointer.value(), value == MousePointer::Hourglass ? MousePointer::Hourglass
                                                                    : MousePointer::Default);
    }
}

TEST(DragPointer, ShippedImageIsReadable)
{
    QImageReader reader(qEnvironmentVariable("QM_SOURCE_DIR") + "/shipped/drag.ico");
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(image.size(), QSize(32, 32));
    EXPECT_TRUE(image.hasAlphaChannel());
}

}  // namespace
