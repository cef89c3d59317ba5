// A page painted in bands is the page painted whole: the engine paints each band of rows as it
// paints that part of the whole page, in every colour mode and at resolutions whose bands are
// one, several or many rows of whole twips.
#include <gtest/gtest.h>
#include <QString>

#include "document.h"
#include "engine.h"
#include "failure.h"
#include "page_bands.h"
#include "temp_dir.h"
#include "tiff_reader.h"

namespace {

struct BandCase {
    const char* name;
    int x_dpi, y_dpi, color_mode;
    uint64_t band_bytes;  // 1: each band is one step of whole twips
    bool letter_identical;
};

const BandCase kCases[] = {
    {"rgb_200_bands_of_5_rows", 200, 200, QM_COLOR_RGB, 1, false},
    {"gray_300_bands_of_about_400_rows", 300, 300, QM_COLOR_GRAY, uint64_t {4} << 20, true},
    {"bw_204x196_bands_of_49_rows", 204, 196, QM_COLOR_BW, 1, true},
};

// One page of the fixture as painted whole and in bands.
struct Comparison {
    uint32_t width = 0, height = 0;
    size_t differing = 0;      // pixels that differ
    size_t ink_unmatched = 0;  // dark pixels of either image with none next to them in the other
};

struct Job {
    QString document;
    TempDir* dir;
    std::string failure;
    std::vector<std::vector<Comparison>> pages;  // per case, per page
};

bool Dark(uint32_t abgr)
{
    return 77u * (abgr & 0xFF) + 150u * (abgr >> 8 & 0xFF) + 29u * (abgr >> 16 & 0xFF) < 128u * 256;
}

// Dark pixels of a with no dark pixel in b at most one pixel away.
size_t InkUnmatched(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int w, int h)
{
    size_t unmatched = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!Dark(a[static_cast<size_t>(y) * w + x]))
                continue;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx) {
                    const int ny = y + dy, nx = x + dx;
                    near = ny >= 0 && ny < h && nx >= 0 && nx < w &&
                           Dark(b[static_cast<size_t>(ny) * w + nx]);
                }
            unmatched += !near;
        }
    return unmatched;
}

Comparison Compare(const QString& whole, const QString& banded, int page)
{
    Comparison c;
    uint32_t width = 0, height = 0;
    const std::vector<uint32_t> a = ReadTiffPixels(whole, page, &c.width, &c.height);
    const std::vector<uint32_t> b = ReadTiffPixels(banded, page, &width, &height);
    if (a.empty() || width != c.width || height != c.height || a.size() != b.size())
        return {};
    for (size_t i = 0; i < a.size(); ++i)
        c.differing += a[i] != b[i];
    c.ink_unmatched = InkUnmatched(a, b, width, height) + InkUnmatched(b, a, width, height);
    return c;
}

int RunCases(void* user)
{
    auto* job = static_cast<Job*>(user);
    try {
        std::unique_ptr<qm_document> document = qm::OpenDocument(job->document.toStdString());
        for (const BandCase& c : kCases) {
            // Black and white by the threshold, which sees one pixel at a time, so that the
            // painting alone is compared: the default method looks at the rows around each
            // pixel, and a band has none beyond its own (render/README.md).
            const qm_image_options options {c.x_dpi, c.y_dpi, c.color_mode, QM_FAX_NONE,
                                            QM_BW_THRESHOLD, QM_COMPRESSION_DEFAULT,
                                            QM_DEFAULT_JPEG_QUALITY};
            const QString whole = job->dir->file(QString(c.name) + "_whole.tiff");
            const QString banded = job->dir->file(QString(c.name) + "_banded.tiff");
            qm::SavePages(*document, 0, 2, whole.toStdString(), options);
            qm::PaintBandLimits() = {0, c.band_bytes};
            qm::SavePages(*document, 0, 2, banded.toStdString(), options);
            qm::PaintBandLimits() = {};
            job->pages.push_back({Compare(whole, banded, 0), Compare(whole, banded, 1)});
        }
    } catch (const qm::Failure& failure) {
        qm::PaintBandLimits() = {};
        job->failure = failure.what();
    }
    return 0;
}

// The Letter page is a whole number of twips per row at every resolution here, so the engine
// paints it at the same scale whole and in bands: pixel for pixel the same, but where a band edge
// cuts its 1.5 pt table border, whose edges the engine puts on whole pixels of each painted
// tile (3 rows of it differ with bands of 5 rows). The A4 page's height is not a whole number
// of twips per row (2338.6 rows at 200 dpi): painted whole it is scaled to its whole rows, in
// bands at the resolution's own scale, 0.02% apart, which puts some lines of text and rules a
// row higher or lower (up to 0.7% of the pixels differ). What the eye sees stays: every dark
// pixel of either image has a dark pixel at most one pixel away in the other.
TEST(BandPainting, TheBandedPageIsTheWholePage)
{
    TempDir dir;
    Job job {qEnvironmentVariable("QM_SOURCE_DIR") + "/tests/converter/fixtures/band_page.rtf",
             &dir,
             {},
             {}};
    qm::Engine::Instance().Run(RunCases, &job);
    ASSERT_EQ(job.failure, "");
    ASSERT_EQ(job.pages.size(), std::size(kCases));
    for (size_t i = 0; i < job.pages.size(); ++i) {
        SCOPED_TRACE(kCases[i].name);
        const Comparison& letter = job.pages[i][0];
        const Comparison& a4 = job.pages[i][1];
        EXPECT_GT(letter.height, 2000u);
        EXPECT_GT(a4.height, 2000u);
        if (kCases[i].letter_identical) {
            EXPECT_EQ(letter.differing, 0u);
        }
        for (const Comparison& page : {letter, a4}) {
            EXPECT_EQ(page.ink_unmatched, 0u);
            EXPECT_LT(page.differing, page.width * page.height / 100);
        }
    }
}

}  // namespace
