/*
 * Builds the hidden name of an output's half-written file and derives from that same function the
 * pattern that RemovePartialFiles matches, so the two forms cannot drift apart.
 */
#include "partial_name.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qm {

namespace {

// Names of file systems allow 255 bytes; the kernel's NAME_MAX.
constexpr size_t kNameMax = 255;
constexpr size_t kSuffixLength = std::char_traits<char>::length(".12345678.part");

}  // namespace

std::string PartialName(const std::string& name, unsigned random)
{
    // kSuffixLength is 14, so room is 255 - 1 - 14 = 240 bytes for the name, the 1 being the
    // leading dot.
    const size_t room = kNameMax - 1 - kSuffixLength;
    size_t keep = std::min(name.size(), room);
    // Never half a UTF-8 character: the pool matches names as text.
    while (keep > 0 && keep < name.size() &&
           (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
        --keep;
    char suffix[16];
    // Lowercase hex, zero-padded to eight digits, which is exactly what the removal accepts.
    std::snprintf(suffix, sizeof suffix, "%08x", random);
    return "." + name.substr(0, keep) + "." + suffix + ".part";
}

void RemovePartialFiles(const std::string& output)
{
    const size_t slash = output.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : output.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? output : output.substr(slash + 1);
    if (name.empty())
        return;
    const std::string sample = PartialName(name, 0);
    // Dropping the last 13 characters leaves ".NAME.": for "a.tif" the sample
    // ".a.tif.00000000.part" gives the prefix ".a.tif.".
    const std::string prefix = sample.substr(0, sample.size() - (kSuffixLength - 1));
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string found = entry->d_name;
        // Equal length, the prefix and the ".part" ending together fix the eight characters in
        // between.
        if (found.size() != sample.size() || found.compare(0, prefix.size(), prefix) != 0 ||
            found.compare(found.size() - 5, 5, ".part") != 0)
            continue;
        const std::string hex = found.substr(prefix.size(), 8);
        if (hex.find_first_not_of("0123456789abcdef") == std::string::npos)
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

}  // namespace qm
