// The compressions a page may be written with: which suit which pages, their names, and files
// that libtiff, tiffinfo, tiffcp and ImageMagick read back as written.
#include <gtest/gtest.h>
#include <tiffio.h>
#include <QProcess>

#include <cstdlib>

#include "compression_choice.h"
#include "page_pipeline.h"
#include "temp_dir.h"
#include "tiff_output_file.h"

namespace {

// Text-like rows: white paper with dark marks and a grey ramp, so every codec has work.
qm::PageImage Page(int mode, int compression, int quality = QM_DEFAULT_JPEG_QUALITY)
{
    // Builds a 120 × 70 page in the given colour mode. Ink falls on cells 6 pixels wide and 10
    // rows high where (x / 6 + y / 10) % 3 == 0, so x 0–5, y 0–9 is ink and x 6–11 of those rows
    // is not. Paper fades from 255 at x 0 to 255 − 59 = 196 at x 119.
    qm::PageImage page;
    page.width = 120;
    page.height = 70;
    page.color_mode = mode;
    page.compression = compression;
    page.jpeg_quality = quality;
    // Rows start all zero, so on black-and-white pages paper bits stay clear and only ink bits are
    // set below.
    page.rows.assign(qm::RowBytes(page.width, mode) * page.height, 0);
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
            const bool ink = (x / 6 + y / 10) % 3 == 0;
            const uint8_t level = ink ? 20 : static_cast<uint8_t>(255 - x / 2);
            uint8_t* row = page.rows.data() + y * qm::RowBytes(page.width, mode);
            if (mode == QM_COLOR_BW) {
                // Pixels pack eight to a byte, most significant bit first: x 9 sets 0x40 in byte
                // 1.
                if (ink)
                    row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            } else if (mode == QM_COLOR_GRAY) {
                row[x] = level;
            } else {
                // Red and blue carry the level, while green is level / 2 + 100, so 20 becomes 110
                // and 255 becomes 227. Green thus differs from the others, and a conversion that
                // mixes channels shows up.
                row[3 * x] = level;
                row[3 * x + 1] = static_cast<uint8_t>(level / 2 + 100);
                row[3 * x + 2] = level;
            }
        }
    return page;
}

// Runs a program and waits up to 60 seconds, then returns its standard output and error together.
// status gets the exit code, or -1 when the program did not exit normally.
QString RunTool(const QString& program, const QStringList& args, int* status)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    *status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

// How one compression choice must come out in the written file: the tags libtiff reads back, and
// how far its pixels may stray.
struct WrittenCase {
    const char* name;
    int mode;
    int compression;
    uint16_t tag;          // the file's Compression
    uint16_t photometric;  // the file's PhotometricInterpretation
    double tolerance;      // mean difference of a sample read back (JPEG loses a little)
};

TEST(Compression, EveryChoiceReadsBackInEveryReader)
{
    // Default picks Deflate for colour and G4 for black and white. Colour JPEG is stored as YCbCr
    // and grey JPEG stays min-is-black, while every black-and-white page is min-is-white. Only the
    // JPEG rows have a non-zero tolerance.
    const WrittenCase cases[] = {
        {"colour default", QM_COLOR_RGB, QM_COMPRESSION_DEFAULT, COMPRESSION_ADOBE_DEFLATE,
         PHOTOMETRIC_RGB, 0},
        {"colour lzw", QM_COLOR_RGB, QM_COMPRESSION_LZW, COMPRESSION_LZW, PHOTOMETRIC_RGB, 0},
        {"colour jpeg", QM_COLOR_RGB, QM_COMPRESSION_JPEG, COMPRESSION_JPEG, PHOTOMETRIC_YCBCR,
         8},
        {"colour packbits", QM_COLOR_RGB, QM_COMPRESSION_PACKBITS, COMPRESSION_PACKBITS,
         PHOTOMETRIC_RGB, 0},
        {"colour none", QM_COLOR_RGB, QM_COMPRESSION_NONE, COMPRESSION_NONE, PHOTOMETRIC_RGB, 0},
        {"grey deflate", QM_COLOR_GRAY, QM_COMPRESSION_DEFLATE, COMPRESSION_ADOBE_DEFLATE,
         PHOTOMETRIC_MINISBLACK, 0},
        {"grey jpeg", QM_COLOR_GRAY, QM_COMPRESSION_JPEG, COMPRESSION_JPEG,
         PHOTOMETRIC_MINISBLACK, 8},
        {"grey lzw", QM_COLOR_GRAY, QM_COMPRESSION_LZW, COMPRESSION_LZW, PHOTOMETRIC_MINISBLACK,
         0},
        {"bw default", QM_COLOR_BW, QM_COMPRESSION_DEFAULT, COMPRESSION_CCITTFAX4,
         PHOTOMETRIC_MINISWHITE, 0},
        {"bw g3", QM_COLOR_BW, QM_COMPRESSION_G3, COMPRESSION_CCITTFAX3, PHOTOMETRIC_MINISWHITE,
         0},
        {"bw lzw", QM_COLOR_BW, QM_COMPRESSION_LZW, COMPRESSION_LZW, PHOTOMETRIC_MINISWHITE, 0},
        {"bw none", QM_COLOR_BW, QM_COMPRESSION_NONE, COMPRESSION_NONE, PHOTOMETRIC_MINISWHITE,
         0},
    };
    for (const WrittenCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Each case gets a fresh folder, so a file left by an earlier case cannot be read in its
        // place.
        const std::string path = dir.file("out.tiff").toStdString();
        qm::TiffDescription description;
        // Two pages are written, so the readers below must find a second page as well.
        description.total_pages = 2;
        {
            // Output and pipeline live in this block, so both are destroyed, and the file
            // released, before libtiff opens it.
            qm::TiffOutputFile output(path, description);
            qm::PagePipeline pipeline(output, 2, 3);
            for (int i = 0; i < 2; ++i) {
                // Quality 95 overrides the page's default, as the comment on reading below relies
                // on.
                qm::PageImage page = Page(c.mode, c.compression, 95);
                page.index = i;
                pipeline.Submit(std::move(page));
            }
            pipeline.Finish();
            output.Commit();
        }
        // libtiff opens on the first directory, so the tags and pixels checked are page 0's.
        TIFF* tif = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(tif, nullptr);
        uint16_t tag = 0, photometric = 0;
        TIFFGetField(tif, TIFFTAG_COMPRESSION, &tag);
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
        EXPECT_EQ(tag, c.tag);
        EXPECT_EQ(photometric, c.photometric);
        // Read as RGBA whatever the layout: libtiff's own conversion, as viewers do. JPEG is
        // written at quality 95 here, where a wrong colour conversion would still show.
        const qm::PageImage expected = Page(QM_COLOR_RGB, QM_COMPRESSION_DEFAULT);
        std::vector<uint32_t> rgba(120 * 70);
        ASSERT_TRUE(TIFFReadRGBAImageOriented(tif, 120, 70, rgba.data(), ORIENTATION_TOPLEFT, 0));
        int worst = 0;
        double sum = 0;
        for (int y = 0; y < 70; ++y)
            for (int x = 0; x < 120; ++x) {
                const uint32_t p = rgba[y * 120 + x];
                // Colour rows here are 3 × 120 = 360 bytes each, three bytes a pixel.
                const uint8_t* want = expected.rows.data() + y * 360 + 3 * x;
                // Paper levels run from 255 down to 196, so a red byte of 20 can only be ink.
                const bool ink = want[0] == 20;
                const int r = static_cast<int>(TIFFGetR(p)), g = static_cast<int>(TIFFGetG(p)),
                          b = static_cast<int>(TIFFGetB(p));
                int off;
                // Black and white compares red with 0 for ink and 255 for paper; colour takes the
                // worst of the three channel differences.
                if (c.mode == QM_COLOR_BW)
                    off = std::abs(r - (ink ? 0 : 255));
                else if (c.mode == QM_COLOR_GRAY)
                    off = std::abs(r - want[0]);
                else
                    off = std::max({std::abs(r - want[0]), std::abs(g - want[1]),
                                    std::abs(b - want[2])});
                worst = std::max(worst, off);
                sum += off;
            }
        // Lossless codecs must match in every pixel. JPEG is held only to a mean over 120 × 70 =
        // 8400 pixels, so a tolerance of 8 allows a summed difference up to 67,200.
        if (c.tolerance == 0) {
            EXPECT_EQ(worst, 0);
        }
        EXPECT_LE(sum / (120 * 70), c.tolerance);
        TIFFClose(tif);

        int status = -1;
        // tiffinfo -D reads the image data as well as the tags. "rror" catches both "Error" and
        // "error" in its output.
        const QString info = RunTool("tiffinfo", {"-D", dir.file("out.tiff")}, &status);
        EXPECT_EQ(status, 0) << info.toStdString();
        EXPECT_FALSE(info.contains("rror")) << info.toStdString();
        // tiffcp must read and rewrite the file without failing; the copy is not examined further.
        const QString copy = RunTool("tiffcp", {dir.file("out.tiff"), dir.file("copy.tiff")}, &status);
        EXPECT_EQ(status, 0) << copy.toStdString();
        const QString identify = RunTool("identify", {dir.file("out.tiff")}, &status);
        EXPECT_EQ(status, 0) << identify.toStdString();
        // identify lists one line per page, so the two pages give two "TIFF 120x70" matches.
        EXPECT_EQ(identify.count("TIFF 120x70"), 2) << identify.toStdString();
    }
}

TEST(Compression, ChoicesThatDoNotSuitThePageAreRefusedWithAReason)
{
    // The problem text is compared as text, so an empty answer means the choice is allowed.
    struct Case {
        int mode, fax, compression;
        const char* says;  // empty: allowed
    };
    // A fax page passes with the default compression but is refused when a compression is also
    // named. A number outside the known choices is quoted in its refusal.
    for (const Case& c : {
             Case {QM_COLOR_RGB, QM_FAX_NONE, QM_COMPRESSION_JPEG, ""},
             Case {QM_COLOR_GRAY, QM_FAX_NONE, QM_COMPRESSION_PACKBITS, ""},
             Case {QM_COLOR_BW, QM_FAX_NONE, QM_COMPRESSION_G3, ""},
             Case {QM_COLOR_BW, QM_FAX_NONE, QM_COMPRESSION_LZW, ""},
             Case {QM_COLOR_BW, QM_FAX_G4, QM_COMPRESSION_DEFAULT, ""},
             Case {QM_COLOR_BW, QM_FAX_NONE, QM_COMPRESSION_JPEG,
                   "jpeg is for colour and grey pages; black and white takes g4, g3, lzw or none"},
             Case {QM_COLOR_BW, QM_FAX_NONE, QM_COMPRESSION_DEFLATE,
                   "deflate is for colour and grey pages; black and white takes g4, g3, lzw or "
                   "none"},
             Case {QM_COLOR_RGB, QM_FAX_NONE, QM_COMPRESSION_G4,
                   "g4 is for black and white pages; colour and grey take deflate, lzw, jpeg, "
                   "packbits or none"},
             Case {QM_COLOR_BW, QM_FAX_G3, QM_COMPRESSION_G4,
                   "a fax page is compressed by its fax coding; leave the compression out"},
             Case {QM_COLOR_RGB, QM_FAX_NONE, 99, "unknown compression 99"},
         })
        EXPECT_EQ(qm::CompressionProblem(c.mode, c.fax, c.compression), c.says)
            << c.mode << " " << c.compression;
}

TEST(Compression, NamesReadAndWrittenAlike)
{
    // Each name must parse and be written back unchanged, including the quality suffix of
    // "jpeg:80".
    std::string error;
    for (const char* name : {"deflate", "lzw", "jpeg", "jpeg:80", "packbits", "none", "g4", "g3"}) {
        const auto choice = qm::ParseCompression(name, &error);
        ASSERT_TRUE(choice) << name << ": " << error;
        EXPECT_EQ(qm::CompressionName(*choice), name);
    }
    // Upper-case JPEG is read too, and 100 is an accepted quality.
    EXPECT_EQ(qm::ParseCompression("JPEG:100", &error)->jpeg_quality, 100);
    // Quality 75 is written back as plain "jpeg", while 80 kept its suffix above.
    EXPECT_EQ(qm::CompressionName(*qm::ParseCompression("jpeg:75", &error)), "jpeg");
    // Refused here: an unknown name, an empty one, qualities 0 and 101, a missing or non-numeric
    // quality, and a quality on a codec other than JPEG. Each error must quote the bad name in
    // double quotes, so the empty name shows as a pair of quotes.
    for (const char* bad : {"zip", "", "jpeg:0", "jpeg:101", "jpeg:", "jpeg:8x", "lzw:5"}) {
        EXPECT_FALSE(qm::ParseCompression(bad, &error)) << bad;
        EXPECT_NE(error.find('"' + std::string(bad) + '"'), std::string::npos) << error;
    }
}

}  // namespace
