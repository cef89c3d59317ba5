#pragma once
// The main window's controls that the run uses, real widgets on the offscreen platform, with
// scripted dialogs and the fake worker as the run's payload.
#include "mouse_pointer.h"
#include "private_folder.h"
#include "run.h"
#include "run_clock.h"
#include "run_view.h"
#include "fake_worker_files.h"
#include "scripted_prompts.h"
#include "settings.h"
#include "temp_dir.h"
#include "text_progress_bar.h"

#include <gtest/gtest.h>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>
#include <QWidget>

// Each pause is one poll of the document in hand. A fake worker told to "hold" the token file
// waits until the clock writes that file at poll releaseAt of that document; the clock then
// waits for the document to finish. onPoll runs at every poll, as a user's event would. Once
// the pool is stopped, a pause waits for a document in hand to end.
class ScriptedRunClock : public RunClock {
public:
    explicit ScriptedRunClock(QString token) : token_(std::move(token)) {}

    int releaseAt = 1;
    std::function<void(int poll)> onPoll;

    void pause(WorkerPool& pool) override
    {
        if (pool.stopped()) {
            if (pool.inHand() > 0)
                waitFor(pool, &WorkerPool::jobFinished);
            return;
        }
        if (pool.inHand() == 0 && pool.queued() > 0)
            waitFor(pool, &WorkerPool::jobStarted);
        ++poll_;
        if (onPoll)
            onPoll(poll_);
        if (poll_ < releaseAt || pool.inHand() == 0)
            return;
        QFile token(token_);
        EXPECT_TRUE(token.open(QIODevice::WriteOnly));
        token.close();
        waitFor(pool, &WorkerPool::jobFinished);
        poll_ = 0;
    }

private:
    template <typename Signal>
    static void waitFor(WorkerPool& pool, Signal signal)
    {
        // Events are processed directly, not in a nested QEventLoop: after a test that told
        // the application to quit, such a loop would return at once until the application's
        // own loop runs again.
        bool came = false;
        const QMetaObject::Connection connection =
            QObject::connect(&pool, signal, [&came] { came = true; });
        QDeadlineTimer deadline(60000);
        QTimer wake;
        wake.start(100);
        while (!came && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QObject::disconnect(connection);
        if (!came)
            ADD_FAILURE() << "the fake worker did not answer within a minute";
    }

    QString token_;
    int poll_ = 0;
};

// Sets an environment variable, or unsets it for a null value, until the object goes.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), saved_(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (had_)
            qputenv(name_, saved_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    bool had_;
    QByteArray saved_;
};

class RunFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedTemp_ = qgetenv("TEMP");
        hadTemp_ = qEnvironmentVariableIsSet("TEMP");
        qputenv("TEMP", QFile::encodeName(tmp.mkdir(QStringLiteral("my temp"))));
        qputenv("QM_FAKE_LOG", QFile::encodeName(tmp.file(QStringLiteral("log"))));
        list.setColumnCount(1);
        option1.setChecked(true);
        text1.setText(tmp.mkdir(QStringLiteral("out")) + QStringLiteral("/"));
        bar.setValue(0);
        bar.setText(QStringLiteral("Progress Bar"));
        // One worker: documents go one at a time, so each one's first poll can be watched.
        settings.write(SettingKey::Workers, QStringLiteral("1"));
    }
    void TearDown() override
    {
        if (hadTemp_)
            qputenv("TEMP", savedTemp_);
        else
            qunsetenv("TEMP");
        qunsetenv("QM_FAKE_LOG");
    }

    ControlsRunView view()
    {
        return ControlsRunView({list, bar, text1, option1, option2, busy, pointer, prompts});
    }
    void run()
    {
        ControlsRunView v = view();
        RunConversion(v, {settings, {}, [this](int id) { return payload(id); }, &clock});
    }

    // A document for the fake worker: held until the clock releases it, then the script.
    QString doc(const QString& relative, const QString& script = {})
    {
        return tmp.write(relative, (QStringLiteral("hold ") + token + u'\n' + script).toUtf8());
    }
    void addRow(const QString& path) { list.addTopLevelItem(new QTreeWidgetItem({path})); }
    QStringList converted() const { return FakeLog(tmp.file(QStringLiteral("log"))); }
    QString privateFolder() const { return PrivateFolder::pathForUser(); }

    TempDir tmp;
    QString token = tmp.file(QStringLiteral("token"));
    ScriptedRunClock clock {token};
    std::function<QByteArray(int)> payload = [](int id) {
        return id == kWorkerPayload ? FakeWorkerBytes() : QByteArray("library");
    };

    QWidget window;
    QTreeWidget list {&window};
    TextProgressBar bar {&window};
    QLineEdit text1 {&window};
    QRadioButton option1 {&window};
    QRadioButton option2 {&window};
    bool busy = false;
    ScriptedPrompts prompts;
    Settings settings {tmp.file(QStringLiteral("settings.ini"))};
    MousePointer pointer {&window};

private:
    QByteArray savedTemp_;
    bool hadTemp_ = false;
};
