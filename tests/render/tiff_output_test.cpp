// The TIFF file on disk: pages from several encoders land in order with every tag, and a
// failure never leaves a half-written file or destroys an older one.
#include <tiffio.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "failure.h"
#include "page_pipeline.h"
#include "temp_dir.h"
#include "tiff_output_file.h"

namespace {

qm::TiffDescription Description(int pages)
{
    qm::TiffDescription d;
    d.document_name = "report.docx";
    d.software = "Quillmark test";
    d.date_time = qm::TiffDateTimeNow();
    d.x_dpi = 204;
    d.y_dpi = 196;
    d.total_pages = pages;
    return d;
}

// A page whose every byte is the page's number, in the given mode.
qm::PageImage Page(int index, int width, int height, int mode)
{
    qm::PageImage page;
    page.index = index;
    page.width = width;
    page.height = height;
    page.color_mode = mode;
    const uint8_t fill = mode == QM_COLOR_BW ? (index % 2 ? 0xFF : 0x00) : static_cast<uint8_t>(index);
    page.rows.assign(qm::RowBytes(width, mode) * height, fill);
    return page;
}

std::string Text(TIFF* tif, ttag_t tag)
{
    const char* value = nullptr;
    return TIFFGetField(tif, tag, &value) && value ? value : "";
}

std::vector<QString> FolderEntries(const QString& folder)
{
    std::vector<QString> names;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        names.push_back(name);
    return names;
}

TEST(TiffOutput, PagesFromSeveralEncodersLandInOrderWithEveryTag)
{
    TempDir dir;
    const std::string path = dir.file("out.tiff").toStdString();
    const int modes[] = {QM_COLOR_RGB, QM_COLOR_GRAY, QM_COLOR_BW};
    const int count = 24;
    {
        qm::TiffOutputFile output(path, Description(count));
        qm::PagePipeline pipeline(output, 3, 4);
        // Sizes differ, so encoders finish out of order; widths are whole bytes in black and
        // white, whose padding bits carry nothing.
        for (int i = 0; i < count; ++i)
            pipeline.Submit(Page(i, 40 + (i % 5) * 32, 30 + (i % 3) * 500, modes[i % 3]));
        pipeline.Finish();
        output.Commit();
    }
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    ASSERT_EQ(TIFFNumberOfDirectories(tif), count);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        ASSERT_TRUE(TIFFSetDirectory(tif, static_cast<tdir_t>(i)));
        uint32_t width = 0, height = 0, subfile = 0;
        uint16_t page = 0, pages = 0, unit = 0, bits = 0, samples = 0, photometric = 0, compression = 0;
        float xres = 0, yres = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
        TIFFGetField(tif, TIFFTAG_SUBFILETYPE, &subfile);
        TIFFGetField(tif, TIFFTAG_PAGENUMBER, &page, &pages);
        TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
        TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres);
        TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres);
        TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
        EXPECT_EQ(width, 40u + (i % 5) * 32);
        EXPECT_EQ(height, 30u + (i % 3) * 500);
        EXPECT_EQ(subfile, static_cast<uint32_t>(FILETYPE_PAGE));
        EXPECT_EQ(page, i);
        EXPECT_EQ(pages, count);
        EXPECT_EQ(unit, RESUNIT_INCH);
        EXPECT_FLOAT_EQ(xres, 204);
        EXPECT_FLOAT_EQ(yres, 196);
        EXPECT_EQ(Text(tif, TIFFTAG_DOCUMENTNAME), "report.docx");
        EXPECT_EQ(Text(tif, TIFFTAG_SOFTWARE), "Quillmark test");
        EXPECT_TRUE(QRegularExpression("^\\d{4}:\\d\\d:\\d\\d \\d\\d:\\d\\d:\\d\\d$")
                        .match(QString::fromStdString(Text(tif, TIFFTAG_DATETIME)))
                        .hasMatch());
        switch (modes[i % 3]) {
        case QM_COLOR_RGB:
            EXPECT_EQ(bits * 100 + samples, 803);
            EXPECT_EQ(photometric, PHOTOMETRIC_RGB);
            EXPECT_EQ(compression, COMPRESSION_ADOBE_DEFLATE);
            break;
        case QM_COLOR_GRAY:
            EXPECT_EQ(bits * 100 + samples, 801);
            EXPECT_EQ(photometric, PHOTOMETRIC_MINISBLACK);
            EXPECT_EQ(compression, COMPRESSION_ADOBE_DEFLATE);
            break;
        default:
            EXPECT_EQ(bits * 100 + samples, 101);
            EXPECT_EQ(photometric, PHOTOMETRIC_MINISWHITE);
            EXPECT_EQ(compression, COMPRESSION_CCITTFAX4);
            break;
        }
        // The pixels came through the compression unchanged.
        std::vector<uint8_t> row(TIFFScanlineSize(tif));
        ASSERT_EQ(TIFFReadScanline(tif, row.data(), 0), 1);
        const qm::PageImage expected = Page(i, static_cast<int>(width), 1, modes[i % 3]);
        EXPECT_EQ(row, expected.rows);
    }
    TIFFClose(tif);
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<QString> {"out.tiff"});
}

TEST(TiffOutput, UnfinishedFileLeavesTheOlderOneAndNoTemporaryFile)
{
    TempDir dir;
    const QString path = dir.write("out.tiff", "older result");
    {
        qm::TiffOutputFile output(path.toStdString(), Description(2));
        qm::PagePipeline pipeline(output, 2, 2);
        pipeline.Submit(Page(0, 50, 50, QM_COLOR_RGB));
        pipeline.Finish();
        EXPECT_EQ(FolderEntries(dir.path()).size(), 2u);  // the older file and ours
    }  // never committed
    QFile older(path);
    ASSERT_TRUE(older.open(QIODevice::ReadOnly));
    EXPECT_EQ(older.readAll(), "older result");
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<QString> {"out.tiff"});
}

struct WriteFailure {
    const char* name;
    const char* relative_output;  // below the test folder, which holds a file "file"
    const char* reason;
};

class TiffOutputRefuses : public testing::TestWithParam<WriteFailure> {};

TEST_P(TiffOutputRefuses, WithAReasonAndNoFile)
{
    TempDir dir;
    dir.write("file");
    dir.mkdir("out.tiff.d/out.tiff");
    try {
        qm::TiffOutputFile output(dir.file(GetParam().relative_output).toStdString(), Description(1));
        FAIL() << "no failure";
    } catch (const qm::Failure& failure) {
        EXPECT_EQ(failure.status(), QM_CANNOT_WRITE);
        EXPECT_NE(std::string(failure.what()).find(GetParam().reason), std::string::npos)
            << failure.what();
    }
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<QString> {"file"});
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, TiffOutputRefuses,
    testing::Values(WriteFailure {"missing_folder", "missing/out.tiff", "does not exist"},
                    WriteFailure {"folder_is_a_file", "file/out.tiff", "not a folder"},
                    WriteFailure {"folder_in_the_way", "out.tiff.d/out.tiff", "folder of that name"}),
    [](const testing::TestParamInfo<WriteFailure>& info) { return std::string(info.param.name); });

}  // namespace
