// The document list of the window: several rows selected and removed at once, and the number
// of documents on the headers' tooltip.
#include "form1_fixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTreeWidget>

namespace {

class WindowList : public FormFixture {
protected:
    static void addRows(Form1& f, const QStringList& paths)
    {
        for (const QString& p : paths)
            f.ListView1()->addTopLevelItem(new QTreeWidgetItem(QStringList {p}));
    }
    static QString rows(Form1& f)
    {
        QStringList out;
        for (int i = 0; i < f.ListView1()->topLevelItemCount(); ++i)
            out << f.ListView1()->topLevelItem(i)->text(0);
        return out.join(u' ');
    }
    static void press(Form1& f, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(f.ListView1(), &event);
    }
};

// Ctrl-clicked rows go together on Delete, and Ctrl+A then Delete empties the list; both
// refused while the window is busy, as removing one row is.
TEST_F(WindowList, DeleteRemovesEverySelectedRow)
{
    Form1& f = start();
    addRows(f, {"a", "b", "c", "d", "e"});
    f.ListView1()->setCurrentItem(f.ListView1()->topLevelItem(1));
    f.ListView1()->setCurrentItem(f.ListView1()->topLevelItem(3),
                                  0, QItemSelectionModel::Select);
    press(f, Qt::Key_Delete);
    EXPECT_EQ(rows(f).toStdString(), "a c e");

    press(f, Qt::Key_A, Qt::ControlModifier);
    f.pointer().set(MousePointer::Hourglass);
    press(f, Qt::Key_Delete);
    EXPECT_EQ(rows(f).toStdString(), "a c e");
    f.pointer().set(MousePointer::Default);
    press(f, Qt::Key_Delete);
    EXPECT_EQ(rows(f).toStdString(), "");
}

TEST_F(WindowList, HeadersTellHowManyDocumentsAreListed)
{
    Form1& f = start();
    QTreeWidgetItem* header = f.ListView1()->headerItem();
    EXPECT_EQ(header->toolTip(0).toStdString(), "0 documents in the list");
    addRows(f, {"a"});
    EXPECT_EQ(header->toolTip(0).toStdString(), "1 document in the list");
    addRows(f, {"b", "c"});
    EXPECT_EQ(header->toolTip(1).toStdString(), "3 documents in the list");
    f.PushButton3()->click();
    EXPECT_EQ(header->toolTip(0).toStdString(), "0 documents in the list");
    EXPECT_EQ(header->text(0).toStdString(), " Word File(s)");
}

}  // namespace
