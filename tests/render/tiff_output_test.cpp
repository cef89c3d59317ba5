// The TIFF file on disk: pages from several encoders land in order with every tag, and a
// failure never leaves a half-written file or destroys an older one.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <csignal>
#include <tuple>

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "failure.h"
#include "page_pipeline.h"
#include "temp_dir.h"
#include "tiff_output_file.h"
#include "worker_pool.h"

namespace {

// Fills every tag the page test reads back: the 204 by 196 resolution, the names and the page
// total all return unchanged from each directory, and the date only has to match the TIFF
// "YYYY:MM:DD HH:MM:SS" shape.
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
    // Black and white alternates with the page's parity: page 5 is all 0xFF and page 6 all 0x00.
    // Other modes repeat the index itself, which fits in a byte for the 24 pages used here.
    const uint8_t fill =
        mode == QM_COLOR_BW ? (index % 2 ? 0xFF : 0x00) : static_cast<uint8_t>(index);
    // Every row is identical, so any row of a decoded page can be compared with a one-row Page of
    // the same width and mode.
    page.rows.assign(qm::RowBytes(width, mode) * height, fill);
    return page;
}

std::string Text(TIFF* tif, ttag_t tag)
{
    const char* value = nullptr;
    // An absent tag or a null string gives "", so a missing tag fails the comparison instead of
    // dereferencing null.
    return TIFFGetField(tif, tag, &value) && value ? value : "";
}

std::vector<QString> FolderEntries(const QString& folder)
{
    std::vector<QString> names;
    // Hidden files are listed so that a named writer's dot-prefixed temporary shows up; folders
    // are not, so the set-up folders in the refusal test never appear.
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        names.push_back(name);
    return names;
}

TEST(TiffOutput, PagesFromSeveralEncodersLandInOrderWithEveryTag)
{
    TempDir dir;
    const std::string path = dir.file("out.tiff").toStdString();
    // Mode and height both cycle on i % 3, so every black-and-white page is also one of the
    // 1030-row pages.
    const int modes[] = {QM_COLOR_RGB, QM_COLOR_GRAY, QM_COLOR_BW};
    const int count = 24;
    {
        qm::TiffOutputFile output(path, Description(count));
        // Several pages are in flight at once. The checks below show that the file still holds
        // them in submission order.
        qm::PagePipeline pipeline(output, 3, 4);
        // Sizes differ, so encoders finish out of order; widths are whole bytes in black and
        // white, whose padding bits carry nothing.
        for (int i = 0; i < count; ++i)
            pipeline.Submit(Page(i, 40 + (i % 5) * 32, 30 + (i % 3) * 500, modes[i % 3]));
        pipeline.Finish();
        // Commit comes after Finish. The enclosing block then destroys the writer, so the file is
        // closed before libtiff opens it.
        output.Commit();
    }
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    // One directory per submitted page: nothing is lost or duplicated.
    ASSERT_EQ(TIFFNumberOfDirectories(tif), count);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        ASSERT_TRUE(TIFFSetDirectory(tif, static_cast<tdir_t>(i)));
        uint32_t width = 0, height = 0, subfile = 0;
        uint16_t page = 0, pages = 0, unit = 0, bits = 0, samples = 0, photometric = 0,
                 compression = 0;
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
        // The page number tag is zero-based, so page i carries i and the total count.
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
            // Bits times 100 plus samples folds both into one check: 803 is 8-bit RGB, 801 is
            // 8-bit gray and 101 is 1-bit single-sample.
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
        // Only row 0 is decoded. Since every row of a page is the same, this checks the
        // compression's round trip for the page's fill byte.
        ASSERT_EQ(TIFFReadScanline(tif, row.data(), 0), 1);
        const qm::PageImage expected = Page(i, static_cast<int>(width), 1, modes[i % 3]);
        EXPECT_EQ(row, expected.rows);
    }
    TIFFClose(tif);
    // Nothing besides the output remains, so no temporary outlives a committed write.
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<QString> {"out.tiff"});
}

// Unnamed: the file has no name until it is complete. Named: the fallback for file systems
// without unnamed files, a hidden name removed on failure.
class TiffOutputUnfinished : public testing::TestWithParam<bool> {};

TEST_P(TiffOutputUnfinished, LeavesTheOlderOneAndNoTemporaryFile)
{
    const bool unnamed = GetParam();
    TempDir dir;
    const QString path = dir.write("out.tiff", "older result");
    {
        qm::TiffOutputFile output(path.toStdString(), Description(2), nullptr, unnamed);
        qm::PagePipeline pipeline(output, 2, 2);
        pipeline.Submit(Page(0, 50, 50, QM_COLOR_RGB));
        pipeline.Finish();
        // While the page is being written, an unnamed temporary is invisible and only the older
        // file counts. The named fallback adds its hidden temporary, making two.
        EXPECT_EQ(FolderEntries(dir.path()).size(), unnamed ? 1u : 2u);
    }  // never committed
    QFile older(path);
    ASSERT_TRUE(older.open(QIODevice::ReadOnly));
    EXPECT_EQ(older.readAll(), "older result");
    // Destroying the writer without Commit removes the named temporary and leaves the older file's
    // bytes and name untouched.
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<QString> {"out.tiff"});
}

INSTANTIATE_TEST_SUITE_P(Files, TiffOutputUnfinished, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                             // Gives the cases readable names: true becomes "unnamed" and false
                             // "named".
                             return std::string(info.param ? "unnamed" : "named");
                         });

TEST(TiffOutput, AKilledWriterLeavesNothingBehind)
{
    TempDir dir;
    const QString path = dir.write("out.tiff", "older result");
    const std::string target = path.toStdString();
    // The write runs in a child so that SIGKILL can stop it with no destructor or cleanup code
    // running.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            qm::TiffOutputFile output(target, Description(2));
            qm::PagePipeline pipeline(output, 1, 2);
            pipeline.Submit(Page(0, 300, 300, QM_COLOR_RGB));
            pipeline.Finish();
            ::raise(SIGKILL);
        } catch (...) {
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    QFile older(path);
    ASSERT_TRUE(older.open(QIODevice::ReadOnly));
    EXPECT_EQ(older.readAll(), "older result");
    // Any temporary left in the folder by the killed writer would appear here beside out.tiff.
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<QString> {"out.tiff"});
}

// Writes a one-page TIFF to `path`.
void WriteOnePage(const std::string& path, bool unnamed)
{
    // No input identity is given, so the check against overwriting the document being converted
    // has nothing to compare.
    qm::TiffOutputFile output(path, Description(1), nullptr, unnamed);
    qm::PagePipeline pipeline(output, 1, 1);
    pipeline.Submit(Page(0, 16, 16, QM_COLOR_GRAY));
    pipeline.Finish();
    output.Commit();
}

int PagesIn(const std::string& path)
{
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    // -1 cannot be a page count, so an unreadable or missing file fails every EXPECT_EQ against 1.
    if (!tif)
        return -1;
    const int pages = TIFFNumberOfDirectories(tif);
    TIFFClose(tif);
    return pages;
}

// Names up to the 255 bytes a file system allows, with and without an older file to replace.
struct LongName {
    // Prefix of the generated test name; the bytes on disk are file_name.
    const char* name;
    std::string file_name;
};

class TiffOutputLongName : public testing::TestWithParam<std::tuple<LongName, bool, bool>> {};

TEST_P(TiffOutputLongName, IsWrittenWhole)
{
    // The three parameters are the name, unnamed rather than named writing, and whether an older
    // file already sits at the path.
    const auto& [long_name, unnamed, older] = GetParam();
    ASSERT_LE(long_name.file_name.size(), 255u);
    TempDir dir;
    // The folder is encoded to local bytes so that the name's byte length, not its letter count,
    // is what reaches the file system.
    const std::string path =
        QFile::encodeName(dir.path()).toStdString() + "/" + long_name.file_name;
    if (older)
        dir.write(QFile::decodeName(long_name.file_name.c_str()), "older result");
    WriteOnePage(path, unnamed);
    EXPECT_EQ(PagesIn(path), 1);
    // Exactly one entry: the output either replaced the older file under the same name or was
    // created, and no temporary remains.
    EXPECT_EQ(FolderEntries(dir.path()).size(), 1u);
}

// The ASCII name is 250 'a's plus ".tiff", 255 bytes. The UTF-8 one starts at 1 byte and grows by
// 2 while under 249, stopping at exactly 249, then "x.tiff" brings it to 255. Combined with the
// two booleans this gives eight cases.
INSTANTIATE_TEST_SUITE_P(
    Names, TiffOutputLongName,
    testing::Combine(
        testing::Values(LongName {"ascii_255", std::string(250, 'a') + ".tiff"},
                        // Two-byte letters, one of them where the temporary name is cut.
                        LongName {"utf8_255",
                                  [] {
                                      std::string n = "a";
                                      while (n.size() < 249)
                                          n += "\xC3\xA9";
                                      return n + "x.tiff";
                                  }()}),
        testing::Bool(), testing::Bool()),
    [](const auto& info) {
        // For example "utf8_255_named_over_older".
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) ? "_unnamed" : "_named") +
               (std::get<2>(info.param) ? "_over_older" : "_new");
    });

TEST(TiffOutput, WorkerPoolFindsTheNamedTemporaryFileOfALongName)
{
    TempDir dir;
    std::string name;
    // Grows by 3 while under 246, stopping at exactly 246; with ".tiff" the name is 251 bytes.
    while (name.size() < 246)
        name += "\xE6\x96\x87";  // three bytes each, so the cut falls inside one
    name += ".tiff";
    const std::string path = QFile::encodeName(dir.path()).toStdString() + "/" + name;
    const QString older = dir.write("other.tiff", "older result");
    qm::TiffOutputFile output(path, Description(1), nullptr, /*unnamed=*/false);
    // Construction alone already creates the named temporary beside other.tiff.
    ASSERT_EQ(FolderEntries(dir.path()).size(), 2u);
    // RemovePartialOutputs gets only the output path and must derive the temporary's name from it,
    // though the name was cut inside a three-byte letter; other.tiff must survive.
    RemovePartialOutputs(QFile::decodeName(path.c_str()));
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<QString> {"other.tiff"});
}

TEST(TiffOutput, AnAbsolutePathNearTheKernelsLimitIsWritten)
{
    TempDir dir;
    // Folders of 200 bytes until the whole absolute path is 4090 bytes, made relative to
    // each other because the kernel refuses such long paths to mkdir only at the very end.
    std::string path = QFile::encodeName(dir.path()).toStdString();
    // A directory descriptor lets each new folder be made and entered by its short relative name,
    // never by the long path.
    int folder = ::open(path.c_str(), O_PATH | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    const std::string leaf = "out.tiff";
    // Each pass adds 201 bytes while the path is under 3880. From a 20-byte root the loop stops at
    // 4040, and the final folder is 4090 - 4040 - 10 = 40 bytes, giving 4040 + 1 + 40 + 1 + 8 =
    // 4090.
    while (path.size() + 1 + 200 + 1 + leaf.size() < 4090) {
        const std::string part(200, 'd');
        ASSERT_EQ(::mkdirat(folder, part.c_str(), 0700), 0);
        // The next folder is opened before the current descriptor is closed, since it is found
        // relative to it.
        const int next = ::openat(folder, part.c_str(), O_PATH | O_DIRECTORY);
        ::close(folder);
        folder = next;
        path += "/" + part;
    }
    const std::string part(4090 - path.size() - 2 - leaf.size(), 'e');
    ASSERT_EQ(::mkdirat(folder, part.c_str(), 0700), 0);
    ::close(folder);
    path += "/" + part + "/" + leaf;
    // At 4090 bytes the path plus its terminator stays within Linux's 4096-byte PATH_MAX.
    ASSERT_EQ(path.size(), 4090u);
    for (bool unnamed : {true, false}) {
        // The second pass replaces the file from the first, so both modes are checked over an
        // existing output at that length.
        WriteOnePage(path, unnamed);
        EXPECT_EQ(PagesIn(path), 1) << (unnamed ? "unnamed" : "named");
    }
}

TEST(TiffOutput, DotDotAfterALinkLeadsOutOfItsTarget)
{
    TempDir dir;
    dir.mkdir("far/away");
    dir.mkdir("d");
    // d/near points to far/away. The kernel resolves "d/near/.." to far, while collapsing ".." in
    // the text would give d.
    ASSERT_EQ(::symlink("../far/away", QFile::encodeName(dir.file("d/near")).constData()), 0);
    WriteOnePage(QFile::encodeName(dir.file("d/near/../out.tiff")).toStdString(), true);
    EXPECT_EQ(PagesIn(QFile::encodeName(dir.file("far/out.tiff")).toStdString()), 1);
    // The writer must not have resolved ".." lexically.
    EXPECT_FALSE(QFileInfo::exists(dir.file("d/out.tiff")));
}

TEST(TiffOutput, BigTiffOnlyWhenThePagesMightPassFourGigabytes)
{
    uint64_t colour_600 = 0, bw_600 = 0, colour_200 = 0;
    // Raw RGB at 5100 by 6600 is 100,980,000 bytes, so 48 pages pass 4 GiB.
    for (int i = 0; i < 48; ++i)  // Letter pages at 600 dpi
        colour_600 += qm::LargestPageBytes(5100, 6600, QM_COLOR_RGB);
    // One bit per pixel is 4,207,500 raw bytes a page, about 421 MB for 100 pages.
    for (int i = 0; i < 100; ++i)
        bw_600 += qm::LargestPageBytes(5100, 6600, QM_COLOR_BW);
    // 1700 by 2200 RGB is 11,220,000 raw bytes, about 3.37 GB for 300 pages, still under 4 GiB.
    for (int i = 0; i < 300; ++i)
        colour_200 += qm::LargestPageBytes(1700, 2200, QM_COLOR_RGB);
    EXPECT_TRUE(qm::NeedsBigTiff(colour_600));
    EXPECT_FALSE(qm::NeedsBigTiff(bw_600));
    EXPECT_FALSE(qm::NeedsBigTiff(colour_200));

    // The choice reaches the file: a BigTIFF header (version 43) that libtiff reads back.
    for (bool big : {false, true}) {
        TempDir dir;
        const std::string path = dir.file("out.tiff").toStdString();
        qm::TiffDescription description = Description(2);
        description.big_tiff = big;
        {
            qm::TiffOutputFile output(path, description);
            qm::PagePipeline pipeline(output, 2, 2);
            pipeline.Submit(Page(0, 40, 40, QM_COLOR_RGB));
            pipeline.Submit(Page(1, 40, 40, QM_COLOR_BW));
            pipeline.Finish();
            output.Commit();
        }
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray header = file.read(4);
        // Bytes 2 and 3 hold the version read little-endian, which assumes an "II" byte-order
        // header: 42 for classic TIFF, 43 for BigTIFF.
        EXPECT_EQ(header[2] | header[3] << 8, big ? 43 : 42);
        EXPECT_EQ(PagesIn(path), 2);
    }
}

// One byte over the 255-byte name limit.
const std::string kNameOf256Bytes(256, 'n');

struct WriteFailure {
    const char* name;
    // Below the test folder, which holds a file "file", a folder "out.tiff.d/out.tiff", a named
    // pipe "fifo", a socket "socket", a folder "sub", and "hard" and "soft", a hard and a
    // symbolic link to "file"; absolute or empty as it stands.
    const char* relative_output;
    // A fragment the failure's message must contain.
    const char* reason;
    bool input_is_file;  // the document being converted is "file"
};

class TiffOutputRefuses : public testing::TestWithParam<WriteFailure> {};

// The output path's type and inode, or 0 when nothing is there.
std::pair<mode_t, ino_t> What(const std::string& path)
{
    struct stat st {};
    // lstat reports a symbolic link itself rather than its target, so replacing the link would be
    // caught.
    if (::lstat(path.c_str(), &st) != 0)
        return {0, 0};
    // Keeping the inode as well as the type catches a path that was replaced by a new file of the
    // same type.
    return {st.st_mode & S_IFMT, st.st_ino};
}

TEST_P(TiffOutputRefuses, WithAReasonAndNothingChanged)
{
    const WriteFailure& c = GetParam();
    TempDir dir;
    const std::string root = QFile::encodeName(dir.path()).toStdString();
    dir.write("file");
    dir.mkdir("out.tiff.d/out.tiff");
    dir.mkdir("sub");
    ASSERT_EQ(::mkfifo((root + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(::link((root + "/file").c_str(), (root + "/hard").c_str()), 0);
    ASSERT_EQ(::symlink("file", (root + "/soft").c_str()), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s/socket", root.c_str());
    // Binding creates the socket's entry in the folder; the descriptor is closed only after the
    // check, but the entry remains.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    const std::string relative = c.relative_output;
    const std::string output =
        relative.empty() || relative[0] == '/' ? relative : root + "/" + relative;
    struct stat file {};
    ASSERT_EQ(::stat((root + "/file").c_str(), &file), 0);
    // A device and inode pair identifies the input however it is reached, so a hard link and a
    // path through ".." both match it.
    const qm::FileId input {file.st_dev, file.st_ino};
    const std::vector<QString> entries = FolderEntries(dir.path());
    const auto before = What(output);
    try {
        // Construction alone must fail; reaching FAIL means the path was accepted.
        qm::TiffOutputFile out(output, Description(1), c.input_is_file ? &input : nullptr);
        FAIL() << "no failure";
    } catch (const qm::Failure& failure) {
        EXPECT_EQ(failure.status(), QM_CANNOT_WRITE);
        EXPECT_NE(std::string(failure.what()).find(c.reason), std::string::npos) << failure.what();
        // The message stays on one line.
        EXPECT_EQ(std::string(failure.what()).find('\n'), std::string::npos);
    }
    ::close(sock);
    // Nothing was created or removed, not even a temporary.
    EXPECT_EQ(FolderEntries(dir.path()), entries);
    // The output path's type and inode are the same as before, so nothing there was replaced.
    EXPECT_EQ(What(output), before);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, TiffOutputRefuses,
    testing::Values(
        WriteFailure {"missing_folder", "missing/out.tiff", "does not exist", false},
        WriteFailure {"through_a_missing_folder", "missing/../out.tiff", "does not exist", false},
        WriteFailure {"folder_is_a_file", "file/out.tiff", "not a folder", false},
        WriteFailure {"folder_in_the_way", "out.tiff.d/out.tiff", "folder of that name", false},
        WriteFailure {"trailing_slash", "out.tiff/", "ends with \"/\"", false},
        WriteFailure {"empty", "", "no output file name", false},
        WriteFailure {"name_too_long", kNameOf256Bytes.c_str(), "too long", false},
        WriteFailure {"named_pipe", "fifo", "named pipe, not a regular file", false},
        WriteFailure {"socket", "socket", "socket, not a regular file", false},
        WriteFailure {"dev_null", "/dev/null", "device, not a regular file", false},
        WriteFailure {"the_input_by_another_path", "sub/../file", "document being converted", true},
        WriteFailure {"the_input_by_a_hard_link", "hard", "document being converted", true},
        WriteFailure {"the_input_by_a_symbolic_link", "soft", "document being converted", true}),
    [](const testing::TestParamInfo<WriteFailure>& info) { return std::string(info.param.name); });

}  // namespace
