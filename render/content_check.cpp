#include "content_check.h"

#include <fstream>

#include "failure.h"

namespace qm {

namespace {

// The extensions of formats that are never plain text (RTF is text, but always starts with
// "{\").
const char* const kClaimedFormats[] = {"doc", "docx", "docm", "dot", "dotx", "odt", "ott", "rtf"};

std::string Extension(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash + 2))
        return {};
    std::string extension = path.substr(dot + 1);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

}  // namespace

bool LooksLikePlainText(const std::string& head)
{
    size_t start = head.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    for (unsigned char c : head)
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || c == 0x7F)
            return false;
    while (start < head.size() && (head[start] == ' ' || head[start] == '\t' ||
                                   head[start] == '\r' || head[start] == '\n'))
        ++start;
    if (start == head.size())
        return true;
    // Markup (HTML, Word XML, flat OpenDocument) and RTF are formats the engine reads as such.
    return head[start] != '<' && head.compare(start, 2, "{\\") != 0;
}

void CheckContentMatchesName(const std::string& path)
{
    const std::string extension = Extension(path);
    bool claimed = false;
    for (const char* format : kClaimedFormats)
        claimed = claimed || extension == format;
    if (!claimed)
        return;
    std::ifstream file(path, std::ios::binary);
    std::string head(4096, '\0');
    file.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(file.gcount()));
    if (!head.empty() && LooksLikePlainText(head))
        throw Failure(QM_CANNOT_OPEN, "it is plain text, not a " + extension +
                                          " document; save it as " + extension +
                                          " in its program, or rename it to .txt");
}

}  // namespace qm
