#include "progress_line.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace {

constexpr qint64 kRedrawMs = 200;

QString Duration(double seconds)
{
    const qint64 s = static_cast<qint64>(std::llround(seconds));
    if (s >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(s / 3600)
            .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString Rate(const BatchFigures& f)
{
    return f.seconds > 0 ? QString::number(f.pages / f.seconds, 'f', 1) : QStringLiteral("0.0");
}

void WriteAll(int fd, const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        p += n;
        left -= n;
    }
}

}  // namespace

QString ProgressText(const BatchFigures& f)
{
    QString text = QStringLiteral("%1/%2 documents, %3 pages, %4 pages/s")
                       .arg(f.done)
                       .arg(f.total)
                       .arg(f.pages)
                       .arg(Rate(f));
    if (f.failed > 0)
        text += QStringLiteral(", %1 failed").arg(f.failed);
    const double left = SecondsLeft(f);
    if (left >= 0 && f.done < f.total)
        text += QStringLiteral(", about %1 left").arg(Duration(left));
    return text;
}

double SecondsLeft(const BatchFigures& f)
{
    // Skipped documents cost nothing and failed ones make no pages: the rate and the pages per
    // document come from the converted ones. Pages rendered by a document still in hand are
    // not counted yet, so the rate is low while a long one is in hand, and its pages left
    // shrink as its time grows; the guess moves either way.
    if (f.converted == 0 || f.pages == 0 || f.seconds <= 0)
        return -1;
    const double rate = f.pages / f.seconds;
    const double perWorker = rate / std::max(f.workers, 1);
    const double pagesPerDocument = static_cast<double>(f.pages) / f.converted;
    double pagesLeft = 0;
    for (const InHandDocument& d : f.inHand) {
        const double pages = d.pages > 0 ? d.pages : pagesPerDocument;
        // At least a little of each: a document in hand is never done until it says so.
        pagesLeft += std::max(pages - perWorker * d.seconds, std::min(pages, 0.5));
    }
    const int notStarted = std::max(f.total - f.done - static_cast<int>(f.inHand.size()), 0);
    pagesLeft += pagesPerDocument * notStarted;
    return pagesLeft / rate;
}

QString SummaryText(const BatchFigures& f)
{
    return QStringLiteral("%1 converted, %2 failed, %3 skipped, %4 pages in %5 s (%6 pages/s)")
        .arg(f.converted)
        .arg(f.failed)
        .arg(f.skipped)
        .arg(f.pages)
        .arg(QString::number(f.seconds, 'f', 1), Rate(f));
}

ProgressLine::ProgressLine(int fd, bool draw) : fd_(fd), terminal_(draw && ::isatty(fd) == 1)
{
    clock_.start();
}

void ProgressLine::show(const BatchFigures& figures, bool now)
{
    if (!terminal_)
        return;
    const qint64 ms = clock_.elapsed();
    if (!now && ms - lastDrawMs_ < kRedrawMs)
        return;
    lastDrawMs_ = ms;
    // Back to the line's start and clear it: a shorter line leaves nothing of the longer one.
    write("\r\x1b[K" + ProgressText(figures).toUtf8());
    shown_ = true;
}

void ProgressLine::print(const QString& line)
{
    QByteArray bytes = line.toUtf8() + '\n';
    if (shown_)
        bytes.prepend("\r\x1b[K");
    shown_ = false;
    lastDrawMs_ = -1000000;  // the next show() draws again at once
    write(bytes);
}

void ProgressLine::printOut(const QString& line)
{
    takeAway();
    lastDrawMs_ = -1000000;
    WriteAll(STDOUT_FILENO, line.toUtf8() + '\n');
}

void ProgressLine::takeAway()
{
    if (shown_)
        write("\r\x1b[K");
    shown_ = false;
}

void ProgressLine::finish() { takeAway(); }

void ProgressLine::write(const QByteArray& bytes) { WriteAll(fd_, bytes); }
