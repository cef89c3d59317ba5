#include "add_folder.h"
#include "list_editing.h"
#include "list_fixture.h"
#include "list_rows.h"

#include <QCoreApplication>
#include <QFile>

namespace {

// root/ a.doc b.txt C.DOC noext ~$a.doc .hidden.doc (writable) .ro.doc (read-only)
//       sub/ d.doc sub/deeper/ e.doc
class FolderTree : public ListFixture {
protected:
    FolderTree()
    {
        for (const char* name : {"a.doc", "b.txt", "C.DOC", "noext", "~$a.doc", ".hidden.doc",
                                 ".ro.doc", "sub/d.doc", "sub/deeper/e.doc"})
            temp.write(QStringLiteral("root/") + QLatin1String(name));
        QFile::setPermissions(root + "/.ro.doc", QFile::ReadOwner | QFile::ReadGroup);
    }

    // Answers the extension prompt and the folder picker, then presses the button.
    void addFolder(const QString& extension, const QString& folder)
    {
        prompts.inputAnswers.push_back(extension);
        prompts.pickFolderAnswers.push_back(folder);
        PushButton4_Click(ctx, list);
    }
    QStringList under(const QStringList& names) const
    {
        QStringList out;
        for (const QString& n : names)
            out << root + "/" + n;
        return out;
    }
    static QStringList sorted(QStringList l)
    {
        l.sort();
        return l;
    }

    const QString root = temp.file("root");
};

TEST_F(FolderTree, ExtensionChoosesTheFilesOfTheWholeTree)
{
    const struct {
        const char* extension;
        QStringList expected;
    } cases[] = {
        {"doc", {"a.doc", "C.DOC", ".ro.doc", "sub/d.doc", "sub/deeper/e.doc"}},
        {"txt", {"b.txt"}},
        {"*", {"a.doc", "b.txt", "C.DOC", "noext", ".ro.doc", "sub/d.doc", "sub/deeper/e.doc"}},
        // Several, by ";" or ",", with or without "*." or "."; a file matching two is listed once.
        {"txt;doc", {"a.doc", "b.txt", "C.DOC", ".ro.doc", "sub/d.doc", "sub/deeper/e.doc"}},
        {"*.txt , .TXT,", {"b.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        list.clear();
        addFolder(c.extension, root);
        EXPECT_EQ(sorted(rows()), sorted(under(c.expected)));
    }
    EXPECT_TRUE(prompts.texts("errorReport").isEmpty());
}

TEST_F(FolderTree, FoldersAreListedLevelByLevel)
{
    // Doubled separators in the chosen folder are collapsed; its trailing one is not doubled.
    addFolder("doc", temp.path() + "//root/");
    const QStringList listed = rows();
    ASSERT_EQ(listed.size(), 5);
    EXPECT_EQ(listed[3], root + "/sub/d.doc");
    EXPECT_EQ(listed[4], root + "/sub/deeper/e.doc");
}

TEST_F(FolderTree, PromptsRememberExtensionAndFolder)
{
    addFolder("txt", root);
    ASSERT_EQ(prompts.calls.size(), 2u);
    EXPECT_EQ(prompts.calls[0].kind, "input");
    EXPECT_EQ(prompts.calls[0].text,
              "Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for "
              "all doc files, etc.)");
    EXPECT_EQ(prompts.calls[0].extra, "doc");
    EXPECT_EQ(prompts.calls[1].kind, "pickFolder");
    EXPECT_EQ(prompts.calls[1].text, "Please select folder:");
    EXPECT_EQ(prompts.calls[1].extra, "");
    EXPECT_EQ(settings.read(SettingKey::LastFolder), root);

    // Cancelling the picker keeps the list but not the answer.
    prompts.calls.clear();
    addFolder("pdf", QString());
    EXPECT_EQ(rows(), under({"b.txt"}));
    EXPECT_EQ(settings.read(SettingKey::Extension), "pdf");

    // Cancelling the prompt asks for no folder and stores nothing.
    prompts.calls.clear();
    PushButton4_Click(ctx, list);
    ASSERT_EQ(prompts.calls.size(), 1u);
    EXPECT_EQ(prompts.calls[0].extra, "pdf");
    EXPECT_EQ(settings.read(SettingKey::Extension), "pdf");
    EXPECT_EQ(rows(), under({"b.txt"}));
    EXPECT_EQ(pointer.value(), MousePointer::Default);
}

TEST_F(FolderTree, AnswerIsUsedAsTyped)
{
    addFolder(" txt", root);
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_EQ(settings.read(SettingKey::Extension), " txt");
}

TEST_F(FolderTree, ScanningTwiceListsTwice)
{
    addFolder("txt", root);
    addFolder("txt", root);
    EXPECT_EQ(rows(), under({"b.txt", "b.txt"}));
}

TEST_F(FolderTree, EditingIsRefusedWhileTheWalkRuns)
{
    addRows({"/x/one.doc", "/x/two.doc"});
    select(0);
    int pointerDuringWalk = -1;
    // Runs at the walk's first look at the event queue, as a click would.
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            pointerDuringWalk = pointer.value();
            ListView1_KeyDown(ctx, list, Qt::Key_Delete);
            ListView1_DblClick(ctx, list);
            PushButton3_Click(ctx, list);
        },
        Qt::QueuedConnection);

    addFolder("txt", root);

    EXPECT_EQ(pointerDuringWalk, MousePointer::Hourglass);
    EXPECT_EQ(rows(), QStringList({"/x/one.doc", "/x/two.doc"}) + under({"b.txt"}));
    EXPECT_EQ(pointer.value(), MousePointer::Default);
}

TEST(FolderEntry, EndsInExactlyOneSeparator)
{
    EXPECT_EQ(FolderEntry("/"), "/");
    EXPECT_EQ(FolderEntry("/docs"), "/docs/");
    EXPECT_EQ(FolderEntry("/docs/"), "/docs/");
}

}  // namespace
