/*
 * Formats and writes the converter's one-line messages: paths are made printable, and the whole
 * text goes to a descriptor through write.
 */
#include "messages.h"

#include <unistd.h>

#include <cerrno>

std::string PrintablePath(const std::string& path)
{
    std::string text = path;
    for (char& c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes 0x80 and above are kept, so UTF-8 names stay readable.
        if (u < 0x20 || u == 0x7f)
            c = '?';
    }
    return text;
}

bool WriteAll(int fd, const std::string& text)
{
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        // A write returning 0 would loop forever, so it counts as failure like any other error.
        if (n <= 0)
            return false;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

void WriteMessageLine(int fd, const std::string& text)
{
    std::string line = "Quillmark: ";
    for (char c : text)
        line += (c == '\n' || c == '\r') ? ' ' : c;
    line += '\n';
    WriteAll(fd, line);
}
