// The real window's events reach the real handlers: one walk through the list's life.
#include "form1_fixture.h"

#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>

namespace {

// First-column texts of the top-level rows, top to bottom, so the row order can be compared as a
// list.
QStringList Rows(QTreeWidget* list)
{
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        rows << list->topLevelItem(i)->text(0);
    return rows;
}

// Sends a synthetic event to the viewport, which is where the tree handles mouse input. Press and
// move keep the left button held, so the move counts as a drag. Release holds no button.
void Mouse(QWidget* viewport, QEvent::Type type, QPoint pos)
{
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent e(type, QPointF(pos), QPointF(viewport->mapToGlobal(pos)),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &e);
}

}  // namespace

class Wiring : public FormFixture {};

TEST_F(Wiring, ListEventsDriveTheRealHandlers)
{
    Form1& f = start();
    QTreeWidget* list = f.ListView1();
    QWidget* viewport = list->viewport();

    // With an empty list this button only tells the user that no files were added.
    f.PushButton2()->click();
    EXPECT_EQ(prompts.texts("message"), QStringList({"No files added."}));

    // Files dropped from a file manager are listed as they come; text is refused.
    const QStringList files = {program.write("a.doc"), program.write("b.docx"),
                               program.write("c.rtf")};
    QMimeData dropped;
    QList<QUrl> urls;
    for (const QString& path : files)
        urls << QUrl::fromLocalFile(path);
    dropped.setUrls(urls);
    // Only an accepted drag-enter is followed by the drop; local file URLs qualify.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &drop);
    // The same path sent as plain text must be refused at drag-enter.
    QMimeData text;
    text.setText(files[0]);
    QDragEnterEvent enterText(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton,
                              Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enterText);
    EXPECT_FALSE(enterText.isAccepted());
    // ASSERT, because the later steps use the row positions.
    ASSERT_EQ(Rows(list), files);

    // Row 1 dragged straight onto row 3 exchanges the two texts.
    const QPoint onRow1 = list->visualItemRect(list->topLevelItem(0)).center();
    const QPoint onRow3 = list->visualItemRect(list->topLevelItem(2)).center();
    Mouse(viewport, QEvent::MouseButtonPress, onRow1);
    Mouse(viewport, QEvent::MouseMove, onRow3);
    Mouse(viewport, QEvent::MouseButtonRelease, onRow3);
    // Rows 1 and 3 swap texts, and row 2 stays where it is.
    EXPECT_EQ(Rows(list), QStringList({files[2], files[1], files[0]}));

    // Delete removes the selected row (the dragged document, now in row 3).
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(list, &del);
    EXPECT_EQ(Rows(list), QStringList({files[2], files[1]}));

    // This button empties the list.
    f.PushButton3()->click();
    EXPECT_TRUE(Rows(list).isEmpty());

    f.PushButton5()->click();
    EXPECT_EQ(prompts.texts("question").size(), 1);
    // The whole walk must end with one question and with no error report at all.
    EXPECT_TRUE(prompts.texts("errorReport").isEmpty())
        << prompts.texts("errorReport").join("\n").toStdString();
}
