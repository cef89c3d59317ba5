// --skip-existing: a TIFF counts as done only when it is newer than its document and reads back
// whole; an empty, cut or half-written one is converted again.
#include <gtest/gtest.h>
#include <QFile>
#include <QFileInfo>
#include <tiffio.h>

#include <utime.h>

#include <functional>
#include <vector>

#include "batch_run.h"
#include "temp_dir.h"

namespace {

// A small TIFF of `pages` pages, each in two strips, with PageNumber (index, total).
void WriteTiff(const QString& path, int pages, int declaredTotal)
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

void SetAge(const QString& path, time_t seconds)
{
    const utimbuf times {seconds, seconds};
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
}

struct SkipCase {
    const char* name;
    std::function<void(const QString& tiff)> make;
    bool upToDate;
};

TEST(SkipExisting, OnlyAWholeTiffNewerThanItsDocumentIsDone)
{
    const std::vector<SkipCase> cases = {
        {"whole", [](const QString& t) { WriteTiff(t, 3, 3); }, true},
        {"empty", [](const QString& t) { QFile f(t); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); },
         false},
        {"not a TIFF", [](const QString& t) {
             QFile f(t);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("II*\0not much more", 18);
         }, false},
        {"cut after its header", [](const QString& t) { WriteTiff(t, 3, 3); Truncate(t, 8); },
         false},
        {"cut inside the last page's pixels", [](const QString& t) {
             WriteTiff(t, 3, 3);
             Truncate(t, LastPageStripOffset(t) + 10);
         }, false},
        {"cut before the last page's directory", [](const QString& t) {
             WriteTiff(t, 3, 3);
             Truncate(t, QFileInfo(t).size() - 20);
         }, false},
        {"fewer pages than it says", [](const QString& t) { WriteTiff(t, 2, 3); }, false},
    };
    for (const SkipCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const QString document = dir.write("a.docx");
        const QString tiff = dir.file("a.tiff");
        c.make(tiff);
        SetAge(document, 1000000000);
        SetAge(tiff, 1000000100);
        EXPECT_EQ(OutputIsUpToDate(document, tiff), c.upToDate);
        // Whole or not, a TIFF older than its document is never done.
        SetAge(document, 1000000200);
        EXPECT_FALSE(OutputIsUpToDate(document, tiff));
    }
}

}  // namespace
