#pragma once
// The conversion run behind "Start Saving As TIFF": every listed document, in list order, is
// converted into one TIFF file, beside the document or into the chosen folder.

#include "payloads.h"
#include "progress_view.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

class BusyState;
class Prompts;
class RunClock;
class Settings;

// What the user chose for the pages of every TIFF of a run (the worker's job fields).
struct OutputChoices {
    QString color;  // "color", "gray", "bw"; empty: the worker's default
    int xDpi = 0;   // 0: the worker's default
    int yDpi = 0;
    QString fax;  // "g3", "g3-2d", "g4"; empty: no fax coding
    QString bw;   // one bit a pixel: "auto", "threshold", "dither"; empty: the worker's default
};

// Where the TIFFs of a run go.
struct OutputPlace {
    enum class Where {
        Nowhere,          // no save option selected (only hand-edited settings get there)
        IntoFolder,       // all into `folder`
        BesideDocuments,  // each beside its document
    };
    Where where = Where::Nowhere;
    // The chosen folder as the user typed it ("~" is the home folder), whatever `where` says.
    QString folder;
};

// The window's say in a run under way.
struct RunControl {
    bool stop = false;     // end the documents in hand (no half-written TIFF), start no other
    bool closing = false;  // ... because the window closes: no closing message
};

// What a run reads and shows while it goes. The list is read as the run goes: rows added
// meanwhile are converted by it too (the count grows), moved rows are converted in their new
// order. The save option is read once, at Start.
class RunView : public ProgressView {
public:
    // The documents listed now, in list order.
    virtual int documentCount() const = 0;
    // The path of the document at `index` (from 0); nullopt when no such row is left.
    virtual std::optional<QString> documentAt(int index) const = 0;
    virtual OutputPlace outputPlace() const = 0;

    // True while a run is under way; a second run is refused meanwhile.
    virtual bool conversionBusy() const = 0;
    virtual void setConversionBusy(bool busy) = 0;
    // The busy mark, held from the preparation of the workers until the documents are back.
    virtual BusyState& busyState() = 0;
    // True when the documents start going to the workers, false once they are all back,
    // before the closing message.
    virtual void setWorking(bool /*working*/) {}
    // The refusals, the error reports and the closing message.
    virtual Prompts& prompts() = 0;
    // What became of the document `input`, which stood at `index` (from 0) when the run took
    // it: "converted", "converted as NAME (2).tiff", "failed: REASON", "not converted
    // (stopped)". Told for every document just before the closing message.
    virtual void showOutcome(int /*index*/, const QString& /*input*/, const QString& /*outcome*/)
    {}
};

// What a run needs besides its view.
struct RunParts {
    Settings& settings;  // "Workers" and "FailureReport"
    OutputChoices choices {};
    // Where the document library (102) and the worker (103) come from: the ones built into
    // the program unless a test brings its own.
    std::function<QByteArray(int id)> payloads = LoadPayload;
    // The pause while documents are with the workers; nullptr: the real 100 ms one.
    RunClock* clock = nullptr;
    RunControl* control = nullptr;  // nullptr: the run cannot be stopped
};

inline constexpr const char* kRunProcedure = "Quillmark2021/08/31.Form1.PushButton2_Click";

// The whole run, under the error trap; a second call while one runs does nothing. The
// documents go to warm conversion workers, as many at once as the setting "Workers" says (one
// per core by default), in list order. Two documents that would make one TIFF both keep
// theirs ("NAME (2).tiff"). Shows "Done." at the end (or "Stopped."), followed by a summary of
// the documents that could not be converted or got a new name; every one of them is in the
// message's details, and in a report file beside the results when the setting
// "FailureReport" asks for it. When every TIFF went into the one chosen folder, the message
// offers to open it.
void RunConversion(RunView& view, const RunParts& parts);
