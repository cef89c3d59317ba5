#pragma once
// A counter that grows whenever the work moves on; a watchdog reads it from another thread.
#include <atomic>

namespace qm {

inline std::atomic<unsigned long long>& ProgressCounter()
{
    static std::atomic<unsigned long long> counter {0};
    return counter;
}

inline void BumpProgress() { ProgressCounter().fetch_add(1, std::memory_order_relaxed); }

}  // namespace qm
