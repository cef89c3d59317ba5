// A document is refused in the user's words when its content is not what its name says, and
// an unreadable one is described without the engine's internals: through the real converter.
#include <gtest/gtest.h>
#include <QFile>
#include <QFileInfo>

#include "converter_process.h"
#include "exit_status.h"
#include "temp_dir.h"

namespace {

const QByteArray kNotes = "Meeting notes\n\nBring the minutes of March.\n";

TEST(ContentCheck, PlainTextUnderAWordProcessorNameIsRefusedAndAsTxtConverts)
{
    TempDir dir;
    for (const char* name : {"notes.docx", "notes.DOC", "notes.odt", "notes.rtf", "notes.dotx"}) {
        SCOPED_TRACE(name);
        const QString input = dir.write(name, kNotes);
        const QString output = dir.file("out.tiff");
        const ConverterRun run = RunConverter({input, output});
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exit_code, kExitCannotOpen) << run.err.toStdString();
        const QString extension = QFileInfo(name).suffix().toLower();
        EXPECT_TRUE(run.err.contains("it is plain text, not a " + extension + " document"))
            << run.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(output));
    }

    // The same text named as what it is still converts, and so does markup under a
    // word-processor name, which the engine reads as such.
    const struct {
        const char* name;
        QByteArray bytes;
    } accepted[] = {
        {"notes.txt", kNotes},
        {"page.doc", "<html><body><p>Meeting notes</p></body></html>\n"},
    };
    for (const auto& c : accepted) {
        SCOPED_TRACE(c.name);
        const QString output = dir.file(QString(c.name) + ".tiff");
        const ConverterRun run = RunConverter({dir.write(c.name, c.bytes), output});
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exit_code, kExitSuccess) << run.err.toStdString();
        EXPECT_TRUE(QFileInfo(output).size() > 0);
    }
}

TEST(ContentCheck, ADamagedDocumentIsDescribedWithoutTheEnginesInternals)
{
    TempDir dir;
    const ConverterRun run =
        RunConverter({FixturePath("corpus/poi__truncated62886.docx"), dir.file("out.tiff")});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, kExitCannotOpen);
    EXPECT_TRUE(run.err.contains("damaged")) << run.err.toStdString();
    for (const char* internal : {"loadComponentFromURL", "reference", "it said", "uno"})
        EXPECT_FALSE(run.err.contains(internal, Qt::CaseInsensitive))
            << internal << " in " << run.err.toStdString();
}

}  // namespace
