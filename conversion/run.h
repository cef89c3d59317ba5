#pragma once
// The conversion run behind "Start Saving As TIFF": every listed document, in list order, is
// converted into one TIFF file, beside the document or into the chosen folder.

#include "payloads.h"

#include <QByteArray>
#include <functional>

class RunClock;
class QLineEdit;
class QRadioButton;
class QTreeWidget;
class TextProgressBar;
struct AppContext;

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
};

inline constexpr const char* kRunProcedure = "Quillmark2021/08/31.Form1.PushButton2_Click";

// The whole run, under the error trap; a second call while one runs does nothing. The
// documents go to warm conversion workers, as many at once as the setting "Workers" says (one
// per core by default), in list order. Shows "Done." at the end, followed by a summary of the
// documents that could not be converted.
void RunConversion(const RunContext& context);
