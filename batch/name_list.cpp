/*
 * Reads the --files-from list whole, from a file or from standard input, and splits its bytes into
 * names decoded as the system's file names. ReadAll loops over read() until end of file.
 * SplitNameList does the splitting, so bytes given elsewhere split the same way.
 */
#include "name_list.h"

#include <fcntl.h>
#include <unistd.h>
#include <QFile>

#include <cerrno>

#include "failure.h"

namespace {

// All of fd's bytes up to its end; false with errno set when a read fails.
bool ReadAll(int fd, QByteArray* bytes)
{
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        // A read cut short by a signal is tried again rather than taken as a failure.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        bytes->append(chunk, n);
    }
}

}  // namespace

QStringList SplitNameList(const QByteArray& bytes, bool nulSeparated)
{
    QStringList names;
    const char separator = nulSeparated ? '\0' : '\n';
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf(separator, start);
        if (end < 0)
            end = bytes.size();  // a last name without its separator still counts
        // Two separators side by side, or one at the start, give an empty piece, which is dropped:
        // "a\n\nb\n" gives a and b.
        if (end > start)
            names << QFile::decodeName(bytes.mid(start, end - start));
        start = end + 1;
    }
    return names;
}

bool ReadNameList(const QString& source, bool nulSeparated, QStringList* names, QString* error)
{
    const bool standardInput = source == QStringLiteral("-");
    const int fd = standardInput
                       ? STDIN_FILENO
                       : ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    const QString what = standardInput ? QStringLiteral("standard input")
                                       : QStringLiteral("\"%1\"").arg(source);
    QByteArray bytes;
    const bool read = fd >= 0 && ReadAll(fd, &bytes);
    // errno is kept before close() can change it, so the message names the failure of open or
    // read.
    const int reason = errno;
    // Standard input stays open; only a descriptor opened here is closed.
    if (fd >= 0 && !standardInput)
        ::close(fd);
    if (!read) {
        *error = QStringLiteral("cannot read the list of INPUTs from %1 (--files-from): %2")
                     .arg(what, QString::fromStdString(qm::ErrnoText(reason)));
        return false;
    }
    *names << SplitNameList(bytes, nulSeparated);
    return true;
}
