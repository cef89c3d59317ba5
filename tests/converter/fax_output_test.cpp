// Fax output through the real converter and the real conversion worker: every coding at both
// fax resolutions, read back with libtiff and checked with the fax server's own tiffcheck when it
// is installed; and every choice fax cannot take, refused.
#include <gtest/gtest.h>
#include <tiffio.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <cmath>
#include <optional>

#include "converter_process.h"
#include "exit_status.h"
#include "temp_dir.h"
#include "tiff_reader.h"
#include "worker_process.h"
#include "worker_protocol.h"

namespace {

// Pixels in one fax scan line at 204 dpi across; every fax page must be exactly this wide.
constexpr uint32_t kFaxLine = 1728;

// The fixture's pages in inches, in order: A4, Letter, Legal, A4 landscape.
struct PaperSize {
    double width, height;
};
// A4 is 210 x 297 mm, divided by 25.4 to get 8.27 x 11.69 in; Letter and Legal are given in
// inches.
const std::vector<PaperSize> kFixturePages {
    {210 / 25.4, 297 / 25.4}, {8.5, 11}, {8.5, 14}, {297 / 25.4, 210 / 25.4}};

// What a conversion ended with, from the converter or from the worker.
struct Outcome {
    // Stays -1 when the converter did not finish or the worker gave no result.
    int exit_status = -1;
    QString message;
};

Outcome ConvertWithConverter(const QString& input, const QString& output,
                             const QMap<QString, QString>& env)
{
    const ConverterRun run = RunConverter({input, output}, env);
    // A run that did not start or timed out counts as -1, whatever exit_code holds.
    return {run.finished ? run.exit_code : -1, run.err};
}

Outcome Answer(const std::optional<worker_protocol::Result>& result)
{
    if (!result)
        return {-1, "the worker gave no result"};
    return {result->exit_status, QString::fromStdString(result->message)};
}

Outcome ConvertWithWorker(const PageOptions& page, const QString& input, const QString& output)
{
    WorkerProcess worker;
    return Answer(worker.Convert({PathBytes(input), PathBytes(output), page, {}}));
}

// The job's page fields as the protocol line carries them, whatever they hold: colour, x dpi,
// y dpi, fax.
using PageFields = std::vector<std::string>;

Outcome ConvertWithWorker(const PageFields& page, const QString& input, const QString& output,
                          const QMap<QString, QString>& env)
{
    // Builds the job line from raw text: "convert", both paths, then the page fields, so refused
    // values reach the worker's own parsing unchanged.
    std::vector<std::string> fields {"convert", PathBytes(input), PathBytes(output)};
    fields.insert(fields.end(), page.begin(), page.end());
    // The worker runs with env as its environment, such as a QUILLMARK_COLOR the job itself leaves
    // empty.
    WorkerProcess worker(env);
    return Answer(worker.ConvertLine(worker_protocol::Line(fields)));
}

// tiffcheck, from the fax server's package, when it is installed.
QString TiffcheckPath()
{
    // Looks in PATH and then in /usr/sbin and /usr/bin; an empty result means tiffcheck was not
    // found.
    return QStandardPaths::findExecutable(
        "tiffcheck", QProcessEnvironment::systemEnvironment().value("PATH").split(':') +
                         QStringList {"/usr/sbin", "/usr/bin"});
}

// tiffcheck's verdict, its first line: "OK" when a fax server sends the file as it is.
QString TiffcheckVerdict(const QString& tiffcheck, const QStringList& args)
{
    QProcess process;
    process.start(tiffcheck, args);
    process.waitForFinished(60000);
    // Both streams are joined and trimmed; a tiffcheck that runs past 60 s or prints nothing
    // yields text other than "OK".
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError())
        .trimmed();
}

// Ink pixels of one page, read through libtiff as any reader would.
std::vector<bool> Ink(const QString& tiff, int page, uint32_t* width, uint32_t* height)
{
    const std::vector<uint32_t> pixels = ReadTiffPixels(tiff, page, width, height);
    std::vector<bool> ink(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i)
        ink[i] = TIFFGetR(pixels[i]) < 128;
    return ink;
}

// The plain black-and-white output at a fax resolution, converted once per resolution.
QString PlainBlackAndWhite(const QString& resolution)
{
    // Static, so every test in the process shares the folder; each resolution's file is converted
    // on the first request and reused afterwards.
    static TempDir dir;
    const QString out = dir.file("plain-" + resolution + ".tiff");
    if (!QFile::exists(out)) {
        const Outcome outcome =
            ConvertWithConverter(FixturePath("fax_pages.rtf"), out,
                                 {{"QUILLMARK_COLOR", "bw"}, {"QUILLMARK_RESOLUTION", resolution}});
        // A failure is recorded against whichever test asked first; a later call finds no file and
        // converts again.
        EXPECT_EQ(outcome.exit_status, kExitSuccess) << outcome.message.toStdString();
    }
    return out;
}

struct FaxCase {
    const char* name;
    const char* fax;
    const char* resolution;  // "" for the default, fine
    int y_dpi;
    uint16_t compression;
    // Prepended to tiffcheck's arguments.
    const char* tiffcheck_coding;  // tiffcheck's option for the coding; "" for Group 3 MH
    bool through_worker;
};

class FaxOutput : public testing::TestWithParam<FaxCase> {};

TEST_P(FaxOutput, GivesClassFPagesOnTheFaxLine)
{
    const FaxCase& c = GetParam();
    TempDir dir;
    const QString out = dir.file("fax.tiff");
    Outcome outcome;
    if (c.through_worker) {
        PageOptions page;
        // Through the worker, settings arrive as PageOptions instead of environment variables;
        // without a resolution, the default fine resolution of 196 lines per inch applies.
        page.fax = ParseFaxCoding(c.fax);
        if (*c.resolution)
            page.resolution = Resolution {204, c.y_dpi};
        outcome = ConvertWithWorker(page, FixturePath("fax_pages.rtf"), out);
    } else {
        QMap<QString, QString> env {{"QUILLMARK_FAX", c.fax}};
        if (*c.resolution)
            env.insert("QUILLMARK_RESOLUTION", c.resolution);
        outcome = ConvertWithConverter(FixturePath("fax_pages.rtf"), out, env);
    }
    ASSERT_EQ(outcome.exit_status, kExitSuccess) << outcome.message.toStdString();
    EXPECT_EQ(outcome.message, "");

    const std::vector<TiffPage> pages = ReadTiffPages(out);
    ASSERT_EQ(pages.size(), kFixturePages.size());
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        const TiffPage& p = pages[i];
        // Every page is 1728 pixels wide, whatever its paper.
        EXPECT_EQ(p.width, kFaxLine);
        EXPECT_EQ(p.compression, c.compression);
        EXPECT_EQ(p.bits, 1);
        EXPECT_EQ(p.photometric, PHOTOMETRIC_MINISWHITE);
        EXPECT_EQ(p.fill_order, FILLORDER_LSB2MSB);
        EXPECT_EQ(p.resolution_unit, RESUNIT_INCH);
        EXPECT_EQ(p.x_resolution, 204.0f);
        EXPECT_EQ(p.y_resolution, static_cast<float>(c.y_dpi));
        EXPECT_EQ(p.subfile_type, static_cast<uint32_t>(FILETYPE_PAGE));
        EXPECT_EQ(p.page_number, i);
        EXPECT_EQ(p.page_count, pages.size());
        EXPECT_EQ(p.strips, 1u);
        if (c.compression == COMPRESSION_CCITTFAX3) {
            // g3-2d adds the 2D flag; every Group 3 page sets FILLBITS, so plain g3 gives FILLBITS
            // alone.
            const uint32_t two_d = std::string(c.fax) == "g3-2d" ? GROUP3OPT_2DENCODING : 0;
            EXPECT_TRUE(p.group3_options_set);
            EXPECT_EQ(p.group3_options, two_d | GROUP3OPT_FILLBITS);
        } else {
            EXPECT_TRUE(p.group4_options_set);
            EXPECT_EQ(p.group4_options, 0u);
        }
        // Never stretched: a page wider than the line is shrunk alike both ways; a narrower one
        // keeps its length. An A4 page ends at the whole lines of 297 mm, the line it spans
        // beyond them (white) dropped.
        const PaperSize paper = kFixturePages[i];
        // Letter is 8.5 in * 204 = 1734 pixels, wider than 1728, so shrink = 1728 / 1734 = 0.9965,
        // and its 11 in at 196 dpi give 11 * 196 * 0.9965 = 2148.5 lines; A4 is 1686.6 wide, so
        // shrink is 1 and it keeps its length.
        const double shrink = std::min(1.0, kFaxLine / (paper.width * 204));
        const double lines = paper.height * c.y_dpi * shrink;
        // A tolerance of one line, since rounding may go either way.
        EXPECT_NEAR(p.height, lines, 1.0);
        if (i == 0) {
            // A4 must be exact: 11.69 in * 196 = 2291.8 gives 2291 lines with the partial line
            // dropped, and at 98 dpi 1145.9 gives 1145.
            EXPECT_EQ(p.height, static_cast<uint32_t>(std::floor(lines)));
        }
    }

    // The A4 page is the plain black-and-white page, pixel for pixel, centred on the line with
    // white paper either side.
    uint32_t fax_width = 0, fax_height = 0, plain_width = 0, plain_height = 0;
    const std::vector<bool> fax = Ink(out, 0, &fax_width, &fax_height);
    const std::vector<bool> plain =
        Ink(PlainBlackAndWhite(QString("204x%1").arg(c.y_dpi)), 0, &plain_width, &plain_height);
    ASSERT_EQ(plain_width, 1687u);
    ASSERT_EQ(fax_height + 1, plain_height);
    // Centring offset: (1728 - 1687) / 2 = 20 white pixels on the left and 21 on the right.
    const uint32_t left = (kFaxLine - plain_width) / 2;
    size_t differing = 0, ink = 0;
    // Only the fax's rows are compared, so the reference's extra last row is not checked.
    for (uint32_t y = 0; y < fax_height; ++y)
        for (uint32_t x = 0; x < kFaxLine; ++x) {
            const bool inside = x >= left && x < left + plain_width;
            const bool expected = inside && plain[static_cast<size_t>(y) * plain_width + x - left];
            differing += fax[static_cast<size_t>(y) * kFaxLine + x] != expected;
            ink += expected;
        }
    // There must be at least one ink pixel, so two blank pages cannot pass as identical.
    EXPECT_GT(ink, 0u);
    EXPECT_EQ(differing, 0u);

    const QString tiffcheck = TiffcheckPath();
    // The skip comes after all the libtiff checks, so their failures still count; only the fax
    // server's check is reported as not run.
    if (tiffcheck.isEmpty())
        GTEST_SKIP() << "tiffcheck (Debian package hylafax-server) is not installed: the fax "
                        "server's own check was not run; the libtiff checks above passed";
    // -l 364: the fixture's Legal page is longer than A4, within B4.
    QStringList args {"-r", QString::number(c.y_dpi), "-l", "364", out};
    // The coding option goes before -r; Group 3 MH passes none.
    if (*c.tiffcheck_coding)
        args.prepend(c.tiffcheck_coding);
    EXPECT_EQ(TiffcheckVerdict(tiffcheck, args), "OK");
}

// Of the worker cases, one leaves the resolution empty to rely on the default fine resolution and
// the other asks for normal.
INSTANTIATE_TEST_SUITE_P(
    Codings, FaxOutput,
    testing::Values(
        FaxCase {"G3Fine", "g3", "204x196", 196, COMPRESSION_CCITTFAX3, "", false},
        FaxCase {"G3Normal", "g3", "204x98", 98, COMPRESSION_CCITTFAX3, "", false},
        FaxCase {"G3TwoDFine", "g3-2d", "204x196", 196, COMPRESSION_CCITTFAX3, "-2", false},
        FaxCase {"G3TwoDNormal", "g3-2d", "204x98", 98, COMPRESSION_CCITTFAX3, "-2", false},
        FaxCase {"G4FineByDefault", "g4", "", 196, COMPRESSION_CCITTFAX4, "-3", false},
        FaxCase {"G4Normal", "g4", "204x98", 98, COMPRESSION_CCITTFAX4, "-3", false},
        FaxCase {"WorkerG3TwoDFine", "g3-2d", "", 196, COMPRESSION_CCITTFAX3, "-2", true},
        FaxCase {"WorkerG4Normal", "g4", "204x98", 98, COMPRESSION_CCITTFAX4, "-3", true}),
    [](const testing::TestParamInfo<FaxCase>& info) { return std::string(info.param.name); });

// Fax with what it cannot carry: refused with the reason, and no file written.
struct RefusalCase {
    const char* name;
    QMap<QString, QString> env;
    // Empty: through the converter with env only; set: through the worker with these raw fields
    // and env as its environment.
    std::optional<PageFields> job;  // set: through the worker, with these page fields
    const char* document;
    int exit_status;
    const char* reason;
};

PageFields FaxJob(const char* fax, const char* color = "", int x_dpi = 0, int y_dpi = 0)
{
    // Fields follow protocol order: colour, x dpi, y dpi, coding; the defaults give an empty
    // colour and 0 x 0, and an empty colour lets the worker's environment decide, as
    // WorkerGreyFromItsEnvironment shows.
    return {color, std::to_string(x_dpi), std::to_string(y_dpi), fax};
}

class FaxRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(FaxRefusal, SaysWhyAndWritesNothing)
{
    const RefusalCase& c = GetParam();
    TempDir dir;
    const QString input = FixturePath(c.document);
    const QString out = dir.file("fax.tiff");
    const Outcome outcome = c.job ? ConvertWithWorker(*c.job, input, out, c.env)
                                  : ConvertWithConverter(input, out, c.env);
    EXPECT_EQ(outcome.exit_status, c.exit_status);
    // The reason follows the input path in double quotes and a colon, in the same form from the
    // converter and from the worker.
    EXPECT_TRUE(outcome.message.contains("\"" + input + "\": ")) << outcome.message.toStdString();
    EXPECT_TRUE(outcome.message.contains(c.reason)) << outcome.message.toStdString();
    // The output folder stays empty: not even a partial file is left.
    EXPECT_EQ(FolderEntries(dir.path()), QStringList {});
}

// Shared reason texts; each refusal's message must contain one of them.
const char kBlackAndWhite[] = "fax pages are black and white";
const char kFaxResolutions[] = "fax pages are 204x196 (fine) or 204x98 (normal)";
const char kCodings[] = "expected \"g3\", \"g3-2d\" or \"g4\"";

// The long page is refused with kExitRenderFailed instead of kExitBadOption: 500 mm against the
// 364 mm B4 limit comes from the document, not from a setting.
INSTANTIATE_TEST_SUITE_P(
    Choices, FaxRefusal,
    testing::Values(
        RefusalCase {"Colour",
                     {{"QUILLMARK_FAX", "g4"}, {"QUILLMARK_COLOR", "color"}},
                     {},
                     "one_page.docx",
                     kExitBadOption,
                     kBlackAndWhite},
        RefusalCase {"Grey",
                     {{"QUILLMARK_FAX", "g3"}, {"QUILLMARK_COLOR", "gray"}},
                     {},
                     "one_page.docx",
                     kExitBadOption,
                     kBlackAndWhite},
        RefusalCase {"NotAFaxResolution",
                     {{"QUILLMARK_FAX", "g3-2d"}, {"QUILLMARK_RESOLUTION", "200"}},
                     {},
                     "one_page.docx",
                     kExitBadOption,
                     kFaxResolutions},
        RefusalCase {"NotAFaxLineResolution",
                     {{"QUILLMARK_FAX", "g4"}, {"QUILLMARK_RESOLUTION", "204x100"}},
                     {},
                     "one_page.docx",
                     kExitBadOption,
                     kFaxResolutions},
        RefusalCase {"UnknownCoding",
                     {{"QUILLMARK_FAX", "g5"}},
                     {},
                     "one_page.docx",
                     kExitBadOption,
                     kCodings},
        RefusalCase {"PageLongerThanFaxPaper",
                     {{"QUILLMARK_FAX", "g4"}},
                     {},
                     "fax_long_page.rtf",
                     kExitRenderFailed,
                     "500 mm long as a fax page, longer than the 364 mm (B4) fax sends"},
        RefusalCase {"WorkerColour",
                     {},
                     FaxJob("g4", "color"),
                     "one_page.docx",
                     kExitBadOption,
                     kBlackAndWhite},
        RefusalCase {"WorkerGreyFromItsEnvironment",
                     {{"QUILLMARK_COLOR", "gray"}},
                     FaxJob("g3"),
                     "one_page.docx",
                     kExitBadOption,
                     kBlackAndWhite},
        RefusalCase {"WorkerNotAFaxResolution",
                     {},
                     FaxJob("g3", "bw", 300, 300),
                     "one_page.docx",
                     kExitBadOption,
                     kFaxResolutions},
        RefusalCase {
            "WorkerUnknownCoding", {}, FaxJob("fine"), "one_page.docx", kExitBadOption, kCodings},
        RefusalCase {"WorkerPageLongerThanFaxPaper",
                     {},
                     FaxJob("g3"),
                     "fax_long_page.rtf",
                     kExitRenderFailed,
                     "longer than the 364 mm (B4) fax sends"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

}  // namespace
