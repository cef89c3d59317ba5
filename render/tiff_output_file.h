#pragma once
// The multi-page TIFF on disk. Pages arrive compressed and in order; the file is written under
// a temporary name in the output folder and renamed into place only when complete, so a failed
// conversion never leaves a half-written TIFF and never destroys an older one.
#include <string>

#include "tiff_encoding.h"

namespace qm {

struct TiffDescription {
    std::string document_name;  // DocumentName of every page
    std::string software;       // Software
    std::string date_time;      // DateTime, "YYYY:MM:DD HH:MM:SS"
    int x_dpi = 200;
    int y_dpi = 200;
    int total_pages = 0;        // second value of PageNumber
};

// "YYYY:MM:DD HH:MM:SS" of the local time now, as TIFF wants it.
std::string TiffDateTimeNow();

class TiffOutputFile {
public:
    // Creates the temporary file; throws Failure(QM_CANNOT_WRITE) saying why it cannot.
    TiffOutputFile(const std::string& final_path, TiffDescription description);
    ~TiffOutputFile();
    TiffOutputFile(const TiffOutputFile&) = delete;
    TiffOutputFile& operator=(const TiffOutputFile&) = delete;

    // Appends one page; throws Failure(QM_CANNOT_WRITE).
    void WritePage(const EncodedPage& page);
    // Flushes to disk and renames into place; throws Failure(QM_CANNOT_WRITE).
    void Commit();

    const std::string& temp_path() const { return temp_path_; }

private:
    [[noreturn]] void Fail(const std::string& what);
    void Discard();

    std::string final_path_;
    std::string temp_path_;
    TiffDescription description_;
    int fd_ = -1;
    int write_errno_ = 0;
    TIFF* tif_ = nullptr;
    bool committed_ = false;

};

// The half-written file of this process, if any, for a watchdog that ends the process early.
void RemovePartialOutput();

}  // namespace qm
