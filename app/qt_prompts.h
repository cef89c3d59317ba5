#pragma once
// The dialogs of the running program, on Qt's standard dialogs.

#include "prompts.h"

#include <QPointer>
#include <QWidget>

// The folder picker's answer in the form callers expect: "/" for the root, any other folder
// without a trailing separator, empty text for none.
QString FolderPickerPath(const QString& chosen);

class QtPrompts : public Prompts {
public:
    // The window the dialogs are modal to; may be set after construction.
    void setOwner(QWidget* owner) { owner_ = owner; }

    void message(const QString& text) override;
    bool messageWithDetails(const QString& text, const QString& details,
                            const QString& extraButton) override;
    bool question(const QString& text) override;
    void errorReport(const QString& text) override;
    std::optional<QString> input(const QString& prompt, const QString& defaultText) override;
    QStringList openFiles(const OpenFilesRequest& request) override;
    QString pickFolder(const QString& title, const QString& startFolder) override;
    void openFolder(const QString& path) override;

private:
    QPointer<QWidget> owner_;
};
