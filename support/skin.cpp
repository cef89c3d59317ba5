/*
 * Applies the optional skin, but only when x/o.cjs under the program folder is a regular file. The
 * window and its radio buttons, check boxes, group boxes and labels are then filled with the
 * application palette's button colour, and the file's UTF-8 text becomes the window's style sheet.
 * With no file, or a folder of that name, the window stays as it is. A file that cannot be opened
 * throws StepError before anything changes.
 */
#include "skin.h"

#include "error_trap.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QWidget>

namespace {

bool takesButtonFace(const QWidget* w)
{
    return qobject_cast<const QRadioButton*>(w) || qobject_cast<const QCheckBox*>(w) ||
           qobject_cast<const QGroupBox*>(w) || qobject_cast<const QLabel*>(w);
}

void paintBackground(QWidget* w, const QColor& colour)
{
    QPalette palette = w->palette();
    palette.setColor(QPalette::Window, colour);
    w->setPalette(palette);
    // Without autoFillBackground a child widget does not paint its Window colour, so the palette
    // change alone would not show.
    w->setAutoFillBackground(true);
}

}  // namespace

QString SkinFilePath(const QString& programFolder)
{
    return programFolder + QStringLiteral("/x/o.cjs");
}

void ApplySkin(QWidget* window, const QString& programFolder)
{
    const QString path = SkinFilePath(programFolder);
    const QFileInfo info(path);
    if (!info.isFile())
        return;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw StepError(
            QStringLiteral("Cannot read the skin file %1: %2").arg(path, file.errorString()));
    const QString sheet = QString::fromUtf8(file.readAll());

    // The platform's own button face, not whatever the window was given in its design.
    const QColor buttonFace = QApplication::palette().color(QPalette::Button);
    paintBackground(window, buttonFace);
    for (QWidget* child : window->findChildren<QWidget*>())
        if (takesButtonFace(child))
            paintBackground(child, buttonFace);

    window->setStyleSheet(sheet);
}
