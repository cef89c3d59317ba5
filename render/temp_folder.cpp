#include "temp_folder.h"

#include <ftw.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "failure.h"

namespace qm {

std::string BaseTempFolder()
{
    for (const char* name : {"TEMP", "TMPDIR"}) {
        const char* value = ::getenv(name);
        if (value && *value)
            return value;
    }
    return "/tmp";
}

std::string MakePrivateFolder(const std::string& base, const std::string& prefix)
{
    std::string pattern = base + "/" + prefix + "XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data()))  // mkdtemp creates it 0700
        throw Failure(QM_ENGINE_UNAVAILABLE, "cannot create a temporary folder in \"" + base +
                                                 "\": " + ErrnoText(errno));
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
