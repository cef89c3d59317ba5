// The real conversion worker over several documents: what one document leaves in the engine
// must not show in the next.
#include <gtest/gtest.h>
#include <signal.h>

#include <QFile>
#include <QThread>

#include "converter_process.h"
#include "exit_status.h"
#include "temp_dir.h"
#include "tiff_reader.h"
#include "worker_process.h"

namespace {

bool HasColour(const std::vector<uint32_t>& pixels)
{
    for (uint32_t p : pixels) {
        const uint32_t r = p & 0xff, g = (p >> 8) & 0xff, b = (p >> 16) & 0xff;
        if (r != g || g != b)
            return true;
    }
    return false;
}

}  // namespace

// The engine colours authors of tracked changes by the order it first met them over its life. A
// document with tracked changes after other documents comes out as it does alone, in the same
// worker; one whose authors the engine met before is handed back for a fresh worker.
TEST(WorkerAuthors, TrackedChangesAfterOtherDocumentsAreColouredAsAlone)
{
    TempDir dir;
    const QString alone = dir.file("alone.tiff");
    ASSERT_EQ(RunConverter({FixturePath("tracked_changes.rtf"), alone}).exit_code, kExitSuccess);
    const std::vector<uint32_t> expected = ReadTiffPixels(alone, 0);
    ASSERT_TRUE(HasColour(expected)) << "the fixture's authors are drawn in colour";

    ASSERT_TRUE(QFile::copy(FixturePath("tracked_changes.rtf"), dir.file("again.rtf")));
    WorkerProcess worker;
    struct Step {
        QString input;
        int status;
    };
    for (const Step& step : {Step {FixturePath("one_page.odt"), kExitSuccess},
                             Step {FixturePath("three_pages.docx"), kExitSuccess},
                             Step {FixturePath("tracked_changes.rtf"), kExitSuccess},
                             Step {dir.file("again.rtf"), kExitFreshWorkerNeeded}}) {
        const QString output = dir.file("warm.tiff");
        QFile::remove(output);
        const auto result = worker.Convert(JobFor(step.input, output));
        ASSERT_TRUE(result) << step.input.toStdString();
        ASSERT_EQ(result->exit_status, step.status)
            << step.input.toStdString() << ": " << result->message;
        if (step.status == kExitSuccess && step.input.endsWith("tracked_changes.rtf")) {
            EXPECT_TRUE(ReadTiffPixels(output, 0) == expected) << "colours differ from alone";
        }
        if (step.status != kExitSuccess) {
            EXPECT_FALSE(QFile::exists(output));
        }
    }
}

// A used engine lengthens its table of authors only for a document whose file may show
// authors. An RTF revision without its author mark is not seen in the file, yet the engine
// names an author for it: it must still come out as alone, or be handed back for a fresh worker.
TEST(WorkerAuthors, AuthorsTheFileDoesNotShowAreStillColouredAsAlone)
{
    TempDir dir;
    const QString input = dir.write("hidden.rtf",
                                    "{\\rtf1\\ansi{\\*\\revtbl{Unknown;}{Zed Quill;}}\\pard Before "
                                    "{\\revised inserted without an author mark} after.\\par}");
    const QString alone = dir.file("alone.tiff");
    ASSERT_EQ(RunConverter({input, alone}).exit_code, kExitSuccess);
    const std::vector<uint32_t> expected = ReadTiffPixels(alone, 0);
    ASSERT_TRUE(HasColour(expected)) << "the engine draws the revision in its author's colour";

    WorkerProcess worker;
    const auto first = worker.Convert(JobFor(FixturePath("one_page.odt"), dir.file("first.tiff")));
    ASSERT_TRUE(first && first->exit_status == kExitSuccess) << "a first document in the engine";
    const QString output = dir.file("warm.tiff");
    const auto result = worker.Convert(JobFor(input, output));
    ASSERT_TRUE(result);
    if (result->exit_status == kExitSuccess)
        EXPECT_TRUE(ReadTiffPixels(output, 0) == expected) << "colours differ from alone";
    else
        EXPECT_EQ(result->exit_status, kExitFreshWorkerNeeded) << result->message;
}

// A stop signal while a document is in hand: the worker says why in the job's result line, ends
// with the interrupted status, and leaves neither a part of the TIFF nor the engine's files.
TEST(WorkerStop, AStopSignalEndsTheJobWithItsReasonAndLeavesNothing)
{
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        TempDir dir;
        QByteArray text = "{\\rtf1\\ansi ";
        for (int i = 0; i < 12000; ++i)
            text += "Paragraph " + QByteArray::number(i) +
                    " of a long document that keeps the engine busy for a while.\\par ";
        const QString input = dir.write("long.rtf", text + "}");
        WorkerProcess worker;
        worker.Send(JobFor(input, dir.file("long.tiff")));
        QString line;
        do
            line = worker.NextLine();
        while (!line.isNull() && line != "progress");
        ASSERT_EQ(line, "progress") << "the worker never started the document";
        QThread::msleep(500);  // into the document
        ASSERT_EQ(::kill(static_cast<pid_t>(worker.Pid()), signal_number), 0);
        std::optional<worker_protocol::Result> result;
        for (line = worker.NextLine(); !line.isNull() && !result; line = worker.NextLine())
            result = worker_protocol::ParseResult(worker_protocol::Fields(line.toStdString()));
        ASSERT_TRUE(result) << "no result line";
        EXPECT_EQ(result->exit_status, kExitInterrupted);
        EXPECT_EQ(result->message, "stopped while converting \"" + PathBytes(input) +
                                       "\" (signal " + std::to_string(signal_number) + ")");
        EXPECT_EQ(worker.WaitForExit(30000), kExitInterrupted);
        EXPECT_EQ(FolderEntries(dir.path()), QStringList {"long.rtf"});
        EXPECT_EQ(FolderEntries(ConverterTempFolder()), QStringList {});
    }
}
