/*
 * Turns each document's outcome into one compact JSON line and appends it to the report file
 * through a raw descriptor. open must succeed before write, which builds the line with ReportLine
 * and hands it to the kernel in one call; the destructor closes the descriptor. StatusName
 * supplies the words the line's status member carries.
 */
#include "report_writer.h"

#include <fcntl.h>
#include <unistd.h>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cmath>

#include "failure.h"

QString StatusName(DocumentOutcome::Status status)
{
    switch (status) {
    case DocumentOutcome::Status::Converted:
        return QStringLiteral("converted");
    case DocumentOutcome::Status::Skipped:
        return QStringLiteral("skipped");
    case DocumentOutcome::Status::Failed:
        // Failed leaves the switch, so it and any value outside the two named cases reach the
        // final return and read as failed.
        break;
    }
    return QStringLiteral("failed");
}

QByteArray ReportLine(const DocumentOutcome& outcome, const QString& shard)
{
    QJsonObject line;
    line.insert(QStringLiteral("input"), outcome.input);
    line.insert(QStringLiteral("output"), outcome.output);
    line.insert(QStringLiteral("status"), StatusName(outcome.status));
    line.insert(QStringLiteral("pages"), outcome.pages);
    // Rounded to milliseconds: 1.23456 seconds is written as 1.235.
    line.insert(QStringLiteral("seconds"), std::round(outcome.seconds * 1000) / 1000);
    line.insert(QStringLiteral("message"), outcome.message);
    if (!outcome.reason.isEmpty())
        line.insert(QStringLiteral("reason"), outcome.reason);
    if (!shard.isEmpty())
        line.insert(QStringLiteral("shard"), shard);
    // Compact JSON has no line feeds inside it, so the one appended here makes each object exactly
    // one line.
    return QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
}

ReportWriter::~ReportWriter()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool ReportWriter::open(const QString& path, QString* error)
{
    path_ = path;
    // O_APPEND puts every write at the end, so a rerun adds to the earlier lines. O_CLOEXEC keeps
    // programs the batch executes from inheriting the descriptor, and the umask narrows 0666.
    fd_ = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC,
                 0666);
    if (fd_ < 0) {
        *error = QStringLiteral("cannot write the report \"%1\": %2")
                     .arg(path, QString::fromStdString(qm::ErrnoText(errno)));
        return false;
    }
    return true;
}

bool ReportWriter::write(const DocumentOutcome& outcome, QString* error)
{
    const QByteArray line = ReportLine(outcome, shard_);
    // One write in append mode: a reader never sees half a line, and no line is interleaved
    // with another writer's.
    ssize_t n;
    do
        n = ::write(fd_, line.constData(), static_cast<size_t>(line.size()));
    while (n < 0 && errno == EINTR);
    // Anything short of the whole line is a failure; a short count with no error is reported as a
    // full disk.
    if (n == line.size())
        return true;
    *error = QStringLiteral("cannot write the report \"%1\": %2")
                 .arg(path_, n < 0 ? QString::fromStdString(qm::ErrnoText(errno))
                                   : QStringLiteral("the disk is full"));
    return false;
}
