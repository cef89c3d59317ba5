// Band planning for pages painted in bands, and the pipeline writing such a page in its turn.
#include <tiffio.h>

#include <gtest/gtest.h>

#include "page_bands.h"
#include "page_pipeline.h"
#include "temp_dir.h"
#include "tiff_output_file.h"

namespace {

// Bands start on whole twips: their rows times 1440 are a multiple of the resolution.
TEST(PageBands, BandsAreWholeTwipStepsOfAboutTheBandSize)
{
    struct Case {
        int width, y_dpi;
        uint64_t band_bytes;
        int step, rows;
    };
    for (const Case& c : {
             Case {23622, 600, qm::kBandBytes, 5, 710},  // 100 cm at 600 dpi: 67 MB a band
             Case {2400, 600, qm::kBandBytes, 5, 6990},
             Case {1728, 196, 1, 49, 49},  // never less than one step
             Case {1000, 599, 1 << 20, 599, 599},
             Case {1000, 72, 40000, 1, 10},
             Case {100000000, 200, qm::kBandBytes, 5, 5},
         }) {
        SCOPED_TRACE(std::to_string(c.width) + " at " + std::to_string(c.y_dpi));
        EXPECT_EQ(qm::BandRowStep(c.y_dpi), c.step);
        EXPECT_EQ(c.step * 1440 % c.y_dpi, 0);
        const int rows = qm::BandRows(c.width, c.y_dpi, c.band_bytes);
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(rows % c.step, 0);
    }
}

TEST(PageBands, SmallestBandSaturates)
{
    EXPECT_EQ(qm::SmallestBandBytes(23622, 600), 23622u * 5 * 4);
    EXPECT_EQ(qm::SmallestBandBytes(UINT64_MAX / 2, 600), UINT64_MAX);
    // The widest page the engine lays out (199,623 inches) is too wide at 200 dpi.
    EXPECT_GT(qm::SmallestBandBytes(39924669, 200), qm::kMaxBandBytes);
}

// Pages from the encoders, a page the caller writes strip by strip in its turn, and pages after
// it, land in order; a page larger than the pipeline's memory still goes through.
TEST(PagePipeline, APageWrittenByTheCallerTakesItsTurn)
{
    TempDir dir;
    const std::string path = dir.file("out.tiff").toStdString();
    qm::TiffDescription description;
    description.total_pages = 5;
    const auto page = [](int index, int width, int height) {
        qm::PageImage image;
        image.index = index;
        image.width = width;
        image.height = height;
        image.color_mode = QM_COLOR_GRAY;
        image.rows.assign(static_cast<size_t>(width) * height, static_cast<uint8_t>(index));
        return image;
    };
    {
        qm::TiffOutputFile output(path, description);
        qm::PagePipeline pipeline(output, 2, 4, 1000);
        pipeline.Submit(page(0, 64, 300));
        pipeline.Submit(page(1, 64, 20));
        pipeline.WriteOwnPage([](qm::TiffOutputFile& file) {
            qm::EncodedPage layout;
            layout.index = 2;
            layout.width = 10;
            layout.height = 7;
            layout.color_mode = QM_COLOR_GRAY;
            layout.rows_per_strip = 3;
            file.BeginPage(layout);
            // Compressed in two runs, as bands come: two whole strips, then the last row.
            const std::vector<uint8_t> rows(70, 2);
            for (int run_rows : {6, 1}) {
                qm::EncodedPage run = layout;
                run.height = run_rows;
                for (const std::vector<uint8_t>& strip : qm::EncodeStrips(run, rows.data()))
                    file.WriteStrip(strip);
            }
            file.EndPage();
        });
        pipeline.Submit(page(3, 64, 40));
        pipeline.Submit(page(4, 64, 5));
        pipeline.Finish();
        output.Commit();
    }
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    ASSERT_EQ(TIFFNumberOfDirectories(tif), 5);
    const uint32_t heights[] = {300, 20, 7, 40, 5};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        ASSERT_TRUE(TIFFSetDirectory(tif, static_cast<tdir_t>(i)));
        uint32_t height = 0;
        uint16_t number = 0, count = 0;
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
        TIFFGetField(tif, TIFFTAG_PAGENUMBER, &number, &count);
        EXPECT_EQ(height, heights[i]);
        EXPECT_EQ(number, i);
        std::vector<uint8_t> row(TIFFScanlineSize(tif));
        for (uint32_t y = 0; y < height; ++y) {
            ASSERT_EQ(TIFFReadScanline(tif, row.data(), y), 1);
            ASSERT_EQ(row, std::vector<uint8_t>(row.size(), static_cast<uint8_t>(i))) << y;
        }
    }
    TIFFClose(tif);
}

}  // namespace
