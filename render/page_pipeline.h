#pragma once
// Overlaps rendering and encoding: the engine thread submits pages, encoder threads compress
// them side by side, and each finished page is appended to the file in page order. Only a few
// pages, of at most about max_in_flight_bytes of pixels together, are in flight at once, so
// memory stays flat however long the document is.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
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
    PagePipeline(TiffOutputFile& output, int encoders, size_t max_in_flight,
                 uint64_t max_in_flight_bytes = kMaxInFlightBytes);
    ~PagePipeline();
    PagePipeline(const PagePipeline&) = delete;
    PagePipeline& operator=(const PagePipeline&) = delete;

    // The pixels of pages in flight together, when there is more than one: a page larger than
    // this waits until the pages before it are written.
    static constexpr uint64_t kMaxInFlightBytes = uint64_t {1} << 30;

    // Pages must arrive with indexes 0, 1, 2, ... Blocks while too many pages, or too many
    // pixels, are in flight. Rethrows the first failure of an encoder or of the file.
    void Submit(PageImage page);
    // Takes the next page's turn for the caller: waits until every submitted page is in the
    // file, then runs write on this thread, which writes the next page itself. Rethrows the
    // first failure, and write's.
    void WriteOwnPage(const std::function<void(TiffOutputFile&)>& write);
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
    const uint64_t max_in_flight_bytes_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::queue<PageImage> waiting_;
    std::map<int, EncodedPage> encoded_;
    size_t submitted_ = 0;
    size_t written_ = 0;
    std::deque<uint64_t> pixel_bytes_;  // of the pages submitted and not yet written, in order
    uint64_t bytes_in_flight_ = 0;
    bool stopping_ = false;
    std::exception_ptr failure_;

    std::mutex write_mutex_;  // one writer at a time, pages in order
    std::vector<std::thread> workers_;
};

}  // namespace qm
