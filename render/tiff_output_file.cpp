/*
 * Writes a multi-page TIFF through libtiff into a file created inside the opened output folder,
 * and gives it its final name only in Commit. The constructor splits the path and opens the folder
 * as a descriptor. It refuses names it cannot use, then creates either an unnamed O_TMPFILE file
 * or, through CreateNamed, a randomly named one. libtiff reaches the descriptor only through the
 * Fd* callbacks, and FdWrite stores errors in write_errno_ for Fail. Pages go through BeginPage,
 * WriteStrip and EndPage. Discard releases everything on failure, and named temporaries are
 * mirrored in lock-free globals for RemovePartialOutput.
 */
#include "tiff_output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>

#include "failure.h"
#include "partial_name.h"

namespace qm {

namespace {

// Names of file systems allow 255 bytes; the kernel's NAME_MAX.
constexpr size_t kNameMax = 255;

// A named temporary file of this process, kept where a watchdog thread can read it without
// locks.
std::atomic<int> gPartialFolder {-1};
// Holds the recorded name with its terminating NUL, so it takes at most kNameMax bytes plus one.
char gPartialName[kNameMax + 1];
std::atomic<bool> gHasPartial {false};

// The name and folder are stored before the flag is set, so a reader that sees gHasPartial true
// also finds both filled in.
void RememberPartial(int folder_fd, const std::string& name)
{
    // A name longer than kNameMax would not fit with its NUL, so it is not recorded.
    if (name.size() > kNameMax)
        return;
    std::memcpy(gPartialName, name.c_str(), name.size() + 1);
    gPartialFolder.store(folder_fd);
    gHasPartial.store(true);
}

// Only lowers the flag; the old name stays in the buffer until the next RememberPartial overwrites
// it.
void ForgetPartial() { gHasPartial.store(false); }

// One random_device, made on the first call, supplies the numbers that make temporary names differ
// between attempts.
unsigned RandomNumber()
{
    static std::random_device random;
    return static_cast<unsigned>(random());
}

// What a non-regular file in the way is, for the message.
std::string KindOf(mode_t mode)
{
    if (S_ISFIFO(mode))
        return "a named pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "a special file";
}

// The handle libtiff hands back to every callback: the descriptor, and where FdWrite records the
// errno. The owner's write_errno_ is that slot. It is allocated in the TIFFClientOpen call and
// freed by FdClose.
struct FdHandle {
    int fd;
    int* error;
};

tsize_t FdRead(thandle_t h, tdata_t buf, tsize_t size)
{
    return ::read(static_cast<FdHandle*>(h)->fd, buf, size);
}

// Loops because write may take fewer bytes than asked. A write returning 0 is recorded as ENOSPC
// so that Fail still has a reason to show. On failure it returns -1 to libtiff, and the cause
// survives in write_errno_.
tsize_t FdWrite(thandle_t h, tdata_t buf, tsize_t size)
{
    auto* f = static_cast<FdHandle*>(h);
    const char* p = static_cast<const char*>(buf);
    tsize_t left = size;
    while (left > 0) {
        const ssize_t n = ::write(f->fd, p, left);
        // Interrupted before anything was written: the same bytes are tried again.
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

// Frees only the handle; the descriptor stays open, because Commit still fsyncs it after TIFFClose
// and Discard closes it.
int FdClose(thandle_t h)
{
    delete static_cast<FdHandle*>(h);
    return 0;
}

// A failed fstat reports size 0.
toff_t FdSize(thandle_t h)
{
    struct stat st {};
    return ::fstat(static_cast<FdHandle*>(h)->fd, &st) == 0 ? st.st_size : 0;
}

// Returning 0 tells libtiff that no mapping is available, so it goes through FdRead.
int FdMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void FdUnmap(thandle_t, tdata_t, toff_t) {}

}  // namespace

// The format yields 19 characters plus the NUL, well within the 32-byte buffer.
std::string TiffDateTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &local);
    return text;
}

// Touches only the atomics and the fixed buffer, so the watchdog can call it without locks.
// unlinkat works relative to the folder descriptor, so the current directory does not matter.
void RemovePartialOutput()
{
    if (gHasPartial.load())
        ::unlinkat(gPartialFolder.load(), gPartialName, 0);
}

// Example: 1000×2000 RGB with LZW gives 2,000,000 pixels and raw 6,000,000, hence 6,000,000 +
// 3,000,000 + 65,536 = 9,065,536. Other compressions give 6,000,000 + 23,437 + 65,536 = 6,088,973.
uint64_t LargestPageBytes(int width, int height, int color_mode, int compression)
{
    const uint64_t samples = color_mode == QM_COLOR_RGB ? 3 : 1;
    // Widened to 64 bits before multiplying, so large sizes cannot overflow int. A zero or
    // negative dimension counts as 1.
    const uint64_t pixels = static_cast<uint64_t>(std::max(width, 1)) * std::max(height, 1);
    const uint64_t raw = pixels * samples;
    // LZW's 12-bit codes can take half as much again on noise; JPEG stays below that.
    if (compression == QM_COMPRESSION_LZW || compression == QM_COMPRESSION_JPEG)
        return raw + raw / 2 + 64 * 1024;
    return raw + raw / 256 + 64 * 1024;
}

// 0xFFFFFFFF is the largest offset that classic TIFF's 32-bit fields hold.
bool NeedsBigTiff(uint64_t largest_file_bytes) { return largest_file_bytes > 0xFFFFFFFFull; }

TiffOutputFile::TiffOutputFile(const std::string& final_path, TiffDescription description,
                               const FileId* input, bool unnamed)
    : description_(std::move(description))
{
    InstallTiffMessageHandlers();
    // The path goes to the kernel as given: its folder is everything before the last "/", so
    // "missing/../x" needs "missing" and a link's ".." leads out of the link's target.
    if (final_path.empty())
        throw Failure(QM_CANNOT_WRITE, "no output file name was given");
    // Caught before splitting, so the name taken after the last slash is never empty.
    if (final_path.back() == '/')
        throw Failure(QM_CANNOT_WRITE, "it ends with \"/\", so it names a folder, not a file");
    const size_t slash = final_path.rfind('/');
    // Examples: "out.tif" gives folder "." and name "out.tif", "/x.tif" gives "/" and "x.tif", and
    // "a/b/c.tif" gives "a/b" and "c.tif".
    folder_ = slash == std::string::npos ? "." : slash == 0 ? "/" : final_path.substr(0, slash);
    name_ = slash == std::string::npos ? final_path : final_path.substr(slash + 1);

    // Everything below works relative to the open folder, so the only limits on the path are
    // the kernel's own.
    folder_fd_ = ::open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd_ < 0) {
        const int error = errno;
        if (error == ENOENT)
            throw Failure(QM_CANNOT_WRITE, "the output folder \"" + folder_ + "\" does not exist");
        if (error == ENOTDIR)
            throw Failure(QM_CANNOT_WRITE, "\"" + folder_ + "\" is not a folder");
        throw Failure(QM_CANNOT_WRITE,
                      "cannot open the output folder \"" + folder_ + "\": " + ErrnoText(error));
    }
    struct stat st {};
    // fstatat with flags 0 follows a symbolic link at the name, so a link pointing at the input is
    // caught through its device and inode. A missing name is the usual case and simply falls
    // through.
    if (::fstatat(folder_fd_, name_.c_str(), &st, 0) == 0) {
        std::string why;
        if (S_ISDIR(st.st_mode))
            why = "a folder of that name is in the way";
        else if (input && st.st_dev == input->device && st.st_ino == input->inode)
            why = "it is the document being converted";
        else if (!S_ISREG(st.st_mode))
            why = "it is " + KindOf(st.st_mode) + ", not a regular file";
        // Discard runs by hand on every throw here, because the destructor does not run when a
        // constructor throws, and folder_fd_ would stay open.
        if (!why.empty()) {
            Discard();
            throw Failure(QM_CANNOT_WRITE, why);
        }
    } else if (errno == ENAMETOOLONG) {
        // Found now rather than after all pages are painted.
        const int error = errno;
        Discard();
        throw Failure(QM_CANNOT_WRITE, ErrnoText(error));
    }

    // An O_TMPFILE file has no name in the folder until LinkIntoPlace, so a killed process leaves
    // nothing behind.
    if (unnamed) {
        fd_ = ::openat(folder_fd_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        // Refused by file systems without unnamed files (and kernels that predate them).
        if (fd_ < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            // errno is saved before Discard, whose close and unlink calls may overwrite it.
            const int error = errno;
            Discard();
            throw Failure(QM_CANNOT_WRITE,
                          "cannot create a file in \"" + folder_ + "\": " + ErrnoText(error));
        }
    }
    // Also reached when O_TMPFILE was refused with one of the tolerated errors, or when unnamed is
    // false.
    if (fd_ < 0)
        CreateNamed();
    // final_path is only the name libtiff gives the file; every read and write goes through the
    // callbacks on fd_. "w8" selects 64-bit BigTIFF offsets.
    tif_ = TIFFClientOpen(final_path.c_str(), description_.big_tiff ? "w8" : "w",
                          new FdHandle {fd_, &write_errno_}, FdRead, FdWrite, FdSeek, FdClose,
                          FdSize, FdMap, FdUnmap);
    if (!tif_)
        Fail("cannot start the TIFF file");
}

// Not WriteFileAtomically: libtiff writes the pages through an open descriptor as they come
// (seeking back to its directories), the unnamed file needs linkat, and the watchdog and the
// worker pool know the named file by its PartialName form.
void TiffOutputFile::CreateNamed()
{
    // O_EXCL makes a name that already exists fail with EEXIST rather than open someone else's
    // file. Up to 100 random names are tried before giving up.
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        temp_name_ = PartialName(name_, RandomNumber());
        fd_ = ::openat(folder_fd_, temp_name_.c_str(),
                       O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd_ < 0) {
            const int error = errno;
            // Cleared so that Discard never unlinks a file of that name that this call did not
            // create.
            temp_name_.clear();
            if (error != EEXIST) {
                Discard();
                throw Failure(QM_CANNOT_WRITE,
                              "cannot create a file in \"" + folder_ + "\": " + ErrnoText(error));
            }
        }
    }
    if (fd_ < 0) {
        Discard();
        throw Failure(QM_CANNOT_WRITE, "cannot create a file in \"" + folder_ + "\"");
    }
    // Recorded so that a watchdog ending the process can still unlink the half-written file.
    RememberPartial(folder_fd_, temp_name_);
}

TiffOutputFile::~TiffOutputFile() { Discard(); }

// Each resource is reset after release, so the constructor's error paths, Fail, Commit and the
// destructor may all call this. TIFFClose comes first because it may still write through fd_. The
// flag drops before the unlink, so the watchdog never acts on a name being removed.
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
    ForgetPartial();
    if (!temp_name_.empty()) {
        ::unlinkat(folder_fd_, temp_name_.c_str(), 0);
        temp_name_.clear();
    }
    if (folder_fd_ >= 0) {
        ::close(folder_fd_);
        folder_fd_ = -1;
    }
}

// When a descriptor call recorded an errno, its text is preferred over LastTiffMessage.
void TiffOutputFile::Fail(const std::string& what)
{
    std::string why = write_errno_ ? ErrnoText(write_errno_) : LastTiffMessage();
    Discard();
    throw Failure(QM_CANNOT_WRITE, what + (why.empty() ? "" : ": " + why));
}

void TiffOutputFile::WritePage(const EncodedPage& page)
{
    BeginPage(page);
    for (const std::vector<uint8_t>& strip : page.strips)
        WriteStrip(strip);
    EndPage();
}

// The && chain stops at the first failed call. The page number and page count are capped at 65535
// because PAGENUMBER holds 16-bit values, so index 70000 is written as 65535.
void TiffOutputFile::BeginPage(const EncodedPage& layout)
{
    // Zero-based; kept for messages, which show it plus one.
    page_index_ = layout.index;
    next_strip_ = 0;
    const auto pages = static_cast<uint16_t>(std::min(description_.total_pages, 65535));
    const bool ok =
        SetImageTags(tif_, layout) && TIFFSetField(tif_, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE) &&
        TIFFSetField(tif_, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(std::min(layout.index, 65535)),
                     pages) &&
        TIFFSetField(tif_, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
        TIFFSetField(tif_, TIFFTAG_XRESOLUTION, static_cast<float>(description_.x_dpi)) &&
        TIFFSetField(tif_, TIFFTAG_YRESOLUTION, static_cast<float>(description_.y_dpi)) &&
        TIFFSetField(tif_, TIFFTAG_SOFTWARE, description_.software.c_str()) &&
        TIFFSetField(tif_, TIFFTAG_IMAGEDESCRIPTION, description_.note.c_str()) &&
        TIFFSetField(tif_, TIFFTAG_DATETIME, description_.date_time.c_str()) &&
        TIFFSetField(tif_, TIFFTAG_DOCUMENTNAME, description_.document_name.c_str());
    if (!ok)
        Fail("cannot write page " + std::to_string(page_index_ + 1));
}

// Strips must come in order after BeginPage: next_strip_ starts at 0 there and grows by one per
// call. The const_cast is there because TIFFWriteRawStrip takes a non-const pointer.
void TiffOutputFile::WriteStrip(const std::vector<uint8_t>& strip)
{
    if (TIFFWriteRawStrip(tif_, next_strip_++, const_cast<uint8_t*>(strip.data()),
                          static_cast<tmsize_t>(strip.size())) < 0)
        Fail("cannot write page " + std::to_string(page_index_ + 1));
}

// Writes the finished page's directory; the next BeginPage then sets up a fresh page.
void TiffOutputFile::EndPage()
{
    if (!TIFFWriteDirectory(tif_))
        Fail("cannot write page " + std::to_string(page_index_ + 1));
}

// TIFFClose writes the last directory through FdWrite, so a failure there shows only in
// write_errno_. The data is fsynced before any name points at it, so the final name never refers
// to unsynced bytes.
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
    // An unnamed file gets linked; it may come back with temp_name_ set when an older output held
    // the name. A named temporary is closed before the rename instead.
    if (temp_name_.empty()) {
        LinkIntoPlace();
    } else {
        if (::close(fd_) != 0) {
            // Reset before Fail, so Discard does not close the descriptor a second time.
            fd_ = -1;
            write_errno_ = errno;
            Fail("cannot finish the file");
        }
        fd_ = -1;
    }
    // renameat replaces any older file at name_ in one step, so that file stays whole until the
    // new one takes its place.
    if (!temp_name_.empty() &&
        ::renameat(folder_fd_, temp_name_.c_str(), folder_fd_, name_.c_str()) != 0) {
        write_errno_ = errno;
        Fail("cannot put the file in place");
    }
    // Clearing temp_name_ stops Discard from unlinking the file now in place; Discard still closes
    // fd_ on the link path, as well as the folder.
    ForgetPartial();
    temp_name_.clear();
    Discard();
}

// Gives the unnamed file its name. A link cannot replace a file, so an older output is replaced
// by linking under a temporary name and renaming that over it: the older file stays whole until
// the new one is.
void TiffOutputFile::LinkIntoPlace()
{
    char self[64];
    // Linking the /proc/self/fd path with AT_SYMLINK_FOLLOW gives the descriptor's unnamed file a
    // name.
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd_);
    if (::linkat(AT_FDCWD, self, folder_fd_, name_.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return;  // temp_name_ stays empty: nothing to rename
    int error = errno;
    // Retries only while the chosen name exists, at most 100 times; any other error ends the loop
    // at once.
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        const std::string name = PartialName(name_, RandomNumber());
        if (::linkat(AT_FDCWD, self, folder_fd_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temp_name_ = name;
            // Recorded so the watchdog can remove the temporary link if the process dies before
            // Commit's rename.
            RememberPartial(folder_fd_, temp_name_);
            return;
        }
        error = errno;
    }
    // Holds either the first error that was not EEXIST or the last EEXIST after 100 attempts.
    write_errno_ = error;
    Fail("cannot put the file in place");
}

}  // namespace qm
