// --files-from: how a list's bytes become INPUTs, and what a list that cannot be read says.
#include <gtest/gtest.h>

#include "name_list.h"
#include "temp_dir.h"

namespace {

// Each case gives SplitNameList the bytes and the separator choice and expects the names in order.
// With nul true a line feed is an ordinary character of a name, so "a\nb.docx" stays one name.
// Empty entries are dropped, and a last name still counts when no separator follows it.
TEST(NameList, SplitsOnLineFeedsOrNulBytes)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        bool nul;
        QStringList names;
    };
    for (const Case& c : {
             // The NUL cases pass explicit lengths of 16 and 13, because a QByteArray built from a
             // C string alone would stop at the first NUL byte.
             Case {"lines", "a.docx\nb/c.doc\n", false, {"a.docx", "b/c.doc"}},
             Case {"last line without its line feed", "a.docx\nb.odt", false, {"a.docx", "b.odt"}},
             Case {"empty lines left out", "\n\na.docx\n\n", false, {"a.docx"}},
             Case {"spaces are part of the name", " a b.docx \n", false, {" a b.docx "}},
             Case {"nul", QByteArray("a\nb.docx\0c.docx\0", 16), true, {"a\nb.docx", "c.docx"}},
             Case {"nul, last without", QByteArray("a.docx\0b.docx", 13), true, {"a.docx", "b.docx"}},
             Case {"nothing", "", true, {}},
         })
        EXPECT_EQ(SplitNameList(c.bytes, c.nul), c.names) << c.name;
}

TEST(NameList, ReadsAFileAndSaysWhyOneCannotBeRead)
{
    TempDir dir;
    dir.write("list.txt", "x.docx\ny.docx\n");
    // names already holds one entry, so the check below shows that ReadNameList appends the list's
    // names after it rather than replacing it.
    QStringList names = {"given.docx"};
    QString error;
    ASSERT_TRUE(ReadNameList(dir.file("list.txt"), false, &names, &error)) << error.toStdString();
    EXPECT_EQ(names, QStringList({"given.docx", "x.docx", "y.docx"})) << "added after the INPUTs";

    // Both a path that does not exist and a folder fail. Each error starts with a fixed prefix
    // naming the path and --files-from; the reason after the colon is left unchecked.
    for (const QString& bad : {dir.file("gone.txt"), dir.path()}) {
        EXPECT_FALSE(ReadNameList(bad, false, &names, &error));
        EXPECT_TRUE(error.startsWith("cannot read the list of INPUTs from \"" + bad +
                                     "\" (--files-from): "))
            << error.toStdString();
    }
}

}  // namespace
