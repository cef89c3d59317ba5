// The captions as the window system shows them: run on the X11 platform inside a private X
// server (xvfb-run), reading each window's name back from the server with xprop. Qt appends
// the application display name to every caption when one is set; none of ours may gain it.
#include "qt_prompts.h"
#include "settings.h"
#include "temp_dir.h"
#include "form1.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDialog>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QWindow>

namespace {

// The window's name as the X server holds it: the UTF-8 name window managers show, and the
// old Latin-1 one.
QStringList NamesOf(WId window)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window),
                                          QStringLiteral("_NET_WM_NAME"), QStringLiteral("WM_NAME")});
    EXPECT_TRUE(xprop.waitForFinished(10000)) << "xprop did not answer";
    QStringList names;
    const QRegularExpression line(QStringLiteral("^\\S*NAME\\([A-Z0-9_]+\\) = \"(.*)\"$"),
                                  QRegularExpression::MultilineOption);
    auto it = line.globalMatch(QString::fromUtf8(xprop.readAllStandardOutput()));
    while (it.hasNext())
        names << it.next().captured(1);
    return names;
}

// Opens a dialog through `open`, reads the names of the modal window it shows, and closes it.
QStringList NamesOfDialog(const std::function<void()>& open)
{
    QStringList names;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll.stop();
        names = NamesOf(dialog->winId());
        dialog->reject();
    });
    poll.start(50);
    open();
    return names;
}

class Captions : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the X11 platform (run through xvfb-run)";
        window = std::make_unique<Form1>(prompts, settings, program.path());
        prompts.setOwner(window.get());
        window->show();
        for (int k = 0; k < 50 && !window->windowHandle()->isExposed(); ++k)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    TempDir program;
    TempDir store;
    Settings settings {store.file(QStringLiteral("settings.ini"))};
    QtPrompts prompts;
    std::unique_ptr<Form1> window;
};

TEST_F(Captions, EveryCaptionIsShownAsGiven)
{
    const QString both = QStringLiteral("%1|%1");
    EXPECT_EQ(NamesOf(window->winId()).join(u'|').toStdString(), both.arg("Quillmark Converter Software").toStdString());
    EXPECT_EQ(NamesOfDialog([&] { prompts.errorReport(QStringLiteral("x")); }).join(u'|').toStdString(),
              both.arg("Application Error").toStdString());
    EXPECT_EQ(NamesOfDialog([&] { prompts.message(QStringLiteral("Done.")); }).join(u'|').toStdString(),
              both.arg("Quillmark Converter").toStdString());
    EXPECT_EQ(NamesOfDialog([&] { window->PushButton1()->click(); }).join(u'|').toStdString(),
              both.arg("Add File(s) - Hold Ctrl to select multiple files").toStdString());
    EXPECT_EQ(NamesOfDialog([&] { window->PushButton6()->click(); }).join(u'|').toStdString(),
              both.arg("Please select folder:").toStdString());
}

}  // namespace
