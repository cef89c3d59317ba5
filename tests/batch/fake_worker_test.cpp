// quillmark-batch with a stand-in worker (fake_worker.cpp) in place of QuillmarkWorker.exe:
// the batch is copied into a folder of its own with the stand-in beside it, since it only ever
// starts the worker found beside itself. Covers what the real engine cannot be made to do on
// demand: a document that hangs, a worker stopped from outside, an engine that cannot start.
// Also the exit statuses decided before any worker starts, and the terminal's progress line.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#include <signal.h>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <memory>

#include "batch_process.h"
#include "temp_dir.h"

namespace {

// The real batch program with the stand-in worker beside it.
QString BatchWithFakeWorker(const TempDir& dir)
{
    const QString bin = dir.mkdir("bin");
    const QString batch = bin + "/quillmark-batch";
    // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning void;
    // a failed copy is still recorded, and the path is returned anyway.
    EXPECT_TRUE(QFile::copy(BatchExe(), batch));
    EXPECT_TRUE(QFile::copy(FAKE_WORKER, bin + "/QuillmarkWorker.exe"));
    return batch;
}

TEST(BatchFakeWorker, HangingDocumentIsGivenUpAndTheWorkerReplaced)
{
    TempDir dir;
    const QString batch = BatchWithFakeWorker(dir);
    const QString marker = dir.file("stopped-once.marker");
    dir.write("in/1.docx", "pages 2\n");
    dir.write("in/2.docx", "hang\n");
    dir.write("in/3.docx", "fail 6 cannot open the document: the document is password-protected\n");
    dir.write("in/4.docx", "stopped-once " + marker.toUtf8() + "\n");
    dir.write("in/5.docx", "pages 1\n");
    dir.write("in/6.docx", "busy 5000\n");
    const QString out = dir.file("out");
    const QString report = dir.file("report.jsonl");

    // One worker, so the documents after the hanging one need its replacement.
    const BatchOutcome run = RunBatch({"--jobs", "1", "--color", "GRAY", "--resolution", "204x196",
                                       "--report", report, "-o", out, dir.file("in")},
                                      {{"QUILLMARK_TIMEOUT_SECONDS", "1"}}, batch, 60000);
    ASSERT_TRUE(run.finished);
    // Three of the six documents fail, and any failed document makes the status 1.
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();

    // Keys are the full input paths, which is why every lookup below goes through
    // dir.file("in/…").
    const QMap<QString, QJsonObject> lines = ReportByInput(report);
    // Six lines for six documents: a document that is given up on still gets its report line.
    ASSERT_EQ(lines.size(), 6) << run.err.toStdString();
    // A missing line yields an empty QJsonObject, whose missing "status" converts to an empty
    // string, so a missing document fails the comparison rather than crashing.
    const auto status = [&](const char* name) {
        return lines.value(dir.file(QStringLiteral("in/") + name)).value("status").toString();
    };
    const auto message = [&](const char* name) {
        return lines.value(dir.file(QStringLiteral("in/") + name)).value("message").toString();
    };
    EXPECT_EQ(status("1.docx"), "converted");
    EXPECT_EQ(status("2.docx"), "failed");
    // The limit the user set is a ceiling on the whole document, progress or not.
    EXPECT_TRUE(message("2.docx").contains("not converted within 1 seconds"))
        << message("2.docx").toStdString();
    // 6.docx runs on a replacement worker, after the first worker was given up with 2.docx, and
    // the same one-second ceiling holds there too.
    EXPECT_EQ(status("6.docx"), "failed");
    EXPECT_TRUE(message("6.docx").contains("not converted within 1 seconds"))
        << message("6.docx").toStdString();
    EXPECT_EQ(status("3.docx"), "failed");
    // Only the text after the number reaches the report; the 6 does not appear in the message.
    EXPECT_EQ(message("3.docx"), "cannot open the document: the document is password-protected");
    EXPECT_EQ(status("4.docx"), "converted") << "a worker stopped from outside costs no document";
    EXPECT_TRUE(QFile::exists(marker));
    EXPECT_EQ(status("5.docx"), "converted");
    EXPECT_EQ(lines.value(dir.file("in/1.docx")).value("pages").toInt(), 2);

    // Only converted documents leave a file, each named after its input with a .tiff extension;
    // the three failures leave nothing behind.
    EXPECT_EQ(FilesBelow(out), QStringList({"1.tiff", "4.tiff", "5.tiff"}));
    QFile written(out + "/1.tiff");
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "converted gray 204x196\n")
        << "the job's options reach the worker";
    // 1.docx has 2 pages and 5.docx has 1, so 4 pages means 4.docx, converted after its stop,
    // counted 1.
    EXPECT_TRUE(run.err.contains("3 converted, 3 failed, 0 skipped, 4 pages"))
        << run.err.toStdString();
    EXPECT_EQ(ProcessesLeft(dir.file("bin/QuillmarkWorker.exe"), BatchTempFolder()),
              QList<qint64>());
}

// Workers of a batch killed outright (SIGKILL) stop at once instead of finishing documents no
// report will record; the folders the killed batch could not remove go with the next batch.
TEST(BatchFakeWorker, KilledBatchTakesItsWorkersAndLeavesNothingToTheNextRun)
{
    TempDir dir;
    const QString batch = BatchWithFakeWorker(dir);
    // With TMPDIR pointed here, the worker folders land where only this test looks, so counting
    // them is not disturbed by other runs.
    const QString tmp = dir.mkdir("tmp");
    dir.write("in/1.docx", "hang\n");
    dir.write("again/1.docx", "pages 1\n");
    // Lists the folders the batch makes for its workers under tmp; the count shows whether one was
    // left behind.
    const auto workerFolders = [&] {
        return QDir(tmp).entryList({"quillmark-worker-*"}, QDir::Dirs | QDir::Hidden);
    };

    QProcess process;
    process.setProcessEnvironment(BatchEnvironment({{"TMPDIR", tmp}}));
    process.start(batch, {"--jobs", "1", "-o", dir.file("out"), dir.file("in")});
    ASSERT_TRUE(process.waitForStarted());
    pid_t worker = 0;
    // Polls for up to 200 × 50 ms = 10 s. The children file of the batch's main thread lists child
    // pids separated by spaces. While it is empty, value(0) gives an empty array whose toInt() is
    // 0, so the loop keeps waiting.
    for (int i = 0; i < 200 && worker == 0; ++i) {
        QThread::msleep(50);
        QFile children(QString("/proc/%1/task/%1/children").arg(process.processId()));
        if (children.open(QIODevice::ReadOnly))
            worker = children.readAll().trimmed().split(' ').value(0).toInt();
    }
    ASSERT_GT(worker, 0) << "no worker started";
    // The worker needs time to take up 1.docx, which hangs, so that it is busy when its batch
    // dies.
    QThread::msleep(500);  // the document in hand
    // One folder exists while the single worker runs; the check after the kill compares against
    // this.
    ASSERT_EQ(workerFolders().size(), 1);
    // SIGKILL gives the batch no chance to run any code of its own. Whatever ends the worker
    // afterwards cannot be the batch's shutdown path.
    ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), SIGKILL), 0);
    ASSERT_TRUE(process.waitForFinished(10000));

    // The state letter follows the last ')' and a space. The command name in parentheses may
    // itself hold spaces or parentheses. For example, "42 (a) b) S …" gives 'S'. A pid whose stat
    // cannot be opened is gone, and a zombie ('Z') has already exited and only awaits reaping, so
    // both count as not running.
    const auto running = [](pid_t pid) {
        QFile stat(QString("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray text = stat.readAll();
        return text.mid(text.lastIndexOf(')') + 2, 1) != "Z";
    };
    QElapsedTimer clock;
    clock.start();
    // Gives the orphaned worker up to 10 s to notice and stop.
    while (running(worker) && clock.elapsed() < 10000)
        QThread::msleep(50);
    const bool orphanRunning = running(worker);
    // A stray worker is killed here so it does not outlive the test, and the expectation after it
    // still fails.
    if (orphanRunning)
        ::kill(worker, SIGKILL);
    EXPECT_FALSE(orphanRunning) << "the worker outlived its batch";
    // The killed batch's folder survives; the next run below must remove it.
    EXPECT_EQ(workerFolders().size(), 1) << "a killed batch removes nothing";

    // Same TMPDIR and the same copy of the batch. After this run no worker folder remains, neither
    // its own nor the one the killed batch left.
    const BatchOutcome run = RunBatch({"--jobs", "1", "-o", dir.file("out"), dir.file("again")},
                                      {{"TMPDIR", tmp}}, batch, 60000);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(workerFolders(), QStringList {});
}

// With the engine failing to start, the batch stops after the first document. Only that document
// gets a report line, and the other 19 are counted in one message instead of being tried one by
// one.
TEST(BatchFakeWorker, EngineThatCannotStartStopsTheBatchAtOnce)
{
    TempDir dir;
    const QString batch = BatchWithFakeWorker(dir);
    for (int i = 1; i <= 20; ++i)
        dir.write(QStringLiteral("in/%1.docx").arg(i), "pages 1\n");
    const QString report = dir.file("report.jsonl");
    const BatchOutcome run =
        RunBatch({"--jobs", "1", "--report", report, "-o", dir.file("out"), dir.file("in")},
                 {{"FAKE_WORKER_START_FAILS", "4"}}, batch, 60000);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("no document can be converted")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("LibreOffice is not available: fake")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("19 of 20 documents not converted")) << run.err.toStdString();
    EXPECT_EQ(ReportLines(report).size(), 1);
}

// One case of an exit status decided before any worker starts. args builds the command line
// against the case's own TempDir and may create files there first. env holds extra environment
// settings. says is a text that must appear somewhere in standard error.
struct StatusCase {
    const char* name;
    std::function<QStringList(const TempDir&)> args;
    QMap<QString, QString> env;
    int exitCode;
    const char* says;
};

class BatchExitStatus : public testing::TestWithParam<StatusCase> {};

TEST_P(BatchExitStatus, ExitsWithItsStatusAndSaysWhy)
{
    TempDir dir;
    const StatusCase& c = GetParam();
    const BatchOutcome run = RunBatch(c.args(dir), c.env, BatchExe(), 60000);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(c.says)) << run.err.toStdString();
    // Even the case that exits 0 writes its message to standard error, never to standard output.
    EXPECT_EQ(run.out, "");
}

// The statuses: 2 when an option, a setting or the place for output or report is unusable; 1 when
// an INPUT cannot be read; 0 when there is simply nothing to convert.
INSTANTIATE_TEST_SUITE_P(
    Cases, BatchExitStatus,
    testing::Values(
        StatusCase {"QtParserError",
                    [](const TempDir& d) {
                        return QStringList {"--frobnicate", "-o", d.file("o"), d.path()};
                    },
                    {},
                    2,
                    "quillmark-batch: Unknown option 'frobnicate'."},
        StatusCase {"InvalidSettingInTheEnvironment",
                    [](const TempDir& d) {
                        // Settings from the environment are checked as strictly as options, and
                        // the message names the variable and its value.
                        return QStringList {"-o", d.file("o"), d.path()};
                    },
                    {{"QUILLMARK_RESOLUTION", "fine"}},
                    2,
                    "QUILLMARK_RESOLUTION is \"fine\""},
        StatusCase {"OutputFolderCannotBeMade",
                    [](const TempDir& d) {
                        // A regular file named "file" means "file/o" can never be created as a
                        // folder.
                        d.write("file");
                        d.write("in/a.docx");
                        return QStringList {"-o", d.file("file/o"), d.file("in")};
                    },
                    {},
                    2,
                    "cannot create the output folder"},
        StatusCase {
            "ReportCannotBeWritten",
            [](const TempDir& d) {
                // The folder "no" does not exist, and the report does not get its parent folders
                // created for it.
                return QStringList {"--report", d.file("no/r.jsonl"), "-o", d.file("o"), d.path()};
            },
            {},
            2,
            "cannot write the report"},
        StatusCase {"OutputFolderTheSystemRefuses",
                    [](const TempDir& d) {
                        d.write("in/a.docx");
                        // /proc takes no new entries; the message names the folder that refuses,
                        // not only the one asked for.
                        return QStringList {"-o", "/proc/quillmark-out", d.file("in")};
                    },
                    {},
                    2,
                    "cannot create the output folder \"/proc/quillmark-out\": the folder "
                    "\"/proc\" takes no new folders"},
        StatusCase {"CompressionThatDoesNotSuitTheEnvironmentsColour",
                    [](const TempDir& d) {
                        d.write("in/a.docx");
                        // The compression comes from the command line and the colour from the
                        // environment; the clash is found across the two.
                        return QStringList {"--compression", "jpeg:90", "-o", d.file("o"),
                                            d.file("in")};
                    },
                    {{"QUILLMARK_COLOR", "bw"}},
                    2,
                    "quillmark-batch: the compression \"jpeg:90\" does not suit these pages: "
                    "jpeg is for colour and grey pages"},
        StatusCase {"CompressionInTheEnvironment",
                    [](const TempDir& d) {
                        // No colour is given here, and g4 is still refused.
                        return QStringList {"-o", d.file("o"), d.path()};
                    },
                    {{"QUILLMARK_COMPRESSION", "g4"}},
                    2,
                    "QUILLMARK_COMPRESSION is \"g4\", but g4 is for black and white pages"},
        StatusCase {"ListThatCannotBeRead",
                    [](const TempDir& d) {
                        // gone.txt is never written, and the list is the only source of INPUTs.
                        return QStringList {"--files-from", d.file("gone.txt"), "-o", d.file("o")};
                    },
                    {},
                    2,
                    "cannot read the list of INPUTs from \""},
        StatusCase {"NoDocumentsIsNotAFailure",
                    [](const TempDir& d) {
                        // The only file is not a document type, so the walk finds nothing; that
                        // ends with status 0, not a failure.
                        d.write("in/notes.txt");
                        return QStringList {"-o", d.file("o"), d.file("in")};
                    },
                    {},
                    0,
                    "no documents found"},
        StatusCase {"MissingInputFails",
                    [](const TempDir& d) {
                        // An INPUT that cannot be read is a document failure (1), not a usage
                        // error (2).
                        return QStringList {"-o", d.file("o"), d.file("gone.docx")};
                    },
                    {},
                    1,
                    "failed: cannot read \""},
        // An INPUT no shard can read fails them all: each may be missing its documents.
        StatusCase {"MissingInputFailsShard0",
                    [](const TempDir& d) {
                        // Shards 0 and 1 of the same two both fail on the same missing INPUT, as
                        // the comment above requires.
                        return QStringList {"--shard", "0/2", "-o", d.file("o"), d.file("gone")};
                    },
                    {},
                    1,
                    "failed: cannot read \""},
        StatusCase {"MissingInputFailsShard1",
                    [](const TempDir& d) {
                        return QStringList {"--shard", "1/2", "-o", d.file("o"), d.file("gone")};
                    },
                    {},
                    1,
                    "failed: cannot read \""},
        StatusCase {"InvalidShardInTheEnvironment",
                    [](const TempDir& d) {
                        // An unreadable task id stops the run even though the count beside it is
                        // valid.
                        return QStringList {"-o", d.file("o"), d.path()};
                    },
                    {{"SLURM_ARRAY_TASK_ID", "x"}, {"SLURM_ARRAY_TASK_COUNT", "4"}},
                    2,
                    "quillmark-batch: SLURM_ARRAY_TASK_ID is \"x\"; expected a whole number"},
        StatusCase {
            "OneReportFileForManyShards",
            [](const TempDir& d) {
                // These two variables make this run shard 1 of 4, so one --report file would be
                // written by all four shards.
                return QStringList {"--report", d.file("r.jsonl"), "-o", d.file("o"), d.path()};
            },
            {{"JOB_COMPLETION_INDEX", "1"}, {"QUILLMARK_SHARDS", "4"}},
            2,
            "--report names one file for all 4 shards; give --report-dir DIR"},
        StatusCase {"ReportFolderThatCannotBeMade",
                    [](const TempDir& d) {
                        // As with the output folder, a regular file blocks the report folder's
                        // path.
                        d.write("file");
                        return QStringList {"--report-dir", d.file("file/reports"), "-o",
                                            d.file("o"), d.path()};
                    },
                    {},
                    2,
                    "quillmark-batch: cannot create the report folder \""},
        StatusCase {"EncoderThreadsZero",
                    [](const TempDir& d) {
                        // 0 and 17 sit just outside the accepted range of 1 to 16.
                        return QStringList {"-o", d.file("o"), d.path()};
                    },
                    {{"QUILLMARK_ENCODER_THREADS", "0"}},
                    2,
                    "quillmark-batch: QUILLMARK_ENCODER_THREADS is \"0\"; expected a number of "
                    "threads from 1 to 16"},
        StatusCase {"EncoderThreadsTooMany",
                    [](const TempDir& d) {
                        return QStringList {"-o", d.file("o"), d.path()};
                    },
                    {{"QUILLMARK_ENCODER_THREADS", "17"}},
                    2,
                    "QUILLMARK_ENCODER_THREADS is \"17\""}),
    [](const testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

// count is the number of shard processes run side by side; args and env say how shard k of count
// is told which it is.
struct ShardsCase {
    const char* name;
    int count;
    // How shard k of count is given: its arguments and environment.
    std::function<QStringList(int k, int count)> args;
    std::function<QMap<QString, QString>(int k, int count)> env;
};

// Lets gtest print a case by its name; otherwise it would print the struct's raw bytes,
// std::function members included.
void PrintTo(const ShardsCase& c, std::ostream* os) { *os << c.name; }

class BatchShards : public testing::TestWithParam<ShardsCase> {};

TEST_P(BatchShards, AllShardsAtOnceConvertEveryDocumentExactlyOnce)
{
    const ShardsCase& c = GetParam();
    TempDir dir;
    const QString batch = BatchWithFakeWorker(dir);
    // A tree whose folders every shard creates at once, and two documents that make the same
    // TIFF: whichever shards convert them, each gets the name the whole collection gives it.
    QStringList expected;
    // 22 documents spread over six folders by i % 3 and i % 2; for example, i = 5 gives
    // f2/sub1/doc5.docx. With the two clashing documents and the dangling link, that makes 25
    // inputs, 24 of which convert.
    for (int i = 0; i < 22; ++i) {
        const QString folder = QStringLiteral("f%1/sub%2").arg(i % 3).arg(i % 2);
        dir.write(QStringLiteral("in/%1/doc%2.docx").arg(folder).arg(i), "pages 1\n");
        expected << QStringLiteral("%1/doc%2.tiff").arg(folder).arg(i);
    }
    // Both names map to f0/clash.tiff, so one of them gets " (2)". Their 2 and 3 pages, plus 22
    // single-page documents, give the 27 pages checked at the end.
    dir.write("in/f0/clash.doc", "pages 2\n");
    dir.write("in/f0/clash.docx", "pages 3\n");
    expected << "f0/clash.tiff"
             << "f0/clash (2).tiff";
    expected.sort();
    // A document that cannot be read is one shard's failure, not every shard's.
    const QString dangling = dir.file("in/f1/dangling.docx");
    // A symbolic link to a file that never exists, so reading it fails in whichever shard takes
    // it.
    ASSERT_TRUE(QFile::link(dir.file("gone.docx"), dangling));
    const QString out = dir.file("out/collection");
    const QString reports = dir.file("reports");

    // Every shard is started before any is waited for, so they really run at once. unique_ptr
    // keeps each QProcess at a fixed address, since a QObject cannot be moved.
    std::vector<std::unique_ptr<QProcess>> shards;
    for (int k = 0; k < c.count; ++k) {
        auto& process = shards.emplace_back(std::make_unique<QProcess>());
        process->setProcessEnvironment(BatchEnvironment(c.env(k, c.count)));
        process->start(
            batch, c.args(k, c.count) + QStringList {"--jobs", "1", "--report-dir", reports, "-o",
                                                     out, dir.file("in")});
    }
    int empty = 0;
    for (int k = 0; k < c.count; ++k) {
        QProcess& process = *shards[static_cast<size_t>(k)];
        // Up to 120 s per shard, which is more than the 60 s given to single runs.
        ASSERT_TRUE(process.waitForFinished(120000)) << "shard " << k;
        const QString err = QString::fromUtf8(process.readAllStandardError());
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        // Exactly the shard whose standard error names the dangling link exits 1; every other
        // shard exits 0.
        EXPECT_EQ(process.exitCode(), err.contains(dangling) ? 1 : 0)
            << "shard " << k << ": " << err.toStdString();
        // Shards are labelled from 0 whatever the source. Slurm's task id 1, with a minimum of 1,
        // is shard 0 of 3. A single whole run carries no label.
        EXPECT_TRUE(err.contains(QStringLiteral("shard %1 of %2").arg(k).arg(c.count)) ||
                    c.count == 1)
            << err.toStdString();
        empty += err.contains("no documents in this shard") ? 1 : 0;
    }
    // 25 documents cannot fill 64 shards, so at least 39 of them must report having none.
    if (c.count > 25) {
        EXPECT_GE(empty, c.count - 25) << "more shards than documents";
    }

    EXPECT_EQ(FilesBelow(out), expected);
    QMap<QString, QString> shardOf;  // input -> the shard that reported it
    for (int k = 0; k < c.count; ++k) {
        // One report per shard, numbered from 0 like the labels, and written even by shards with
        // no documents.
        const QString report = QStringLiteral("%1/report-%2.jsonl").arg(reports).arg(k);
        ASSERT_TRUE(QFile::exists(report)) << "every shard writes its report, documents or not";
        for (const QJsonObject& line : ReportLines(report)) {
            const QString input = line.value("input").toString();
            EXPECT_FALSE(shardOf.contains(input)) << input.toStdString() << " converted twice";
            shardOf.insert(input, line.value("shard").toString());
            EXPECT_EQ(line.value("status").toString(), input == dangling ? "failed" : "converted");
            // A single whole run leaves the shard field out, and a missing field reads as an empty
            // string.
            EXPECT_EQ(line.value("shard").toString(),
                      c.count == 1 ? QString() : QStringLiteral("%1/%2").arg(k).arg(c.count));
        }
    }
    // 22 + 2 + 1: every input, the dangling link included, is reported by exactly one shard.
    EXPECT_EQ(shardOf.size(), 25);
    EXPECT_TRUE(shardOf.contains(dangling));
    // Merging the reports gives the same verdict as one run would: exit 1 for the single failure,
    // and 27 pages, to which the dangling link adds none.
    const BatchOutcome merged = RunBatch({"--merge-reports", reports}, {}, batch);
    EXPECT_EQ(merged.exitCode, 1) << merged.err.toStdString();
    EXPECT_TRUE(merged.out.endsWith(
        "25 documents, 24 converted, 0 up to date (skipped), 1 failed, 27 pages\n"))
        << merged.out.toStdString();
}

// Four ways of naming a shard: none at all, a Slurm array numbered from 1, a Kubernetes indexed
// job numbered from 0 with the count in QUILLMARK_SHARDS, and --shard on the command line with
// more shards than documents.
INSTANTIATE_TEST_SUITE_P(
    Cases, BatchShards,
    testing::Values(
        ShardsCase {"Whole", 1, [](int, int) { return QStringList(); },
                    [](int, int) { return QMap<QString, QString>(); }},
        ShardsCase {"SlurmArrayOf3From1", 3, [](int, int) { return QStringList(); },
                    [](int k, int n) {
                        // Slurm ids run from MIN to MAX, here 1 to n, so shard k has the id k + 1.
                        return QMap<QString, QString> {
                            {"SLURM_ARRAY_TASK_ID", QString::number(k + 1)},
                            {"SLURM_ARRAY_TASK_MIN", "1"},
                            {"SLURM_ARRAY_TASK_MAX", QString::number(n)},
                            {"SLURM_ARRAY_TASK_COUNT", QString::number(n)}};
                    }},
        ShardsCase {"KubernetesIndexedJobOf7", 7, [](int, int) { return QStringList(); },
                    [](int k, int n) {
                        // The completion index is used as the shard number directly.
                        return QMap<QString, QString> {{"JOB_COMPLETION_INDEX", QString::number(k)},
                                                       {"QUILLMARK_SHARDS", QString::number(n)}};
                    }},
        ShardsCase {"CommandLine64", 64,
                    [](int k, int n) {
                        // For example, "--shard 3/64" for the fourth of 64 shards.
                        return QStringList {"--shard", QStringLiteral("%1/%2").arg(k).arg(n)};
                    },
                    [](int, int) { return QMap<QString, QString>(); }}),
    [](const testing::TestParamInfo<ShardsCase>& info) { return std::string(info.param.name); });

// The target of --files-from: a tree's documents, listed by find, converted in one run with
// the INPUTs of the command line: one total, one clash numbering, failures said as they happen.
TEST(BatchFakeWorker, FilesFromStandardInputJoinTheCommandLinesInputs)
{
    TempDir dir;
    const QString batch = BatchWithFakeWorker(dir);
    dir.write("tree/a/x.docx", "pages 2\n");
    dir.write("tree/b/x.docx", "pages 3\n");
    // A line feed inside a name would break a list separated by lines; this is why the script uses
    // -print0 and -0.
    dir.write("tree/b/line\nbreak.docx", "pages 1\n");
    dir.write("tree/c/bad.docx", "fail 6 cannot open the document: it is broken\n");
    // find's -name leaves this file out; if it slipped in, its 9 pages would show in the total.
    dir.write("tree/notes.txt", "pages 9\n");
    dir.write("more/x.docx", "pages 4\n");
    const QString out = dir.file("out");
    QProcess shell;
    shell.setProcessEnvironment(BatchEnvironment());
    // The paths go in as positional parameters, with "sh" as $0, instead of being pasted into the
    // script, so no quoting can break. sort -z gives a fixed list order, which fixes the clash
    // numbers.
    shell.start("/bin/sh",
                {"-c",
                 "find \"$1\" -name '*.docx' -print0 | sort -z | "
                 "\"$2\" -v --jobs 1 -0 --files-from - -o \"$3\" \"$4\"",
                 "sh", dir.file("tree"), batch, out, dir.file("more/x.docx")});
    ASSERT_TRUE(shell.waitForFinished(60000));
    const QString err = QString::fromUtf8(shell.readAllStandardError());
    const QString stdOut = QString::fromUtf8(shell.readAllStandardOutput());
    EXPECT_EQ(shell.exitCode(), 1) << err.toStdString();
    // Names are shown sorted. The command line's more/x.docx takes x.tiff, and the listed
    // tree/a/x.docx and tree/b/x.docx take x (2) and x (3).
    EXPECT_EQ(FilesBelow(out), QStringList({"line\nbreak.tiff", "x (2).tiff", "x (3).tiff",
                                            "x.tiff"}))
        << "the command line's INPUT first, then the list, named as one run";
    // 4 + 2 + 3 + 1 = 10 pages; the broken document adds none.
    EXPECT_TRUE(err.contains("4 converted, 1 failed, 0 skipped, 10 pages")) << err.toStdString();
    EXPECT_EQ(err.count("converted,"), 1) << "one run, one total";
    // Said when it happened: before the documents after it finished, not after the summary.
    const qsizetype failed = err.indexOf("quillmark-batch: failed: cannot open the document: "
                                         "it is broken\n");
    ASSERT_GE(failed, 0) << err.toStdString();
    EXPECT_LT(failed, err.indexOf("converted, 1 failed"));
    EXPECT_EQ(err.count("failed: "), 1) << "said once";
    // -v: a line per converted document on standard output, as each finished.
    EXPECT_EQ(stdOut.count("\nconverted: ") + (stdOut.startsWith("converted: ") ? 1 : 0), 4)
        << stdOut.toStdString();
    // The first line belongs to the command line's INPUT, which was converted first: 4 pages,
    // written to x.tiff.
    EXPECT_TRUE(stdOut.startsWith("converted: " + dir.file("more/x.docx") + " -> " + out +
                                  "/x.tiff (4 pages, "))
        << stdOut.toStdString();
}

TEST(BatchFakeWorker, QuietSaysOnlyTheFailuresAndNothingToConvertMakesNoFolder)
{
    TempDir dir;
    const QString batch = BatchWithFakeWorker(dir);
    dir.write("in/a.docx", "pages 2\n");
    dir.write("in/b.docx", "fail 6 cannot open the document: it is broken\n");
    dir.write("in/b.doc", "pages 1\n");  // a clash, which -q does not mention
    // A list with one path per line, read without -0.
    dir.write("list.txt", dir.file("in/a.docx").toUtf8() + "\n" + dir.file("in/b.docx").toUtf8() +
                              "\n" + dir.file("in/b.doc").toUtf8() + "\n");
    BatchOutcome run = RunBatch(
        {"-q", "--files-from", dir.file("list.txt"), "-o", dir.file("out")}, {}, batch, 60000);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "quillmark-batch: failed: cannot open the document: it is broken\n");
    EXPECT_EQ(run.out, "");
    // b.docx fails and still keeps b.tiff for itself, so b.doc becomes "b (2).tiff": the clash
    // numbering does not depend on which documents convert.
    EXPECT_EQ(FilesBelow(dir.file("out")), QStringList({"a.tiff", "b (2).tiff"}));

    // An INPUT that cannot be read fails even under -q, with the status 1 seen earlier.
    run = RunBatch({"-q", "-o", dir.file("out2"), dir.file("gone.docx")}, {}, batch, 60000);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.startsWith("quillmark-batch: failed: cannot read \"")) << run.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.file("out2"))) << "nothing to convert, no folder";
    // An empty list behaves like a folder with no documents: status 0 and no output folder.
    dir.write("empty.txt", "");
    run = RunBatch({"--files-from", dir.file("empty.txt"), "-o", dir.file("out3")}, {}, batch,
                   60000);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("no documents found")) << run.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.file("out3")));

    // --version goes to standard output, which the other checks in this test expect to stay empty.
    run = RunBatch({"--version"}, {}, batch);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.startsWith("quillmark-batch ")) << run.out.toStdString();
}

// Everything the program writes to a terminal, until it ends; its exit status in *status.
QByteArray RunOnATerminal(const QString& program, const QStringList& args, int* status)
{
    // The byte arrays must outlive argv and envp, which only point into them. Everything is built
    // before the fork, so the child needs nothing but execve and _exit.
    std::vector<QByteArray> storage = {QFile::encodeName(program)};
    for (const QString& a : args)
        storage.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& a : storage)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> envStorage;
    for (const QString& e : BatchEnvironment().toStringList())
        envStorage.push_back(e.toLocal8Bit());
    std::vector<char*> envp;
    for (QByteArray& e : envStorage)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int master = -1;
    // The child's standard input, output and error become the terminal's far end, so the program
    // sees a terminal. The parent reads everything it writes through master.
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    // execve searches no PATH, so program must be a path. 127 is the child's status if the exec
    // fails.
    if (pid == 0) {
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    QByteArray seen;
    char buffer[4096];
    for (;;) {
        // Reads until end of file or an error; on Linux, reading the master fails with EIO once
        // every copy of the far end is closed.
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0)
            break;  // EIO once the program has ended
        seen.append(buffer, n);
    }
    ::close(master);
    // Reaps the child. A program that ended by a signal reports -1 instead of an exit status.
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    *status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    return seen;
}

TEST(BatchFakeWorker, ProgressLineIsRedrawnInPlaceOnATerminal)
{
    TempDir dir;
    const QString batch = BatchWithFakeWorker(dir);
    for (int i = 1; i <= 3; ++i)
        dir.write(QStringLiteral("in/%1.docx").arg(i), "pages 4\n");
    int status = -1;
    const QByteArray seen =
        RunOnATerminal(batch, {"--jobs", "1", "-o", dir.file("out"), dir.file("in")}, &status);
    EXPECT_EQ(status, 0) << seen.toStdString();
    // "\r" returns to the start of the line and "\x1b[K" erases to its end, so each redraw
    // replaces the last. The text shown is the line after the first of three documents.
    EXPECT_TRUE(seen.contains("\r\x1b[K1/3 documents, 4 pages")) << seen.toStdString();
    // The line is taken away before the summary, which stands on a line of its own.
    EXPECT_TRUE(
        seen.contains("\r\x1b[Kquillmark-batch: 3 converted, 0 failed, 0 skipped, 12 pages"))
        << seen.toStdString();
    // The terminal turns the program's "\n" into "\r\n", so the final line ends that way.
    EXPECT_TRUE(seen.endsWith("pages/s)\r\n")) << seen.toStdString();
}

}  // namespace
