#pragma once
// Where a program of this project finds the files that go with it. In the build tree everything
// lies side by side in build/bin. Installed, the programs are in <prefix>/bin, the converter, the
// worker and the document library in <prefix>/libexec/quillmark-converter (started and loaded by
// path, never through PATH) and the shipped files in <prefix>/share/quillmark-converter.
// Header only, with Qt Core alone, for the window and the batch command alike.

#include <QDir>
#include <QFileInfo>
#include <QString>

// `area` is "libexec" or "share". The program's own folder when `probe` (a file or folder name)
// is there; else the installed folder "../<area>/quillmark-converter" when `probe` is there;
// else the program's own folder, so that what is missing is reported where a build keeps it.
inline QString FolderHolding(const QString& programFolder, const QString& area,
                             const QString& probe)
{
    if (QFileInfo::exists(programFolder + u'/' + probe))
        return programFolder;
    const QString installed = QDir::cleanPath(programFolder + QStringLiteral("/../") + area +
                                              QStringLiteral("/quillmark-converter"));
    return QFileInfo::exists(installed + u'/' + probe) ? installed : programFolder;
}

// The folder of QuillmarkWorker.exe, Quillmark.exe and DocumentLibrary.dll.
inline QString HelperProgramsFolder(const QString& programFolder)
{
    return FolderHolding(programFolder, QStringLiteral("libexec"),
                         QStringLiteral("QuillmarkWorker.exe"));
}

// The folder of the shipped files: the pointers, the skin, the icon and "Samples".
inline QString ShippedFilesFolder(const QString& programFolder)
{
    return FolderHolding(programFolder, QStringLiteral("share"), QStringLiteral("Samples"));
}
