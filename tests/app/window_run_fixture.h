#pragma once
// The window with scripted dialogs and the fake worker of the conversion tests as its run's
// workers, on a settings file and a temporary folder of its own.
#include "form1_fixture.h"
#include "private_folder.h"
#include "run_fixture.h"

#include <QComboBox>
#include <QDir>
#include <QThread>
#include <QTreeWidget>

// Waits until a worker has begun writing a TIFF in `folder`; the job reaches the worker only
// as events run.
inline bool WaitForPartialFile(const QString& folder)
{
    for (int k = 0; k < 500; ++k) {
        QCoreApplication::processEvents();
        if (!QDir(folder)
                 .entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden)
                 .isEmpty())
            return true;
        QThread::msleep(10);
    }
    return false;
}

class WindowRun : public FormFixture {
protected:
    TempDir tmp;
    QString token = tmp.file(QStringLiteral("token"));
    ScriptedRunClock clock {token};
    ScopedEnv temp {"TEMP", QFile::encodeName(tmp.mkdir(QStringLiteral("temp")))};
    ScopedEnv log {"QM_FAKE_LOG", QFile::encodeName(tmp.file(QStringLiteral("log")))};
    ScopedEnv jobs {"QM_FAKE_JOBS", QFile::encodeName(tmp.file(QStringLiteral("jobs")))};
    QString out = tmp.mkdir(QStringLiteral("out"));

    Form1& startWindow()
    {
        preset({{SettingKey::Workers, QStringLiteral("1")}, {SettingKey::Text1, out + u'/'}});
        Form1& f = start();
        f.setConversionParts(
            [](int id) {
                return id == kWorkerPayload ? FakeWorkerBytes() : QByteArray("library");
            },
            &clock);
        return f;
    }
    // A document the fake worker holds until the clock releases it, then the script.
    QString doc(const QString& relative, const QString& script = {})
    {
        return tmp.write(relative, (QStringLiteral("hold ") + token + u'\n' + script).toUtf8());
    }
    static void addRows(Form1& f, const QStringList& paths)
    {
        for (const QString& p : paths)
            f.ListView1()->addTopLevelItem(new QTreeWidgetItem(QStringList {p}));
    }
    static void choose(QComboBox* combo, const QString& label)
    {
        const int index = combo->findText(label);
        ASSERT_GE(index, 0) << label.toStdString();
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    QStringList jobLines() const
    {
        QFile f(tmp.file(QStringLiteral("jobs")));
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    void expectNoRunLeftovers()
    {
        const QString folder = PrivateFolder::pathForUser();
        for (const char* name : {"/Quillmark.exe", "/DocumentLibrary.dll", "/QuillmarkWorker.exe"})
            EXPECT_FALSE(QFileInfo::exists(folder + QLatin1String(name))) << name;
        const QStringList left = QDir(out).entryList(QDir::Files | QDir::Hidden);
        EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
    }
};
