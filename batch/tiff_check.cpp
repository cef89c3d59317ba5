/*
 * Checks that a TIFF reads back whole. It opens the file's descriptor with libtiff and walks every
 * directory without decoding pixels. Errors that libtiff reports through its handler are counted,
 * and any count above zero makes the file not whole, even when the calls themselves succeed. Each
 * page needs strips or tiles lying inside the file's size. Its PageNumber tags must count up from
 * 0 and agree on one total.
 */
#include "tiff_check.h"

#include <QFile>
#include <tiffio.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// libtiff reports damage through its handler, often while still returning a usable value.
int CountError(TIFF*, void* user, const char*, const char*, va_list)
{
    ++*static_cast<int*>(user);
    return 1;
}

int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

bool ExtentsInside(TIFF* tiff, uint64_t fileSize)
{
    const bool tiled = TIFFIsTiled(tiff) != 0;
    const uint32_t pieces = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    uint64_t* offsets = nullptr;
    uint64_t* counts = nullptr;
    if (pieces == 0 ||
        !TIFFGetField(tiff, tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, &offsets) ||
        !TIFFGetField(tiff, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts) ||
        !offsets || !counts)
        return false;
    // The offset is checked against the size first so that the subtraction cannot wrap. In a
    // 1000-byte file, offset 900 with count 200 fails, since 200 > 100.
    for (uint32_t i = 0; i < pieces; ++i)
        if (counts[i] == 0 || offsets[i] > fileSize || counts[i] > fileSize - offsets[i])
            return false;
    return true;
}

}  // namespace

bool TiffReadsBackWhole(const QString& path, QString* note)
{
    // O_NOFOLLOW refuses a symbolic link as the last path component. The fstat check then refuses
    // anything but a non-empty regular file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) {
        ::close(fd);
        return false;
    }
    int errors = 0;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, &CountError, &errors);
    TIFFOpenOptionsSetWarningHandlerExtR(options, &IgnoreWarning, nullptr);
    // "m": no memory mapping, so a file cut short while we read gives errors, not a fault.
    TIFF* tiff = TIFFFdOpenExt(fd, "tiff", "rm", options);
    TIFFOpenOptionsFree(options);
    if (!tiff) {
        ::close(fd);
        return false;
    }
    const auto fileSize = static_cast<uint64_t>(st.st_size);
    bool whole = errors == 0;
    int pages = 0;
    int declared = -1;  // the total the PageNumber tags give
    while (whole) {
        if (!ExtentsInside(tiff, fileSize)) {
            whole = false;
            break;
        }
        const char* description = nullptr;
        if (pages == 0 && note && TIFFGetField(tiff, TIFFTAG_IMAGEDESCRIPTION, &description) &&
            description)
            *note = QString::fromUtf8(description);
        uint16_t index = 0, total = 0;
        if (TIFFGetField(tiff, TIFFTAG_PAGENUMBER, &index, &total)) {
            // Pages tagged 0/3, 1/3 and 2/3 pass. A page whose index is not its position fails,
            // and so does a total that changes between pages.
            if (index != pages || (declared >= 0 && declared != total))
                whole = false;
            declared = total;
        }
        ++pages;
        if (!TIFFReadDirectory(tiff))
            break;
    }
    // Errors raised while later directories were read count too. The declared total must match the
    // pages found, so a file tagged for three pages that holds only two fails.
    whole = whole && errors == 0 && (declared < 0 || declared == pages);
    TIFFClose(tiff);  // closes fd
    return whole;
}
