#include "page_buffers.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr size_t kMB = size_t {1} << 20;

TEST(PageBuffers, ABufferHandedBackServesTheNextPageThatFitsInIt)
{
    qm::FreePageBuffers();
    std::vector<uint8_t> large = qm::TakePageBuffer(12 * kMB);
    std::vector<uint8_t> small = qm::TakePageBuffer(2 * kMB);
    const uint8_t* large_at = large.data();
    const uint8_t* small_at = small.data();
    qm::GivePageBuffer(std::move(large));
    qm::GivePageBuffer(std::move(small));

    // The smallest that holds the page, and at the size asked for.
    const std::vector<uint8_t> page = qm::TakePageBuffer(kMB);
    EXPECT_EQ(page.data(), small_at);
    EXPECT_EQ(page.size(), kMB);
    const std::vector<uint8_t> next = qm::TakePageBuffer(10 * kMB);
    EXPECT_EQ(next.data(), large_at);
    // None left that holds it: a new one.
    const std::vector<uint8_t> third = qm::TakePageBuffer(5 * kMB);
    EXPECT_NE(third.data(), large_at);
    EXPECT_EQ(third.size(), 5 * kMB);
    qm::FreePageBuffers();
}

TEST(PageBuffers, KeepsBuffersUpToTheBoundAndMakesRoomForLargerOnes)
{
    qm::FreePageBuffers();
    const size_t quarter = qm::kKeptPageBufferBytes / 4;
    std::vector<const uint8_t*> kept;
    for (int i = 0; i < 4; ++i) {
        std::vector<uint8_t> buffer = qm::TakePageBuffer(quarter);
        kept.push_back(buffer.data());
        qm::GivePageBuffer(std::move(buffer));
        // Taken again at once: the same memory each round.
        std::vector<uint8_t> again = qm::TakePageBuffer(quarter);
        EXPECT_EQ(again.data(), kept.back());
        qm::GivePageBuffer(std::move(again));
    }
    // Full: a larger buffer handed back pushes out smaller ones to be kept.
    std::vector<std::vector<uint8_t>> held;
    for (int i = 0; i < 4; ++i)
        held.push_back(qm::TakePageBuffer(quarter));
    for (auto& buffer : held)
        qm::GivePageBuffer(std::move(buffer));
    std::vector<uint8_t> half = qm::TakePageBuffer(2 * quarter + 1);
    const uint8_t* half_at = half.data();
    qm::GivePageBuffer(std::move(half));
    EXPECT_EQ(qm::TakePageBuffer(2 * quarter).data(), half_at);
    qm::FreePageBuffers();
}

}  // namespace
