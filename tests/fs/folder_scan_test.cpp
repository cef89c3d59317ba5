#include "folder_scan.h"
#include "error_trap.h"
#include "fs_fixtures.h"
#include "scripted_prompts.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QMetaObject>

#include <dirent.h>
#include <cerrno>
#include <functional>

namespace {

const QString kProcedure =
    QStringLiteral("WrenfoldTitle2021/08/31.AddFolder.GetSubDirectories2016");

// Paths below the temporary folder, shown relative to it ("/a/b/").
QStringList relative(const TempDir& tmp, QStringList paths)
{
    for (QString& p : paths)
        if (p.startsWith(tmp.path()))
            p = p.mid(tmp.path().size());
    return paths;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

QStringList scan(QStringList folders, bool recurse, ScriptedPrompts& prompts)
{
    GetSubDirectories2016(folders, recurse, prompts);
    return folders;
}

// What a breadth-first walk gives when each folder's sub-folders come in the order the
// directory lists them.
QStringList breadthFirst(const QStringList& start, int levels)
{
    QStringList out = start, level = start;
    for (int depth = 0; depth < levels && !level.isEmpty(); ++depth) {
        QStringList next;
        for (const QString& folder : std::as_const(level)) {
            QDirIterator it(QDir(folder).path(), QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
            while (it.hasNext())
                next << it.next() + "/";
        }
        out += next;
        level = next;
    }
    return out;
}

void mkdirRaw(const TempDir& tmp, const QByteArray& relativeBytes)
{
    const QByteArray path = QFile::encodeName(tmp.path()) + "/" + relativeBytes;
    ASSERT_EQ(::mkdir(path.constData(), 0755), 0) << path.constData();
}

// Runs `action` at the n-th time the scan lets events run from now on (1 = the next time).
void onYield(int n, std::function<void()> action)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [n, action]() mutable {
            if (n <= 1)
                action();
            else
                onYield(n - 1, std::move(action));
        },
        Qt::QueuedConnection);
}

class BranchyTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* dir : {"a/a1", "a/a2/a21", "b/b1/b11/b111", "c", ".hidden/h1", "d e"})
            tmp.mkdir(dir);
        tmp.write("a/file.doc");
        tmp.write("top.doc");
    }
    TempDir tmp;
    ScriptedPrompts prompts;
};

}  // namespace

TEST_F(BranchyTree, BreadthFirstInTheOrderOfEachDirectory)
{
    const QStringList start {tmp.path() + "/", tmp.file("missing") + "/",
                             tmp.file("top.doc") + "/"};
    const QStringList result = scan(start, true, prompts);

    EXPECT_EQ(result, breadthFirst(start, 100));
    // Given entries come back first and unchanged, whatever they are.
    EXPECT_EQ(result.mid(0, 3), start);
    // A folder that is only hidden is walked and returned.
    EXPECT_TRUE(result.contains(tmp.file(".hidden/h1") + "/"));
    EXPECT_EQ(result.size(), 3 + 12);
    EXPECT_TRUE(prompts.calls.empty());
}

TEST_F(BranchyTree, WithoutRecursionExactlyOneLevel)
{
    const QStringList start {tmp.path() + "/"};
    EXPECT_EQ(scan(start, false, prompts), breadthFirst(start, 1));
    EXPECT_EQ(scan(start, false, prompts).size(), 1 + 5);
}

TEST(FolderScan, UnsafeNamesAreSkippedWithEverythingBelowThem)
{
    TempDir tmp;
    ScriptedPrompts prompts;
    const QByteArray kept[] = {"ok", "ok/in", "na\xC3\xAFve", "\xE6\x97\xA5\xE6\x9C\xAC",
                               "\xC2\xA0space"};
    const QByteArray skipped[] = {
        "ctl\x01",
        "it\xE2\x80\x99s",  // typographic apostrophe
        "what?",
        "euro\xE2\x82\xAC",  // Windows-1252 code 128
        "del\x7F",
        "bad\xFF\xFE",  // not UTF-8: no text names it
    };
    for (const QByteArray& d : kept)
        mkdirRaw(tmp, d);
    for (const QByteArray& d : skipped) {
        mkdirRaw(tmp, d);
        mkdirRaw(tmp, d + "/below");
    }

    QStringList expected {"/"};
    for (const QByteArray& d : kept)
        expected << "/" + QString::fromUtf8(d) + "/";
    EXPECT_EQ(sorted(relative(tmp, scan({tmp.path() + "/"}, true, prompts))), sorted(expected));
    EXPECT_TRUE(prompts.calls.empty());
}

TEST(FolderScan, LinksToFoldersAreWalkedButNeverBackUpTheTree)
{
    TempDir tmp, outside;
    ScriptedPrompts prompts;
    outside.mkdir("sub");
    tmp.mkdir("a");
    tmp.mkdir("b");
    makeLink("..", tmp.file("a/up1"));   // back to the top, twice: without a stop
    makeLink("../", tmp.file("a/up2"));  // the walk would double at every level
    makeLink(".", tmp.file("a/self"));
    makeLink(tmp.path(), tmp.file("b/top"));    // absolute, same place
    makeLink("../a", tmp.file("b/sideways"));   // not a loop: walked
    makeLink(outside.path(), tmp.file("out"));  // leaves the tree: walked
    makeLink("ring2", tmp.file("ring1"));       // links that lead to each other, no folder
    makeLink("ring1", tmp.file("ring2"));
    makeLink("nowhere", tmp.file("dangling"));

    const QStringList result = scan({tmp.path() + "/"}, true, prompts);
    EXPECT_EQ(sorted(relative(tmp, result)),
              sorted({"/", "/a/", "/b/", "/b/sideways/", "/out/", "/out/sub/"}));
    EXPECT_TRUE(prompts.calls.empty());
}

struct UnreadableCase {
    const char* name;
    QStringList given;     // relative to the tree, each ending in "/"
    QStringList expected;  // relative, sorted
};

void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.name; }

class UnreadableFolders : public ::testing::TestWithParam<UnreadableCase> {};

// Tree: /open/deep/, /locked/inner/ (mode 000), /unsearchable/s/ (mode 444: names readable,
// nothing below reachable).
TEST_P(UnreadableFolders, AreDroppedSilentlyWithEverythingBelow)
{
    const UnreadableCase& c = GetParam();
    TempDir tmp;
    ScriptedPrompts prompts;
    tmp.mkdir("open/deep");
    tmp.mkdir("locked/inner");
    tmp.mkdir("unsearchable/s");
    setMode(tmp.file("locked"), 0);
    setMode(tmp.file("unsearchable"), 0444);

    QStringList given;
    for (const QString& g : c.given)
        given << tmp.path() + g;
    QStringList result;
    {
        PermissionBitsEnforced guard;
        DIR* probe = ::opendir(QFile::encodeName(tmp.file("locked")).constData());
        const bool refused = probe == nullptr && errno == EACCES;
        if (probe)
            ::closedir(probe);
        if (!guard.enforced() || !refused) {
            setMode(tmp.file("locked"), 0755);
            setMode(tmp.file("unsearchable"), 0755);
            GTEST_SKIP() << "permission bits are not enforced for this process";
        }
        result = scan(given, true, prompts);
    }
    setMode(tmp.file("locked"), 0755);
    setMode(tmp.file("unsearchable"), 0755);

    EXPECT_EQ(sorted(relative(tmp, result)), c.expected);
    EXPECT_TRUE(prompts.calls.empty()) << prompts.calls.front().text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(FolderScan, UnreadableFolders,
                         ::testing::Values(UnreadableCase {"BelowTheChosenFolder",
                                                           {"/"},
                                                           {"/", "/open/", "/open/deep/"}},
                                           UnreadableCase {"GivenByTheCallerIsRemoved",
                                                           {"/locked/", "/open/", "/unsearchable/"},
                                                           {"/open/", "/open/deep/"}},
                                           UnreadableCase {"RepeatedEntryRemovedEachTime",
                                                           {"/locked/", "/open/", "/locked/"},
                                                           {"/open/", "/open/deep/"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A folder that vanishes while the scan lets events run: reported while the pass is still in
// its report regime (the pass's first entry), silent once the listing regime began; dropped in
// both cases.
TEST(FolderScan, FolderVanishingWhileEventsRunIsReportedOnlyBeforeListingBegins)
{
    struct Row {
        const char* name;
        QStringList given;  // relative
        int yieldsBefore;   // events run this many times before the folder goes
        QStringList reports;
        QStringList expected;
    };
    const Row rows[] = {
        {"first entry", {"/v/"}, 1, {"/v/"}, {}},
        {"second entry", {"/empty/", "/v/"}, 2, {}, {"/empty/"}},
    };
    for (const Row& r : rows) {
        TempDir tmp;
        ScriptedPrompts prompts;
        tmp.mkdir("v/w");
        tmp.mkdir("empty");
        QStringList given;
        for (const QString& g : r.given)
            given << tmp.path() + g;
        onYield(r.yieldsBefore, [&] { QDir(tmp.file("v")).removeRecursively(); });

        EXPECT_EQ(relative(tmp, scan(given, true, prompts)), r.expected) << r.name;
        QStringList expectedReports;
        for (const QString& path : r.reports)
            expectedReports << ErrorReportText(
                kProcedure, 116,
                QStringLiteral("No such file or directory: \"%1\"").arg(tmp.path() + path));
        EXPECT_EQ(prompts.texts("errorReport"), expectedReports) << r.name;
    }
}

TEST(FolderScan, RootIsWalkedAlsoInTheDoubledFormOfAChosenRoot)
{
    // The first folder below the root on the way to the temporary folder, e.g. "tmp".
    const QString top = QDir::cleanPath(QDir::tempPath()).section('/', 1, 1);
    for (const QString& root : {QStringLiteral("/"), QStringLiteral("//")}) {
        ScriptedPrompts prompts;
        const QStringList result = scan({root}, false, prompts);
        ASSERT_FALSE(result.isEmpty());
        EXPECT_EQ(result.first(), root);
        EXPECT_TRUE(result.contains(root + top + "/")) << root.toStdString();
        EXPECT_TRUE(prompts.calls.empty());
    }
}
