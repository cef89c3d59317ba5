// The walk over real trees: which files become documents and in what order, what is left out
// on purpose (and said), and what cannot be read (reported, never skipped in silence).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QFile>

#include "fs_fixtures.h"
#include "input_walk.h"
#include "temp_dir.h"

namespace {

// "relativeFolder|name" per document, in walk order.
QStringList Listed(const WalkResult& walk)
{
    // Top-level documents have an empty relativeFolder, so they show as "|name".
    QStringList out;
    for (const FoundDocument& d : walk.documents)
        out << d.relativeFolder + u'|' + d.name;
    return out;
}

// One message per line, for the failure text of the expectations.
QString Problems(const WalkResult& walk)
{
    QStringList out;
    for (const WalkProblem& p : walk.problems)
        out << p.message;
    return out.join(u'\n');
}

// Only document extensions are taken, whatever their case (b.DOCX), so .txt, .png and .TIFF stay
// out. Only .hidden.docx is counted as hidden, so the documents inside the hidden .git folder are
// not counted at all.
TEST(InputWalk, FolderTreeInNameOrderWithDocumentTypesOnly)
{
    TempDir dir;
    dir.write("in/b.DOCX");
    dir.write("in/a.odt");
    dir.write("in/notes.txt");
    dir.write("in/picture.png");
    dir.write("in/z/y/deep.rtf");
    dir.write("in/z/x.doc");
    dir.write("in/z/x.docx");
    dir.write("in/.hidden.docx");
    dir.write("in/.git/kept-out.docx");
    dir.write("in/named.TIFF");
    dir.mkdir("in/folder.docx");  // a folder with a document's name is walked, not converted
    dir.write("in/folder.docx/inner.wpd");
    dir.write("in/.docx");  // only an extension: hidden, not a document

    const WalkResult walk = WalkInputs({dir.file("in")});
    EXPECT_EQ(Listed(walk), QStringList({"|a.odt", "|b.DOCX", "folder.docx|inner.wpd", "z|x.doc",
                                         "z|x.docx", "z/y|deep.rtf"}));
    EXPECT_EQ(walk.documents[0].path, dir.file("in/a.odt"));
    EXPECT_EQ(walk.documents[5].path, dir.file("in/z/y/deep.rtf"));
    EXPECT_TRUE(walk.problems.empty()) << Problems(walk).toStdString();
    ASSERT_EQ(walk.notes.size(), 1);
    EXPECT_TRUE(walk.notes[0].contains("left out 1 hidden document"))
        << walk.notes[0].toStdString();
}

// A file named on the command line is taken even with a non-document extension or a leading dot.
// The order follows the INPUTs, and each has an empty relative folder.
TEST(InputWalk, DocumentNamedByItselfIsTakenWhateverItsExtension)
{
    TempDir dir;
    dir.write("one/readme.txt");
    dir.write("two/.hidden.doc");
    dir.write("in/c.doc");
    const WalkResult walk =
        WalkInputs({dir.file("one/readme.txt"), dir.file("in"), dir.file("two/.hidden.doc")});
    EXPECT_EQ(Listed(walk), QStringList({"|readme.txt", "|c.doc", "|.hidden.doc"}));
    EXPECT_EQ(walk.documents[0].path, dir.file("one/readme.txt"));
}

// The loops, the second names for the same folder and file, the dangling folder link and the link
// named like a picture are expected to end the walk quietly. Only a|doc.docx is listed.
TEST(InputWalk, LinksAreFollowedInsideTheInputOnlyAndLoopsEnd)
{
    TempDir dir;
    dir.write("in/a/doc.docx");
    dir.write("elsewhere/linked.doc");
    dir.write("private/secret.docx");
    makeLink(dir.file("in"), dir.file("in/a/up"));  // a loop back to the top
    makeLink(dir.file("in/a"), dir.file("in/b"));   // the same folder twice
    makeLink(dir.file("in/a/doc.docx"), dir.file("in/again.docx"));  // the same file twice
    makeLink(dir.file("elsewhere"), dir.file("in/c"));
    // A relative target is resolved from the link's own folder, here in/, so it leads out to
    // private.
    makeLink("../private", dir.file("in/escape"));  // as an unpacked archive may carry them
    makeLink("..", dir.file("in/parent"));
    makeLink(dir.file("elsewhere/linked.doc"), dir.file("in/file-link.doc"));
    makeLink(dir.file("in/c"), dir.file("in/a/via-a-link"));  // out through another link
    makeLink(dir.file("in/self.docx"), dir.file("in/self.docx"));  // a loop of one link
    makeLink(dir.file("nowhere.doc"), dir.file("in/dangling.doc"));
    makeLink(dir.file("nowhere"), dir.file("in/dangling-folder"));  // not a document: no word
    makeLink(dir.file("elsewhere/linked.doc"), dir.file("in/picture.png"));  // not a document

    const WalkResult walk = WalkInputs({dir.file("in")});
    EXPECT_EQ(Listed(walk), QStringList({"a|doc.docx"}));
    const QString problems = Problems(walk);
    // Seven problems: the five links that lead out, the link that points at itself, and the
    // dangling document link.
    EXPECT_EQ(walk.problems.size(), 7u) << problems.toStdString();
    for (const char* out : {"in/c", "in/escape", "in/parent", "in/file-link.doc", "in/a/via-a-link"})
        EXPECT_TRUE(problems.contains(QStringLiteral("\"%1\" is a link that leads out of \"%2\"")
                                          .arg(dir.file(out), dir.file("in"))))
            << out << "\n" << problems.toStdString();
    EXPECT_TRUE(problems.contains(dir.file("in/self.docx"))) << problems.toStdString();
    EXPECT_TRUE(problems.contains(dir.file("in/dangling.doc"))) << problems.toStdString();
    const QString notes = walk.notes.join("\n");
    // The second way into the same folder is a note, not a problem.
    EXPECT_TRUE(notes.contains(dir.file("in/b"))) << notes.toStdString();
    EXPECT_TRUE(notes.contains(QStringLiteral("\"%1\" is the same file as \"%2\"")
                                   .arg(dir.file("in/again.docx"), dir.file("in/a/doc.docx"))))
        << notes.toStdString();
}

// The folder already yields a.rtf, and in/../in/b.rtf resolves to the file already found as b.rtf.
// Each of these repeats costs one note and nothing else.
TEST(InputWalk, FileNamedTwiceIsTakenOnce)
{
    TempDir dir;
    dir.write("in/a.rtf");
    dir.write("in/b.rtf");
    const WalkResult walk =
        WalkInputs({dir.file("in"), dir.file("in/a.rtf"), dir.file("in/../in/b.rtf")});
    EXPECT_EQ(Listed(walk), QStringList({"|a.rtf", "|b.rtf"}));
    EXPECT_EQ(walk.notes.size(), 2) << walk.notes.join("\n").toStdString();
    EXPECT_TRUE(walk.problems.empty()) << Problems(walk).toStdString();
}

TEST(InputWalk, WhatCannotBeReadIsReported)
{
    TempDir dir;
    dir.write("in/ok.docx");
    dir.write("in/locked/inside.docx");
    // A FIFO with a document's name; it must be reported, not taken up as a document.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.file("in/pipe.docx")).constData(), 0600), 0);
    // A name that is not UTF-8 cannot travel as a path text: said, not lost.
    const QByteArray raw = QFile::encodeName(dir.file("in/")) + "bad\xff.doc";
    {
        FILE* f = std::fopen(raw.constData(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    // Mode 0 makes the folder unreadable; it is set back to 0700 after the walk.
    setMode(dir.file("in/locked"), 0);

    WalkResult walk;
    {
        // The walk runs inside the guard's scope, and the test is skipped where permission bits
        // cannot be made to count.
        PermissionBitsEnforced guard;
        if (!guard.enforced())
            GTEST_SKIP() << "cannot take the permission bypass away here";
        walk = WalkInputs({dir.file("in"), dir.file("missing.docx")});
    }
    setMode(dir.file("in/locked"), 0700);

    // Of all the entries, only ok.docx is usable: the FIFO, the non-UTF-8 name, the locked
    // folder's contents and the missing file each end as a problem.
    EXPECT_EQ(Listed(walk), QStringList({"|ok.docx"}));
    const QString problems = Problems(walk);
    ASSERT_EQ(walk.problems.size(), 4u) << problems.toStdString();
    EXPECT_TRUE(problems.contains("not valid UTF-8")) << problems.toStdString();
    EXPECT_TRUE(problems.contains(
        QStringLiteral("cannot read the folder \"%1\"").arg(dir.file("in/locked"))))
        << problems.toStdString();
    EXPECT_TRUE(problems.contains(
        QStringLiteral("\"%1\" is not a regular file").arg(dir.file("in/pipe.docx"))))
        << problems.toStdString();
    EXPECT_TRUE(
        problems.contains(QStringLiteral("cannot read \"%1\"").arg(dir.file("missing.docx"))))
        << problems.toStdString();
}

TEST(InputWalk, LineFeedInANameStaysOneDocumentAndOneLineOfMessage)
{
    TempDir dir;
    dir.write("in/two\nlines.docx");
    dir.write("in/sub\nfolder/x.rtf");
    makeLink(dir.file("nowhere"), dir.file("in/gone\n.doc"));
    const WalkResult walk = WalkInputs({dir.file("in")});
    // Entries are ordered by name, folders and files alike: "sub\nfolder" sorts before
    // "two\nlines.docx".
    EXPECT_EQ(Listed(walk), QStringList({"sub\nfolder|x.rtf", "|two\nlines.docx"}));
    ASSERT_EQ(walk.problems.size(), 1u);
    // The message is kept to one line, while the problem's path keeps the line feed exactly.
    EXPECT_FALSE(walk.problems[0].message.contains(u'\n'));
    EXPECT_EQ(walk.problems[0].path, dir.file("in/gone\n.doc"));
}

}  // namespace
