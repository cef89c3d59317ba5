/*
 * Keeps a process-wide pool of returned pixel vectors behind one mutex. gKeptBytes is the sum of
 * their capacities, not sizes: GivePageBuffer keeps it at or below kKeptPageBufferBytes, and
 * TakePageBuffer lowers it when it hands one out.
 */
#include "page_buffers.h"

#include <algorithm>
#include <mutex>

namespace qm {

namespace {

std::mutex gMutex;
std::vector<std::vector<uint8_t>> gKept;
size_t gKeptBytes = 0;

}  // namespace

std::vector<uint8_t> TakePageBuffer(size_t bytes)
{
    std::vector<uint8_t> buffer;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        // The smallest kept buffer that holds the page, so large ones stay for large pages.
        auto best = gKept.end();
        for (auto it = gKept.begin(); it != gKept.end(); ++it)
            if (it->capacity() >= bytes &&
                (best == gKept.end() || it->capacity() < best->capacity()))
                best = it;
        if (best != gKept.end()) {
            gKeptBytes -= best->capacity();
            buffer = std::move(*best);
            gKept.erase(best);
        }
    }
    // With no kept buffer large enough, this allocates fresh; a reused, larger buffer keeps its
    // capacity, which is what it counts for when given back.
    buffer.resize(bytes);
    return buffer;
}

void GivePageBuffer(std::vector<uint8_t> buffer)
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (buffer.capacity() == 0)
        return;
    if (gKeptBytes + buffer.capacity() > kKeptPageBufferBytes) {
        // Room for it by freeing smaller buffers kept, unless it is the largest.
        std::sort(gKept.begin(), gKept.end(),
                  [](const auto& a, const auto& b) { return a.capacity() < b.capacity(); });
        while (!gKept.empty() && gKeptBytes + buffer.capacity() > kKeptPageBufferBytes &&
               gKept.front().capacity() < buffer.capacity()) {
            gKeptBytes -= gKept.front().capacity();
            gKept.erase(gKept.begin());
        }
        // Still no room: the incoming buffer is dropped and freed when the parameter leaves scope.
        if (gKeptBytes + buffer.capacity() > kKeptPageBufferBytes)
            return;
    }
    gKeptBytes += buffer.capacity();
    gKept.push_back(std::move(buffer));
}

void FreePageBuffers()
{
    std::lock_guard<std::mutex> lock(gMutex);
    gKept.clear();
    gKeptBytes = 0;
}

}  // namespace qm
