// The run end to end: the converter and the document library carried by this program, with
// LibreOffice, over three documents of different formats and both save options.
#include "private_folder.h"
#include "run_fixture.h"

#include <gtest/gtest.h>
#include <tiffio.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Pages of a TIFF file; -1 when it cannot be read.
int TiffPages(const QString& path)
{
    // A null handler keeps libtiff from printing warnings while the outputs are read.
    TIFFSetWarningHandler(nullptr);
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tiff)
        return -1;
    // Each image directory counts as one page here, so a two-page document must give 2.
    const int pages = TIFFNumberOfDirectories(tiff);
    TIFFClose(tiff);
    return pages;
}

QByteArray Contents(const QString& path)
{
    QFile f(path);
    // An unreadable file yields an empty array, so the payload comparison fails unless the payload
    // is empty too.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class EngineTest : public RunFixture {
protected:
    // The payloads built into this program and the real clock.
    void runReal()
    {
        // No payload source or clock is passed, unlike RunFixture::run, so the run uses what the
        // program carries and real time.
        ControlsRunView v = view();
        RunConversion(v, {settings});
    }
};

TEST_F(EngineTest, PayloadsAreTheFilesOfThisBuild)
{
    // QM_BIN_DIR is the build's output folder; each loaded payload must equal the file there byte
    // for byte.
    const QString bin = qEnvironmentVariable("QM_BIN_DIR");
    EXPECT_EQ(LoadPayload(kWorkerPayload),
              Contents(bin + QStringLiteral("/QuillmarkWorker.exe")));
    EXPECT_EQ(LoadPayload(kLibraryPayload), Contents(bin + QStringLiteral("/DocumentLibrary.dll")));
}

TEST_F(EngineTest, ThreeFormatsWithBothSaveOptions)
{
    const QString data =
        qEnvironmentVariable("QM_SOURCE_DIR") + QStringLiteral("/tests/conversion/data/");
    // The space and quote marks in this folder's name, and the space in "out put", put awkward
    // characters into every path the run handles.
    const QString source = tmp.mkdir(QStringLiteral("source \"docs\""));
    // Each document is paired with the page count its TIFF must have.
    const std::pair<QString, int> documents[] = {
        {QStringLiteral("two-pages.docx"), 2},
        {QStringLiteral("three-pages.doc"), 3},
        {QStringLiteral("one-page.rtf"), 1},
    };
    for (const auto& [name, pages] : documents) {
        ASSERT_TRUE(QFile::copy(data + name, source + u'/' + name)) << name.toStdString();
        addRow(source + u'/' + name);
    }
    const QString out = tmp.mkdir(QStringLiteral("out put"));

    struct Pass {
        const char* name;
        bool intoFolder;
        QString folder;
    };
    // Option1 writes into the folder typed in text1, which is out. Option2 writes beside each
    // document, so its TIFFs are looked for in source.
    const Pass passes[] = {{"Option1: into the chosen folder", true, out},
                           {"Option2: beside each document", false, source}};
    for (const Pass& pass : passes) {
        SCOPED_TRACE(pass.name);
        // Cleared so each pass sees only its own prompts.
        prompts.calls.clear();
        // text1 still names out in the second pass, yet the TIFFs are expected beside the sources.
        text1.setText(out + u'/');
        (pass.intoFolder ? option1 : option2).setChecked(true);

        runReal();

        EXPECT_EQ(prompts.texts(QStringLiteral("message")), QStringList({QStringLiteral("Done.")}));
        EXPECT_TRUE(prompts.texts(QStringLiteral("errorReport")).isEmpty());
        for (const auto& [name, pages] : documents) {
            // completeBaseName drops only the last suffix: two-pages.docx gives two-pages.tiff.
            const QString tiff =
                pass.folder + u'/' + QFileInfo(name).completeBaseName() + QStringLiteral(".tiff");
            EXPECT_EQ(TiffPages(tiff), pages) << tiff.toStdString();
        }
        // Once the run ends the private folder must be empty, hidden and system entries included.
        EXPECT_TRUE(
            QDir(privateFolder())
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
                .isEmpty());
        // The bar is back to its starting text and busy is cleared after each pass.
        EXPECT_EQ(bar.text(), QStringLiteral("Progress Bar"));
        EXPECT_FALSE(busy);
    }
}

// A document the converter cannot open, among ones it can: the others convert, and the summary
// names it with the converter's own reason.
TEST_F(EngineTest, PasswordProtectedDocumentIsNamedInTheSummaryWhileTheOthersConvert)
{
    const QString source = tmp.mkdir(QStringLiteral("mixed"));
    const QString data = qEnvironmentVariable("QM_SOURCE_DIR") + QStringLiteral("/tests/");
    ASSERT_TRUE(QFile::copy(data + QStringLiteral("conversion/data/one-page.rtf"),
                            source + QStringLiteral("/first.rtf")));
    // An encrypted ODT, renamed locked.odt, sits between two documents that can be read.
    ASSERT_TRUE(
        QFile::copy(data + QStringLiteral("converter/fixtures/corpus/tika__testODTEncrypted.odt"),
                    source + QStringLiteral("/locked.odt")));
    ASSERT_TRUE(QFile::copy(data + QStringLiteral("conversion/data/two-pages.docx"),
                            source + QStringLiteral("/last.docx")));
    for (const char* name : {"first.rtf", "locked.odt", "last.docx"})
        addRow(source + u'/' + QString::fromLatin1(name));
    // Option2 puts each TIFF beside its source, in mixed.
    option2.setChecked(true);

    runReal();

    const QStringList messages = prompts.texts(QStringLiteral("message"));
    ASSERT_EQ(messages.size(), 1);
    // Only the start of the summary is fixed. The reason after the quote comes from the converter,
    // so the test checks only that it contains the word password.
    EXPECT_TRUE(messages[0].startsWith(
        QStringLiteral("Done.\n\n1 of 3 documents could not be converted:\nlocked.odt: cannot open "
                       "the document \"")))
        << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(QStringLiteral("password"))) << messages[0].toStdString();
    EXPECT_EQ(TiffPages(source + QStringLiteral("/first.tiff")), 1);
    // The document that failed leaves no TIFF behind.
    EXPECT_FALSE(QFileInfo::exists(source + QStringLiteral("/locked.tiff")));
    EXPECT_EQ(TiffPages(source + QStringLiteral("/last.tiff")), 2);
    EXPECT_FALSE(busy);
}

}  // namespace
