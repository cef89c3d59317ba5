#pragma once
// Every dialog and message box of the program goes through this interface, so that the code
// that decides never blocks in a modal window: the main window gets the Qt implementation,
// tests a scripted one (tests/common/scripted_prompts.h).

#include <QString>
#include <QStringList>
#include <optional>

struct OpenFilesRequest {
    QString title;        // the dialog's caption
    QStringList filters;  // e.g. "Word Documents (*.do*)", "All Files (*)"
    QString startFolder;  // may be empty
};

class Prompts {
public:
    virtual ~Prompts() = default;

    // Plain message box: OK button, no icon, the application title as caption.
    virtual void message(const QString& text) = 0;
    // A plain message with an area of details below it that the user can select and copy (none
    // when `details` is empty), and a second button beside OK named `extraButton` (none when
    // empty). True when the user pressed that button.
    virtual bool messageWithDetails(const QString& text, const QString& /*details*/,
                                    const QString& /*extraButton*/)
    {
        message(text);
        return false;
    }
    // Yes/No question, no icon, the application title as caption. True on Yes.
    virtual bool question(const QString& text) = 0;
    // The error report: caption "Application Error", warning icon, OK button.
    virtual void errorReport(const QString& text) = 0;
    // Input box with a prompt and a default answer; nullopt when cancelled.
    virtual std::optional<QString> input(const QString& prompt, const QString& defaultText) = 0;
    // File-open dialog with multiple selection; the chosen paths in the dialog's order,
    // empty when cancelled.
    virtual QStringList openFiles(const OpenFilesRequest& request) = 0;
    // Folder picker with the start folder pre-selected. A root comes back as "/", any other
    // folder without a trailing separator; empty when cancelled.
    virtual QString pickFolder(const QString& title, const QString& startFolder) = 0;
    // Shows a folder in the desktop's file browser; when none can, says where the folder is.
    virtual void openFolder(const QString& path) = 0;
};
