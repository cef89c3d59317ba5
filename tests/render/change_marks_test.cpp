/*
 * Checks qm::ChangeMarksIn, which says whether a document file carries tracked changes or
 * comments, across Word and OpenDocument zips, RTF, flat OpenDocument and files it does not read.
 * It also checks the qm::ZipReader that reads those zips. A fixture gives each test a fresh folder
 * under /tmp, Write puts bytes there as a file, and PackedZip builds the zips. The answer is kNone
 * when a known format holds no marks and kShown when one is found. It is kUnknown when the format
 * is not one it reads, or when the file is damaged or missing.
 */
#include "change_marks.h"
#include "test_zip.h"
#include "zip_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// The test's zip files, Deflate-packed unless `stored`.
std::string PackedZip(const std::vector<std::pair<std::string, std::string>>& members,
                      bool stored = false)
{
    // Members go to ::Zip in the order given, and the reader test below relies on the first pair
    // becoming the first entry.
    std::vector<std::pair<QByteArray, QByteArray>> bytes;
    for (const auto& [name, data] : members)
        bytes.emplace_back(QByteArray::fromStdString(name), QByteArray::fromStdString(data));
    return ::Zip(bytes, stored ? ZipPacking::kStored : ZipPacking::kDeflate).toStdString();
}

class ChangeMarks : public ::testing::Test {
protected:
    // Writes bytes to a file in the test's folder, replacing any earlier file of that name, and
    // returns its path. With the default name every call reuses the one file "doc". The stream is
    // a temporary, so it is flushed and closed by the end of the statement, before the path is
    // handed on.
    std::string Write(const std::string& bytes, const std::string& name = "doc")
    {
        const std::string path = folder_ + "/" + name;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path;
    }
    void SetUp() override
    {
        // mkdtemp creates the folder and replaces the trailing XXXXXX in place with a unique
        // suffix, so the pattern must be a writable array, not a string literal.
        char pattern[] = "/tmp/change-marks-XXXXXX";
        // An ASSERT in SetUp stops the test before its body runs, so Write never builds paths from
        // an empty folder_.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    // Removes the folder and everything written into it; the path is single-quoted for the shell.
    void TearDown() override { std::system(("rm -rf '" + folder_ + "'").c_str()); }
    std::string folder_;
};

// Neither body is closed, and cases append their marks after it. The plain cases still come back
// kNone, so the check decides on XML that is not well formed.
const std::string kWordBody =
    "<w:document xmlns:w=\"w\"><w:body><w:p><w:r><w:t>Plain text</w:t></w:r></w:p>";
const std::string kOdfBody =
    "<office:document-content><office:body><office:text><text:p>Plain</text:p>";

TEST_F(ChangeMarks, ReadsTheMarksOfEachFormat)
{
    using qm::ChangeMarks;
    // 3 << 20 is 3,145,728 bytes, so a mark placed after it sits beyond the first three megabytes.
    const std::string big_plain(3 << 20, 'x');  // the RTF and markup are read in pieces
    // Each case holds a label shown on failure, the file's bytes and the answer expected.
    const struct {
        const char* what;
        std::string bytes;
        ChangeMarks marks;
    } cases[] = {
        {"Word, plain",
         PackedZip({{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", kWordBody}}),
         ChangeMarks::kNone},
        {"Word, an insertion",
         PackedZip({{"word/document.xml", kWordBody + "<w:ins w:id=\"1\" w:author=\"Ann\">"}}),
         ChangeMarks::kShown},
        {"Word, a comment only",
         PackedZip({{"word/document.xml", kWordBody},
                    {"word/comments.xml", "<w:comments><w:comment w:author='Bo'>"}}),
         ChangeMarks::kShown},
        {"Word, a change in a footer",
         PackedZip({{"word/document.xml", kWordBody},
                    {"word/footer2.xml", "<w:ftr><w:del w:author=\"C\"/>"}}),
         ChangeMarks::kShown},
        {"Word, an author in a part that shows nothing",
         PackedZip({{"word/document.xml", kWordBody},
                    {"word/people.xml", "<w15:person w15:author=\"D\"/>"},
                    {"docProps/core.xml", "<dc:creator w:author=\"E\"/>"}}),
         ChangeMarks::kNone},
        {"Word, stored members",
         PackedZip({{"word/document.xml", kWordBody + "w:author=\"F\""}}, true),
         ChangeMarks::kShown},
        {"Word, a story part packed some other way",
         [] {
             // document.xml is the only member, so the local header at offset 0 is its own, with
             // the compression method in the two bytes at offset 8. In the central directory
             // header the method sits 10 bytes after the signature. Both are changed so the two
             // records agree, and the answer must be kUnknown, not kNone.
             std::string zip = PackedZip({{"word/document.xml", kWordBody}});
             zip[8] = 12;  // the local header's method: bzip2
             zip[zip.find("PK\x01\x02") + 10] = 12;
             return zip;
         }(),
         ChangeMarks::kUnknown},
        {"OpenDocument, plain",
         PackedZip(
             {{"mimetype", "application/vnd.oasis.opendocument.text"}, {"content.xml", kOdfBody}}),
         ChangeMarks::kNone},
        {"OpenDocument, a changed region",
         PackedZip({{"content.xml", kOdfBody + "<text:tracked-changes><text:changed-region "}}),
         ChangeMarks::kShown},
        {"OpenDocument, a comment in a header",
         PackedZip(
             {{"content.xml", kOdfBody}, {"styles.xml", "<style:header><office:annotation>"}}),
         ChangeMarks::kShown},
        {"a zip of something else", PackedZip({{"a.txt", "w:author=\"G\""}}),
         ChangeMarks::kUnknown},
        {"RTF, plain", "{\\rtf1\\ansi Plain text}", ChangeMarks::kNone},
        {"RTF, a revision", "{\\rtf1{\\*\\revtbl{Unknown;}{Ann;}}\\revised\\revauth1 new}",
         ChangeMarks::kShown},
        {"RTF, a comment", "{\\rtf1 text{\\*\\atnid AB}{\\*\\atnauthor Ann}}", ChangeMarks::kShown},
        {"RTF, a comment past the first megabytes", "{\\rtf1 " + big_plain + "{\\*\\atnid A}}",
         ChangeMarks::kShown},
        {"RTF, plain over megabytes", "{\\rtf1 " + big_plain + "}", ChangeMarks::kNone},
        {"flat OpenDocument, a comment",
         "<?xml version=\"1.0\"?><office:document>" + big_plain + "<office:annotation>",
         ChangeMarks::kShown},
        {"Word 97 (not read)", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "w:author=\"",
         ChangeMarks::kUnknown},
        {"plain text", "w:author=\" changed-region \\revauth", ChangeMarks::kUnknown},
        {"empty file", "", ChangeMarks::kUnknown},
    };
    // Every case is written to the same path, so each write leaves only that case's bytes to read.
    for (const auto& c : cases)
        EXPECT_EQ(qm::ChangeMarksIn(Write(c.bytes)), c.marks) << c.what;
    // A path that was never written shows that a file which cannot be opened also gives kUnknown.
    EXPECT_EQ(qm::ChangeMarksIn(folder_ + "/missing"), ChangeMarks::kUnknown) << "a missing file";
}

TEST_F(ChangeMarks, ZipReaderReadsMembersAndRefusesWhatItCannot)
{
    // The member is 12 + 100000 + 13 = 100025 bytes and packs down far below that, so the size
    // checked below must be the unpacked length.
    const std::string text = "<w:document>" + std::string(100000, 'a') + "</w:document>";
    const std::string path = Write(PackedZip({{"a.xml", "first"}, {"word/document.xml", text}}));
    qm::ZipReader zip(path);
    ASSERT_TRUE(zip.valid());
    // Entries come back in the order the members were packed.
    ASSERT_EQ(zip.Entries().size(), 2u);
    EXPECT_EQ(zip.Entries()[0].name, "a.xml");
    EXPECT_EQ(zip.Entries()[1].name, "word/document.xml");
    EXPECT_EQ(zip.Entries()[1].size, text.size());
    // Read takes a member index and a byte limit and gives an empty optional on refusal. The "?"
    // makes any refusal show in the comparison.
    EXPECT_EQ(zip.Read(0, 100).value_or("?"), "first");
    EXPECT_EQ(zip.Read(1, 1 << 20).value_or("?"), text);
    // A limit one byte below the member's size refuses the read rather than cutting it short.
    EXPECT_FALSE(zip.Read(1, text.size() - 1)) << "larger than allowed";
    // Index 2 is past the two entries.
    EXPECT_FALSE(zip.Read(2, 100)) << "no such member";
    // A file that starts with the local header signature but holds no real zip leaves the reader
    // invalid.
    EXPECT_FALSE(qm::ZipReader(Write("PK\x03\x04 not a zip at all", "bad")).valid());
}

// Damaged files: cut short anywhere, or with bytes changed anywhere, the reader answers without
// reading outside what it holds (the sanitizers' build checks that), and of a file cut short
// nothing is known.
TEST_F(ChangeMarks, DamagedZipFilesAreSafe)
{
    const std::string clean = PackedZip({{"[Content_Types].xml", "<Types/>"},
                                         {"word/document.xml", kWordBody + std::string(2000, 'p')},
                                         {"word/styles.xml", "<w:styles/>"}});
    // Lengths run in steps of 7 from 0 up to, but not including, the whole zip. Every prefix
    // therefore loses at least the end of the zip, where the central directory ends, and each must
    // come back kUnknown.
    for (size_t length = 0; length < clean.size(); length += 7)
        EXPECT_EQ(qm::ChangeMarksIn(Write(clean.substr(0, length))), qm::ChangeMarks::kUnknown)
            << "cut at " << length;
    // A fixed seed makes the 400 damaged files the same on every run, so a failure can be
    // repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 400; ++round) {
        std::string damaged = clean;
        // Four random positions each get a random byte. A position may be hit twice, and a byte
        // may get its old value back.
        for (int i = 0; i < 4; ++i)
            damaged[random() % damaged.size()] = static_cast<char>(random());
        const std::string path = Write(damaged);
        qm::ZipReader zip(path);
        // Results are discarded; these rounds only require every entry read and the change-mark
        // check to return.
        for (size_t i = 0; i < zip.Entries().size(); ++i)
            (void)zip.Read(i, 1 << 20);
        (void)qm::ChangeMarksIn(path);
    }
}

}  // namespace
