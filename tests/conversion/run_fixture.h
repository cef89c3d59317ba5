#pragma once
// The main window's controls that the run uses, real widgets on the offscreen platform, with
// scripted dialogs and the fake converter as the run's payload.
#include "app_context.h"
#include "mouse_pointer.h"
#include "private_folder.h"
#include "run.h"
#include "scripted_clock.h"
#include "scripted_prompts.h"
#include "settings.h"
#include "temp_dir.h"
#include "text_progress_bar.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>
#include <QWidget>
#include <gtest/gtest.h>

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
    }
    void TearDown() override
    {
        if (hadTemp_)
            qputenv("TEMP", savedTemp_);
        else
            qunsetenv("TEMP");
        qunsetenv("QM_FAKE_LOG");
    }

    RunContext context()
    {
        return RunContext{list, bar, text1, option1, option2, busy, app,
                          [this](int id) { return payload(id); }, &clock};
    }
    void run() { RunConversion(context()); }

    // A document for the fake converter: held until the clock releases it, then the script.
    QString doc(const QString& relative, const QString& script = {})
    {
        return tmp.write(relative, (QStringLiteral("hold ") + token + u'\n' + script).toUtf8());
    }
    void addRow(const QString& path) { list.addTopLevelItem(new QTreeWidgetItem({path})); }
    QStringList converted() const { return FakeLog(tmp.file(QStringLiteral("log"))); }
    QString privateFolder() const { return PrivateFolder::pathForUser(); }

    TempDir tmp;
    QString token = tmp.file(QStringLiteral("token"));
    ScriptedClock clock{token};
    std::function<QByteArray(int)> payload = [](int id) {
        return id == kConverterPayload ? FakeConverterBytes() : QByteArray("library");
    };

    QWidget window;
    QTreeWidget list{&window};
    TextProgressBar bar{&window};
    QLineEdit text1{&window};
    QRadioButton option1{&window};
    QRadioButton option2{&window};
    bool busy = false;
    ScriptedPrompts prompts;
    Settings settings{tmp.file(QStringLiteral("settings.ini"))};
    MousePointer pointer{&window};
    AppContext app{prompts, settings, QString(), pointer};

private:
    QByteArray savedTemp_;
    bool hadTemp_ = false;
};
