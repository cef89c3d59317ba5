// quillmark-batch end to end with the real worker and LibreOffice: a batch with damaged,
// password-protected and hanging documents among good ones, the tree and clashing names,
// skipping what is up to date, and Ctrl-C in the middle of a batch.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <tiffio.h>

#include "batch_process.h"
#include "impostors.h"
#include "shard.h"
#include "temp_dir.h"
#include "tiff_reader.h"

namespace {

QString Copy(const TempDir& dir, const QString& fixture, const QString& to)
{
    const QString path = dir.file(to);
    QDir().mkpath(QFileInfo(path).path());
    EXPECT_TRUE(QFile::copy(Fixture(fixture), path)) << fixture.toStdString();
    return path;
}

// An RTF document of `pages` pages of text, long enough that a batch of a few is still running
// when it is stopped.
QByteArray LongDocument(int pages)
{
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Liberation Serif;}}\\fs24\n";
    for (int page = 1; page <= pages; ++page) {
        rtf += "{\\b\\fs32 Page " + QByteArray::number(page) + "}\\par\n";
        for (int paragraph = 0; paragraph < 8; ++paragraph)
            rtf +=
                "A paragraph of ordinary text that wraps over a few lines of the page, so "
                "that painting it costs what a real page costs.\\par\n";
        if (page < pages)
            rtf += "\\page\n";
    }
    return rtf + "}\n";
}

// A table so long that laying it out keeps the engine busy for more than half a minute without
// a sign of progress: a hanging document for a time limit of a few seconds.
QByteArray HangingDocument()
{
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Liberation Serif;}}\n";
    for (int row = 0; row < 20000; ++row)
        rtf += "\\trowd\\cellx2000\\cellx4000\\cellx6000\\intbl Row " + QByteArray::number(row) +
               "\\cell cell\\cell more\\cell\\row\n";
    return rtf + "}\n";
}

// Waits until the batch has finished a document (a line in its report) and a worker is writing
// the next one below `out`; false if that never happens while it runs.
bool WaitUntilMidway(QProcess& batch, const QString& report, const QString& out)
{
    const QString worker = qEnvironmentVariable("QM_BIN_DIR") + "/QuillmarkWorker.exe";
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 120000 && batch.state() == QProcess::Running) {
        QFile reportFile(report);
        if (reportFile.open(QIODevice::ReadOnly) && reportFile.readAll().contains('\n') &&
            WritingBelow(worker, BatchTempFolder(), out))
            return true;
        batch.waitForFinished(10);
    }
    return false;
}

// A solid red 24-bit BMP, size x size pixels.
QByteArray RedBmp(int size)
{
    const auto le32 = [](uint32_t v) {
        const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        return QByteArray(b, 4);
    };
    const int row = (size * 3 + 3) / 4 * 4;
    QByteArray pixels;
    for (int y = 0; y < size; ++y) {
        QByteArray line;
        for (int x = 0; x < size; ++x)
            line += QByteArray("\x00\x00\xff", 3);  // blue, green, red
        pixels += line.leftJustified(row, '\0');
    }
    return "BM" + le32(54 + pixels.size()) + le32(0) + le32(54) + le32(40) + le32(size) +
           le32(size) + QByteArray("\x01\x00\x18\x00", 4) + le32(0) + le32(pixels.size()) +
           le32(2835) + le32(2835) + le32(0) + le32(0) + pixels;
}

// A document reads no other file of its folder through the workers, by absolute or by bare
// name: each gets exactly the read access of Quillmark.exe, its own file.
TEST(BatchEngine, ADocumentCannotBringInAFileBesideIt)
{
    TempDir dir;
    const QString picture = dir.write("in/red.bmp", RedBmp(200));
    const auto include = [](const QByteArray& name) {
        return "{\\rtf1\\ansi{\\field{\\*\\fldinst INCLUDEPICTURE \"" + name +
               "\" \\\\d}{\\fldrslt picture}}\\par}";
    };
    dir.write("in/absolute.rtf", include(QFile::encodeName(picture)));
    dir.write("in/bare.rtf", include("red.bmp"));
    const QString out = dir.file("out");

    const BatchOutcome run =
        RunBatch({"--resolution", "50", "-o", out, dir.file("in")}, {}, BatchExe(), 300000);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    for (const char* name : {"absolute.tiff", "bare.tiff"}) {
        ASSERT_GE(ReadTiffPages(out + "/" + name).size(), 1u) << name;
        EXPECT_EQ(RedPixels(out + "/" + name), 0u) << name << ": the picture beside it was painted";
    }
}

TEST(BatchEngine, DamagedLockedAndHangingDocumentsAreReportedWhileTheOthersConvertInTheirTree)
{
    TempDir dir;
    Copy(dir, "one_page.doc", "in/a/one_page.doc");
    Copy(dir, "one_page.docx", "in/a/one_page.docx");  // the same TIFF as the .doc
    Copy(dir, "three_pages.odt", "in/a/b/three_pages.odt");
    Copy(dir, "one_page.rtf", "in/one_page.rtf");
    const QString damaged = Copy(dir, "corpus/poi__truncated62886.docx", "in/damaged.docx");
    const QString locked =
        Copy(dir, "corpus/poi__password_password_cryptoapi.doc", "in/locked.doc");
    const QString hanging = dir.write("in/hanging.rtf", HangingDocument());
    // Reaches the worker and names its TIFF unchanged.
    const QString odd = Copy(dir, "one_page.rtf", "in/odd \"name\"\n$HOME.rtf");
    Copy(dir, "one_page.docx", "in/.hidden.docx");
    dir.write("in/notes.txt", "not a document");
    // Named by itself, and clashing with in/one_page.rtf; three pages tell the two apart.
    const QString extra = Copy(dir, "three_pages.rtf", "extra/one_page.rtf");
    const QString out = dir.file("out");
    const QString report = dir.file("report.jsonl");

    // One worker: the document after the hanging one goes to the worker that replaces it.
    const BatchOutcome run =
        RunBatch({"--jobs", "1", "--color", "gray", "--resolution", "100", "--report", report, "-o",
                  out, dir.file("in"), extra},
                 // A ceiling on each whole document: room for the good ones on a busy machine.
                 {{"QUILLMARK_TIMEOUT_SECONDS", "8"}});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_EQ(run.out, "");

    const QMap<QString, int> expectedPages = {
        {"a/b/three_pages.tiff", 3},     {"a/one_page (2).tiff", 1}, {"a/one_page.tiff", 1},
        {"odd \"name\"\n$HOME.tiff", 1}, {"one_page (2).tiff", 3},   {"one_page.tiff", 1}};
    EXPECT_EQ(FilesBelow(out), QStringList(expectedPages.keys()));
    for (auto it = expectedPages.begin(); it != expectedPages.end(); ++it) {
        const std::vector<TiffPage> pages = ReadTiffPages(out + u'/' + it.key());
        ASSERT_EQ(int(pages.size()), it.value()) << it.key().toStdString();
        EXPECT_EQ(pages[0].bits, 8) << "--color gray reaches the worker";
        EXPECT_EQ(pages[0].samples, 1);
        EXPECT_FLOAT_EQ(pages[0].x_resolution, 100) << "--resolution reaches the worker";
    }

    const QMap<QString, QJsonObject> lines = ReportByInput(report);
    ASSERT_EQ(lines.size(), 9) << run.err.toStdString();
    const auto expectLine = [&](const QString& input, const char* status, const QString& output,
                                int pages) {
        const QJsonObject line = lines.value(input);
        EXPECT_EQ(line.value("status").toString(), status) << input.toStdString();
        EXPECT_EQ(line.value("output").toString(), output) << input.toStdString();
        EXPECT_EQ(line.value("pages").toInt(), pages) << input.toStdString();
        EXPECT_TRUE(line.value("seconds").isDouble()) << input.toStdString();
    };
    expectLine(dir.file("in/a/one_page.doc"), "converted", out + "/a/one_page.tiff", 1);
    expectLine(dir.file("in/a/one_page.docx"), "converted", out + "/a/one_page (2).tiff", 1);
    expectLine(dir.file("in/a/b/three_pages.odt"), "converted", out + "/a/b/three_pages.tiff", 3);
    expectLine(dir.file("in/one_page.rtf"), "converted", out + "/one_page.tiff", 1);
    expectLine(extra, "converted", out + "/one_page (2).tiff", 3);
    expectLine(odd, "converted", out + "/odd \"name\"\n$HOME.tiff", 1);
    expectLine(damaged, "failed", out + "/damaged.tiff", 0);
    expectLine(locked, "failed", out + "/locked.tiff", 0);
    expectLine(hanging, "failed", out + "/hanging.tiff", 0);
    EXPECT_TRUE(lines.value(damaged).value("message").toString().contains("damaged"));
    EXPECT_TRUE(lines.value(locked).value("message").toString().contains("password-protected"));
    EXPECT_TRUE(
        lines.value(hanging).value("message").toString().contains("not converted within 8 seconds"));
    EXPECT_TRUE(
        lines.value(extra).value("message").toString().contains(dir.file("in/one_page.rtf")))
        << "the renamed document's line says why";

    // Standard error: both clashes naming both documents, each failure with its reason, the
    // hidden document left out, and the summary last; never a carriage return off a terminal.
    const QStringList err = run.err.split(u'\n', Qt::SkipEmptyParts);
    const auto lineWith = [&](const QString& a, const QString& b) {
        return std::any_of(err.begin(), err.end(),
                           [&](const QString& l) { return l.contains(a) && l.contains(b); });
    };
    EXPECT_TRUE(
        lineWith("clash: \"" + dir.file("in/a/one_page.docx"), dir.file("in/a/one_page.doc\"")))
        << run.err.toStdString();
    EXPECT_TRUE(lineWith("clash: \"" + extra, dir.file("in/one_page.rtf")))
        << run.err.toStdString();
    EXPECT_TRUE(lineWith("failed: ", damaged)) << run.err.toStdString();
    EXPECT_TRUE(lineWith("failed: ", locked + "\": the document is password-protected"))
        << run.err.toStdString();
    EXPECT_TRUE(lineWith("failed: ", hanging)) << run.err.toStdString();
    EXPECT_TRUE(lineWith("hidden document", dir.file("in"))) << run.err.toStdString();
    ASSERT_FALSE(err.isEmpty());
    EXPECT_TRUE(
        err.last().startsWith("quillmark-batch: 6 converted, 3 failed, 0 skipped, 10 pages in "))
        << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(u'\r'));
}

TEST(BatchEngine, FilesThatAreNotDocumentsFailWithWhatTheyAreAndWriteNoTiff)
{
    TempDir dir;
    const std::vector<Impostor> impostors = Impostors();
    QStringList args = {"--report", dir.file("report.jsonl"), "-o", dir.file("out")};
    for (const Impostor& impostor : impostors)
        args << dir.write("in/" + impostor.name, impostor.bytes);
    const QString real = Copy(dir, "one_page.docx", "in/real.docx");
    args << real;

    const BatchOutcome run = RunBatch(args);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_EQ(FilesBelow(dir.file("out")), QStringList {"real.tiff"});

    const QMap<QString, QJsonObject> lines = ReportByInput(dir.file("report.jsonl"));
    ASSERT_EQ(lines.size(), int(impostors.size()) + 1) << run.err.toStdString();
    EXPECT_EQ(lines.value(real).value("status").toString(), "converted");
    for (const Impostor& impostor : impostors) {
        const QJsonObject line = lines.value(dir.file("in/" + impostor.name));
        SCOPED_TRACE(impostor.name.toStdString());
        EXPECT_EQ(line.value("status").toString(), "failed");
        EXPECT_TRUE(line.value("message").toString().contains(impostor.reason))
            << "expected \"" << impostor.reason.toStdString() << "\" in \""
            << line.value("message").toString().toStdString() << "\"";
    }
}

TEST(BatchEngine, SkipExistingConvertsOnlyWhatChangedAndAppendsTheReport)
{
    TempDir dir;
    const QString one = Copy(dir, "one_page.docx", "in/one.docx");
    const QString three = Copy(dir, "three_pages.doc", "in/sub/three.doc");
    const QString out = dir.file("out");
    const QString report = dir.file("report.jsonl");
    const QStringList args = {"--skip-existing", "--report", report, "-o", out, dir.file("in")};

    // "name status" of the lines a run added to the report, in name order (two workers finish
    // in either order).
    qsizetype seen = 0;
    const auto added = [&] {
        const QList<QJsonObject> lines = ReportLines(report);
        QStringList statuses;
        for (qsizetype i = seen; i < lines.size(); ++i)
            statuses << (QFileInfo(lines[i].value("input").toString()).fileName() + u' ' +
                         lines[i].value("status").toString() + u' ' +
                         lines[i].value("reason").toString())
                            .trimmed();
        seen = lines.size();
        statuses.sort();
        return statuses;
    };

    BatchOutcome run = RunBatch(args);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("2 converted, 0 failed, 0 skipped, 4 pages"))
        << run.err.toStdString();
    EXPECT_EQ(added(), QStringList({"one.docx converted", "three.doc converted"}));
    const QDateTime firstOne = QFileInfo(out + "/one.tiff").lastModified();
    const QDateTime firstThree = QFileInfo(out + "/sub/three.tiff").lastModified();

    run = RunBatch(args);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("0 converted, 0 failed, 2 skipped, 0 pages"))
        << run.err.toStdString();
    EXPECT_EQ(added(), QStringList({"one.docx skipped", "three.doc skipped"}));
    EXPECT_EQ(QFileInfo(out + "/one.tiff").lastModified(), firstOne);

    // The document changes after its TIFF was written.
    QFile touched(three);
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    ASSERT_TRUE(touched.setFileTime(firstThree.addSecs(5), QFileDevice::FileModificationTime));
    touched.close();
    run = RunBatch(args);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("1 converted, 0 failed, 1 skipped, 3 pages"))
        << run.err.toStdString();
    EXPECT_EQ(added(), QStringList({"one.docx skipped",
                                    "three.doc converted its TIFF is older than the document"}));
    EXPECT_EQ(QFileInfo(out + "/one.tiff").lastModified(), firstOne);
    EXPECT_GT(QFileInfo(out + "/sub/three.tiff").lastModified(), firstThree);
    EXPECT_EQ(ReadTiffPages(out + "/sub/three.tiff").size(), 3u);

    // Every TIFF says how it was made, in a tag tiffinfo shows.
    const auto tiffinfo = [](const QString& tiff) {
        QProcess p;
        p.start("tiffinfo", {tiff});
        p.waitForFinished();
        return QString::fromUtf8(p.readAllStandardOutput());
    };
    EXPECT_EQ(tiffinfo(out + "/sub/three.tiff")
                  .count("ImageDescription: Quillmark output: page=color; resolution=200x200; "
                         "fax=none; compression=deflate; split=no"),
              3);

    // Another setting: converted again, and the report says why; then up to date again.
    // (The document's time, moved ahead above, goes back so that only the setting differs.)
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    ASSERT_TRUE(touched.setFileTime(firstThree, QFileDevice::FileModificationTime));
    touched.close();
    const QStringList inBlackAndWhite = QStringList {"--color", "bw"} + args;
    run = RunBatch(inBlackAndWhite);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(added(), QStringList({"one.docx converted settings changed",
                                    "three.doc converted settings changed"}));
    EXPECT_TRUE(tiffinfo(out + "/one.tiff").contains("page=bw; bw=auto; resolution=200x200; "
                                                     "fax=none; compression=g4"));
    run = RunBatch(inBlackAndWhite);
    EXPECT_EQ(added(), QStringList({"one.docx skipped", "three.doc skipped"}));
}

// A compression chosen on the command line reaches the workers and the file; a rerun with
// another one converts again.
TEST(BatchEngine, CompressionReachesTheFileAndItsNote)
{
    TempDir dir;
    Copy(dir, "one_page.docx", "in/one.docx");
    const QString out = dir.file("out");
    const QString report = dir.file("report.jsonl");
    const auto tiffinfo = [](const QString& tiff) {
        QProcess p;
        p.start("tiffinfo", {tiff});
        p.waitForFinished();
        return QString::fromUtf8(p.readAllStandardOutput());
    };
    BatchOutcome run = RunBatch({"--color", "gray", "--compression", "jpeg:60", "--skip-existing",
                                 "--report", report, "-o", out, dir.file("in")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QString info = tiffinfo(out + "/one.tiff");
    EXPECT_TRUE(info.contains("Compression Scheme: JPEG")) << info.toStdString();
    EXPECT_TRUE(info.contains("compression=jpeg:60")) << info.toStdString();

    run = RunBatch({"--color", "gray", "--compression", "lzw", "--skip-existing", "--report",
                    report, "-o", out, dir.file("in")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    info = tiffinfo(out + "/one.tiff");
    EXPECT_TRUE(info.contains("Compression Scheme: LZW")) << info.toStdString();
    EXPECT_EQ(ReportLines(report).last().value("reason").toString(), "settings changed");
}

// A shard killed outright (its job cancelled, its machine lost: no chance to clean up), then
// run again with --skip-existing beside the other shard: every document ends up converted
// exactly once, and nothing half-written or temporary is left in the output tree.
TEST(BatchEngine, KilledShardRerunWithSkipExistingConvertsOnlyWhatIsMissing)
{
    TempDir dir;
    const int longPages = 30;
    QMap<QString, int> expectedPages;  // TIFF below out -> pages
    int inShard[2] = {0, 0};
    for (int i = 0; inShard[0] < 2 || inShard[1] < 3; ++i) {
        const QString name = QStringLiteral("doc%1").arg(i);
        const int shard = ShardOf("part/" + name + ".rtf", 2);
        if (inShard[shard] == (shard == 0 ? 2 : 3))
            continue;
        ++inShard[shard];
        // Shard 1 gets long documents, so that it can be killed in the middle of one.
        if (shard == 0)
            Copy(dir, "one_page.rtf", "in/part/" + name + ".rtf");
        else
            dir.write("in/part/" + name + ".rtf", LongDocument(longPages));
        expectedPages.insert("part/" + name + ".tiff", shard == 0 ? 1 : longPages);
    }
    const QString out = dir.file("out");
    const QString reports = dir.file("reports");
    const auto args = [&](int shard) {
        return QStringList {
            "--skip-existing", "--jobs", "1",  "--shard", QStringLiteral("%1/2").arg(shard),
            "--report-dir",    reports,  "-o", out,       dir.file("in")};
    };
    const QString report1 = reports + "/report-1.jsonl";

    QProcess killed;
    killed.setProcessEnvironment(BatchEnvironment());
    killed.setChildProcessModifier([] { ::setpgid(0, 0); });
    killed.start(BatchExe(), args(1));
    ASSERT_TRUE(killed.waitForStarted());
    ASSERT_TRUE(WaitUntilMidway(killed, report1, out))
        << "the shard never had a document half-written";
    const QString worker = qEnvironmentVariable("QM_BIN_DIR") + "/QuillmarkWorker.exe";
    ASSERT_EQ(::kill(-static_cast<pid_t>(killed.processId()), SIGKILL), 0);
    ASSERT_TRUE(killed.waitForFinished(30000));
    for (int wait = 0; wait < 100 && !ProcessesLeft(worker, BatchTempFolder()).isEmpty(); ++wait)
        QThread::msleep(100);
    ASSERT_EQ(ProcessesLeft(worker, BatchTempFolder()), QList<qint64>())
        << "workers outlived their shard";
    const int convertedBeforeKill = int(ReportLines(report1).size());
    ASSERT_GE(convertedBeforeKill, 1);
    ASSERT_LT(convertedBeforeKill, 3) << "the kill came too late to show anything";
    EXPECT_EQ(FilesBelow(out).size(), convertedBeforeKill)
        << FilesBelow(out).join(", ").toStdString();

    BatchOutcome rerun = RunBatch(args(1));
    ASSERT_EQ(rerun.exitCode, 0) << rerun.err.toStdString();
    EXPECT_TRUE(rerun.err.contains(QStringLiteral("%1 converted, 0 failed, %2 skipped")
                                       .arg(3 - convertedBeforeKill)
                                       .arg(convertedBeforeKill)))
        << rerun.err.toStdString();
    const BatchOutcome other = RunBatch(args(0));
    ASSERT_EQ(other.exitCode, 0) << other.err.toStdString();

    // Each document converted once over both runs of shard 1.
    QMap<QString, int> conversions;
    for (const QJsonObject& line : ReportLines(report1))
        if (line.value("status").toString() == "converted")
            ++conversions[line.value("input").toString()];
    EXPECT_EQ(conversions.size(), 3);
    for (auto it = conversions.begin(); it != conversions.end(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();

    EXPECT_EQ(FilesBelow(out), QStringList(expectedPages.keys()))
        << "no temporary or duplicate files";
    for (auto it = expectedPages.begin(); it != expectedPages.end(); ++it)
        EXPECT_EQ(int(ReadTiffPages(out + u'/' + it.key()).size()), it.value())
            << it.key().toStdString();
    const BatchOutcome merged = RunBatch({"--merge-reports", reports});
    EXPECT_EQ(merged.exitCode, 0) << merged.err.toStdString();
    EXPECT_TRUE(merged.out.endsWith(QStringLiteral("5 documents, %1 converted, %2 up to date "
                                                   "(skipped), 0 failed, %3 pages\n")
                                        .arg(5 - convertedBeforeKill)
                                        .arg(convertedBeforeKill)
                                        .arg(2 + 3 * longPages)))
        << merged.out.toStdString();
}

struct StopCase {
    const char* name;
    bool wholeGroup;  // as Ctrl-C on a terminal: the workers get the signal too
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class BatchStop : public testing::TestWithParam<StopCase> {};

TEST_P(BatchStop, CtrlCLeavesNoHalfWrittenFileAndACompleteReport)
{
    TempDir dir;
    const int documents = 6;
    const int pages = 50;
    for (int i = 1; i <= documents; ++i)
        dir.write(QStringLiteral("in/long%1.rtf").arg(i), LongDocument(pages));
    const QString out = dir.file("out");
    const QString report = dir.file("report.jsonl");

    QProcess batch;
    batch.setProcessEnvironment(BatchEnvironment());
    if (GetParam().wholeGroup)
        batch.setChildProcessModifier([] { ::setpgid(0, 0); });
    batch.start(BatchExe(), {"--jobs", "2", "--report", report, "-o", out, dir.file("in")});
    ASSERT_TRUE(batch.waitForStarted());

    // Stop once a document has finished and another is being written.
    ASSERT_TRUE(WaitUntilMidway(batch, report, out))
        << "the batch never had a document half-written";
    const QString worker = qEnvironmentVariable("QM_BIN_DIR") + "/QuillmarkWorker.exe";
    const pid_t pid = static_cast<pid_t>(batch.processId());
    ASSERT_EQ(::kill(GetParam().wholeGroup ? -pid : pid, SIGINT), 0);
    ASSERT_TRUE(batch.waitForFinished(60000)) << "the batch did not stop";
    const QString err = QString::fromUtf8(batch.readAllStandardError());
    EXPECT_EQ(batch.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(batch.exitCode(), 130) << err.toStdString();
    EXPECT_TRUE(err.contains("stopped by Ctrl-C")) << err.toStdString();
    EXPECT_FALSE(err.contains("failed:")) << "stopped documents are not failures\n"
                                          << err.toStdString();

    // Every file left is a whole TIFF that the report lists as converted, and nothing else.
    const QList<QJsonObject> lines = ReportLines(report);
    const QStringList files = FilesBelow(out);
    EXPECT_GE(lines.size(), 1);
    EXPECT_LT(lines.size(), documents) << "the stop came too late to show anything";
    EXPECT_EQ(files.size(), lines.size()) << files.join(", ").toStdString();
    for (const QJsonObject& line : lines) {
        EXPECT_EQ(line.value("status").toString(), "converted");
        EXPECT_EQ(line.value("pages").toInt(), pages);
        const QString output = line.value("output").toString();
        EXPECT_TRUE(files.contains(QDir(out).relativeFilePath(output))) << output.toStdString();
        ASSERT_EQ(ReadTiffPages(output).size(), size_t(pages)) << output.toStdString();
        EXPECT_FALSE(ReadTiffPixels(output, pages - 1).empty()) << "the last page reads";
    }
    EXPECT_EQ(ProcessesLeft(worker, BatchTempFolder()), QList<qint64>())
        << "workers outlived the batch";
}

INSTANTIATE_TEST_SUITE_P(Cases, BatchStop,
                         testing::Values(StopCase {"SignalToTheBatch", false},
                                         StopCase {"SignalToTheProcessGroup", true}),
                         [](const testing::TestParamInfo<StopCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
