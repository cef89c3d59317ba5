// However the converter ends once the engine runs, it ends with its own status and one line
// and leaves nothing: asked to stop by any stop signal (sent to it or to the process that runs
// the engine), past a time limit the caller set, or when the engine ends its process itself.
#include <signal.h>
#include <sys/types.h>

#include <gtest/gtest.h>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include "converter_process.h"
#include "exit_status.h"
#include "temp_dir.h"
#include "tiff_reader.h"

namespace {

// An RTF that takes the engine several seconds: long enough to be stopped in the middle.
QString LongDocument(const TempDir& dir)
{
    QByteArray text = "{\\rtf1\\ansi ";
    for (int i = 0; i < 6000; ++i)
        text += "Paragraph " + QByteArray::number(i) +
                " of a long document that keeps the engine busy for a while.\\par ";
    return dir.write("long.rtf", text + "}");
}

// True once the engine's temporary folder exists somewhere below the converter's TMPDIR.
bool EngineStarted()
{
    QDirIterator it(ConverterTempFolder(), {"quillmark-engine-*"}, QDir::Dirs | QDir::Hidden,
                    QDirIterator::Subdirectories);
    return it.hasNext();
}

// The process the converter runs the engine in.
pid_t OnlyChildOf(qint64 pid)
{
    QFile children(QString("/proc/%1/task/%1/children").arg(pid));
    if (!children.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> pids = children.readAll().trimmed().split(' ');
    return pids.size() == 1 ? pids[0].toInt() : 0;
}

struct StopCase {
    const char* name;
    int signal_number;
    bool to_engine_process;  // sent to the process that runs the engine, not the converter
};

class StopSignal : public testing::TestWithParam<StopCase> {};

TEST_P(StopSignal, EndsTheRunWithItsStatusAndOneLineAndLeavesNothing)
{
    const StopCase& c = GetParam();
    TempDir dir;
    const QString input = LongDocument(dir);
    const QString output = dir.file("out.tiff");

    QProcess process;
    process.setProcessEnvironment(ConverterEnvironment());
    process.start(ConverterExe(), {input, output});
    ASSERT_TRUE(process.waitForStarted());
    QElapsedTimer clock;
    clock.start();
    while (!EngineStarted() && clock.elapsed() < 60000 && process.state() == QProcess::Running)
        QThread::msleep(50);
    ASSERT_TRUE(EngineStarted()) << "the engine never started";
    QThread::msleep(2000);  // well into the document
    ASSERT_EQ(process.state(), QProcess::Running) << "the document was converted too soon";
    const pid_t target = c.to_engine_process ? OnlyChildOf(process.processId())
                                             : static_cast<pid_t>(process.processId());
    ASSERT_GT(target, 0);
    ASSERT_EQ(::kill(target, c.signal_number), 0);
    ASSERT_TRUE(process.waitForFinished(30000)) << "the converter did not stop";

    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), kExitInterrupted);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(err, QString("Quillmark: stopped while converting \"%1\" (signal %2)\n")
                       .arg(input)
                       .arg(c.signal_number));
    EXPECT_EQ(process.readAllStandardOutput(), "");
    EXPECT_EQ(FolderEntries(dir.path()), QStringList {"long.rtf"});
    EXPECT_EQ(FolderEntries(ConverterTempFolder()), QStringList {});
}

INSTANTIATE_TEST_SUITE_P(
    Signals, StopSignal,
    testing::Values(StopCase {"term", SIGTERM, false}, StopCase {"int", SIGINT, false},
                    StopCase {"hup", SIGHUP, false}, StopCase {"term_to_engine", SIGTERM, true},
                    StopCase {"int_to_engine", SIGINT, true},
                    StopCase {"hup_to_engine", SIGHUP, true}),
    [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

TEST(TimeLimit, ALimitTheCallerSetIsACeilingEvenWhilePagesKeepComing)
{
    TempDir dir;
    const QString input = LongDocument(dir);
    const ConverterRun run =
        RunConverter({input, dir.file("out.tiff")}, {{"QUILLMARK_TIMEOUT_SECONDS", "2"}});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, kExitTimeout) << run.err.toStdString();
    EXPECT_EQ(run.err, QString("Quillmark: gave up on \"%1\": not converted within 2 seconds "
                               "(QUILLMARK_TIMEOUT_SECONDS)\n")
                           .arg(input));
    EXPECT_EQ(FolderEntries(dir.path()), QStringList {"long.rtf"});
    EXPECT_EQ(FolderEntries(ConverterTempFolder()), QStringList {});
}

// The memory ceiling of the conversion workers holds for the converter too, with its message.
TEST(MemoryCeiling, AConversionPastItEndsWithItsStatusAndLeavesNothing)
{
    TempDir dir;
    const QString input = LongDocument(dir);
    const ConverterRun run =
        RunConverter({input, dir.file("out.tiff")}, {{"QUILLMARK_MEMORY_LIMIT_MB", "64"}});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, kExitTooMuchMemory) << run.err.toStdString();
    EXPECT_EQ(run.err, QString("Quillmark: gave up on \"%1\": converting it took more than 64 MB "
                               "of memory (QUILLMARK_MEMORY_LIMIT_MB)\n")
                           .arg(input));
    EXPECT_EQ(FolderEntries(dir.path()), QStringList {"long.rtf"});
    EXPECT_EQ(FolderEntries(ConverterTempFolder()), QStringList {});
}

// Starts a conversion of the long document and returns once its engine runs.
void StartLongConversion(QProcess& process, const QString& input, const QString& output,
                         const QMap<QString, QString>& env = {})
{
    process.setProcessEnvironment(ConverterEnvironment(env));
    process.start(ConverterExe(), {input, output});
    ASSERT_TRUE(process.waitForStarted());
    QElapsedTimer clock;
    clock.start();
    while (!EngineStarted() && clock.elapsed() < 60000 && process.state() == QProcess::Running)
        QThread::msleep(50);
    ASSERT_TRUE(EngineStarted()) << "the engine never started";
}

// The engine's process is stopped (SIGSTOP): its own watchdog cannot act, and the supervising
// process sees no progress instead.
TEST(TimeLimit, AStoppedEngineIsEndedWhenItMakesNoProgress)
{
    TempDir dir;
    const QString input = LongDocument(dir);
    QProcess process;
    StartLongConversion(process, input, dir.file("out.tiff"),
                        {{"QUILLMARK_TIMEOUT_SECONDS", "4"}, {"QUILLMARK_TIMEOUT_CEILING", "0"}});
    const pid_t engine = OnlyChildOf(process.processId());
    ASSERT_GT(engine, 0);
    ASSERT_EQ(::kill(engine, SIGSTOP), 0);
    const bool ended = process.waitForFinished(30000);
    if (!ended)
        ::kill(engine, SIGKILL);
    ASSERT_TRUE(ended) << "the converter waits for its stopped engine";
    EXPECT_EQ(process.exitCode(), kExitTimeout);
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()),
              QString("Quillmark: gave up on \"%1\": no progress for 4 seconds "
                      "(QUILLMARK_TIMEOUT_SECONDS)\n")
                  .arg(input));
    EXPECT_EQ(FolderEntries(dir.path()), QStringList {"long.rtf"});
    EXPECT_EQ(FolderEntries(ConverterTempFolder()), QStringList {});
}

// A killed engine cannot remove its half-written output; where the file system has no unnamed
// files that is a named ".NAME.XXXXXXXX.part" beside the output, which the supervisor removes.
TEST(KilledEngine, ItsNamedPartialOutputIsRemoved)
{
    TempDir dir;
    const QString input = LongDocument(dir);
    QProcess process;
    StartLongConversion(process, input, dir.file("out.tiff"));
    dir.write(".out.tiff.0badf00d.part", "II*");  // as the killed engine would leave it
    dir.write(".other.tiff.0badf00d.part", "II*");  // another output's: kept
    const pid_t engine = OnlyChildOf(process.processId());
    ASSERT_GT(engine, 0);
    ASSERT_EQ(::kill(engine, SIGKILL), 0);
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), kExitRenderFailed);
    EXPECT_EQ(FolderEntries(dir.path()), QStringList({".other.tiff.0badf00d.part", "long.rtf"}));
    EXPECT_EQ(FolderEntries(ConverterTempFolder()), QStringList {});
}

// A converter killed outright takes its engine with it and cannot remove the engine's
// temporary files; the next converter does.
TEST(KilledConverter, TheNextRunRemovesWhatItLeft)
{
    TempDir dir;
    const QString input = LongDocument(dir);
    QProcess process;
    StartLongConversion(process, input, dir.file("out.tiff"));
    ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), SIGKILL), 0);
    ASSERT_TRUE(process.waitForFinished(30000));
    QThread::msleep(500);  // the engine's process ends after its parent
    EXPECT_EQ(FolderEntries(ConverterTempFolder()).size(), 1);

    const ConverterRun run = RunConverter({FixturePath("one_page.odt"), dir.file("one.tiff")});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, kExitSuccess) << run.err.toStdString();
    EXPECT_EQ(FolderEntries(ConverterTempFolder()), QStringList {});
}

// Page sizes the document gives as 0 or negative: the engine lays out one page, and so do we.
TEST(DegeneratePageSize, TheEnginesOnePageIsConverted)
{
    struct Case {
        const char* fixture;
        uint32_t width;  // pixels at 200 dpi
    };
    for (const Case& c : {Case {"page_size_zero.docx", 1}, Case {"page_size_negative.docx", 694}}) {
        TempDir dir;
        const QString output = dir.file("out.tiff");
        const ConverterRun run = RunConverter({FixturePath(c.fixture), output});
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exit_code, kExitSuccess) << c.fixture << ": " << run.err.toStdString();
        const std::vector<TiffPage> pages = ReadTiffPages(output);
        ASSERT_EQ(pages.size(), 1u) << c.fixture;
        EXPECT_EQ(pages[0].width, c.width) << c.fixture;
        EXPECT_EQ(pages[0].height, c.width) << c.fixture;
        EXPECT_EQ(FolderEntries(ConverterTempFolder()), QStringList {});
    }
}

// A temporary folder setting that cannot be used is passed over for the standard one.
TEST(UnusableTemporaryFolder, TheStandardOneIsUsed)
{
    TempDir dir;
    const QString file = dir.write("a file");
    const QMap<QString, QString> settings[] = {
        {{"TMPDIR", dir.file("missing")}},
        {{"TMPDIR", file}},
        {{"TMPDIR", "relative/tmp"}},
        {{"TEMP", dir.file("stale")}, {"TMPDIR", dir.file("missing too")}},
    };
    for (const auto& env : settings) {
        const QString output = dir.file("out.tiff");
        const ConverterRun run = RunConverter({FixturePath("one_page.rtf"), output}, env);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exit_code, kExitSuccess)
            << env.firstKey().toStdString() << ": " << run.err.toStdString();
        EXPECT_EQ(ReadTiffPages(output).size(), 1u);
        QFile::remove(output);
    }
}

}  // namespace
