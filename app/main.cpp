/*
 * Starts the program: reads the command line into one flag and a list of documents, builds the
 * settings, the dialogs and the window, and puts the documents in the list. It then runs the event
 * loop, or with --list-samples prints the samples and returns their status without entering the
 * loop.
 */
#include "form1.h"
#include "installed_layout.h"
#include "list_rows.h"
#include "qt_prompts.h"
#include "samples.h"
#include "settings.h"

#include <QApplication>
#include <QFileInfo>
#include <QTreeWidget>

#include <cstdio>

namespace {

// The name of the installed .desktop file (without ".desktop"), the AppStream component and
// the hicolor icon: Wayland shells match the running window to its menu entry and icon by it.
constexpr auto kDesktopFileName = "example.quillmark_software.QuillmarkConverter";

constexpr auto kUsage =
    "Usage: quillmark-converter [--list-samples] [DOCUMENT...]\n"
    "  DOCUMENT...      documents to put in the list (as a file manager passes them)\n"
    "  --list-samples   start the window, print the sample documents that \"Load Sample/\n"
    "                   Example Files\" would add, one a line, and leave; fails when none\n"
    "                   is there\n";

void PrintLine(FILE* to, const QString& text)
{
    // The text is converted to the local 8-bit encoding before it is printed.
    std::fprintf(to, "%s\n", text.toLocal8Bit().constData());
}

// The samples the window recorded at its start that are there, for --list-samples.
int ListSamples(Form1& window)
{
    int found = 0;
    for (const QString& path : RecordedSampleFiles(window.context())) {
        if (!QFileInfo(path).isFile())
            continue;
        PrintLine(stdout, path);
        ++found;
    }
    // Exit status 1 when no recorded sample is an existing file; help gives 0 and an unknown
    // option gives 2.
    if (found == 0) {
        PrintLine(stderr, QStringLiteral("No sample document found (looked for the folder "
                                         "\"Samples\" in %1).")
                              .arg(window.context().programFolder));
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopFileName));

    bool listSamples = false;
    bool options = true;
    QStringList documents;
    for (const QString& argument : app.arguments().mid(1)) {
        // After "--" every argument is a document, so "a.doc -- -b.doc" lists both files, where
        // "-b.doc" before it would stop with status 2.
        if (options && argument == QStringLiteral("--"))
            options = false;
        else if (options && argument == QStringLiteral("--list-samples"))
            listSamples = true;
        else if (options &&
                 (argument == QStringLiteral("--help") || argument == QStringLiteral("-h"))) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (options && argument.startsWith(u'-')) {
            PrintLine(stderr, QStringLiteral("Unknown option %1.").arg(argument));
            std::fputs(kUsage, stderr);
            return 2;
        } else {
            // Relative paths are made absolute against the folder the program was started in.
            documents << QFileInfo(argument).absoluteFilePath();
        }
    }

    Settings settings;
    QtPrompts prompts;
    Form1 window(prompts, settings, ShippedFilesFolder(QCoreApplication::applicationDirPath()));
    // The window takes the prompts before it exists, so dialogs shown from its constructor have no
    // owner; from here on they are modal to it.
    prompts.setOwner(&window);
    for (const QString& document : documents)
        AppendRow(*window.ListView1(), document);
    window.show();
    if (listSamples)
        return ListSamples(window);
    return app.exec();
}
