#pragma once
// The main window's controls as the conversion run sees them: the document list, the output
// folder and the save options it reads as it goes, the progress bar, the busy mark and the
// dialogs.

#include "run.h"

#include <functional>

class MousePointer;
class QLineEdit;
class QRadioButton;
class QTreeWidget;
class TextProgressBar;

struct RunControls {
    QTreeWidget& list;      // ListView1: one row per document, its full path in column 0
    TextProgressBar& bar;   // ProgressBar1
    QLineEdit& text1;       // the output folder for Option1
    QRadioButton& option1;  // results into Text1's folder
    QRadioButton& option2;  // results beside each document
    bool& conversionBusy;   // true while a run is under way
    MousePointer& pointer;
    Prompts& prompts;
    // The buttons that cannot act while the documents are with the workers; none by default.
    std::function<void(bool working)> working {};
};

class ControlsRunView final : public RunView {
public:
    explicit ControlsRunView(RunControls controls) : c_(std::move(controls)) {}

    int documentCount() const override;
    std::optional<QString> documentAt(int index) const override;
    OutputPlace outputPlace() const override;
    QString progressText() const override;
    void setProgressText(const QString& text) override;
    int progressValue() const override;
    void setProgressValue(int value) override;
    bool conversionBusy() const override { return c_.conversionBusy; }
    void setConversionBusy(bool busy) override { c_.conversionBusy = busy; }
    BusyState& busyState() override;
    void setWorking(bool working) override;
    Prompts& prompts() override { return c_.prompts; }
    // Into the list's second column, on the row that holds the document: the one at `index`
    // unless it was moved meanwhile, else the first row of that path without an outcome.
    void showOutcome(int index, const QString& input, const QString& outcome) override;

private:
    RunControls c_;
};
