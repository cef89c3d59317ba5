/*
 * Text helpers split and tidy paths on kPathSeparator alone, while the file helpers first pass
 * each path through NativePath and treat an empty result as failure without calling the system.
 * Deleting tries a plain unlink first, then ForceDeleteFile. LetEventsRun restarts a per-thread
 * timer that LetEventsRunIfDue reads, so the latter yields only once 10 ms have passed since that
 * thread last yielded.
 */
#include "paths.h"

#include "error_trap.h"
#include "native_path.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace {

// Longest time between two event-loop services that LetEventsRunIfDue lets pass.
constexpr qint64 kEventsDueMs = 10;

// Kept per thread, so each thread times its own yields; it stays invalid until that thread first
// calls LetEventsRun.
QElapsedTimer& sinceEventsRan()
{
    thread_local QElapsedTimer timer;
    return timer;
}

QString collapsePairs(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        out += text[i];
        // On a pair the second separator is skipped, so a run of three such as "a///b" becomes
        // "a//b".
        if (text[i] == kPathSeparator && i + 1 < text.size() && text[i + 1] == kPathSeparator)
            ++i;
    }
    return out;
}

}  // namespace

QString GetSpecialFolderWithSlash()
{
    QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty())
        throw StepError(QStringLiteral("The desktop folder of this user could not be found."));
    if (!desktop.endsWith(kPathSeparator))
        desktop += kPathSeparator;
    return desktop;
}

bool FileExists(const QString& path)
{
    const QByteArray native = NativePath(path);
    struct stat st;
    return !native.isEmpty() && ::stat(native.constData(), &st) == 0;
}

bool FolderExists(const QString& path)
{
    const QByteArray native = NativePath(path);
    struct stat st;
    return !native.isEmpty() && ::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QString GetFileName(const QString& path) { return path.mid(path.lastIndexOf(kPathSeparator) + 1); }

QString GetFolderOfPath(const QString& path)
{
    const qsizetype last = path.lastIndexOf(kPathSeparator);
    return last < 0 ? QString() : path.left(last + 1);
}

QString RemoveExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // Requiring dot >= 1 keeps a name such as ".profile" whole, while "a.tar.gz" becomes "a.tar".
    return dot >= 1 ? name.left(dot) : name;
}

QString CollapseDoubleBackslashes(const QString& path)
{
    if (!path.startsWith(kPathSeparator))
        return collapsePairs(path);
    qsizetype p = 1;
    while (p < path.size() && path[p] == kPathSeparator)
        ++p;
    // A single leading separator is an ordinary absolute path here, not a network prefix.
    if (p == 1)
        return collapsePairs(path);
    // A leading run of any length keeps exactly two separators: "////srv//x" gives p = 4 and
    // becomes "//srv/x".
    return QString(2, kPathSeparator) + collapsePairs(QStringView(path).mid(p));
}

void DeleteFileQuietly(const QString& path)
{
    LetEventsRun();
    const QByteArray native = NativePath(path);
    // An empty or NUL-bearing path skips straight to ForceDeleteFile, which throws.
    if (!native.isEmpty() && ::unlink(native.constData()) == 0)
        return;
    // Any StepError from the second attempt is swallowed, so this function never reports.
    try {
        ForceDeleteFile(path);
    } catch (...) {
    }
}

void ForceDeleteFile(const QString& path)
{
    // The file's own permissions do not matter for deletion here, only the folder's.
    const QByteArray native = NativePath(path);
    if (native.isEmpty())
        throw StepError(
            QStringLiteral("Could not delete \"%1\": not a valid file name.").arg(path));
    if (::unlink(native.constData()) != 0)
        throw StepError(QStringLiteral("Could not delete \"%1\": %2.").arg(path, ErrnoText(errno)));
}

void LetEventsRun()
{
    // Without an application object no events are processed, but the timer below still restarts.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    sinceEventsRan().start();
}

void LetEventsRunIfDue()
{
    const QElapsedTimer& timer = sinceEventsRan();
    // An invalid timer means this thread has not yielded yet, so its first call always yields.
    if (!timer.isValid() || timer.elapsed() >= kEventsDueMs)
        LetEventsRun();
}
