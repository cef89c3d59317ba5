// The folders the workers may read, for INPUTs that may come by the thousand from --files-from.
#include <gtest/gtest.h>

#include "read_roots.h"
#include "temp_dir.h"

namespace {

TEST(ReadRoots, FoldersInsideAnotherAreDropped)
{
    TempDir dir;
    dir.write("in/a/x.docx");
    dir.write("in/a-b/y.docx");
    dir.write("other/z.docx");
    // A file gives its folder, and duplicates collapse. "in/a-b" is kept beside "in/a" because it
    // shares only a string prefix, not a path component, with it.
    EXPECT_EQ(ReadRootsFor({dir.file("in/a/x.docx"), dir.file("in/a-b/y.docx"), dir.file("in/a"),
                            dir.file("other/z.docx"), dir.file("other/z.docx")}),
              QStringList({dir.file("in/a"), dir.file("in/a-b"), dir.file("other")}));
    // A folder given as an INPUT absorbs every root inside it.
    EXPECT_EQ(ReadRootsFor({dir.file("in/a/x.docx"), dir.file("in")}),
              QStringList({dir.file("in")}));
    EXPECT_EQ(ReadRootsFor({}), QStringList());
}

TEST(ReadRoots, ManyFoldersGiveWayToTheOneHoldingThemAll)
{
    TempDir dir;
    QStringList inputs;
    // kMaxReadRoots + 1 distinct folders: up to kMaxReadRoots are kept one by one, but one more
    // gives their common parent. Adding a path outside the temp folder then widens the root to
    // "/".
    for (int i = 0; i <= kMaxReadRoots; ++i)
        inputs << dir.file(QStringLiteral("in/sub/f%1/doc.docx").arg(i));
    QStringList few = inputs.mid(0, kMaxReadRoots);
    EXPECT_EQ(ReadRootsFor(few).size(), kMaxReadRoots);
    EXPECT_EQ(ReadRootsFor(inputs), QStringList({dir.file("in/sub")}));
    inputs << "/elsewhere/doc.docx";
    EXPECT_EQ(ReadRootsFor(inputs), QStringList({"/"}));
}

}  // namespace
