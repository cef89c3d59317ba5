// The program's own dialogs, shown for real (offscreen): what the keyboard does in them and
// what the user is told when the desktop cannot show a folder.
#include "qt_prompts.h"
#include "temp_dir.h"
#include "title.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Runs `act` on each modal window `show` opens (at most `limit`), then closes what is left
// open after two seconds so that a box that ignores `act` cannot hold the test. The texts of
// the boxes seen, and whether one had to be closed that way.
struct Boxes {
    QStringList texts;
    bool leftOpen = false;
};
Boxes WatchBoxes(const std::function<void()>& show, const std::function<void(QWidget*)>& act)
{
    Boxes boxes;
    QWidget* handled = nullptr;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box || box == handled)
            return;
        handled = box;
        if (auto* message = qobject_cast<QMessageBox*>(box))
            boxes.texts << message->text();
        act(box);
    });
    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            boxes.leftOpen = true;
            box->done(QDialog::Rejected);
        }
    });
    poll.start(20);
    rescue.start(2000);
    // Inside the application's loop, as the program shows them: after an earlier test's window
    // told the application to quit, a dialog's own loop would return at once until it runs again.
    QTimer::singleShot(0, [&] {
        show();
        QCoreApplication::exit(0);
    });
    QCoreApplication::exec();
    return boxes;
}

void PressEscape(QWidget* box)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(box, &press);
}

// Escape closes the closing message as OK does, also when it offers "Open Folder".
TEST(QtPromptsTest, EscapeClosesTheClosingMessage)
{
    SetApplicationTitle();
    QtPrompts prompts;
    for (const QString& extra : {QString(), QStringLiteral("Open Folder")}) {
        SCOPED_TRACE(extra.toStdString());
        bool opened = true;
        const Boxes boxes = WatchBoxes(
            [&] { opened = prompts.messageWithDetails(QStringLiteral("Done."), {}, extra); },
            PressEscape);
        EXPECT_EQ(boxes.texts, QStringList({QStringLiteral("Done.")}));
        EXPECT_FALSE(boxes.leftOpen);
        EXPECT_FALSE(opened);
    }
}

// With nothing on the machine to show a folder, the user is told where it is.
TEST(QtPromptsTest, AFolderNoFileManagerCanShowIsNamed)
{
    const TempDir tmp;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(tmp.mkdir(QStringLiteral("no programs"))));
    QtPrompts prompts;
    const Boxes boxes = WatchBoxes([&] { prompts.openFolder(tmp.path()); },
                                   [](QWidget* box) { static_cast<QDialog*>(box)->accept(); });
    qputenv("PATH", path);
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts[0].contains(tmp.path())) << boxes.texts[0].toStdString();
}

}  // namespace
