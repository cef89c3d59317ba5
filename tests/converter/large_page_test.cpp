// A page far larger than memory would hold as one image converts: it is painted in bands, so the
// converter's memory grows with the page's width, not its area.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <tiffio.h>
#include <QFile>

#include "converter_process.h"
#include "temp_dir.h"
#include "tiff_reader.h"

namespace {

struct Finished {
    int status = -1;
    long peak_kb = 0;  // the converter's peak resident memory
};

// Runs the converter as its own child, to read that child's peak memory.
Finished RunMeasured(const QStringList& args, const QMap<QString, QString>& env)
{
    std::vector<std::string> strings {QFile::encodeName(ConverterExe()).toStdString()};
    for (const QString& arg : args)
        strings.push_back(QFile::encodeName(arg).toStdString());
    std::vector<std::string> environment;
    for (const QString& entry : ConverterEnvironment(env).toStringList())
        environment.push_back(entry.toStdString());
    std::vector<char*> argv, envp;
    for (std::string& s : strings)
        argv.push_back(s.data());
    for (std::string& s : environment)
        envp.push_back(s.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);

    Finished finished;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    if (pid < 0)
        return finished;
    int status = 0;
    struct rusage usage {};
    if (::wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status)) {
        finished.status = WEXITSTATUS(status);
        finished.peak_kb = usage.ru_maxrss;
    }
    return finished;
}

TEST(LargePage, TenMetresAt600DpiConvertsInAFractionOfItsArea)
{
    TempDir dir;
    const QString output = dir.file("out.tiff");
    const Finished run = RunMeasured({FixturePath("page_ten_metres_long.rtf"), output},
                                     {{"QUILLMARK_RESOLUTION", "600"}, {"QUILLMARK_COLOR", "bw"}});
    ASSERT_EQ(run.status, 0);

    // 4 x 400 inches: 2400 x 240000 pixels, whose painting would take 2.3 GB.
    const std::vector<TiffPage> pages = ReadTiffPages(output);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].width, 2400u);
    EXPECT_EQ(pages[0].height, 240000u);
    const long painting_kb = 2400L * 240000 * 4 / 1024;
    EXPECT_LT(run.peak_kb, painting_kb / 4) << "peak " << run.peak_kb / 1024 << " MB";
    // The text is at the top and nothing is below it: read strip by strip, black and white
    // (a set bit is black), as the whole page in memory would take what the converter saved.
    TIFF* tif = TIFFOpen(QFile::encodeName(output).constData(), "r");
    ASSERT_NE(tif, nullptr);
    const tmsize_t row_bytes = TIFFScanlineSize(tif);
    std::vector<uint8_t> strip(TIFFStripSize(tif));
    uint32_t rows_per_strip = 0;
    TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
    long first_ink = -1, last_ink = -1;
    for (uint32_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
        const tmsize_t size = TIFFReadEncodedStrip(tif, s, strip.data(), -1);
        ASSERT_GT(size, 0) << "strip " << s;
        for (tmsize_t row = 0; row < size / row_bytes; ++row)
            for (tmsize_t b = 0; b < row_bytes; ++b)
                if (strip[row * row_bytes + b]) {
                    last_ink = static_cast<long>(s) * rows_per_strip + row;
                    if (first_ink < 0)
                        first_ink = last_ink;
                    break;
                }
    }
    TIFFClose(tif);
    EXPECT_GE(first_ink, 300);  // below the half-inch margin
    EXPECT_LT(last_ink, 1200);
}

}  // namespace
