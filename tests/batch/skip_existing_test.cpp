// --skip-existing: a TIFF counts as done only when it is newer than its document, reads back
// whole and says it was made with the batch's settings; otherwise it is converted again, and
// the report says why.
#include <gtest/gtest.h>
#include <QFile>
#include <QFileInfo>
#include <tiffio.h>

#include <utime.h>

#include <functional>
#include <vector>

#include "batch_options.h"
#include "batch_run.h"
#include "document_library.h"
#include "env_options.h"
#include "expected_note.h"
#include "temp_dir.h"

namespace {

// How the batch's workers make a TIFF by default, and with other choices.
QString Note(QStringList args = {})
{
    args = QStringList {"quillmark-batch", "-o", "out", "in"} + args;
    const CommandLine line = ParseCommandLine(args);
    EXPECT_TRUE(line.run) << line.text.toStdString();
    return ExpectedOutputNote(ConverterSettings {}, line.options);
}

// A small TIFF of `pages` pages, each in two strips, with PageNumber (index, total), and the
// note of how it was made on each page (none when empty).
void WriteTiff(const QString& path, int pages, int declaredTotal, const QString& note = Note())
{
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    ASSERT_NE(tiff, nullptr);
    std::vector<uint8_t> row(64, 0x5a);
    for (int page = 0; page < pages; ++page) {
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 64);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 32);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tiff, TIFFTAG_PAGENUMBER, page, declaredTotal);
        if (!note.isEmpty())
            TIFFSetField(tiff, TIFFTAG_IMAGEDESCRIPTION, note.toUtf8().constData());
        for (uint32_t y = 0; y < 32; ++y)
            ASSERT_EQ(TIFFWriteScanline(tiff, row.data(), y, 0), 1);
        ASSERT_TRUE(TIFFWriteDirectory(tiff));
    }
    TIFFClose(tiff);
}

void Truncate(const QString& path, qint64 size)
{
    QFile file(path);
    ASSERT_TRUE(file.resize(size));
}

// First strip's offset of the last page, to cut the file inside its pixels.
qint64 LastPageStripOffset(const QString& path)
{
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    while (TIFFReadDirectory(tiff)) {
    }
    uint64_t* offsets = nullptr;
    TIFFGetField(tiff, TIFFTAG_STRIPOFFSETS, &offsets);
    const qint64 offset = static_cast<qint64>(offsets[1]);
    TIFFClose(tiff);
    return offset;
}

// Where the last page's directory starts.
qint64 LastDirectoryOffset(const QString& path)
{
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    while (TIFFReadDirectory(tiff)) {
    }
    const auto offset = static_cast<qint64>(TIFFCurrentDirOffset(tiff));
    TIFFClose(tiff);
    return offset;
}

void SetAge(const QString& path, time_t seconds)
{
    const utimbuf times {seconds, seconds};
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
}

struct SkipCase {
    const char* name;
    std::function<void(const QString& tiff)> make;
    ExistingOutput verdict;  // with the TIFF newer than its document
};

TEST(SkipExisting, OnlyAWholeTiffNewerThanItsDocumentAndMadeAlikeIsDone)
{
    const auto made = [](QStringList args) {
        return [args](const QString& t) { WriteTiff(t, 2, 2, Note(args)); };
    };
    const std::vector<SkipCase> cases = {
        {"whole, same settings", [](const QString& t) { WriteTiff(t, 3, 3); }, ExistingOutput::UpToDate},
        {"same settings, given the long way", made({"--color", "COLOR", "--resolution", "200x200"}),
         ExistingOutput::UpToDate},
        // Each setting changed against the batch's defaults (colour, 200 dpi, no fax).
        {"made in gray", made({"--color", "grey"}), ExistingOutput::SettingsChanged},
        {"made in black and white", made({"--color", "bw"}), ExistingOutput::SettingsChanged},
        {"made at 300 dpi", made({"--resolution", "300"}), ExistingOutput::SettingsChanged},
        {"made at 200x100 dpi", made({"--resolution", "200x100"}), ExistingOutput::SettingsChanged},
        {"made as a g4 fax", made({"--fax", "g4"}), ExistingOutput::SettingsChanged},
        {"made by an older version, no note",
         [](const QString& t) { WriteTiff(t, 1, 1, QString()); }, ExistingOutput::SettingsChanged},
        {"empty", [](const QString& t) { QFile f(t); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); },
         ExistingOutput::Incomplete},
        {"not a TIFF", [](const QString& t) {
             QFile f(t);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("II*\0not much more", 18);
         }, ExistingOutput::Incomplete},
        {"cut after its header", [](const QString& t) { WriteTiff(t, 3, 3); Truncate(t, 8); },
         ExistingOutput::Incomplete},
        {"cut inside the last page's pixels", [](const QString& t) {
             WriteTiff(t, 3, 3);
             Truncate(t, LastPageStripOffset(t) + 10);
         }, ExistingOutput::Incomplete},
        {"cut before the last page's directory", [](const QString& t) {
             WriteTiff(t, 3, 3);
             Truncate(t, LastDirectoryOffset(t) + 2);
         }, ExistingOutput::Incomplete},
        {"fewer pages than it says", [](const QString& t) { WriteTiff(t, 2, 3); },
         ExistingOutput::Incomplete},
    };
    for (const SkipCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const QString document = dir.write("a.docx");
        const QString tiff = dir.file("a.tiff");
        c.make(tiff);
        SetAge(document, 1000000000);
        SetAge(tiff, 1000000100);
        EXPECT_EQ(CheckExistingOutput(document, tiff, Note()), c.verdict);
        // Whole or not, a TIFF older than its document is never done.
        SetAge(document, 1000000200);
        EXPECT_EQ(CheckExistingOutput(document, tiff, Note()), ExistingOutput::Older);
    }
    TempDir dir;
    EXPECT_EQ(CheckExistingOutput(dir.write("a.docx"), dir.file("a.tiff"), Note()),
              ExistingOutput::Missing);
    EXPECT_EQ(ReasonText(ExistingOutput::SettingsChanged), "settings changed");
    EXPECT_EQ(ReasonText(ExistingOutput::Missing), "");
}

// The note a batch expects: the environment's settings under the command line's, a fax
// settled as the worker settles it. Equal choices give equal notes, whoever gave them.
TEST(SkipExisting, ExpectedNoteFollowsTheEnvironmentUnderTheCommandLine)
{
    ConverterSettings grayFromEnvironment;
    grayFromEnvironment.page.color = ColorMode::Gray;
    const auto note = [](const ConverterSettings& env, QStringList args) {
        const CommandLine line =
            ParseCommandLine(QStringList {"quillmark-batch", "-o", "out", "in"} + args);
        return ExpectedOutputNote(env, line.options);
    };
    EXPECT_EQ(note({}, {}),
              "Quillmark output: page=color; resolution=200x200; fax=none; compression=deflate; "
              "split=no");
    EXPECT_EQ(note(grayFromEnvironment, {}), note({}, {"--color", "gray"}));
    EXPECT_EQ(note(grayFromEnvironment, {"--color", "color"}), note({}, {}));
    EXPECT_EQ(note({}, {"--fax", "g3"}),
              "Quillmark output: page=bw; bw=auto; resolution=204x196; fax=g3; compression=g3; "
              "split=no");
    EXPECT_EQ(note({}, {"--color", "bw"}),
              "Quillmark output: page=bw; bw=auto; resolution=200x200; fax=none; compression=g4; "
              "split=no");
    // The method of black and white counts: a threshold page is made again for auto.
    ConverterSettings thresholdFromEnvironment;
    thresholdFromEnvironment.page.bw = BwMethod::Threshold;
    EXPECT_EQ(note(thresholdFromEnvironment, {"--color", "bw"}),
              note({}, {"--color", "bw", "--bw", "threshold"}));
    EXPECT_NE(note(thresholdFromEnvironment, {"--color", "bw"}), note({}, {"--color", "bw"}));
    EXPECT_EQ(note(thresholdFromEnvironment, {"--color", "bw", "--bw", "auto"}),
              note({}, {"--color", "bw"}));
    EXPECT_EQ(note({}, {"--bw", "dither"}), note({}, {}));  // colour pages have no method
}

}  // namespace
