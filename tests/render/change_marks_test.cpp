#include "change_marks.h"
#include "zip_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

void Put16(std::string& out, unsigned v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& out, unsigned long v)
{
    Put16(out, static_cast<unsigned>(v & 0xFFFF));
    Put16(out, static_cast<unsigned>(v >> 16));
}

std::string RawDeflate(const std::string& data)
{
    z_stream z {};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A zip file as Word and OpenDocument files are: members Deflate-packed unless `stored`.
std::string Zip(const std::vector<std::pair<std::string, std::string>>& members,
                bool stored = false)
{
    std::string file, directory;
    for (const auto& [name, data] : members) {
        const std::string packed = stored ? data : RawDeflate(data);
        const unsigned long crc =
            crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
        const unsigned long offset = file.size();
        const unsigned method = stored ? 0 : 8;
        file += "PK\x03\x04";
        Put16(file, 20), Put16(file, 0), Put16(file, method), Put32(file, 0), Put32(file, crc);
        Put32(file, packed.size()), Put32(file, data.size());
        Put16(file, static_cast<unsigned>(name.size())), Put16(file, 0);
        file += name + packed;
        directory += "PK\x01\x02";
        Put16(directory, 20), Put16(directory, 20), Put16(directory, 0);
        Put16(directory, method), Put32(directory, 0), Put32(directory, crc);
        Put32(directory, packed.size()), Put32(directory, data.size());
        Put16(directory, static_cast<unsigned>(name.size()));
        Put16(directory, 0), Put16(directory, 0), Put16(directory, 0), Put16(directory, 0);
        Put32(directory, 0), Put32(directory, offset);
        directory += name;
    }
    const unsigned long directory_offset = file.size();
    file += directory + "PK\x05\x06";
    Put16(file, 0), Put16(file, 0);
    Put16(file, static_cast<unsigned>(members.size()));
    Put16(file, static_cast<unsigned>(members.size()));
    Put32(file, directory.size()), Put32(file, directory_offset), Put16(file, 0);
    return file;
}

class ChangeMarks : public ::testing::Test {
protected:
    std::string Write(const std::string& bytes, const std::string& name = "doc")
    {
        const std::string path = folder_ + "/" + name;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path;
    }
    void SetUp() override
    {
        char pattern[] = "/tmp/change-marks-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + folder_ + "'").c_str()); }
    std::string folder_;
};

const std::string kWordBody =
    "<w:document xmlns:w=\"w\"><w:body><w:p><w:r><w:t>Plain text</w:t></w:r></w:p>";
const std::string kOdfBody =
    "<office:document-content><office:body><office:text><text:p>Plain</text:p>";

TEST_F(ChangeMarks, ReadsTheMarksOfEachFormat)
{
    using qm::ChangeMarks;
    const std::string big_plain(3 << 20, 'x');  // the RTF and markup are read in pieces
    const struct {
        const char* what;
        std::string bytes;
        ChangeMarks marks;
    } cases[] = {
        {"Word, plain",
         Zip({{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", kWordBody}}),
         ChangeMarks::kNone},
        {"Word, an insertion",
         Zip({{"word/document.xml", kWordBody + "<w:ins w:id=\"1\" w:author=\"Ann\">"}}),
         ChangeMarks::kShown},
        {"Word, a comment only",
         Zip({{"word/document.xml", kWordBody},
              {"word/comments.xml", "<w:comments><w:comment w:author='Bo'>"}}),
         ChangeMarks::kShown},
        {"Word, a change in a footer",
         Zip({{"word/document.xml", kWordBody},
              {"word/footer2.xml", "<w:ftr><w:del w:author=\"C\"/>"}}),
         ChangeMarks::kShown},
        {"Word, an author in a part that shows nothing",
         Zip({{"word/document.xml", kWordBody},
              {"word/people.xml", "<w15:person w15:author=\"D\"/>"},
              {"docProps/core.xml", "<dc:creator w:author=\"E\"/>"}}),
         ChangeMarks::kNone},
        {"Word, stored members", Zip({{"word/document.xml", kWordBody + "w:author=\"F\""}}, true),
         ChangeMarks::kShown},
        {"Word, a story part packed some other way",
         [] {
             std::string zip = Zip({{"word/document.xml", kWordBody}});
             zip[8] = 12;  // the local header's method: bzip2
             zip[zip.find("PK\x01\x02") + 10] = 12;
             return zip;
         }(),
         ChangeMarks::kUnknown},
        {"OpenDocument, plain",
         Zip({{"mimetype", "application/vnd.oasis.opendocument.text"}, {"content.xml", kOdfBody}}),
         ChangeMarks::kNone},
        {"OpenDocument, a changed region",
         Zip({{"content.xml", kOdfBody + "<text:tracked-changes><text:changed-region "}}),
         ChangeMarks::kShown},
        {"OpenDocument, a comment in a header",
         Zip({{"content.xml", kOdfBody}, {"styles.xml", "<style:header><office:annotation>"}}),
         ChangeMarks::kShown},
        {"a zip of something else", Zip({{"a.txt", "w:author=\"G\""}}), ChangeMarks::kUnknown},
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
    for (const auto& c : cases)
        EXPECT_EQ(qm::ChangeMarksIn(Write(c.bytes)), c.marks) << c.what;
    EXPECT_EQ(qm::ChangeMarksIn(folder_ + "/missing"), ChangeMarks::kUnknown) << "a missing file";
}

TEST_F(ChangeMarks, ZipReaderReadsMembersAndRefusesWhatItCannot)
{
    const std::string text = "<w:document>" + std::string(100000, 'a') + "</w:document>";
    const std::string path = Write(Zip({{"a.xml", "first"}, {"word/document.xml", text}}));
    qm::ZipReader zip(path);
    ASSERT_TRUE(zip.valid());
    ASSERT_EQ(zip.Entries().size(), 2u);
    EXPECT_EQ(zip.Entries()[0].name, "a.xml");
    EXPECT_EQ(zip.Entries()[1].name, "word/document.xml");
    EXPECT_EQ(zip.Entries()[1].size, text.size());
    EXPECT_EQ(zip.Read(0, 100).value_or("?"), "first");
    EXPECT_EQ(zip.Read(1, 1 << 20).value_or("?"), text);
    EXPECT_FALSE(zip.Read(1, text.size() - 1)) << "larger than allowed";
    EXPECT_FALSE(zip.Read(2, 100)) << "no such member";
    EXPECT_FALSE(qm::ZipReader(Write("PK\x03\x04 not a zip at all", "bad")).valid());
}

// Damaged files: cut short anywhere, or with bytes changed anywhere, the reader answers without
// reading outside what it holds (the sanitizers' build checks that), and of a file cut short
// nothing is known.
TEST_F(ChangeMarks, DamagedZipFilesAreSafe)
{
    const std::string clean = Zip({{"[Content_Types].xml", "<Types/>"},
                                   {"word/document.xml", kWordBody + std::string(2000, 'p')},
                                   {"word/styles.xml", "<w:styles/>"}});
    for (size_t length = 0; length < clean.size(); length += 7)
        EXPECT_EQ(qm::ChangeMarksIn(Write(clean.substr(0, length))), qm::ChangeMarks::kUnknown)
            << "cut at " << length;
    std::mt19937 random(7);
    for (int round = 0; round < 400; ++round) {
        std::string damaged = clean;
        for (int i = 0; i < 4; ++i)
            damaged[random() % damaged.size()] = static_cast<char>(random());
        const std::string path = Write(damaged);
        qm::ZipReader zip(path);
        for (size_t i = 0; i < zip.Entries().size(); ++i)
            (void)zip.Read(i, 1 << 20);
        (void)qm::ChangeMarksIn(path);
    }
}

}  // namespace
