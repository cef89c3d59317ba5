// Real documents through the real converter and LibreOffice: pages, sizes, tags, colour modes,
// resolutions, awkward paths, fonts, links, and nothing left behind.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>

#include <gtest/gtest.h>
#include <tiffio.h>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "converter_process.h"
#include "exit_status.h"
#include "temp_dir.h"
#include "tiff_reader.h"

namespace {

// A page's pixel size; equality compares both sides, so a mismatch in either fails and prints
// through the operator<< below.
struct Size {
    uint32_t width, height;
    bool operator==(const Size& o) const { return width == o.width && height == o.height; }
};

// Lets gtest print a Size as "1700x2200" in failure messages instead of as raw bytes.
std::ostream& operator<<(std::ostream& os, const Size& s)
{
    return os << s.width << "x" << s.height;
}

// At 200 dpi: US Letter portrait, A4 portrait, A4 landscape.
constexpr Size kLetter {1700, 2200};
// Each size is the paper in inches times 200, rounded to the nearest pixel: Letter 8.5 x 11 in
// gives 1700 x 2200, and A4's 297 mm is 297 / 25.4 * 200 = 2338.6, so 2339.
constexpr Size kA4 {1654, 2339};
// Landscape swaps the portrait A4 values, so it matches kA4's rounding exactly.
constexpr Size kA4Landscape {2339, 1654};

// Converts and expects success: exit 0, nothing printed, no temporary leftovers.
void ExpectConverted(const QString& input, const QString& output,
                     const QMap<QString, QString>& env = {})
{
    const ConverterRun run = RunConverter({input, output}, env);
    // An ASSERT in a void helper returns from the helper only; the calling test keeps running and
    // fails later when it reads the missing output.
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, kExitSuccess) << run.err.toStdString();
    // Both streams must be empty, so a warning printed by the converter or the engine fails the
    // test even when the exit code is 0.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(QFile::exists(output));
    // The temporary folder is shared by every run in this test binary, so a file leaked by any
    // earlier conversion also fails here.
    EXPECT_EQ(FolderEntries(ConverterTempFolder()), QStringList {});
}

// Reduces each page read back from the TIFF to its pixel size, in file order, so a whole
// document's pages compare as one vector.
std::vector<Size> PageSizes(const QString& tiff)
{
    std::vector<Size> sizes;
    for (const TiffPage& page : ReadTiffPages(tiff))
        sizes.push_back({page.width, page.height});
    return sizes;
}

// One fixture document and the size of every page it should give, in page order.
struct FormatCase {
    const char* file;
    std::vector<Size> pages;
};

class ConvertFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(ConvertFormat, GivesOneImagePerPageInPageOrderAndSize)
{
    TempDir dir;
    const QString out = dir.file("out.tiff");
    ExpectConverted(FixturePath(GetParam().file), out);
    EXPECT_EQ(PageSizes(out), GetParam().pages);
    // Only the output may be left in the output folder: no side files next to it.
    EXPECT_EQ(FolderEntries(dir.path()), QStringList {"out.tiff"});
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ConvertFormat,
                         testing::Values(FormatCase {"one_page.docx", {kLetter}},
                                         FormatCase {"one_page.doc", {kLetter}},
                                         FormatCase {"one_page.odt", {kLetter}},
                                         FormatCase {"one_page.rtf", {kLetter}},
                                         FormatCase {"three_pages.docx", {kA4, kA4, kA4Landscape}},
                                         FormatCase {"three_pages.doc", {kA4, kA4, kA4Landscape}},
                                         FormatCase {"three_pages.odt", {kA4, kA4, kA4Landscape}},
                                         FormatCase {"three_pages.rtf", {kA4, kA4, kA4Landscape}}),
                         [](const testing::TestParamInfo<FormatCase>& info) {
                             // gtest parameter names allow only letters, digits and underscores,
                             // so "one_page.docx" becomes "one_page_docx".
                             return QString(info.param.file).replace('.', '_').toStdString();
                         });

// A section that starts on an odd page after page 1: the layout inserts a blank page 2, which
// prints as a white page of the size of the page after it.
TEST(ConvertFormat, TheLayoutsInsertedBlankPageIsAWhitePageOfFullSize)
{
    TempDir dir;
    const QString out = dir.file("out.tiff");
    ExpectConverted(FixturePath("odd_page_section.docx"), out);
    // Three Letter pages: the inserted blank page 2 takes the full size of page 3.
    ASSERT_EQ(PageSizes(out), (std::vector<Size> {kLetter, kLetter, kLetter}));
    // Counts pixels that are not pure white by masking the low 24 bits, which libtiff's TIFFGetR,
    // TIFFGetG and TIFFGetB read as red, green and blue; pages are indexed from 0.
    const auto ink = [&](int page) {
        const std::vector<uint32_t> pixels = ReadTiffPixels(out, page);
        return std::count_if(pixels.begin(), pixels.end(),
                             [](uint32_t p) { return (p & 0xffffff) != 0xffffff; });
    };
    // Index 1 is the inserted blank page and must hold no ink at all; index 2, the page after it,
    // must hold text.
    EXPECT_EQ(ink(1), 0);
    EXPECT_GT(ink(2), 0);
}

// Real documents of the shared corpus whose content disagrees with their name, or that need
// more of LibreOffice than plain text (comments).
TEST(ConvertCorpus, ContentDecidesTheFormatAndCommentsDoNotStopTheLoad)
{
    // Each corpus file comes with the page count it must give; only the count is checked, not page
    // sizes.
    const struct {
        const char* file;
        size_t pages;
    } cases[] = {{"wvWareNet__docx-wrong-ext.doc", 1},
                 {"tika__testWORDML_tableInsideParagraph.doc", 1},
                 {"pandoc__docx-comments.docx", 1},
                 {"python-docx__sct-section-props.docx", 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // GTEST_SKIP returns from the whole test body, so the first missing file ends the test;
        // cases already converted earlier in the loop keep their results.
        if (!QFile::exists(CorpusPath(c.file)))
            GTEST_SKIP() << "shared corpus not found beside the repository";
        TempDir dir;
        ExpectConverted(CorpusPath(c.file), dir.file("out.tiff"));
        EXPECT_EQ(ReadTiffPages(dir.file("out.tiff")).size(), c.pages);
    }
}

TEST(ConvertTags, EveryPageCarriesPageResolutionSoftwareDateAndName)
{
    TempDir dir;
    const QString out = dir.file("out.tiff");
    ExpectConverted(FixturePath("three_pages.docx"), out);
    const std::vector<TiffPage> pages = ReadTiffPages(out);
    ASSERT_EQ(pages.size(), 3u);
    // Page numbers are zero-based, 0 to 2, and every page reports the same count of 3.
    for (uint16_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i);
        const TiffPage& p = pages[i];
        // FILETYPE_PAGE marks each image as one page of a multi-page document.
        EXPECT_EQ(p.subfile_type, static_cast<uint32_t>(FILETYPE_PAGE));
        EXPECT_EQ(p.page_number, i);
        EXPECT_EQ(p.page_count, 3);
        EXPECT_EQ(p.resolution_unit, RESUNIT_INCH);
        EXPECT_FLOAT_EQ(p.x_resolution, 200);
        EXPECT_FLOAT_EQ(p.y_resolution, 200);
        EXPECT_EQ(p.bits, 8);
        EXPECT_EQ(p.samples, 3);
        EXPECT_EQ(p.photometric, PHOTOMETRIC_RGB);
        EXPECT_EQ(p.compression, COMPRESSION_ADOBE_DEFLATE);
        // The software text is not fixed; it only has to be present.
        EXPECT_FALSE(p.software.empty());
        // The TIFF DateTime shape "YYYY:MM:DD HH:MM:SS"; only the shape is checked, since the time
        // is that of the conversion.
        EXPECT_TRUE(QRegularExpression("^\\d{4}:\\d\\d:\\d\\d \\d\\d:\\d\\d:\\d\\d$")
                        .match(QString::fromStdString(p.date_time))
                        .hasMatch())
            << p.date_time;
        // Only the input's file name is stored, without its folder.
        EXPECT_EQ(p.document_name, "three_pages.docx");
    }
}

// One colour and resolution setting with the pixel format, resolution and first and third page
// sizes it must produce.
struct ModeCase {
    const char* name;
    const char* color;       // QUILLMARK_COLOR, or "" for the default
    const char* resolution;  // QUILLMARK_RESOLUTION, or "" for the default
    uint16_t bits, samples, photometric, compression;
    float x_dpi, y_dpi;
    Size first_page;  // A4 portrait
    Size third_page;  // A4 landscape
};

class ConvertMode : public testing::TestWithParam<ModeCase> {};

TEST_P(ConvertMode, WritesThePixelFormatAndResolutionAsked)
{
    const ModeCase& c = GetParam();
    TempDir dir;
    const QString out = dir.file("out.tiff");
    QMap<QString, QString> env;
    // An empty field leaves the variable out of the environment, so the converter's own default is
    // what the case tests.
    if (*c.color)
        env.insert("QUILLMARK_COLOR", c.color);
    if (*c.resolution)
        env.insert("QUILLMARK_RESOLUTION", c.resolution);
    ExpectConverted(FixturePath("three_pages.odt"), out, env);
    const std::vector<TiffPage> pages = ReadTiffPages(out);
    ASSERT_EQ(pages.size(), 3u);
    for (const TiffPage& p : pages) {
        EXPECT_EQ(p.bits, c.bits);
        EXPECT_EQ(p.samples, c.samples);
        EXPECT_EQ(p.photometric, c.photometric);
        EXPECT_EQ(p.compression, c.compression);
        EXPECT_FLOAT_EQ(p.x_resolution, c.x_dpi);
        EXPECT_FLOAT_EQ(p.y_resolution, c.y_dpi);
    }
    // Only the first (A4 portrait) and third (A4 landscape) sizes are checked; the second page is
    // on the same paper as the first.
    EXPECT_EQ((Size {pages[0].width, pages[0].height}), c.first_page);
    EXPECT_EQ((Size {pages[2].width, pages[2].height}), c.third_page);

    // Paper reads as white and the text as black whatever the encoding.
    uint32_t width = 0, height = 0;
    // Reads page 0 as 32-bit pixels whatever the stored format, so 1-bit, grey and RGB pages go
    // through the same loop.
    const std::vector<uint32_t> pixels = ReadTiffPixels(out, 0, &width, &height);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(width) * height);
    size_t white = 0, dark = 0;
    for (uint32_t px : pixels) {
        // Mean of the three channels, 0 to 255; on a black-and-white page every pixel is 0 or 255,
        // so each counts as dark or white.
        const int luma = (TIFFGetR(px) + TIFFGetG(px) + TIFFGetB(px)) / 3;
        white += luma > 240;
        dark += luma < 64;
    }
    // More than 90% near white and more than 100 pixels near black: a blank page, an all-black
    // page or one with paper and ink swapped fails.
    EXPECT_GT(white, pixels.size() * 9 / 10);
    EXPECT_GT(dark, 100u);
}

// Sizes follow inches times dpi, rounded: fax A4 is 8.27 in * 204 = 1686.6, so 1687 wide, and
// 11.69 in * 196 = 2291.8, so 2292 long; at 50 dpi A4 is 413.4 by 584.6, so 413 by 585.
INSTANTIATE_TEST_SUITE_P(
    Modes, ConvertMode,
    testing::Values(ModeCase {"default_colour", "", "", 8, 3, PHOTOMETRIC_RGB,
                              COMPRESSION_ADOBE_DEFLATE, 200, 200, kA4, kA4Landscape},
                    ModeCase {"gray", "gray", "", 8, 1, PHOTOMETRIC_MINISBLACK,
                              COMPRESSION_ADOBE_DEFLATE, 200, 200, kA4, kA4Landscape},
                    ModeCase {"black_and_white", "bw", "", 1, 1, PHOTOMETRIC_MINISWHITE,
                              COMPRESSION_CCITTFAX4, 200, 200, kA4, kA4Landscape},
                    ModeCase {"fax",
                              "bw",
                              "204x196",
                              1,
                              1,
                              PHOTOMETRIC_MINISWHITE,
                              COMPRESSION_CCITTFAX4,
                              204,
                              196,
                              {1687, 2292},
                              {2385, 1621}},
                    ModeCase {"colour_300",
                              "color",
                              "300",
                              8,
                              3,
                              PHOTOMETRIC_RGB,
                              COMPRESSION_ADOBE_DEFLATE,
                              300,
                              300,
                              {2480, 3508},
                              {3508, 2480}},
                    ModeCase {"lowest",
                              "gray",
                              "50",
                              8,
                              1,
                              PHOTOMETRIC_MINISBLACK,
                              COMPRESSION_ADOBE_DEFLATE,
                              50,
                              50,
                              {413, 585},
                              {585, 413}}),
    [](const testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

TEST(ConvertPaths, SpacesQuotesDollarsAndNonLatinLettersReachTheEngineUnchanged)
{
    TempDir dir;
    // The folder name holds shell quotes, $ expansions, command substitution, ';' and '&', and
    // accented and CJK letters; the output must appear exactly at the path built from it.
    const QString folder = dir.mkdir("my docs 'quoted' \"double\" $HOME $(id) ünïcödé 文档 ;&");
    const QString input = folder + "/Bericht – $USER's \"copy\" 報告.odt";
    ASSERT_TRUE(QFile::copy(FixturePath("one_page.odt"), input));
    const QString out = folder + "/résultat $PATH 'x'.tiff";
    ExpectConverted(input, out);
    const std::vector<TiffPage> pages = ReadTiffPages(out);
    ASSERT_EQ(pages.size(), 1u);
    // The stored document name must equal the input's file name byte for byte after its trip
    // through the TIFF tag.
    EXPECT_EQ(QString::fromStdString(pages[0].document_name), QFileInfo(input).fileName());
    // Two entries: the copied input and the output, nothing more.
    EXPECT_EQ(FolderEntries(folder).size(), 2u);
}

TEST(ConvertPaths, DotDotAfterALinkNamesWhatTheKernelNames)
{
    TempDir dir;
    dir.mkdir("far/away");
    dir.mkdir("d");
    ASSERT_TRUE(QFile::copy(FixturePath("one_page.rtf"), dir.file("far/in.rtf")));
    ASSERT_TRUE(QFile::copy(FixturePath("three_pages.rtf"), dir.file("d/in.rtf")));
    // d/near points to dir/far/away, so the kernel resolves "d/near/.." to dir/far, while removing
    // "near/.." from the text would give dir/d; the one-page copy in far and the three-page copy
    // in d show by page count which file was read.
    ASSERT_EQ(::symlink("../far/away", QFile::encodeName(dir.file("d/near")).constData()), 0);
    ExpectConverted(dir.file("d/near/../in.rtf"), dir.file("d/near/../out.tiff"));
    const std::vector<TiffPage> pages = ReadTiffPages(dir.file("far/out.tiff"));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].document_name, "in.rtf");
    // Nothing was written at the textually shortened path.
    EXPECT_FALSE(QFileInfo::exists(dir.file("d/out.tiff")));
}

TEST(ConvertPaths, AnOutputNameOf255BytesIsWritten)
{
    TempDir dir;
    // 250 'o's plus ".tiff" is 255 bytes, the usual limit for one file name on Linux filesystems;
    // the name is ASCII, so bytes equal characters.
    const QString out = dir.file(QString(250, QLatin1Char('o')) + ".tiff");
    ExpectConverted(FixturePath("one_page.rtf"), out);
    EXPECT_EQ(ReadTiffPages(out).size(), 1u);
    // Only the output is left in the folder.
    EXPECT_EQ(FolderEntries(dir.path()).size(), 1);
}

TEST(ConvertFonts, CalibriAndCambriaComeOutInTheirMetricCompatibleSubstitutes)
{
    TempDir dir;
    const QStringList names = {"fonts_named", "fonts_substitutes", "fonts_unknown"};
    // Each document goes to its own TIFF; only page 0 of each is compared, as whole pixel vectors.
    for (const QString& name : names)
        ExpectConverted(FixturePath(name + ".docx"), dir.file(name + ".tiff"));
    const auto named = ReadTiffPixels(dir.file("fonts_named.tiff"), 0);
    // Guards the comparisons below: two failed reads would both be empty and would compare equal.
    ASSERT_FALSE(named.empty());
    // Calibri and Cambria render exactly as Carlito and Caladea...
    EXPECT_TRUE(named == ReadTiffPixels(dir.file("fonts_substitutes.tiff"), 0));
    // ...and not as whatever stands in for a font nobody has.
    EXPECT_FALSE(named == ReadTiffPixels(dir.file("fonts_unknown.tiff"), 0));
}

TEST(ConvertLinks, ExternalFilesAreNeverFetched)
{
    // The document shows an image linked from a file beside it: a solid green square.
    TempDir dir;
    // Both files sit in one folder, so the image file is there to be found; a zero count then
    // shows it was not loaded, not that it was absent.
    ASSERT_TRUE(QFile::copy(FixturePath("linked_image.odt"), dir.file("linked_image.odt")));
    ASSERT_TRUE(QFile::copy(FixturePath("linked_image.png"), dir.file("linked_image.png")));
    const QString out = dir.file("out.tiff");
    ExpectConverted(dir.file("linked_image.odt"), out);
    size_t green = 0;
    for (uint32_t px : ReadTiffPixels(out, 0))
        green += TIFFGetG(px) > 200 && TIFFGetR(px) < 60 && TIFFGetB(px) < 60;
    EXPECT_EQ(green, 0u);
}

TEST(ConvertProfile, CachedProfileIsPrivateAndABusyOneFallsBackToAPrivateCopy)
{
    TempDir dir;
    // The first conversion creates the cached profile below the test's cache folder.
    ExpectConverted(FixturePath("one_page.rtf"), dir.file("first.tiff"));
    const QString cache = ConverterCacheFolder() + "/quillmark-converter";
    struct stat st {};
    ASSERT_EQ(stat(cache.toUtf8().constData(), &st), 0);
    // Only the owner may read, write or enter the profile folder: mode 0700, all group and other
    // bits clear.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(QFile::exists(cache + "/engine-profile/user/registrymodifications.xcu"));

    // Another converter holds the cached profile: this one still converts.
    const int other = open((cache + "/engine-profile.lock").toUtf8().constData(), O_RDWR);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    // With the lock held by this test, the converter must still succeed with empty output streams
    // and no temporary leftovers.
    ExpectConverted(FixturePath("one_page.rtf"), dir.file("second.tiff"));
    // The lock is released only after the second run has finished, so that run saw it held
    // throughout.
    close(other);
    EXPECT_EQ(ReadTiffPages(dir.file("second.tiff")).size(), 1u);
}

}  // namespace
