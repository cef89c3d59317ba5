#include "change_marks.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <string_view>

#include "zip_reader.h"

namespace qm {

namespace {

// Parts larger than this are not read, nor more than this in all: the hint is not worth the
// time.
constexpr size_t kMaxPart = 64u << 20;
constexpr size_t kMaxRead = 256u << 20;

template <size_t N>
bool HoldsAny(std::string_view text, const std::array<std::string_view, N>& marks)
{
    for (const std::string_view mark : marks)
        if (text.find(mark) != std::string_view::npos)
            return true;
    return false;
}

// The parts of a Word file that may carry an author: the body, headers, footers, notes and the
// comments. Every change and comment names its author in an attribute ("w:author").
bool IsWordStoryPart(const std::string& name)
{
    if (name.compare(0, 5, "word/") != 0 || name.size() < 9 ||
        name.compare(name.size() - 4, 4, ".xml") != 0 || name.find('/', 5) != std::string::npos)
        return false;
    const std::string_view base(name.data() + 5, name.size() - 9);
    for (const std::string_view story :
         {"document", "header", "footer", "footnotes", "endnotes", "comments"})
        if (base.compare(0, story.size(), story) == 0)
            return true;
    return false;
}

// OpenDocument: a changed region, or a comment (an annotation), in the body or in the headers
// and footers of the page styles. Flat OpenDocument files and Word 2003 XML files hold the
// same elements in one file.
constexpr std::array<std::string_view, 2> kMarkupMarks = {"changed-region", ":annotation"};
constexpr std::array<std::string_view, 2> kWordMarks = {":author=\"", ":author='"};
// RTF: the author of a revision (of text, of a paragraph's or a table row's properties), or a
// comment's author or initials.
constexpr std::array<std::string_view, 6> kRtfMarks = {"\\revauth", "\\crauth",    "\\prauth",
                                                       "\\trauth",  "\\atnauthor", "\\atnid"};

ChangeMarks ZipMarks(const ZipReader& zip)
{
    size_t read = 0;
    bool stories = false;
    const std::vector<ZipReader::Entry>& entries = zip.Entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        const bool word = IsWordStoryPart(entries[i].name);
        if (!word && entries[i].name != "content.xml" && entries[i].name != "styles.xml")
            continue;
        // Counted as the directory says, read or not, so that a damaged file cannot make it
        // unpack much.
        read += static_cast<size_t>(std::min<unsigned long long>(entries[i].size, kMaxPart));
        if (read > kMaxRead)
            return ChangeMarks::kUnknown;
        const std::optional<std::string> part = zip.Read(i, kMaxPart);
        if (!part)
            return ChangeMarks::kUnknown;
        if (word ? HoldsAny(*part, kWordMarks) : HoldsAny(*part, kMarkupMarks))
            return ChangeMarks::kShown;
        stories = true;
    }
    // A zip file with none of these parts is no document the hint knows.
    return stories ? ChangeMarks::kNone : ChangeMarks::kUnknown;
}

}  // namespace

ChangeMarks ChangeMarksIn(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::string head(8, '\0');
    if (!file.read(head.data(), static_cast<std::streamsize>(head.size())))
        return ChangeMarks::kUnknown;
    if (head.compare(0, 4, "PK\x03\x04") == 0) {
        const ZipReader zip(path);
        return zip.valid() ? ZipMarks(zip) : ChangeMarks::kUnknown;
    }
    // RTF and markup are read whole, in pieces, with an overlap so that no mark is cut.
    const bool rtf = head.compare(0, 5, "{\\rtf") == 0;
    const size_t first = head.find_first_not_of(" \t\r\n");
    const bool markup = head.compare(0, 3, "\xEF\xBB\xBF") == 0 ||
                        (first != std::string::npos && head[first] == '<');
    if (!rtf && !markup)
        return ChangeMarks::kUnknown;
    constexpr size_t kChunk = 1u << 20;
    constexpr size_t kOverlap = 16;
    std::string window = head;
    size_t read = head.size();
    for (;;) {
        if (rtf ? HoldsAny(window, kRtfMarks) : HoldsAny(window, kMarkupMarks))
            return ChangeMarks::kShown;
        if (file.eof())
            return ChangeMarks::kNone;
        if (!file || read >= kMaxPart)
            return ChangeMarks::kUnknown;  // a read that failed, or a file too large
        window.erase(0, window.size() > kOverlap ? window.size() - kOverlap : 0);
        const size_t kept = window.size();
        window.resize(kept + kChunk);
        file.read(window.data() + kept, static_cast<std::streamsize>(kChunk));
        const auto got = static_cast<size_t>(file.gcount());
        window.resize(kept + got);
        read += got;
    }
}

}  // namespace qm
