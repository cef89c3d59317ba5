#pragma once
// The program's busy mark (the window shows it as the hourglass). A long operation holds it
// for as long as it works; the mark stays until the last hold ends, whatever else asks for
// another look meanwhile, so a folder scan that ends in the middle of a run leaves the run's
// mark in place.

class BusyState {
public:
    virtual ~BusyState() = default;

    // True while some hold is in place or the mark is shown.
    virtual bool busy() const = 0;
    // The mark shown again, for whatever came into view since it was first shown.
    virtual void showBusy() = 0;
    // The normal look, unless a hold is still in place.
    virtual void showIdle() = 0;

protected:
    friend class BusyHold;
    virtual void beginHold() = 0;
    // The last hold to end leaves the normal look.
    virtual void endHold() = 0;
};

// Busy from construction to destruction.
class BusyHold {
public:
    explicit BusyHold(BusyState& state) : state_(state) { state_.beginHold(); }
    ~BusyHold() { state_.endHold(); }
    BusyHold(const BusyHold&) = delete;
    BusyHold& operator=(const BusyHold&) = delete;

private:
    BusyState& state_;
};
