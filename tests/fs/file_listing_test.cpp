/*
 * Checks folder_scan's helpers on real entries made in temporary folders: ListFilesInFolder's
 * pattern rules, its order, its independence from the locale and its answer for a missing folder,
 * then FileExistsByOpen, FileAttributes and HasUnsafeNameChars through tables of rows.
 * ListingFolder builds one layout of files, a folder, links and a FIFO, so the pattern cases and
 * FileExistsByOpen judge the same names. Each table loop tags a failure with its row's name.
 */
#include "folder_scan.h"
#include "fs_fixtures.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QDirIterator>

#include <algorithm>
#include <clocale>

namespace {

// One folder with names that tell the pattern rules apart.
class ListingFolder {
public:
    // Each name separates one rule: noext for *.*, x1 and x12 for ?, [ab].doc for literal
    // brackets, and the folder, FIFO and links for which entries count as files that open.
    ListingFolder()
    {
        for (const char* name : {"a.doc", "B.DOC", "c.docx", "noext", ".hidden.doc", "x1.doc",
                                 "x12.doc", "[ab].doc", "\xC3\xA9t\xC3\xA9.doc", "readonly.doc"})
            tmp.write(QString::fromUtf8(name));
        setMode(tmp.file("readonly.doc"), 0444);
        tmp.mkdir("folder.doc");
        makeLink("a.doc", tmp.file("link.doc"));
        makeLink("nowhere.doc", tmp.file("dangling.doc"));
        makeLink("folder.doc", tmp.file("linkdir.doc"));
        // A FIFO named .doc must be left out without blocking, since opening a FIFO for reading
        // waits for a writer.
        EXPECT_EQ(::mkfifo(QFile::encodeName(tmp.file("fifo.doc")).constData(), 0644), 0);
    }
    TempDir tmp;
};

// Taken by value and sorted, so only membership is compared where order is not under test.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

}  // namespace

struct PatternCase {
    const char* name;
    QString pattern;
    QStringList expected;
};

// Lets gtest print a failing case by its name instead of its fields.
void PrintTo(const PatternCase& c, std::ostream* os) { *os << c.name; }

class ListFiles : public ::testing::TestWithParam<PatternCase> {};

TEST_P(ListFiles, MatchesAsLongNamesDoAndTakesOnlyFilesThatOpen)
{
    const PatternCase& c = GetParam();
    ListingFolder f;
    EXPECT_EQ(sorted(ListFilesInFolder(f.tmp.path(), c.pattern)), sorted(c.expected));
    // The trailing separator makes no difference.
    EXPECT_EQ(sorted(ListFilesInFolder(f.tmp.path() + "/", c.pattern)), sorted(c.expected));
}

// *.doc matches B.DOC and the link to a file but not c.docx, the folder, the FIFO, the dangling
// link or the link to a folder; *.* also takes noext, so a dot in the pattern does not demand one
// in the name; *.DOCX gives only c.docx.
INSTANTIATE_TEST_SUITE_P(
    FolderScan, ListFiles,
    ::testing::Values(
        PatternCase {"DocAnyCase",
                     "*.doc",
                     {"a.doc", "B.DOC", ".hidden.doc", "x1.doc", "x12.doc", "[ab].doc",
                      QString::fromUtf8("\xC3\xA9t\xC3\xA9.doc"), "readonly.doc", "link.doc"}},
        PatternCase {"UpperPatternNoPrefixMatch", "*.DOCX", {"c.docx"}},
        PatternCase {
            "StarDotStarTakesNamesWithoutDot",
            "*.*",
            {"a.doc", "B.DOC", "c.docx", "noext", ".hidden.doc", "x1.doc", "x12.doc", "[ab].doc",
             QString::fromUtf8("\xC3\xA9t\xC3\xA9.doc"), "readonly.doc", "link.doc"}},
        PatternCase {"QuestionMarkIsOneCharacter", "x?.doc", {"x1.doc"}},
        PatternCase {"QuestionMarkTakesAccentedLetter",
                     "?t?.doc",
                     {QString::fromUtf8("\xC3\xA9t\xC3\xA9.doc")}},
        PatternCase {"AccentedPatternAnyCase",
                     QString::fromUtf8("\xC3\x89T\xC3\x89.*"),
                     {QString::fromUtf8("\xC3\xA9t\xC3\xA9.doc")}},
        PatternCase {"BracketsAreLiteral", "[ab].doc", {"[ab].doc"}},
        PatternCase {"NothingMatches", "*.pdf", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ListFiles, KeepsTheOrderOfTheDirectory)
{
    TempDir tmp;
    for (int i = 0; i < 40; ++i)
        tmp.write(QStringLiteral("f%1.doc").arg(i));
    // The expected list is what QDirIterator reads from the same unchanged folder, so any
    // reordering by the listing, such as a sort, shows as a difference.
    QStringList directoryOrder;
    QDirIterator it(tmp.path(), QDir::Files | QDir::Hidden);
    while (it.hasNext())
        directoryOrder << QFileInfo(it.next()).fileName();
    EXPECT_EQ(ListFilesInFolder(tmp.path(), "*.doc"), directoryOrder);
}

// A backslash is a character of the name like any other, and the window's own locale (the
// user's, often UTF-8) gives the same answers as the C locale.
TEST(ListFiles, BackslashIsLiteralInEveryLocale)
{
    TempDir tmp;
    for (const char* name : {"a\\b.doc", "ab.doc", "\xC3\xA9t\xC3\xA9.doc"})
        tmp.write(QString::fromUtf8(name));
    for (const char* locale : {"C.UTF-8", "C"}) {
        // setlocale changes the locale of the whole process and is not restored, so the C locale
        // stays in place after this test.
        ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr) << locale;
        // The pattern holds one backslash; it matches the name with a backslash but not ab.doc, so
        // the backslash is not an escape, and case is still ignored.
        EXPECT_EQ(ListFilesInFolder(tmp.path(), "A\\B.*"), QStringList {"a\\b.doc"}) << locale;
        EXPECT_EQ(ListFilesInFolder(tmp.path(), "?T?.DOC"),
                  QStringList {QString::fromUtf8("\xC3\xA9t\xC3\xA9.doc")})
            << locale;
        EXPECT_EQ(ListFilesInFolder(tmp.path(), QString::fromUtf8("\xC3\x89T\xC3\x89.*")),
                  QStringList {QString::fromUtf8("\xC3\xA9t\xC3\xA9.doc")})
            << locale;
    }
}

TEST(ListFiles, MissingFolderGivesNoNames)
{
    TempDir tmp;
    // A folder that does not exist gives an empty list.
    EXPECT_TRUE(ListFilesInFolder(tmp.file("missing"), "*.*").isEmpty());
}

TEST(FileExistsByOpen, OnlyRegularFilesThatOpen)
{
    ListingFolder f;
    struct Row {
        const char* name;
        QString path;
        bool expected;
    };
    // Wildcards are not expanded and an empty path is not a file; a link counts only when its
    // target is a regular file.
    const Row rows[] = {
        {"plain", f.tmp.file("a.doc"), true},
        {"hidden", f.tmp.file(".hidden.doc"), true},
        {"read-only", f.tmp.file("readonly.doc"), true},
        {"link to file", f.tmp.file("link.doc"), true},
        {"folder", f.tmp.file("folder.doc"), false},
        {"link to folder", f.tmp.file("linkdir.doc"), false},
        {"dangling link", f.tmp.file("dangling.doc"), false},
        {"FIFO, without hanging", f.tmp.file("fifo.doc"), false},
        {"missing", f.tmp.file("missing.doc"), false},
        {"wildcards", f.tmp.file("*.doc"), false},
        {"empty", "", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(FileExistsByOpen(r.path), r.expected) << r.name;
}

TEST(FileAttributes, ValuesTheListHandlersTest)
{
    TempDir tmp;
    tmp.write("plain.doc");
    tmp.write(".hidden.doc");
    tmp.write(".hidden-ro.doc");
    setMode(tmp.file(".hidden-ro.doc"), 0444);
    tmp.mkdir("folder");
    tmp.mkdir(".hidden-folder");
    tmp.mkdir("ro-folder");
    setMode(tmp.file("ro-folder"), 0555);
    makeLink("plain.doc", tmp.file("link.doc"));
    makeLink("folder", tmp.file("link-folder"));
    makeLink("nowhere", tmp.file("dangling"));

    struct Row {
        const char* name;
        QString path;
        int expected;
    };
    // Expected values add in steps: a plain file is 32, hiding it adds 2 (34), read-only adds 1
    // more (35); folders start at 16, read-only 17, hidden 18; a link adds 1024 to its target's
    // value (1056, 1040), a dangling one is 1024 alone, and a missing path gives -1. A trailing
    // separator leaves a folder's value unchanged.
    const Row rows[] = {
        {"writable file", tmp.file("plain.doc"), 32},
        {"hidden writable file", tmp.file(".hidden.doc"), 34},
        {"hidden read-only file", tmp.file(".hidden-ro.doc"), 35},
        {"folder", tmp.file("folder"), 16},
        {"folder with separator", tmp.file("folder") + "/", 16},
        {"hidden folder", tmp.file(".hidden-folder") + "/", 18},
        {"read-only folder", tmp.file("ro-folder"), 17},
        {"link to file", tmp.file("link.doc"), 1056},
        {"link to folder", tmp.file("link-folder"), 1040},
        {"dangling link", tmp.file("dangling"), 1024},
        {"missing", tmp.file("missing"), -1},
    };
    for (const Row& r : rows)
        EXPECT_EQ(FileAttributes(r.path), r.expected) << r.name;
}

TEST(UnsafeNames, RefusesControlsWindows1252UpperHalfAndQuestionMark)
{
    struct Row {
        const char* name;
        QString text;
        bool unsafe;
    };
    // Non-ASCII letters, the no-break space, CJK and a surrogate pair in QString pass, as does
    // empty text; controls (C0, tab, DEL, C1), the question mark and the punctuation and letters
    // named in the rows, including the Windows-1252 upper-half ones, fail.
    const Row rows[] = {
        {"empty", "", false},
        {"plain", "Reports 2021", false},
        {"accented", QString::fromUtf8("na\xC3\xAFve caf\xC3\xA9"), false},
        {"no-break space (160)", QString(QChar(0xA0)), false},
        {"CJK", QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC"), false},
        {"emoji outside the BMP", QString::fromUtf8("\xF0\x9F\x93\x81 files"), false},
        {"control character", QString("a") + QChar(1), true},
        {"tab", "a\tb", true},
        {"DEL", QString("x") + QChar(127), true},
        {"C1 control", QString("x") + QChar(0x85), true},
        {"typographic apostrophe", QString::fromUtf8("it\xE2\x80\x99s"), true},
        {"en dash", QString::fromUtf8("a \xE2\x80\x93 b"), true},
        {"euro sign", QString::fromUtf8("\xE2\x82\xAC"), true},
        {"ellipsis", QString::fromUtf8("more\xE2\x80\xA6"), true},
        {"S caron (1252 code 138)", QString::fromUtf8("\xC5\xA0koda"), true},
        {"question mark", "what?", true},
    };
    for (const Row& r : rows)
        EXPECT_EQ(HasUnsafeNameChars(r.text), r.unsafe) << r.name;
}
