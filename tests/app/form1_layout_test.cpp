// The window as laid out: size, every control's place, text and font, the list's column and
// tooltip, and the tab order.
#include "form1_fixture.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScreen>
#include <QTreeWidget>

namespace {

// Converts twips to pixels at 15 twips per pixel, rounded to nearest: 7800 twips gives 520 px and
// 405 gives 27.
int px(int twips) { return qRound(twips / 15.0); }

// Reads a control's caption by its kind: button text, group box title or progress bar text; any
// other widget yields an empty string, which is what rows with "" expect.
QString textOf(QWidget* w)
{
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return g->title();
    if (auto* p = qobject_cast<TextProgressBar*>(w))
        return p->text();
    return {};
}

// One expected control: parent is the objectName of its direct parent widget, and the geometry is
// in twips relative to that parent.
struct ControlRow {
    const char* name;
    const char* parent;
    QString text;
    int left, top, width, height;  // twips
    qreal points;
};

// Nested rows are placed inside their parent, not the window: Text1 at 240,300 twips sits 16,20 px
// inside Frame3, which itself sits 32,34 px inside Frame1.
const std::vector<ControlRow> kLayout = {
    {"ListView1", "Form1", "", 120, 120, 7800, 2535, 9},
    {"ProgressBar1", "Form1", "Progress Bar", 120, 6160, 7800, 405, 9},
    {"PushButton1", "Form1", "Add Word File(s)", 120, 2750, 3840, 405, 11.25},
    {"PushButton4", "Form1", "Add All Word Files In Folder", 4080, 2750, 3840, 405, 11.25},
    {"PushButton2", "Form1", "Start Saving As TIFF", 120, 5640, 7800, 405, 11.25},
    {"PushButton3", "Form1", "Clear List", 120, 3255, 3840, 405, 11.25},
    {"PushButton5", "Form1", "Load Sample/Example Files", 4080, 3255, 3840, 405, 11.25},
    {"Frame1", "Form1", "Save Option", 120, 3710, 7800, 1815, 9},
    {"Frame3", "Frame1", "", 480, 510, 6840, 810, 9},
    {"Text1", "Frame3", "", 240, 300, 5670, 345, 9},
    {"PushButton6", "Frame3", "...", 6000, 300, 600, 345, 11.25},
    {"Option1", "Frame1", "Save results to this folder:", 240, 300, 3615, 255, 9},
    {"Option2", "Frame1", "Save results in folder of original file", 240, 1410, 3615, 255, 9},
};

}  // namespace

class Layout : public FormFixture {};

TEST_F(Layout, WindowIsFixedCentredAndTitled)
{
    Form1& f = start();
    // 8040 by 6675 twips gives 536 by 445 pixels.
    EXPECT_EQ(f.size(), QSize(px(8040), px(6675)));
    // Equal minimum and maximum sizes keep the window from being resized.
    EXPECT_EQ(f.minimumSize(), f.maximumSize());
    EXPECT_TRUE(f.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(f.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(f.windowTitle(), "Quillmark Converter Software");
    // Up to one pixel of offset is allowed, since centring an odd size must round.
    const QPoint offCentre =
        f.geometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center();
    EXPECT_LE(offCentre.manhattanLength(), 1);
    EXPECT_EQ(f.font().family(), "Arial");
    EXPECT_TRUE(f.font().bold());
    EXPECT_DOUBLE_EQ(f.font().pointSizeF(), 9);
}

TEST_F(Layout, EveryControlInPlaceWithTextAndFont)
{
    Form1& f = start();
    for (const ControlRow& row : kLayout) {
        SCOPED_TRACE(row.name);
        auto* w = f.findChild<QWidget*>(QLatin1String(row.name));
        ASSERT_NE(w, nullptr);
        // Only the direct parent is compared, so moving a control into or out of a frame fails
        // here even when its place on screen looks the same.
        EXPECT_EQ(w->parentWidget()->objectName(), QLatin1String(row.parent));
        EXPECT_EQ(w->geometry(), QRect(px(row.left), px(row.top), px(row.width), px(row.height)));
        EXPECT_TRUE(w->isVisibleTo(&f));
        // Text1's text is the output folder chosen at start, not a fixed caption, so it is left
        // out.
        if (w != f.Text1()) {
            EXPECT_EQ(textOf(w), row.text);
        }
        EXPECT_EQ(w->font().family(), "Arial");
        EXPECT_TRUE(w->font().bold());
        EXPECT_DOUBLE_EQ(w->font().pointSizeF(), row.points);
    }
}

// The second column, beyond the first one's width, tells what became of each document in the
// last run.
TEST_F(Layout, ListHasItsColumnsTooltipAndTakesDropsOnly)
{
    Form1& f = start();
    QTreeWidget* list = f.ListView1();
    ASSERT_EQ(list->columnCount(), 2);
    EXPECT_EQ(list->headerItem()->text(0), " Word File(s)");
    EXPECT_EQ(list->headerItem()->text(1), " Status");
    // 7000 twips rounds to 467 pixels, leaving the Status column starting near the list's right
    // edge.
    EXPECT_EQ(list->columnWidth(0), px(7000));
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_EQ(list->toolTip(),
              "Drag and drop files here. Double-click item to remove it. Move | line to right and "
              "out of window to reveal full names.");
    // Drops are accepted on the viewport, which is the widget that receives the list's drag
    // events.
    EXPECT_TRUE(list->viewport()->acceptDrops());
    EXPECT_FALSE(list->dragEnabled());
    EXPECT_EQ(f.ProgressBar1()->value(), 0);
    EXPECT_EQ(f.ProgressBar1()->maximum(), 100);
}

TEST_F(Layout, TabOrderFollowsTheControlTable)
{
    Form1& f = start();
    QStringList order;
    QWidget* w = f.ListView1();
    do {
        // Only named widgets that take tab focus count, so unnamed inner parts of controls are
        // skipped.
        if ((w->focusPolicy() & Qt::TabFocus) && !w->objectName().isEmpty())
            order << w->objectName();
        w = w->nextInFocusChain();
    } while (w != f.ListView1() && order.size() < 50);
    // The page choices follow the controls of the table.
    EXPECT_EQ(order, QStringList({"ListView1", "PushButton1", "PushButton4", "PushButton2",
                                  "PushButton3", "PushButton5", "Text1", "PushButton6", "Option1",
                                  "Option2", "Combo1", "Combo2"}));
}
