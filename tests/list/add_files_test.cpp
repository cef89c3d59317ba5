/*
 * Tests the add-files button handler against scripted dialog answers: each case queues what the
 * open-files dialog returns, presses the button, and compares the rows that follow an existing
 * first row. A further test checks the dialog's title and its three filters.
 */
#include "add_files.h"
#include "list_fixture.h"

namespace {

struct DialogCase {
    const char* name;
    QStringList chosen;
    QStringList expected;
};

// Joins the list fixture with a parameter, so each DialogCase gets its own fixture, list and
// prompts.
class AddFiles : public ListFixture, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(AddFiles, AppendsWhatTheDialogChose)
{
    // A row present beforehand shows that chosen files are appended after it rather than replacing
    // the list.
    addRows({"/kept/first.doc"});
    prompts.openFilesAnswers.push_back(GetParam().chosen);

    PushButton1_Click(ctx, list);

    EXPECT_EQ(rows(), QStringList {"/kept/first.doc"} + GetParam().expected);
    EXPECT_TRUE(prompts.texts("errorReport").isEmpty());
}

// One chosen file keeps doubled separators while several are collapsed; a cancelled dialog adds
// nothing, and repeats, even of rows already listed, are all kept.
INSTANTIATE_TEST_SUITE_P(
    Dialog, AddFiles,
    ::testing::Values(
        DialogCase {"Cancelled", {}, {}},
        DialogCase {"OneFileKeepsItsSeparators", {"/docs//a.doc"}, {"/docs//a.doc"}},
        DialogCase {"SeveralInTheDialogsOrder",
                    {"/docs/c.doc", "/docs/a.doc", "/docs/b.doc"},
                    {"/docs/c.doc", "/docs/a.doc", "/docs/b.doc"}},
        DialogCase {"SeveralInTheRootGetOneSeparator", {"/a.doc", "/b.doc"}, {"/a.doc", "/b.doc"}},
        DialogCase {
            "SeveralAreCollapsed", {"/docs//a.doc", "/docs/b.doc"}, {"/docs/a.doc", "/docs/b.doc"}},
        DialogCase {"AnyExtension", {"/docs/notes.pdf"}, {"/docs/notes.pdf"}},
        DialogCase {"RepeatsAreKept",
                    {"/kept/first.doc", "/kept/first.doc"},
                    {"/kept/first.doc", "/kept/first.doc"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Word documents first; then every kind the engine opens, which "*.do*" hides; then all files.
TEST_F(ListFixture, FileDialogAsksWithTitleAndItsFilters)
{
    PushButton1_Click(ctx, list);

    ASSERT_EQ(prompts.calls.size(), 1u);
    EXPECT_EQ(prompts.calls[0].kind, "openFiles");
    EXPECT_EQ(prompts.calls[0].text, "Add File(s) - Hold Ctrl to select multiple files");
    // The filters arrive as one string joined by ";;".
    const QStringList filters = prompts.calls[0].extra.split(";;");
    ASSERT_EQ(filters.size(), 3);
    EXPECT_EQ(filters[0], "Word Documents (*.do*)");
    EXPECT_TRUE(filters[1].startsWith("All documents (")) << filters[1].toStdString();
    // mid(15) skips the 15 characters of "All documents (" and chopped(1) drops the closing
    // parenthesis, leaving the space-separated patterns.
    const QStringList patterns = filters[1].mid(15).chopped(1).split(' ');
    for (const char* kind :
         {"*.odt", "*.rtf", "*.docx", "*.doc", "*.dot", "*.dotx", "*.docm", "*.wpd"})
        EXPECT_TRUE(patterns.contains(kind)) << kind;
    EXPECT_EQ(filters[2], "All Files (*)");
}

}  // namespace
