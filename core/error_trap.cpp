/*
 * Turns an exception thrown by one numbered step into the error report and a chosen result, so a
 * guarded procedure can carry on; step, test and loop differ only in what a failure returns.
 */
#include "error_trap.h"

#include <exception>

#ifndef QUILLMARK_SUPPORT_EMAIL
#error "QUILLMARK_SUPPORT_EMAIL is set by the build"
#endif

QString ErrorReportText(const QString& procedurePath, int currentLine, const QString& description)
{
    return description + QStringLiteral("\r\n") + QStringLiteral("in ") + procedurePath +
           QStringLiteral(" ") + QStringLiteral("at line ") + QString::number(currentLine) +
           QStringLiteral("\r\r") + QStringLiteral("Please email screenshot of this message to ") +
           QStringLiteral(QUILLMARK_SUPPORT_EMAIL);
}

void ReportUnexpectedError(Prompts& prompts, const QString& procedurePath, int currentLine,
                           const QString& description)
{
    prompts.errorReport(ErrorReportText(procedurePath, currentLine, description));
}

ErrorTrap::ErrorTrap(Prompts& prompts, QString procedurePath)
    : prompts_(prompts), path_(std::move(procedurePath))
{}

bool ErrorTrap::guarded(int line, const std::function<bool()>& body, bool onFailure)
{
    // Recorded before the body runs, so currentLine names the step that failed.
    currentLine_ = line;
    QString description;
    try {
        return body();
    } catch (const StepError& e) {
        description = e.description();
    } catch (const std::exception& e) {
        description = QString::fromLocal8Bit(e.what());
    } catch (...) {
        description = QStringLiteral("Unknown error");
    }
    // reportCount rises once for each caught failure, whichever of the three shapes ran.
    ++reports_;
    ReportUnexpectedError(prompts_, path_, currentLine_, description);
    return onFailure;
}

void ErrorTrap::step(int line, const std::function<void()>& body)
{
    guarded(
        line,
        [&] {
            body();
            return true;
        },
        true);
}

bool ErrorTrap::test(int line, const std::function<bool()>& condition)
{
    return guarded(line, condition, true);
}

bool ErrorTrap::loop(int line, const std::function<bool()>& condition)
{
    return guarded(line, condition, false);
}
