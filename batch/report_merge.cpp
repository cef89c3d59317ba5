#include "report_merge.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <map>
#include <set>

namespace {

struct DocumentState {
    QString status;
    QString message;
    qint64 pages = 0;  // of its latest conversion
};

}  // namespace

MergeOutcome MergeReports(const QString& dir)
{
    MergeOutcome merged;
    const auto problem = [&merged](const QString& text) {
        merged.err += QStringLiteral("quillmark-batch: ") + text + u'\n';
        merged.exitStatus = 1;
    };

    QDir folder(dir);
    if (!folder.exists()) {
        merged.err =
            QStringLiteral("quillmark-batch: cannot read the report folder \"%1\"\n").arg(dir);
        merged.exitStatus = 2;
        return merged;
    }
    static const QRegularExpression reportName(QStringLiteral("^report-(\\d{1,7})\\.jsonl$"));
    std::map<int, QString> files;  // shard -> file, in shard order
    for (const QString& name : folder.entryList({QStringLiteral("report-*.jsonl")}, QDir::Files)) {
        const QRegularExpressionMatch match = reportName.match(name);
        if (match.hasMatch())
            files.emplace(match.captured(1).toInt(), folder.filePath(name));
    }
    if (files.empty()) {
        merged.err = QStringLiteral(
                         "quillmark-batch: no report-K.jsonl in \"%1\"; the shards "
                         "write them with --report-dir\n")
                         .arg(dir);
        merged.exitStatus = 2;
        return merged;
    }

    QHash<QString, DocumentState> documents;
    QStringList order;     // inputs as first seen, for a stable list of failures
    std::set<int> counts;  // the N of every line's "K/N"
    qint64 lines = 0;
    for (const auto& [shard, path] : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            problem(QStringLiteral("cannot read \"%1\": %2").arg(path, file.errorString()));
            continue;
        }
        qint64 number = 0;
        for (const QByteArray& line : file.readAll().split('\n')) {
            ++number;
            if (line.isEmpty())
                continue;
            const QJsonObject object = QJsonDocument::fromJson(line).object();
            const QString input = object.value(QStringLiteral("input")).toString();
            const QString status = object.value(QStringLiteral("status")).toString();
            if (input.isEmpty() ||
                (status != QStringLiteral("converted") && status != QStringLiteral("skipped") &&
                 status != QStringLiteral("failed"))) {
                problem(QStringLiteral("line %1 of \"%2\" is not a document's line")
                            .arg(number)
                            .arg(path));
                continue;
            }
            ++lines;
            const QString label = object.value(QStringLiteral("shard")).toString();
            if (!label.isEmpty()) {
                const qsizetype slash = label.indexOf(u'/');
                if (label.left(slash).toInt() != shard)
                    problem(QStringLiteral("line %1 of \"%2\" is from shard %3")
                                .arg(number)
                                .arg(path, label));
                counts.insert(label.mid(slash + 1).toInt());
            }
            auto it = documents.find(input);
            if (it == documents.end()) {
                order << input;
                it = documents.insert(input, {});
            }
            it->status = status;
            it->message = object.value(QStringLiteral("message")).toString();
            if (status == QStringLiteral("converted"))
                it->pages = object.value(QStringLiteral("pages")).toInteger();
        }
    }

    if (counts.size() > 1) {
        QStringList values;
        for (const int n : counts)
            values << QString::number(n);
        problem(QStringLiteral("the reports come from runs with different numbers of shards "
                               "(%1); merge the reports of one run")
                    .arg(values.join(QStringLiteral(", "))));
    }
    const int shardCount = counts.empty() ? 0 : *counts.rbegin();
    QStringList missing;
    for (int k = 0; k < std::max(shardCount, files.rbegin()->first + 1); ++k)
        if (!files.count(k))
            missing << QStringLiteral("report-%1.jsonl").arg(k);
    if (!missing.isEmpty())
        problem(QStringLiteral("no %1 in \"%2\": those shards have not run, or wrote no report")
                    .arg(missing.join(QStringLiteral(", ")), dir));

    int converted = 0, skipped = 0, failed = 0;
    qint64 pages = 0;
    QString failures;
    for (const QString& input : std::as_const(order)) {
        const DocumentState& state = documents[input];
        pages += state.pages;
        if (state.status == QStringLiteral("converted")) {
            ++converted;
        } else if (state.status == QStringLiteral("skipped")) {
            ++skipped;
        } else {
            ++failed;
            failures +=
                QStringLiteral("failed: %1\n").arg(state.message.isEmpty() ? input : state.message);
        }
    }
    merged.out =
        failures +
        QStringLiteral(
            "%1 report files%2, %3 lines: %4 documents, %5 "
            "converted, %6 up to date (skipped), %7 failed, %8 "
            "pages\n")
            .arg(files.size())
            .arg(shardCount > 0 ? QStringLiteral(" of %1 shards").arg(shardCount) : QString())
            .arg(lines)
            .arg(order.size())
            .arg(converted)
            .arg(skipped)
            .arg(failed)
            .arg(pages);
    if (failed > 0)
        merged.exitStatus = 1;
    return merged;
}
