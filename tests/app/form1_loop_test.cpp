// The window's run under a running event loop, with the real pause and the fake worker:
// closing the window mid-run, a double-click on Start, and a press queued behind a refusal.
// A watchdog ends the test program when the run does not end, as a spinning run would not.
#include "window_run_fixture.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

// Fails the whole test program when not disarmed within `seconds`. It first releases the fake
// workers (the token), so none is left waiting behind the failed test.
class Watchdog {
public:
    Watchdog(const char* what, int seconds, QString token)
        : thread_([this, what, seconds, token = QFile::encodeName(token)] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (done_.wait_for(lock, std::chrono::seconds(seconds), [this] { return disarmed_; }))
                  return;
              std::fprintf(stderr, "FAILED: %s did not end within %d s\n", what, seconds);
              for (int k = 0; k < 20; ++k) {
                  if (FILE* f = std::fopen(token.constData(), "w"))
                      std::fclose(f);
                  std::this_thread::sleep_for(std::chrono::milliseconds(50));
              }
              std::_Exit(1);
          })
    {}
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            disarmed_ = true;
        }
        done_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool disarmed_ = false;
    std::thread thread_;
};

// The processes this one started that are still there, zombies included.
QStringList OwnChildren()
{
    QStringList children;
    const QString self = QString::number(::getpid());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks, the fields after it do not.
        const QString line = QString::fromUtf8(stat.readAll());
        const QStringList after = line.mid(line.lastIndexOf(u')') + 2).split(u' ');
        if (after.size() > 1 && after[1] == self)
            children << line.left(line.lastIndexOf(u')') + 1) + u' ' + after[0];
    }
    return children;
}

void PostMouse(QWidget* w, QEvent::Type type)
{
    const QPointF at = QRectF(w->rect()).center();
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QCoreApplication::postEvent(w, new QMouseEvent(type, at, w->mapToGlobal(at), Qt::LeftButton,
                                                   held, Qt::NoModifier));
}

// A single click's press and release, as the platform queues them.
void PostClick(QWidget* w)
{
    PostMouse(w, QEvent::MouseButtonPress);
    PostMouse(w, QEvent::MouseButtonRelease);
}

// The second half of a double-click.
void PostSecondClick(QWidget* w)
{
    PostMouse(w, QEvent::MouseButtonDblClick);
    PostMouse(w, QEvent::MouseButtonRelease);
}

class WindowLoop : public WindowRun {
protected:
    // The window with the run's real pause instead of the scripted clock.
    Form1& startLiveWindow()
    {
        Form1& f = startWindow();
        f.setConversionParts(
            [](int id) {
                return id == kWorkerPayload ? FakeWorkerBytes() : QByteArray("library");
            },
            nullptr);
        f.show();
        return f;
    }
    // Lets events run until the run is over and its closing message (or refusal) was shown.
    void runEventsUntilTheRunEnds(Form1& f)
    {
        while (f.ConversionBusy || prompts.calls.empty())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                            50);
    }
};

// Closing the window while workers convert ends the program within moments: the run stops, no
// worker is left (not even as a zombie) and the run's files are gone. The event loop has been
// told to quit by then, so the run's own waits must still let the workers' news in.
TEST_F(WindowLoop, ClosingMidRunEndsTheProgram)
{
    Form1& f = startLiveWindow();
    addRows(f, {doc(QStringLiteral("in/a.doc")), doc(QStringLiteral("in/b.doc")),
                doc(QStringLiteral("in/c.doc"))});
    const Watchdog dog("the program after closing its window mid-run", 20, token);
    QElapsedTimer sinceClose;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        // Once a worker holds a document.
        if (FakeLog(tmp.file(QStringLiteral("log"))).isEmpty())
            return;
        closer.stop();
        sinceClose.start();
        f.close();
    });
    closer.start(10);
    QTimer::singleShot(0, f.PushButton2(), [&] { f.PushButton2()->click(); });

    QCoreApplication::exec();

    ASSERT_TRUE(sinceClose.isValid());
    EXPECT_LT(sinceClose.elapsed(), 5000);
    EXPECT_FALSE(f.isVisible());
    EXPECT_FALSE(f.ConversionBusy);
    EXPECT_EQ(OwnChildren(), QStringList());
    EXPECT_TRUE(prompts.calls.empty());
    expectNoRunLeftovers();
}

// A double-click on Start is one press: the run converts every document, whether the second
// press is queued before the run starts its workers or arrives once Start reads Stop.
TEST_F(WindowLoop, DoubleClickOnStartRunsTheDocuments)
{
    for (const bool secondPressLate : {false, true}) {
        SCOPED_TRACE(secondPressLate ? "second press once Start reads Stop"
                                     : "second press queued behind the first");
        Form1& f = startLiveWindow();
        prompts.calls.clear();
        QFile::remove(tmp.file(QStringLiteral("log")));
        const QStringList rows = {tmp.write(QStringLiteral("in/a.doc"), "sleep 300\n"),
                                  tmp.write(QStringLiteral("in/b.doc"), "sleep 300\n")};
        addRows(f, rows);
        const Watchdog dog("the run after a double-click on Start", 20, token);
        QTimer late;
        QObject::connect(&late, &QTimer::timeout, [&] {
            if (f.PushButton2()->text() != QLatin1String("Stop"))
                return;
            late.stop();
            PostSecondClick(f.PushButton2());
        });
        PostClick(f.PushButton2());
        if (secondPressLate)
            late.start(5);
        else
            PostSecondClick(f.PushButton2());

        runEventsUntilTheRunEnds(f);

        EXPECT_EQ(prompts.texts(QStringLiteral("message")), QStringList({QStringLiteral("Done.")}));
        EXPECT_EQ(FakeLog(tmp.file(QStringLiteral("log"))), rows);
        EXPECT_EQ(f.PushButton2()->text(), QStringLiteral("Start Saving As TIFF"));
        for (const QString& name : {QStringLiteral("a.tiff"), QStringLiteral("b.tiff")})
            EXPECT_TRUE(QFile::remove(out + u'/' + name)) << name.toStdString();
    }
}

// A press queued while the run refuses to start does nothing, and leaves Start usable.
TEST_F(WindowLoop, APressQueuedBehindARefusalLeavesStartUsable)
{
    struct Case {
        const char* name;
        bool rows;
        bool folder;
        const char* message;
    };
    for (const Case& c : {Case {"empty list", false, true, "No files added."},
                          Case {"missing folder", true, false,
                                "Folder does not exist. Please select another folder."}}) {
        SCOPED_TRACE(c.name);
        Form1& f = startLiveWindow();
        prompts.calls.clear();
        if (c.rows)
            addRows(f, {doc(QStringLiteral("in/a.doc"))});
        if (!c.folder)
            f.Text1()->setText(tmp.file(QStringLiteral("no such folder")));
        const Watchdog dog("a refused run", 10, token);
        PostClick(f.PushButton2());
        PostClick(f.PushButton2());

        runEventsUntilTheRunEnds(f);
        QCoreApplication::processEvents();

        EXPECT_EQ(prompts.texts(QStringLiteral("message")),
                  QStringList({QString::fromUtf8(c.message)}));
        EXPECT_EQ(f.PushButton2()->text(), QStringLiteral("Start Saving As TIFF"));
        EXPECT_TRUE(f.PushButton2()->isEnabled());
        EXPECT_FALSE(f.pointer().busy());
    }
}

}  // namespace
