// The conversion run behind "Start Saving As TIFF" against the converter started bare once per
// document (as a user would from a shell), over copies of one document. Each round runs the
// whole window run (through its warm workers), then the bare converter over twins of the same
// documents, so both sides see the same machine load in one run.
//
//   run_overhead --document FILE [--documents N] [--rounds R] [--converter FILE]
//   run_overhead --folder DIR [--rounds R] [--batch FILE]
//
// --folder takes every file of DIR once instead of copies of one document; --batch also times
// the batch command (quillmark-batch) over the same documents in each round.
//
// --converter puts another program in the converter's place (the tests' fake one shows the
// run's own cost without LibreOffice).
#include "mouse_pointer.h"
#include "payloads.h"
#include "private_folder.h"
#include "prompts.h"
#include "run.h"
#include "run_view.h"
#include "settings.h"
#include "text_progress_bar.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <spawn.h>
#include <sys/wait.h>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

// Passed to posix_spawn, so the children inherit this process's environment, including the TEMP
// set in main.
extern char** environ;

namespace {

// Keeps every message and error report, so main can check that a round ended with "Done." alone;
// questions are answered no and requests get empty answers.
class SilentPrompts : public Prompts {
public:
    QStringList messages;
    void message(const QString& text) override { messages << text; }
    bool question(const QString&) override { return false; }
    void errorReport(const QString& text) override { messages << text; }
    std::optional<QString> input(const QString&, const QString&) override { return {}; }
    QStringList openFiles(const OpenFilesRequest&) override { return {}; }
    QString pickFolder(const QString&, const QString&) override { return {}; }
    void openFolder(const QString&) override {}
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // With an even count the two middle values are averaged; for example {1, 2, 3, 4} gives 2.5.
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

bool WriteFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions)
{
    QFile f(path);
    // Fails if the file cannot be opened, if fewer bytes are written than given, or if the
    // permissions cannot be set; the callers in main ignore the result.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() &&
           f.setPermissions(permissions);
}

// The converter started straight, as from a shell, and waited for. Seconds; < 0 on failure.
double BareRun(const QString& converter, const QString& input, const QString& output)
{
    // The byte arrays must outlive argv, whose entries point into them; const_cast only fits
    // posix_spawn's char* signature.
    const QByteArray c = QFile::encodeName(converter), i = QFile::encodeName(input),
                     o = QFile::encodeName(output);
    char* argv[] = {const_cast<char*>(c.constData()), const_cast<char*>(i.constData()),
                    const_cast<char*>(o.constData()), nullptr};
    QElapsedTimer timer;
    timer.start();
    pid_t pid = -1;
    // posix_spawn takes the path as given, without a PATH search. A spawn failure returns -1 at
    // once, without waiting.
    if (::posix_spawn(&pid, c.constData(), nullptr, nullptr, argv, environ) != 0)
        return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Timed from before the spawn to after the wait, so the start-up of the process is included.
    const double seconds = timer.nsecsElapsed() / 1e9;
    // A nonzero exit, or an end by signal, also gives -1.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv)
{
    // Offscreen unless the caller chose a platform, so the hidden window below needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString document;
    QString converterFile;
    QString folder;
    QString batchProgram;
    int count = 50;
    int rounds = 3;
    const QStringList args = app.arguments();
    // Options are read as name/value pairs; unknown names are skipped along with their value, and
    // a last option without a value is ignored.
    for (int k = 1; k + 1 < args.size(); k += 2) {
        if (args[k] == QLatin1String("--document"))
            document = args[k + 1];
        else if (args[k] == QLatin1String("--documents"))
            count = args[k + 1].toInt();
        else if (args[k] == QLatin1String("--rounds"))
            rounds = args[k + 1].toInt();
        else if (args[k] == QLatin1String("--converter"))
            converterFile = args[k + 1];
        else if (args[k] == QLatin1String("--folder"))
            folder = args[k + 1];
        else if (args[k] == QLatin1String("--batch"))
            batchProgram = args[k + 1];
    }
    QStringList sources;
    if (!folder.isEmpty()) {
        // In folder mode every regular file is taken once in name order, and count becomes their
        // number, so --documents has no effect.
        for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files, QDir::Name))
            sources << f.absoluteFilePath();
        count = static_cast<int>(sources.size());
    } else {
        for (int k = 0; k < count; ++k)
            sources << document;
    }
    // Checked after sources is built, so an empty folder gives count 0 and the usage text.
    if ((document.isEmpty() && folder.isEmpty()) || count < 1 || rounds < 1) {
        std::fprintf(stderr,
                     "usage: run_overhead --document FILE [--documents N] [--rounds R] "
                     "[--converter FILE] | --folder DIR [--rounds R] [--batch FILE]\n");
        return 2;
    }

    QTemporaryDir work;
    // TEMP points into the temporary work folder, so both sides write their temporary files there.
    qputenv("TEMP", QFile::encodeName(work.filePath(QStringLiteral("temp"))));
    QDir().mkpath(work.filePath(QStringLiteral("temp")));
    // The bare converter: the one given, else this build's (build/bin beside build/bench).
    if (converterFile.isEmpty())
        converterFile =
            QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/Quillmark.exe");
    // The whole converter is read into memory so that it can be written again into a folder of its
    // own.
    QByteArray converterBytes;
    {
        QFile f(converterFile);
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(converterFile));
            return 2;
        }
        converterBytes = f.readAll();
    }
    const QByteArray libraryBytes = LoadPayload(kLibraryPayload);
    const QByteArray workerBytes = LoadPayload(kWorkerPayload);
    // Worker payload id gets the worker bytes; any other id gets the library bytes.
    auto payloads = [&](int id) { return id == kWorkerPayload ? workerBytes : libraryBytes; };

    // The bare converter lives in a folder of its own, written once.
    const QString bareFolder = work.filePath(QStringLiteral("bare"));
    QDir().mkpath(bareFolder);
    const QString bareConverter = bareFolder + QStringLiteral("/Quillmark.exe");
    // Only the converter is made executable; the library beside it is readable and writable only.
    WriteFile(bareConverter, converterBytes,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    WriteFile(bareFolder + QStringLiteral("/DocumentLibrary.dll"), libraryBytes,
              QFile::ReadOwner | QFile::WriteOwner);

    // The window run and the bare runs get separate copies of each input and separate output
    // folders, so neither reads the other's files or outputs.
    const QString docs = work.filePath(QStringLiteral("docs"));
    const QString out = work.filePath(QStringLiteral("out"));
    QDir().mkpath(docs);
    QDir().mkpath(out);
    const QString bareDocs = work.filePath(QStringLiteral("bare-docs"));
    const QString bareOut = work.filePath(QStringLiteral("bare-out"));
    QDir().mkpath(bareDocs);
    QDir().mkpath(bareOut);
    QStringList inputs, bareInputs;
    for (int k = 1; k <= count; ++k) {
        const QString source = sources[k - 1];
        // Copies of one document are named doc001.<suffix>, doc002.<suffix> and so on, padded to
        // three digits; in folder mode the file's own name is kept.
        const QString name = folder.isEmpty()
                                 ? QStringLiteral("/doc%1.").arg(k, 3, 10, QLatin1Char('0')) +
                                       QFileInfo(source).suffix()
                                 : u'/' + QFileInfo(source).fileName();
        QFile::copy(source, docs + name);
        QFile::copy(source, bareDocs + name);
        inputs << docs + name;
        bareInputs << bareDocs + name;
    }

    // These widgets are never shown; they give ControlsRunView the controls it drives, with the
    // output field set to the out folder followed by a slash.
    QWidget window;
    QTreeWidget list(&window);
    TextProgressBar bar(&window);
    QLineEdit text1(&window);
    QRadioButton option1(&window);
    QRadioButton option2(&window);
    option1.setChecked(true);
    text1.setText(out + u'/');
    bool busy = false;
    SilentPrompts prompts;
    // Settings come from a file in the work folder, not from the user's own settings.
    Settings settings(work.filePath(QStringLiteral("settings.ini")));
    MousePointer pointer(&window);
    ControlsRunView view({list, bar, text1, option1, option2, busy, pointer, prompts});
    // One top-level row for each copy in docs.
    for (const QString& p : inputs)
        list.addTopLevelItem(new QTreeWidgetItem({p}));

    std::vector<double> bareTotals, runTotals, batchTotals;
    for (int r = 0; r < rounds; ++r) {
        // bare sums this round's converter seconds; failed, once set, stays set for the round.
        double bare = 0;
        int bareDone = 0;
        bool failed = false;
        // Converts the next bare input to bare-out/<complete base name>.tiff; for example
        // doc001.docx becomes doc001.tiff. A failed run adds -1 to bare, but main then exits
        // before the sum is used.
        auto bareNext = [&] {
            const QString input = bareInputs[bareDone++];
            const double s = BareRun(
                bareConverter, input,
                bareOut + u'/' + QFileInfo(input).completeBaseName() + QStringLiteral(".tiff"));
            failed = failed || s < 0;
            bare += s;
        };
        // Cleared so the check below sees only this round's messages.
        prompts.messages.clear();
        QElapsedTimer timer;
        timer.start();
        RunConversion(view, {settings, {}, payloads});
        // The whole run is timed from before RunConversion to its return.
        const double whole = timer.nsecsElapsed() / 1e9;
        // The bare runs go one after another, each waited for, after the whole window run.
        while (bareDone < count)
            bareNext();
        if (failed) {
            std::fprintf(stderr, "the bare converter failed\n");
            return 1;
        }
        // The round counts only if exactly one message, "Done.", was given; any report or extra
        // message stops the benchmark.
        if (prompts.messages != QStringList {QStringLiteral("Done.")}) {
            std::fprintf(stderr, "the run did not convert everything:\n%s\n",
                         qPrintable(prompts.messages.join(u'\n')));
            return 1;
        }
        bareTotals.push_back(bare);
        runTotals.push_back(whole);
        if (!batchProgram.isEmpty()) {
            // A fresh output folder for each round; the batch command reads the same docs folder
            // the window run used.
            const QString batchOut = work.filePath(QStringLiteral("batch-out-%1").arg(r));
            const QByteArray b = QFile::encodeName(batchProgram), o = QFile::encodeName(batchOut),
                             d = QFile::encodeName(docs);
            char* batchArgv[] = {const_cast<char*>(b.constData()), const_cast<char*>("-o"),
                                 const_cast<char*>(o.constData()), const_cast<char*>(d.constData()),
                                 nullptr};
            QElapsedTimer batchTimer;
            batchTimer.start();
            pid_t pid = -1;
            // If the spawn fails, status keeps -1 and is tested the same way as a waited-for
            // status.
            int status = -1;
            if (::posix_spawn(&pid, b.constData(), nullptr, nullptr, batchArgv, environ) == 0)
                ::waitpid(pid, &status, 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                std::fprintf(stderr, "the batch command failed\n");
                return 1;
            }
            batchTotals.push_back(batchTimer.nsecsElapsed() / 1e9);
        }
        // The batch time only appears when --batch was given.
        std::printf(
            "round %d: bare converter %.3f s, whole run %.3f s%s\n", r + 1, bare, runTotals.back(),
            batchTotals.empty()
                ? ""
                : qPrintable(QStringLiteral(", batch %1 s").arg(batchTotals.back(), 0, 'f', 3)));
    }
    // Each median is over the rounds, not over single documents.
    const double bare = Median(bareTotals);
    const double run = Median(runTotals);
    std::printf("%d documents (%s), %d rounds, medians:\n", count,
                qPrintable(QFileInfo(converterFile).fileName()),
                rounds);
    // Per document time is seconds times 1000 over count; for example 5 s over 50 documents gives
    // 100.0 ms.
    std::printf("  sum of bare converter runs  %8.3f s  (%.1f ms per document)\n", bare,
                bare * 1000 / count);
    std::printf("  whole conversion run        %8.3f s  (%.1f ms per document)\n", run,
                run * 1000 / count);
    // Above 1 means the whole window run took longer than the sum of the bare converter runs.
    std::printf("  run / bare                  %8.3f\n", run / bare);
    if (!batchTotals.empty()) {
        const double batch = Median(batchTotals);
        std::printf("  batch command               %8.3f s\n", batch);
        std::printf("  run / batch                 %8.3f\n", run / batch);
    }
    return 0;
}
