#pragma once
// The error trap of the guarded handlers.
//
// A guarded procedure numbers its steps 100, 102, 104, ... and runs each through one ErrorTrap.
// An exception inside a step shows the error report, naming the procedure and the step, and the
// procedure goes on with the next step. Three shapes cover every statement:
//
//     ErrorTrap trap(prompts, "Quillmark2021/08/31.Form1.PushButton6_Click");
//     trap.step(100, [&] { folder = pickFolder(); });          // plain step
//     if (trap.test(102, [&] { return folder.isEmpty(); }))     // a failing test enters
//         return;                                              // the branch it guards
//     for (trap.step(104, [&] { i = 1; }); trap.loop(106, [&] { return i <= n; }); ...)
//                                                              // a failing advance leaves
//                                                              // the loop
#include "prompts.h"

#include <QString>
#include <functional>
#include <stdexcept>

// An expected kind of failure raised inside a step; its text becomes the report's first line.
class StepError : public std::runtime_error {
public:
    explicit StepError(const QString& description) : std::runtime_error(description.toStdString())
    {}
    QString description() const { return QString::fromStdString(what()); }
};

// The exact text of the error report.
QString ErrorReportText(const QString& procedurePath, int currentLine, const QString& description);

// Shows the error report through the prompts and returns when it was closed.
void ReportUnexpectedError(Prompts& prompts, const QString& procedurePath, int currentLine,
                           const QString& description);

class ErrorTrap {
public:
    ErrorTrap(Prompts& prompts, QString procedurePath);

    // Runs one ordinary step; a failure is reported and the caller goes on.
    void step(int line, const std::function<void()>& body);
    // Evaluates the test of a branch; a failure is reported and counts as true.
    bool test(int line, const std::function<bool()>& condition);
    // Evaluates the advance/condition of a loop; a failure is reported and counts as false,
    // so the loop is left.
    bool loop(int line, const std::function<bool()>& condition);

    int currentLine() const { return currentLine_; }
    int reportCount() const { return reports_; }

private:
    bool guarded(int line, const std::function<bool()>& body, bool onFailure);

    Prompts& prompts_;
    QString path_;
    int currentLine_ = 0;
    int reports_ = 0;
};
