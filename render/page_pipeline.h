#pragma once
// Overlaps rendering and encoding: the engine thread submits pages, encoder threads compress
// them side by side, and each finished page is appended to the file in page order. Only a few
// pages are in flight at once, so memory stays flat however long the document is.
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <map>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

#include "page_image.h"
#include "tiff_encoding.h"
#include "tiff_output_file.h"

namespace qm {

class PagePipeline {
public:
    PagePipeline(TiffOutputFile& output, int encoders, size_t max_in_flight);
    ~PagePipeline();
    PagePipeline(const PagePipeline&) = delete;
    PagePipeline& operator=(const PagePipeline&) = delete;

    // Pages must arrive with indexes 0, 1, 2, ... Blocks while too many pages are in flight.
    // Rethrows the first failure of an encoder or of the file.
    void Submit(PageImage page);
    // Waits until every submitted page is in the file; rethrows the first failure.
    void Finish();

    // Encoder threads worth running on this machine.
    static int DefaultEncoders();

private:
    void Work();
    void WriteReadyPages();
    void RethrowFailure();

    TiffOutputFile& output_;
    const size_t max_in_flight_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::queue<PageImage> waiting_;
    std::map<int, EncodedPage> encoded_;
    size_t submitted_ = 0;
    size_t written_ = 0;
    bool stopping_ = false;
    std::exception_ptr failure_;

    std::mutex write_mutex_;  // one writer at a time, pages in order
    std::vector<std::thread> workers_;
};

}  // namespace qm
