/*
 * Writes the whole file to a hidden temporary in the same folder, syncs it, renames it over the
 * target, and removes the temporary on failure, returning the first errno.
 */
#include "atomic_file.h"

#include <stdlib.h>
#include <unistd.h>

#include <fcntl.h>
#include <cerrno>
#include <cstdio>

namespace qm {

int WriteFileAtomically(const std::string& path, const std::string& bytes)
{
    const size_t slash = path.rfind('/');
    const size_t name_at = slash == std::string::npos ? 0 : slash + 1;
    // For "out/a.txt" this gives "out/.a.txt.XXXXXX", keeping the rename within one folder.
    std::string temp = path.substr(0, name_at) + "." + path.substr(name_at) + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = 0;
    for (size_t done = 0; done < bytes.size() && error == 0;) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n == 0 || errno != EINTR)
            error = n == 0 ? EIO : errno;
    }
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && std::rename(temp.c_str(), path.c_str()) != 0)
        error = errno;
    if (error != 0)
        ::unlink(temp.c_str());
    return error;
}

}  // namespace qm
