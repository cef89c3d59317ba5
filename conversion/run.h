#pragma once
// The conversion run behind "Start Saving As TIFF": every listed document, in list order, is
// converted into one TIFF file, beside the document or into the chosen folder.

#include "payloads.h"

#include <QByteArray>
#include <QString>
#include <functional>

class RunClock;
class QLineEdit;
class QRadioButton;
class QTreeWidget;
class TextProgressBar;
struct AppContext;

// What the user chose for the pages of every TIFF of a run (the worker's job fields).
struct OutputChoices {
    QString color; // "color", "gray", "bw"; empty: the worker's default
    int xDpi = 0;  // 0: the worker's default
    int yDpi = 0;
    QString fax;   // "g3", "g3-2d", "g4"; empty: no fax coding
};

// The window's say in a run under way.
struct RunControl {
    bool stop = false;    // end the documents in hand (no half-written TIFF), start no other
    bool closing = false; // ... because the window closes: no closing message
};

// The controls of the main window that the run reads and writes.
struct RunContext {
    QTreeWidget& list;     // ListView1: one row per document, its full path in column 0
    TextProgressBar& bar;  // ProgressBar1
    QLineEdit& text1;      // the output folder for Option1
    QRadioButton& option1; // results into Text1's folder
    QRadioButton& option2; // results beside each document
    bool& conversionBusy;  // true while a run is under way
    AppContext& app;       // dialogs, pointer
    // Where the converter (101) and its library (102) come from: the ones built into the
    // program unless a test brings its own.
    std::function<QByteArray(int id)> payloads = LoadPayload;
    // The pause while documents are with the workers; nullptr: the real 100 ms one.
    RunClock* clock = nullptr;
    OutputChoices choices {};
    RunControl* control = nullptr;  // nullptr: the run cannot be stopped
    // Called with true when the documents start going to the workers, and with false once they
    // are all back, before the closing message.
    std::function<void(bool working)> working {};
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
void RunConversion(const RunContext& context);
