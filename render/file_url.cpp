#include "file_url.h"

#include <cstdio>
#include <cstdlib>

namespace qm {

std::string ResolvedPath(const std::string& path)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return {};
    std::string out = resolved;
    std::free(resolved);
    return out;
}

// Encoded here: this library has no Qt (QUrl), and the standard library has no URL encoding.
std::string FileUrlFromPath(const std::string& absolute_path)
{
    std::string url = "file://";
    for (unsigned char c : absolute_path) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                          c == '/';
        if (keep) {
            url += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            url += hex;
        }
    }
    return url;
}

}  // namespace qm
