#include "drop_files.h"
#include "list_fixture.h"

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
    void drop(const QMimeData& data)
    {
        QDropEvent event(QPointF(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                         Qt::NoModifier);
        ListView1_OLEDragDrop(ctx, list, &event);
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

    EXPECT_EQ(sorted(rows()), sorted({tree + "/a.doc", tree + "/b.txt", tree + "/sub/c.pdf",
                                      other + "/d.odt"}));
    EXPECT_EQ(pointer.value(), MousePointer::Default);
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
        QDragMoveEvent over(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, c.data,
                            Qt::LeftButton, Qt::NoModifier);
        over.setDropAction(Qt::MoveAction);
        ListView1_OLEDragOver(&over);
        EXPECT_EQ(over.isAccepted(), c.accepted);
        EXPECT_EQ(over.dropAction(), c.accepted ? over.proposedAction() : Qt::IgnoreAction);

        list.clear();
        drop(*c.data);
        EXPECT_EQ(rows().size(), c.accepted ? 1 : 0);
    }
}

} // namespace
