#pragma once
// The optional skin: "x/o.cjs" beside the program, a Qt style sheet.

#include <QString>

class QWidget;

// Path of the skin file below the program folder.
QString SkinFilePath(const QString& programFolder);

// When the skin file is a regular file, gives the window and its option buttons, check boxes,
// frames and labels the platform's button-face colour, then applies the file as the window's
// style sheet. Without the file nothing changes. Throws StepError when the file is there but
// cannot be read.
void ApplySkin(QWidget* window, const QString& programFolder);
