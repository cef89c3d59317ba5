#include "qt_prompts.h"

#include "title.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace {

// Message texts use CR LF and bare CR as line breaks; a label shows only LF as one.
QString displayText(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

int showBox(QWidget* owner, QMessageBox::Icon icon, const QString& caption, const QString& text,
            QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, caption, displayText(text), buttons, owner);
    box.setDefaultButton(defaultButton);
    box.setWindowModality(Qt::ApplicationModal);
    return box.exec();
}

}  // namespace

QString FolderPickerPath(const QString& chosen)
{
    if (chosen.isEmpty())
        return {};
    return QDir::cleanPath(chosen);
}

void QtPrompts::message(const QString& text)
{
    showBox(owner_, QMessageBox::NoIcon, ApplicationTitle(), text, QMessageBox::Ok,
            QMessageBox::Ok);
}

bool QtPrompts::messageWithDetails(const QString& text, const QString& details,
                                   const QString& extraButton)
{
    QMessageBox box(QMessageBox::NoIcon, ApplicationTitle(), displayText(text), QMessageBox::Ok,
                    owner_);
    box.setWindowModality(Qt::ApplicationModal);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // A read-only text area behind "Show Details...", from which every line can be copied.
    if (!details.isEmpty())
        box.setDetailedText(details);
    QPushButton* extra =
        extraButton.isEmpty() ? nullptr : box.addButton(extraButton, QMessageBox::ActionRole);
    box.setDefaultButton(QMessageBox::Ok);
    // With a second button the box would find no button for Escape by itself.
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
    return extra && box.clickedButton() == static_cast<QAbstractButton*>(extra);
}

bool QtPrompts::question(const QString& text)
{
    return showBox(owner_, QMessageBox::NoIcon, ApplicationTitle(), text,
                   QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}

void QtPrompts::errorReport(const QString& text)
{
    showBox(owner_, QMessageBox::Warning, QStringLiteral("Application Error"), text,
            QMessageBox::Ok, QMessageBox::Ok);
}

std::optional<QString> QtPrompts::input(const QString& prompt, const QString& defaultText)
{
    bool ok = false;
    const QString answer = QInputDialog::getText(owner_, ApplicationTitle(), displayText(prompt),
                                                 QLineEdit::Normal, defaultText, &ok);
    if (!ok)
        return std::nullopt;
    return answer;
}

QStringList QtPrompts::openFiles(const OpenFilesRequest& request)
{
    return QFileDialog::getOpenFileNames(owner_, request.title, request.startFolder,
                                         request.filters.join(QStringLiteral(";;")));
}

QString QtPrompts::pickFolder(const QString& title, const QString& startFolder)
{
    QFileDialog dialog(owner_, title);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Opening in the start folder makes it the answer when the user confirms at once.
    if (!startFolder.isEmpty())
        dialog.setDirectory(startFolder);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return FolderPickerPath(dialog.selectedFiles().value(0));
}

void QtPrompts::openFolder(const QString& path)
{
    // Without a file manager (or xdg-open) nothing would show on screen; say where it is.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        message(QStringLiteral("No file manager was found to show the folder. It is:\n%1")
                    .arg(QDir::toNativeSeparators(path)));
}
