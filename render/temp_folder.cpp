#include "temp_folder.h"

#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "failure.h"

namespace qm {

namespace {

// Empty when path is a usable base; otherwise why not.
std::string Unusable(const std::string& path)
{
    if (path.front() != '/')
        return "not an absolute path";
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return ErrnoText(errno);
    if (!S_ISDIR(st.st_mode))
        return "not a folder";
    if (::access(path.c_str(), W_OK | X_OK) != 0)
        return ErrnoText(errno);
    return std::string();
}

}  // namespace

std::string BaseTempFolder(std::string* passed_over)
{
    for (const char* name : {"TEMP", "TMPDIR"}) {
        const char* value = ::getenv(name);
        if (!value || !*value)
            continue;
        const std::string why = Unusable(value);
        if (why.empty())
            return value;
        if (passed_over)
            *passed_over +=
                std::string("; ") + name + " (\"" + value + "\") was passed over: " + why;
    }
    return "/tmp";
}

std::string MakePrivateTempFolder(const std::string& prefix)
{
    std::string passed_over;
    const std::string base = BaseTempFolder(&passed_over);
    try {
        return MakePrivateFolder(base, prefix);
    } catch (const Failure& failure) {
        throw Failure(failure.status(), failure.what() + passed_over);
    }
}

std::string MakePrivateFolder(const std::string& base, const std::string& prefix)
{
    std::string pattern = base + "/" + prefix + "XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data()))  // mkdtemp creates it 0700
        throw Failure(QM_ENGINE_UNAVAILABLE,
                      "cannot create a temporary folder in \"" + base + "\": " + ErrnoText(errno));
    return buffer.data();
}

static int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    ::remove(path);
    return 0;
}

void RemoveTree(const std::string& path)
{
    if (!path.empty())
        ::nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace qm
