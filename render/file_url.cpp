#include "file_url.h"

#include <unistd.h>

#include <cstdio>
#include <vector>

namespace qm {

std::string NormalizePath(const std::string& absolute_path)
{
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= absolute_path.size()) {
        size_t slash = absolute_path.find('/', at);
        if (slash == std::string::npos)
            slash = absolute_path.size();
        const std::string part = absolute_path.substr(at, slash - at);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = slash + 1;
    }
    std::string out;
    for (const std::string& part : parts)
        out += "/" + part;
    return out.empty() ? "/" : out;
}

std::string AbsolutePath(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return NormalizePath(path);
    std::vector<char> cwd(4096);
    while (!::getcwd(cwd.data(), cwd.size())) {
        if (cwd.size() > (1u << 20))
            return path;
        cwd.resize(cwd.size() * 2);
    }
    return NormalizePath(std::string(cwd.data()) + "/" + path);
}

std::string FileUrlFromPath(const std::string& absolute_path)
{
    std::string url = "file://";
    for (unsigned char c : absolute_path) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                          c == '~' || c == '/';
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
