/*
 * Checks two path helpers: FileUrlFromPath turns an absolute path into a file URL,
 * percent-encoding every byte outside the unreserved set, each UTF-8 byte on its own. ResolvedPath
 * follows symbolic links the way the kernel does and gives an empty string when a step of the path
 * does not exist.
 */
#include "file_url.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "temp_dir.h"

namespace {

TEST(FileUrl, PercentEncodesEverythingButUnreservedCharacters)
{
    EXPECT_EQ(qm::FileUrlFromPath("/a/b-c_d.e~f.docx"), "file:///a/b-c_d.e~f.docx");
    EXPECT_EQ(qm::FileUrlFromPath("/my docs/it's \"x\" $HOME#1%.doc"),
              "file:///my%20docs/it%27s%20%22x%22%20%24HOME%231%25.doc");
    // UTF-8 bytes one by one: "ü" and "文".
    EXPECT_EQ(qm::FileUrlFromPath("/\xC3\xBC/\xE6\x96\x87.odt"), "file:///%C3%BC/%E6%96%87.odt");
}

TEST(FileUrl, ResolvesThePathAsTheKernelDoes)
{
    TempDir dir;
    const std::string root = QFile::encodeName(dir.path()).toStdString();
    dir.write("far/in.docx");
    dir.write("d/in.docx");
    // The link target is relative to the folder d, so d/near points at far/away, which exists once
    // the next line creates it.
    ASSERT_EQ(::symlink("../far/away", (root + "/d/near").c_str()), 0);
    dir.mkdir("far/away");
    char real_root[PATH_MAX];
    // The temporary folder may itself sit behind a link, so the expected paths are built from its
    // real path.
    ASSERT_NE(::realpath(root.c_str(), real_root), nullptr);
    // ".." after a link leaves the link's target, not the link's folder.
    EXPECT_EQ(qm::ResolvedPath(root + "/d/near/../in.docx"),
              std::string(real_root) + "/far/in.docx");
    EXPECT_EQ(qm::ResolvedPath(root + "//d/./in.docx"), std::string(real_root) + "/d/in.docx");
    // The missing folder fails before ".." is applied, so the result is empty even though
    // d/in.docx exists.
    EXPECT_EQ(qm::ResolvedPath(root + "/missing/../d/in.docx"), "");
}

}  // namespace
