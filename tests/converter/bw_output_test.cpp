// Black and white through the real converter: the shipped loan form, whose table borders are
// light blue-grey lines over and beside light shaded cells. The fixed threshold loses every
// border and all shading; the default keeps them, in plain black and white and in fax alike.
#include <gtest/gtest.h>

#include <QMap>
#include <QString>
#include <vector>

#include "converter_process.h"
#include "temp_dir.h"
#include "tiff_reader.h"

namespace {

struct Bw {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    bool Black(uint32_t x, uint32_t y) const
    {
        return (pixels[static_cast<size_t>(y) * width + x] & 0xFF) < 128;
    }
};

Bw ConvertForm(const QMap<QString, QString>& env)
{
    TempDir dir;
    const QString out = dir.file("form.tiff");
    const ConverterRun run = RunConverter(
        {qEnvironmentVariable("QM_SOURCE_DIR") + "/shipped/Samples/Equipment-Loan-Form.doc", out},
        env);
    EXPECT_TRUE(run.finished && run.exit_code == 0) << run.err.toStdString();
    Bw page;
    page.pixels = ReadTiffPixels(out, 0, &page.width, &page.height);
    return page;
}

// Rows holding a black run across at least half the page (a table's border), and black
// pixels that are neither in such a row nor within a few pixels of other black (a screen's dots
// in the shaded cells are one such pixel each or small clusters).
struct Content {
    int border_rows = 0;
    int dotted_rows = 0;  // rows with black every 16 pixels or closer over a stretch of 160
};

Content Look(const Bw& page)
{
    Content content;
    for (uint32_t y = 0; y < page.height; ++y) {
        uint32_t run = 0, longest = 0, last_black = 0, dotted = 0, longest_dotted = 0;
        for (uint32_t x = 0; x < page.width; ++x) {
            const bool black = page.Black(x, y);
            run = black ? run + 1 : 0;
            longest = std::max(longest, run);
            if (black) {
                dotted = x - last_black <= 16 && last_black ? dotted + (x - last_black) : 0;
                last_black = x;
                longest_dotted = std::max(longest_dotted, dotted);
            }
        }
        content.border_rows += longest >= page.width / 2;
        content.dotted_rows += longest < page.width / 2 && longest_dotted >= 160;
    }
    return content;
}

TEST(BlackAndWhite, TheFormKeepsItsBordersAndShadingUnlessTheThresholdIsAskedFor)
{
    const Content threshold =
        Look(ConvertForm({{"QUILLMARK_COLOR", "bw"}, {"QUILLMARK_BW", "threshold"}}));
    EXPECT_LE(threshold.border_rows, 2);  // a dark rule or two, no table
    for (const auto& env : {QMap<QString, QString> {{"QUILLMARK_COLOR", "bw"}},
                            QMap<QString, QString> {{"QUILLMARK_FAX", "g4"}}}) {
        const Content kept = Look(ConvertForm(env));
        // Four tables of label and answer rows: a border above and below every row.
        EXPECT_GE(kept.border_rows, threshold.border_rows + 12) << env.firstKey().toStdString();
        EXPECT_GT(kept.dotted_rows, 50) << env.firstKey().toStdString();
        EXPECT_GT(kept.dotted_rows, threshold.dotted_rows + 50);
    }
}

}  // namespace
