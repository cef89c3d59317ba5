#include "tiff_output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <random>

#include "failure.h"

namespace qm {

namespace {

// The temporary name, kept where a watchdog thread can read it without locks.
char gPartialPath[4096];
std::atomic<bool> gHasPartial {false};

void RememberPartial(const std::string& path)
{
    if (path.size() >= sizeof gPartialPath)
        return;
    std::memcpy(gPartialPath, path.c_str(), path.size() + 1);
    gHasPartial.store(true);
}

void ForgetPartial() { gHasPartial.store(false); }

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct FdHandle {
    int fd;
    int* error;
};

tsize_t FdRead(thandle_t h, tdata_t buf, tsize_t size)
{
    return ::read(static_cast<FdHandle*>(h)->fd, buf, size);
}

tsize_t FdWrite(thandle_t h, tdata_t buf, tsize_t size)
{
    auto* f = static_cast<FdHandle*>(h);
    const char* p = static_cast<const char*>(buf);
    tsize_t left = size;
    while (left > 0) {
        const ssize_t n = ::write(f->fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *f->error = n < 0 ? errno : ENOSPC;
            return -1;
        }
        p += n;
        left -= n;
    }
    return size;
}

toff_t FdSeek(thandle_t h, toff_t off, int whence)
{
    return ::lseek(static_cast<FdHandle*>(h)->fd, static_cast<off_t>(off), whence);
}

int FdClose(thandle_t h)
{
    delete static_cast<FdHandle*>(h);
    return 0;
}

toff_t FdSize(thandle_t h)
{
    struct stat st {};
    return ::fstat(static_cast<FdHandle*>(h)->fd, &st) == 0 ? st.st_size : 0;
}

int FdMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void FdUnmap(thandle_t, tdata_t, toff_t) {}

}  // namespace

std::string TiffDateTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &local);
    return text;
}

void RemovePartialOutput()
{
    if (gHasPartial.load())
        ::unlink(gPartialPath);
}

TiffOutputFile::TiffOutputFile(const std::string& final_path, TiffDescription description)
    : final_path_(final_path), description_(std::move(description))
{
    InstallTiffMessageHandlers();
    const std::string folder = FolderOf(final_path);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        throw Failure(QM_CANNOT_WRITE, "the output folder \"" + folder + "\" does not exist");
    if (!S_ISDIR(st.st_mode))
        throw Failure(QM_CANNOT_WRITE, "\"" + folder + "\" is not a folder");
    if (::stat(final_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        throw Failure(QM_CANNOT_WRITE, "a folder of that name is in the way");

    std::random_device random;
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
        temp_path_ = folder + "/." + NameOf(final_path) + "." + suffix + ".part";
        fd_ = ::open(temp_path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                     0666);
        if (fd_ < 0 && errno != EEXIST)
            throw Failure(QM_CANNOT_WRITE, "cannot create a file in \"" + folder +
                                               "\": " + ErrnoText(errno));
    }
    if (fd_ < 0)
        throw Failure(QM_CANNOT_WRITE, "cannot create a file in \"" + folder + "\"");
    RememberPartial(temp_path_);
    tif_ = TIFFClientOpen(temp_path_.c_str(), "w", new FdHandle {fd_, &write_errno_}, FdRead,
                          FdWrite, FdSeek, FdClose, FdSize, FdMap, FdUnmap);
    if (!tif_)
        Fail("cannot start the TIFF file");
}

TiffOutputFile::~TiffOutputFile()
{
    if (!committed_)
        Discard();
}

void TiffOutputFile::Discard()
{
    if (tif_) {
        TIFFClose(tif_);
        tif_ = nullptr;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_path_.empty())
        ::unlink(temp_path_.c_str());
    ForgetPartial();
}

void TiffOutputFile::Fail(const std::string& what)
{
    std::string why = write_errno_ ? ErrnoText(write_errno_) : LastTiffMessage();
    Discard();
    throw Failure(QM_CANNOT_WRITE, what + (why.empty() ? "" : ": " + why));
}

void TiffOutputFile::WritePage(const EncodedPage& page)
{
    const auto pages = static_cast<uint16_t>(std::min(description_.total_pages, 65535));
    bool ok =
        SetImageTags(tif_, page.width, page.height, page.color_mode, page.rows_per_strip) &&
        TIFFSetField(tif_, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE) &&
        TIFFSetField(tif_, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(std::min(page.index, 65535)),
                     pages) &&
        TIFFSetField(tif_, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
        TIFFSetField(tif_, TIFFTAG_XRESOLUTION, static_cast<float>(description_.x_dpi)) &&
        TIFFSetField(tif_, TIFFTAG_YRESOLUTION, static_cast<float>(description_.y_dpi)) &&
        TIFFSetField(tif_, TIFFTAG_SOFTWARE, description_.software.c_str()) &&
        TIFFSetField(tif_, TIFFTAG_DATETIME, description_.date_time.c_str()) &&
        TIFFSetField(tif_, TIFFTAG_DOCUMENTNAME, description_.document_name.c_str());
    for (size_t s = 0; ok && s < page.strips.size(); ++s)
        ok = TIFFWriteRawStrip(tif_, static_cast<uint32_t>(s),
                               const_cast<uint8_t*>(page.strips[s].data()),
                               static_cast<tmsize_t>(page.strips[s].size())) >= 0;
    ok = ok && TIFFWriteDirectory(tif_);
    if (!ok)
        Fail("cannot write page " + std::to_string(page.index + 1));
}

void TiffOutputFile::Commit()
{
    TIFFClose(tif_);
    tif_ = nullptr;
    const bool flushed = write_errno_ == 0;
    if (!flushed)
        Fail("cannot finish the file");
    if (::fsync(fd_) != 0) {
        write_errno_ = errno;
        Fail("cannot finish the file");
    }
    if (::close(fd_) != 0) {
        fd_ = -1;
        write_errno_ = errno;
        Fail("cannot finish the file");
    }
    fd_ = -1;
    if (::rename(temp_path_.c_str(), final_path_.c_str()) != 0) {
        write_errno_ = errno;
        Fail("cannot put the file in place");
    }
    committed_ = true;
    ForgetPartial();
}

}  // namespace qm
