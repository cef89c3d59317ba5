#include "drop_files.h"
#include "list_fixture.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace {

std::unique_ptr<QMimeData> fileList(const QStringList& paths)
{
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    data->setUrls(urls);
    return data;
}

class Drop : public ListFixture {
protected:
    // The drop alone, as the list gets it; what it leaves to the event loop has not run yet.
    void dropOnly(const QMimeData& data, bool* walking = nullptr)
    {
        QDropEvent event(QPointF(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                         Qt::NoModifier);
        ListView1_OLEDragDrop(ctx, list, &event, walking);
    }
    // The drop and the walk of its folders that follows from the event loop.
    void drop(const QMimeData& data)
    {
        dropOnly(data);
        QCoreApplication::sendPostedEvents();
    }
    static QStringList sorted(QStringList l)
    {
        l.sort();
        return l;
    }
};

TEST_F(Drop, FilesAreListedUnchangedAndUntested)
{
    const QString owner = temp.write("in/~$report.doc");
    const QString hidden = temp.write("in/.hidden.doc");
    const QString pdf = temp.write("in/notes.pdf");
    const QString doubled = temp.path() + "/in//notes.pdf";
    const QString missing = temp.file("in/gone.doc");
    addRows({pdf});

    drop(*fileList({owner, hidden, pdf, doubled, missing}));

    EXPECT_EQ(rows(), QStringList({pdf, owner, hidden, pdf, doubled, missing}));
}

TEST_F(Drop, FolderListsEveryFileOfItsTreeThroughTheFilter)
{
    for (const char* name : {"a.doc", "b.txt", "~$a.doc", ".hidden.doc", "sub/c.pdf"})
        temp.write(QStringLiteral("tree/") + QLatin1String(name));
    temp.write("other/d.odt");
    const QString tree = temp.file("tree");
    const QString other = temp.file("other");

    drop(*fileList({tree, other}));

    EXPECT_EQ(sorted(rows()),
              sorted({tree + "/a.doc", tree + "/b.txt", tree + "/sub/c.pdf", other + "/d.odt"}));
    EXPECT_EQ(pointer.value(), MousePointer::Default);
    EXPECT_TRUE(prompts.calls.empty());
}

// The drop returns before any folder is walked: the files before the first folder are listed
// at once, the folder and what follows it once events run, still in the drop's order.
TEST_F(Drop, FoldersAreWalkedAfterTheDropReturns)
{
    const QString first = temp.write("first.doc");
    const QString inTree = temp.write("tree/a.doc");
    const QString last = temp.write("last.doc");
    bool walking = false;
    bool walkingSeen = false;

    dropOnly(*fileList({first, temp.file("tree"), last}), &walking);

    EXPECT_EQ(rows(), QStringList({first}));
    EXPECT_FALSE(walking);
    // The walk lets events run at each folder; one of them looks at the mark.
    QMetaObject::invokeMethod(
        &list, [&] { walkingSeen = walking; }, Qt::QueuedConnection);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(rows(), QStringList({first, inTree, last}));
    EXPECT_TRUE(walkingSeen);
    EXPECT_FALSE(walking);
    EXPECT_TRUE(prompts.calls.empty());
}

TEST_F(Drop, OnlyLocalFileListsAreAccepted)
{
    const QString file = temp.write("a.doc");
    auto text = std::make_unique<QMimeData>();
    text->setText(file);
    auto web = std::make_unique<QMimeData>();
    web->setUrls({QUrl("https://example.org/a.doc")});
    const auto local = fileList({file});
    const struct {
        const char* name;
        const QMimeData* data;
        bool accepted;
    } cases[] = {
        {"text", text.get(), false},
        {"remote", web.get(), false},
        {"local files", local.get(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDragMoveEvent over(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, c.data, Qt::LeftButton,
                            Qt::NoModifier);
        over.setDropAction(Qt::MoveAction);
        ListView1_OLEDragOver(&over);
        EXPECT_EQ(over.isAccepted(), c.accepted);
        EXPECT_EQ(over.dropAction(), c.accepted ? over.proposedAction() : Qt::IgnoreAction);

        list.clear();
        drop(*c.data);
        EXPECT_EQ(rows().size(), c.accepted ? 1 : 0);
    }
}

}  // namespace
