#pragma once
// The pause between two polls of a running child. The real one waits up to the poll interval
// and returns the moment the child ends; tests put in one that runs a long conversion through
// many polls without spending real time.

#include "child_process.h"

inline constexpr int kPollIntervalMs = 100;

class PollClock {
public:
    virtual ~PollClock() = default;
    // Waits up to one poll interval for the child's end while window events run. True when
    // the child has ended.
    virtual bool pause(ChildProcess& child) = 0;
};

class RealPollClock final : public PollClock {
public:
    explicit RealPollClock(int intervalMs = kPollIntervalMs) : interval_(intervalMs) {}
    bool pause(ChildProcess& child) override { return child.waitForEnd(interval_); }

private:
    int interval_;
};
