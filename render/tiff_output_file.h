#pragma once
// The multi-page TIFF on disk. Pages arrive compressed and in order; the file is written as an
// unnamed file in the output folder and linked into place only when complete, so a failed or
// killed conversion never leaves a half-written TIFF and never destroys an older one. File
// systems without unnamed files get a hidden temporary name instead, removed on failure.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tiff_encoding.h"

namespace qm {

struct TiffDescription {
    std::string document_name;  // DocumentName of every page
    std::string software;       // Software
    std::string note;           // ImageDescription: how the file was made (output_note.h)
    std::string date_time;      // DateTime, "YYYY:MM:DD HH:MM:SS"
    int x_dpi = 200;
    int y_dpi = 200;
    int total_pages = 0;    // second value of PageNumber
    bool big_tiff = false;  // 64-bit offsets, for files that may pass 4 GiB
};

// The most bytes one page can take in the file: its pixels uncompressed, at a byte per sample
// even in black and white (Group 4 can grow a page to 7 bits per pixel, Deflate adds a little
// per block), and its directory and strip tables.
// LZW and JPEG may take half as much again as the pixels.
uint64_t LargestPageBytes(int width, int height, int color_mode,
                          int compression = QM_COMPRESSION_DEFAULT);

// True when a file of at most this many bytes might not fit the 32-bit offsets of classic TIFF.
bool NeedsBigTiff(uint64_t largest_file_bytes);

// A file as the kernel knows it, to recognise another name of the same file.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
};

// "YYYY:MM:DD HH:MM:SS" of the local time now, as TIFF wants it.
std::string TiffDateTimeNow();

class TiffOutputFile {
public:
    // Opens the output's folder as the path names it and creates the file there; throws
    // Failure(QM_CANNOT_WRITE) saying why it cannot. Refuses a path whose file exists and is
    // not a regular file, or is `input`. `unnamed` false takes the named temporary file that
    // file systems without unnamed files get.
    TiffOutputFile(const std::string& final_path, TiffDescription description,
                   const FileId* input = nullptr, bool unnamed = true);
    ~TiffOutputFile();
    TiffOutputFile(const TiffOutputFile&) = delete;
    TiffOutputFile& operator=(const TiffOutputFile&) = delete;

    // Appends one page; throws Failure(QM_CANNOT_WRITE).
    void WritePage(const EncodedPage& page);

    // Appends one page strip by strip, for a page too large to hold whole: BeginPage with the
    // page's layout (its strips are not looked at), each strip in order, then EndPage. Each
    // throws Failure(QM_CANNOT_WRITE).
    void BeginPage(const EncodedPage& layout);
    void WriteStrip(const std::vector<uint8_t>& strip);
    void EndPage();
    // Flushes to disk and puts the file in place; throws Failure(QM_CANNOT_WRITE).
    void Commit();

private:
    [[noreturn]] void Fail(const std::string& what);
    void Discard();
    void CreateNamed();
    void LinkIntoPlace();

    std::string folder_;     // as given, for messages
    std::string name_;       // the last component of the output path
    std::string temp_name_;  // a named temporary file in the folder, while there is one
    TiffDescription description_;
    int folder_fd_ = -1;
    int fd_ = -1;
    int write_errno_ = 0;
    TIFF* tif_ = nullptr;
    int page_index_ = 0;       // of the page being written
    uint32_t next_strip_ = 0;  // of that page
};

// The half-written file of this process, if it has a name, for a watchdog that ends the
// process early.
void RemovePartialOutput();

}  // namespace qm
