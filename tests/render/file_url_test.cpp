#include "file_url.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

TEST(FileUrl, PercentEncodesEverythingButUnreservedCharacters)
{
    EXPECT_EQ(qm::FileUrlFromPath("/a/b-c_d.e~f.docx"), "file:///a/b-c_d.e~f.docx");
    EXPECT_EQ(qm::FileUrlFromPath("/my docs/it's \"x\" $HOME#1%.doc"),
              "file:///my%20docs/it%27s%20%22x%22%20%24HOME%231%25.doc");
    // UTF-8 bytes one by one: "ü" and "文".
    EXPECT_EQ(qm::FileUrlFromPath("/\xC3\xBC/\xE6\x96\x87.odt"), "file:///%C3%BC/%E6%96%87.odt");
}

TEST(FileUrl, NormalisesDotsAndDoubledSeparators)
{
    EXPECT_EQ(qm::NormalizePath("/work/main/../shared//corpus/./a.doc"), "/work/shared/corpus/a.doc");
    EXPECT_EQ(qm::NormalizePath("/../a"), "/a");
    EXPECT_EQ(qm::NormalizePath("/"), "/");
    EXPECT_EQ(qm::NormalizePath("/a/b/.."), "/a");
}

TEST(FileUrl, MakesRelativePathsAbsoluteAgainstTheWorkingFolder)
{
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(qm::AbsolutePath("x/../y.doc"), qm::NormalizePath(std::string(cwd) + "/y.doc"));
    EXPECT_EQ(qm::AbsolutePath("/abs/./y.doc"), "/abs/y.doc");
}

}  // namespace
