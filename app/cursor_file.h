#pragma once
// Pointer images shipped beside the program (".CUR" with its hot spot, ".ico", or any image
// format Qt reads).

#include <QCursor>
#include <QString>

// Loads the image as a pointer. A cursor file's own hot spot is used; other images get the
// centre. Throws StepError when the file cannot be read as an image.
QCursor LoadCursorFile(const QString& path);
