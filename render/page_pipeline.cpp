/*
 * Submit queues pages under mutex_, bounded by count and by pixel bytes. Each worker pops a page,
 * encodes it outside the lock, parks the result in encoded_ keyed by index, then tries to write.
 * WriteReadyPages, under write_mutex_, writes while the page whose index equals written_ is
 * present, so the file follows submission order whichever worker finishes first. The first
 * exception is stored in failure_, stops the workers, and reaches the engine thread at its next
 * Submit, WriteOwnPage or Finish.
 */
#include "page_pipeline.h"

#include <algorithm>
#include <cstdlib>

#include "page_buffers.h"
#include "progress.h"

namespace qm {

int PagePipeline::DefaultEncoders()
{
    // Set by the driver of several conversion workers, which share the cores between them.
    if (const char* set = std::getenv("QUILLMARK_ENCODER_THREADS")) {
        // strtol gives 0 for text that is not a number, so such values, like any outside 1 to 16,
        // fall through to the core count.
        const long threads = std::strtol(set, nullptr, 10);
        if (threads >= 1 && threads <= 16)
            return static_cast<int>(threads);
    }
    // hardware_concurrency may report 0; the clamp turns that into 1 and caps the result at 4.
    const unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cores, 1u, 4u));
}

PagePipeline::PagePipeline(TiffOutputFile& output, int encoders, size_t max_in_flight,
                           uint64_t max_in_flight_bytes)
    : output_(output),
      max_in_flight_(std::max<size_t>(1, max_in_flight)),
      max_in_flight_bytes_(max_in_flight_bytes)
{
    // At least one worker, so a submitted page is always taken.
    for (int i = 0; i < std::max(1, encoders); ++i)
        workers_.emplace_back([this] { Work(); });
}

PagePipeline::~PagePipeline()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Workers check stopping_ before taking a page, so pages still waiting when the destructor
        // runs are never encoded unless Finish returned first.
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

void PagePipeline::RethrowFailure()
{
    if (failure_)
        std::rethrow_exception(failure_);
}

void PagePipeline::Submit(PageImage page)
{
    const uint64_t bytes = page.rows.size();
    std::unique_lock<std::mutex> lock(mutex_);
    // An empty pipeline admits any page: with a 1 GB limit, a 1.5 GB page passes once
    // bytes_in_flight_ is 0 and then travels alone.
    changed_.wait(lock, [this, bytes] {
        return failure_ ||
               (submitted_ - written_ < max_in_flight_ &&
                (bytes_in_flight_ == 0 || bytes_in_flight_ + bytes <= max_in_flight_bytes_));
    });
    RethrowFailure();
    waiting_.push(std::move(page));
    ++submitted_;
    pixel_bytes_.push_back(bytes);
    bytes_in_flight_ += bytes;
    changed_.notify_all();
}

void PagePipeline::WriteOwnPage(const std::function<void(TiffOutputFile&)>& write)
{
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return failure_ || written_ == submitted_; });
        RethrowFailure();
    }
    {
        // Holding the write lock keeps any worker from writing to the file while the caller does.
        std::lock_guard<std::mutex> writing(write_mutex_);
        write(output_);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Counting the caller's page on both sides moves written_ on by one, so the next Submit must
    // carry that index for WriteReadyPages to find it.
    ++submitted_;
    ++written_;
}

void PagePipeline::Finish()
{
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return failure_ || written_ == submitted_; });
    RethrowFailure();
}

void PagePipeline::Work()
{
    for (;;) {
        PageImage page;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || failure_ || !waiting_.empty(); });
            if (stopping_ || failure_)
                return;
            page = std::move(waiting_.front());
            waiting_.pop();
        }
        try {
            EncodedPage encoded = EncodePage(page);
            GivePageBuffer(std::move(page.rows));  // for the next page, before our turn
            {
                std::lock_guard<std::mutex> lock(mutex_);
                encoded_.emplace(encoded.index, std::move(encoded));
            }
            // Any worker may write pages that others encoded; whichever holds write_mutex_ drains
            // every consecutive ready page.
            WriteReadyPages();
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex_);
            // Only the first exception is kept; later ones are dropped.
            if (!failure_)
                failure_ = std::current_exception();
            changed_.notify_all();
            return;
        }
    }
}

void PagePipeline::WriteReadyPages()
{
    std::lock_guard<std::mutex> writing(write_mutex_);
    for (;;) {
        EncodedPage next;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = encoded_.find(static_cast<int>(written_));
            if (it == encoded_.end() || failure_)
                return;
            next = std::move(it->second);
            encoded_.erase(it);
        }
        output_.WritePage(next);  // throws on failure, caught by the worker
        BumpProgress();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++written_;
            // Pages are written in submission order, so the front entry is this page's; releasing
            // its bytes lets a blocked Submit proceed.
            bytes_in_flight_ -= pixel_bytes_.front();
            pixel_bytes_.pop_front();
        }
        changed_.notify_all();
    }
}

}  // namespace qm
