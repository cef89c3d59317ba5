/*
 * Checks the list's editing handlers: Delete and double-click each remove only the current row,
 * other keys and an empty selection remove nothing, and every handler is refused while the shared
 * pointer shows the hourglass. Each test builds rows with addRows, picks the current row with
 * select and compares rows() with the texts expected.
 */
#include "list_editing.h"
#include "list_fixture.h"

namespace {

TEST_F(ListFixture, DeleteKeyAndDoubleClickRemoveTheSelectedRow)
{
    addRows({"a", "b", "c", "d"});
    select(1);
    ListView1_KeyDown(ctx, list, Qt::Key_Delete);
    EXPECT_EQ(rows(), QStringList({"a", "c", "d"}));

    // After the first removal the rows are a, c, d, so index 2 is "d".
    select(2);
    ListView1_DblClick(ctx, list);
    EXPECT_EQ(rows(), QStringList({"a", "c"}));
}

TEST_F(ListFixture, OtherKeysRemoveNothing)
{
    addRows({"a", "b"});
    select(0);
    // 46 is the Delete key's code elsewhere, but "." among Qt's keys.
    for (int key : {int(Qt::Key_Period), int(Qt::Key_Backspace), int(Qt::Key_A)})
        ListView1_KeyDown(ctx, list, key);
    EXPECT_EQ(rows(), QStringList({"a", "b"}));
}

TEST_F(ListFixture, NothingSelectedNothingRemoved)
{
    addRows({"a", "b"});
    list.clearSelection();
    ListView1_KeyDown(ctx, list, Qt::Key_Delete);
    EXPECT_EQ(rows(), QStringList({"a", "b"}));
}

TEST_F(ListFixture, EditingIsRefusedWhileBusy)
{
    const struct {
        const char* name;
        void (*edit)(AppContext&, QTreeWidget&);
    } cases[] = {
        {"Delete", [](AppContext& c, QTreeWidget& l) { ListView1_KeyDown(c, l, Qt::Key_Delete); }},
        {"double-click", ListView1_DblClick},
        {"Clear List", PushButton3_Click},
    };
    addRows({"a", "b"});
    select(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pointer.set(MousePointer::Hourglass);
        c.edit(ctx, list);
        EXPECT_EQ(rows(), QStringList({"a", "b"}));

        pointer.set(MousePointer::Custom);
        c.edit(ctx, list);
        // Any pointer other than the hourglass lets the edit through; the check is below 2 rather
        // than an exact count because Clear List empties the list while the other two handlers
        // remove one row.
        EXPECT_LT(rows().size(), 2);
        list.clear();
        addRows({"a", "b"});
        select(0);
    }
    EXPECT_TRUE(prompts.calls.empty());
}

TEST_F(ListFixture, ClearingAnEmptyListSaysNothing)
{
    PushButton3_Click(ctx, list);
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_TRUE(prompts.calls.empty());
}

}  // namespace
