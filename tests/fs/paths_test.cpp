/*
 * Checks the path and file helpers against real files in a temporary folder: a table of text cases
 * for the name, folder, extension and separator helpers, existence checks over files, folders and
 * links, quiet and forced deletion, the desktop folder read from an XDG config, and the event
 * pump. Several tests queue work on the application object with runLater and expect the helper
 * under test to process events before it returns, so they rely on an application instance existing
 * while they run.
 */
#include "paths.h"
#include "error_trap.h"
#include "fs_fixtures.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMetaObject>

#include <sys/stat.h>
#include <unistd.h>
#include <functional>

namespace {

// Returns the file's bytes, or the marker "<missing>" when it cannot be opened, so a comparison
// fails with readable output instead of matching an empty file.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The queued function runs only when something processes posted events, which is exactly what the
// deletion and event tests check for.
void runLater(std::function<void()> f)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(f), Qt::QueuedConnection);
}

}  // namespace

// ---- text helpers ----------------------------------------------------------------------------

struct TextCase {
    const char* name;
    // Any helper taking and returning a QString; each case names the one it exercises.
    QString (*helper)(const QString&);
    QString input;
    QString expected;
};

// Makes gtest show only the case name for a parameter, keeping failure output short.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class TextHelpers : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextHelpers, GiveTheExpectedText)
{
    const TextCase& c = GetParam();
    // The input is streamed in quotes so a failing case shows the exact text, including an empty
    // one.
    EXPECT_EQ(c.helper(c.input), c.expected) << "input: \"" << c.input.toStdString() << "\"";
}

// RemoveExtension is expected to cut at the last dot anywhere, even inside a folder name
// ("/my.dir/file" gives "/my"), but to keep a dot at the start. CollapseDoubleBackslashes is
// expected to turn a run of three or four separators into two ("x////a" gives "x//a"), to keep a
// leading "//" prefix, and to make a doubled separator after other text single.
INSTANTIATE_TEST_SUITE_P(
    Paths, TextHelpers,
    ::testing::Values(
        TextCase {"FileNameOfFullPath", GetFileName, "/a/b.doc", "b.doc"},
        TextCase {"FileNameWithoutFolder", GetFileName, "b.doc", "b.doc"},
        TextCase {"FileNameOfFolderPath", GetFileName, "/a/", ""},
        TextCase {"FileNameOfEmpty", GetFileName, "", ""},
        TextCase {"FolderOfFullPath", GetFolderOfPath, "/a/b.doc", "/a/"},
        TextCase {"FolderOfBareName", GetFolderOfPath, "b.doc", ""},
        TextCase {"FolderOfNetworkPath", GetFolderOfPath, "//srv/s/x.doc", "//srv/s/"},
        TextCase {"FolderOfEmpty", GetFolderOfPath, "", ""},
        TextCase {"ExtensionLastDotOnly", RemoveExtension, "report.final.docx", "report.final"},
        TextCase {"ExtensionNone", RemoveExtension, "report", "report"},
        TextCase {"ExtensionDotFirstKept", RemoveExtension, ".profile", ".profile"},
        TextCase {"ExtensionTrailingDot", RemoveExtension, "a.", "a"},
        TextCase {"ExtensionCutsInsideFolder", RemoveExtension, "/my.dir/file", "/my"},
        TextCase {"ExtensionOfEmpty", RemoveExtension, "", ""},
        TextCase {"CollapsePairsInside", CollapseDoubleBackslashes, "/home//a//b.tiff",
                  "/home/a/b.tiff"},
        TextCase {"CollapseRunOfThreeGivesTwo", CollapseDoubleBackslashes, "x///a", "x//a"},
        TextCase {"CollapseRunOfFourGivesTwo", CollapseDoubleBackslashes, "x////a", "x//a"},
        TextCase {"CollapseKeepsNetworkPrefix", CollapseDoubleBackslashes, "//srv/share//x.tiff",
                  "//srv/share/x.tiff"},
        TextCase {"CollapseLeadingRunOfThree", CollapseDoubleBackslashes, "///srv/x", "//srv/x"},
        TextCase {"CollapseLeavesSingleLeading", CollapseDoubleBackslashes, "/x//y", "/x/y"},
        TextCase {"CollapseLoneSeparator", CollapseDoubleBackslashes, "/", "/"},
        TextCase {"CollapseRootJoinKeepsPair", CollapseDoubleBackslashes, "//name.doc",
                  "//name.doc"},
        TextCase {"CollapseFolderJoin", CollapseDoubleBackslashes, "/out//name.tiff",
                  "/out/name.tiff"},
        TextCase {"CollapseEmpty", CollapseDoubleBackslashes, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- existence tests -------------------------------------------------------------------------

TEST(Existence, FilesFoldersAndWhatIsNeither)
{
    TempDir tmp;
    const QString file = tmp.write("a.doc");
    const QString folder = tmp.mkdir("sub");
    // Links are made with raw symlink so the target text is stored exactly as written, relative to
    // the link's folder.
    ASSERT_EQ(::symlink("missing-target", QFile::encodeName(tmp.file("dangling")).constData()), 0);
    ASSERT_EQ(::symlink("sub", QFile::encodeName(tmp.file("to-sub")).constData()), 0);

    struct Row {
        const char* name;
        QString path;
        bool file;
        bool folder;
    };
    // FileExists is expected true for folders as well, and both checks follow links: a link to a
    // folder counts as both, a dangling link as neither. A path with an embedded NUL must not
    // match the file named by the text before it.
    const Row rows[] = {
        {"empty", "", false, false},
        {"file", file, true, false},
        {"folder", folder, true, true},
        {"folder with separator", folder + "/", true, true},
        {"root", "/", true, true},
        {"missing", tmp.file("nope.doc"), false, false},
        {"NUL inside names no file", file + QChar(0) + "x", false, false},
        {"dangling link", tmp.file("dangling"), false, false},
        {"link to folder", tmp.file("to-sub"), true, true},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(FileExists(r.path), r.file) << r.name;
        EXPECT_EQ(FolderExists(r.path), r.folder) << r.name;
    }
}

// ---- deleting --------------------------------------------------------------------------------

TEST(Delete, QuietlyRemovesFilesAndNothingElse)
{
    TempDir tmp;
    const QString readOnly = tmp.write("ro.tiff");
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
    const QString target = tmp.write("target.doc", "keep");
    ASSERT_EQ(::symlink("target.doc", QFile::encodeName(tmp.file("link.doc")).constData()), 0);
    const QString folder = tmp.mkdir("folder");

    // The file is expected to go even though its mode is 0444.
    DeleteFileQuietly(readOnly);
    // Deleting the link must remove only the link, leaving the target's contents "keep"; a missing
    // path, a folder and the empty string must be ignored without throwing.
    DeleteFileQuietly(tmp.file("link.doc"));
    DeleteFileQuietly(tmp.file("missing.tiff"));
    DeleteFileQuietly(folder);
    DeleteFileQuietly("");

    EXPECT_FALSE(QFileInfo::exists(readOnly));
    EXPECT_FALSE(QFileInfo(tmp.file("link.doc")).isSymLink());
    EXPECT_EQ(readAll(target), "keep");
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST(Delete, ForceDeleteReportsWhatFailed)
{
    TempDir tmp;
    const QString missing = tmp.file("missing.tiff");
    // A missing file must raise StepError whose description contains the path.
    try {
        ForceDeleteFile(missing);
        FAIL() << "no error for a missing file";
    } catch (const StepError& e) {
        EXPECT_TRUE(e.description().contains(missing)) << e.description().toStdString();
    }
}

TEST(Delete, QuietDeleteLetsEventsRunFirst)
{
    TempDir tmp;
    const QString path = tmp.file("made-by-event.tiff");
    // The file is created only by a queued event, so it is gone afterwards only if
    // DeleteFileQuietly processes events before deleting.
    runLater([&] { tmp.write("made-by-event.tiff"); });
    DeleteFileQuietly(path);
    EXPECT_FALSE(QFileInfo::exists(path));
}

// ---- desktop and events ----------------------------------------------------------------------

TEST(Desktop, FolderOfTheUserFollowedBySeparator)
{
    TempDir config;
    // A private config names a non-default desktop folder, so the result must come from the
    // user-dirs file, with $HOME expanded to the real home.
    config.write("user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    const QString desktop = GetSpecialFolderWithSlash();
    // Restores the variable as it was: unset when it was absent, since an empty value differs from
    // none.
    if (saved.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);

    EXPECT_EQ(desktop, QDir::homePath() + "/Schreibtisch/");
}

TEST(Events, LetEventsRunDeliversPendingEvents)
{
    int ran = 0;
    runLater([&] { ++ran; });
    // LetEventsRun must run the queued lambda exactly once before returning.
    LetEventsRun();
    EXPECT_EQ(ran, 1);
}
