// Where the TIFFs go: the tree below each INPUT folder kept, clashing documents both kept under
// distinct names with a note naming both, and nothing ever written outside OUTPUT_DIR.
#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>

#include "fs_fixtures.h"
#include "output_folders.h"
#include "output_names.h"
#include "temp_dir.h"

namespace {

// The third field is the file name, taken as the part of the path after the last slash.
FoundDocument Doc(const QString& path, const QString& folder)
{
    return {path, folder, path.section(u'/', -1)};
}

// outputs are in document order. renamed holds the indexes of documents expected to carry a clash
// note.
struct NamingCase {
    const char* name;
    std::vector<FoundDocument> documents;
    QStringList outputs;  // below "/out/"
    QList<int> renamed;   // documents that carry a clash note
};

class OutputNaming : public testing::TestWithParam<NamingCase> {};

TEST_P(OutputNaming, EveryDocumentGetsItsOwnTiff)
{
    const NamingCase& c = GetParam();
    // PlanOutputs gives one PlannedOutput per document in the same order, so the i-th output
    // belongs to the i-th document.
    const std::vector<PlannedOutput> planned = PlanOutputs("/out", c.documents);
    ASSERT_EQ(planned.size(), c.documents.size());
    QStringList outputs;
    for (const PlannedOutput& p : planned)
        outputs << p.output;
    QStringList expected;
    for (const QString& o : c.outputs)
        expected << "/out/" + o;
    EXPECT_EQ(outputs, expected);
    // A clash note must be present for exactly the indexes listed in renamed and absent for all
    // others.
    for (size_t i = 0; i < planned.size(); ++i)
        EXPECT_EQ(!planned[i].clashNote.isEmpty(), c.renamed.contains(int(i))) << i;
}

// The extension after the last dot becomes ".tiff" whatever its case. The first document keeps the
// plain name and later ones get " (2)", " (3)". A real "b (2).docx" keeps "b (2).tiff", so the
// renamed b.docx moves on to " (3)". A folder "x.tiff" in the tree pushes x.docx to "x (2).tiff".
// ".docx" gets ".tiff" appended, and dots or line feeds stay in the name.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutputNaming,
    testing::Values(
        NamingCase {"TreeKept",
                    {Doc("in/a/b.docx", "a"), Doc("in/c.rtf", ""), Doc("x/solo.doc", ""),
                     Doc("in/a/b/c/d.odt", "a/b/c"), Doc("in/v1.2.final.DOCX", "")},
                    {"a/b.tiff", "c.tiff", "solo.tiff", "a/b/c/d.tiff", "v1.2.final.tiff"},
                    {}},
        NamingCase {"SameStemInOneFolder",
                    {Doc("in/b.doc", ""), Doc("in/b.docx", ""), Doc("in/b.odt", "")},
                    {"b.tiff", "b (2).tiff", "b (3).tiff"},
                    {1, 2}},
        NamingCase {"TwoInputsWithTheSameTree",
                    {Doc("one/a/b.docx", "a"), Doc("two/a/b.docx", "a"), Doc("x/b.docx", "")},
                    {"a/b.tiff", "a/b (2).tiff", "b.tiff"},
                    {1}},
        NamingCase {"ARealNumberedNameKeepsItsName",
                    {Doc("in/b.doc", ""), Doc("in/b.docx", ""), Doc("in/b (2).docx", "")},
                    {"b.tiff", "b (3).tiff", "b (2).tiff"},
                    {1}},
        NamingCase {"ATiffNamedLikeAFolderOfTheTree",
                    {Doc("in/x.tiff/y.docx", "x.tiff"), Doc("in/x.docx", "")},
                    {"x.tiff/y.tiff", "x (2).tiff"},
                    {1}},
        NamingCase {"NamesThatLookLikePathsStayNames",
                    {Doc("in/...docx", ""), Doc("in/..\n..docx", ""), Doc("in/.docx", "")},
                    {"...tiff", "..\n..tiff", ".docx.tiff"},
                    {}}),
    [](const testing::TestParamInfo<NamingCase>& info) { return std::string(info.param.name); });

TEST(OutputNaming, ClashNoteNamesBothDocumentsAndTheNameGiven)
{
    // "/out/" with its trailing slash gives no doubled slash. The note shows each line feed as "?"
    // so it stays on one line, while the output name keeps the real line feed.
    const std::vector<PlannedOutput> planned =
        PlanOutputs("/out/", {Doc("/one/b\n.docx", ""), Doc("/two/b\n.doc", "")});
    EXPECT_EQ(planned[1].output, "/out/b\n (2).tiff");
    const QString& note = planned[1].clashNote;
    EXPECT_TRUE(note.contains("\"/one/b?.docx\"")) << note.toStdString();
    EXPECT_TRUE(note.contains("\"/two/b?.doc\"")) << note.toStdString();
    EXPECT_TRUE(note.contains("\"/out/b? (2).tiff\"")) << note.toStdString();
    EXPECT_FALSE(note.contains(u'\n'));
}

TEST(OutputFolders, CreatesTheTreeAndAcceptsWhatExists)
{
    TempDir dir;
    QString error;
    // MakeOutputRoot creates missing parents, and calling it again on an existing folder also
    // succeeds.
    ASSERT_TRUE(MakeOutputRoot(dir.file("out/deeper"), &error)) << error.toStdString();
    ASSERT_TRUE(MakeOutputRoot(dir.file("out/deeper"), &error)) << error.toStdString();
    OutputFolders folders(dir.file("out/deeper"));
    // A folder created by someone else after OutputFolders is built must not make make fail. The
    // second OutputFolders shows that a complete existing tree is accepted.
    dir.mkdir("out/deeper/a");  // made by someone else meanwhile
    ASSERT_TRUE(folders.make("a/b\nc/d", &error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(dir.file("out/deeper/a/b\nc/d")).isDir());
    OutputFolders again(dir.file("out/deeper"));
    EXPECT_TRUE(again.make("a/b\nc/d", &error)) << error.toStdString();
}

TEST(OutputFolders, LinkOrFileInTheTreeIsRefusedNotFollowed)
{
    TempDir dir;
    dir.mkdir("out");
    dir.mkdir("elsewhere");
    // out/a is a symbolic link to elsewhere. make must refuse it rather than create b through it,
    // which the empty elsewhere folder confirms.
    makeLink(dir.file("elsewhere"), dir.file("out/a"));
    dir.write("out/file");
    OutputFolders folders(dir.file("out"));
    QString error;
    EXPECT_FALSE(folders.make("a/b", &error));
    EXPECT_TRUE(error.contains(dir.file("out/a") + "\" is in the way")) << error.toStdString();
    EXPECT_TRUE(QDir(dir.file("elsewhere")).isEmpty());
    EXPECT_FALSE(folders.make("file/b", &error));
    EXPECT_TRUE(error.contains("is in the way")) << error.toStdString();

    // A root below a regular file fails, and the error names the full path asked for.
    EXPECT_FALSE(MakeOutputRoot(dir.file("out/file/below"), &error));
    EXPECT_TRUE(error.contains(dir.file("out/file/below"))) << error.toStdString();
}

}  // namespace
