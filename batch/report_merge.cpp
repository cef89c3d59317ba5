/*
 * Merges the JSON-lines reports of a sharded run, found in one folder, into a summary on out and
 * problems on err. Files are chosen by name and read in shard order. Each line's input, status,
 * pages and optional shard label are checked, and a line that fails any check is reported and
 * skipped. The last valid line for an input in that order sets its state. Then the shard counts
 * seen are compared, missing report files are named and the documents are tallied in first-seen
 * order. exitStatus is 2 when nothing can be merged, and 1 on any problem or failed document.
 */
#include "report_merge.h"

#include "shard.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <limits>
#include <map>
#include <set>

namespace {

// The state left by the last valid line of one input.
struct DocumentState {
    QString status;
    QString message;
    qint64 pages = 0;  // of its latest conversion
};

// A line longer than this is not one the batch wrote (a path and a one-line message); it is
// refused rather than read into memory whole.
constexpr qint64 kMaxLineBytes = 1 << 20;
// Problems named one by one per file, and missing shards named; the rest are counted.
constexpr int kNamedProblemsPerFile = 20;
constexpr int kNamedMissingShards = 10;

// "K/N" as the batch writes it: 0 <= K < N <= kMaxShards, digits only.
bool ParseShardLabel(const QString& label, int* index, int* count)
{
    // Up to seven digits with no leading zero; the kMaxShards bound is checked after. "3/8" gives
    // 3 and 8, while "8/8" and "03/8" are refused.
    static const QRegularExpression form(QStringLiteral("^(0|[1-9]\\d{0,6})/([1-9]\\d{0,6})$"));
    const QRegularExpressionMatch match = form.match(label);
    if (!match.hasMatch())
        return false;
    *index = match.captured(1).toInt();
    *count = match.captured(2).toInt();
    return *count <= kMaxShards && *index < *count;
}

// A page count as the batch writes it: a whole number from 0 to what a document can have.
bool ValidPages(const QJsonValue& value, qint64* pages)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    // The negated test also refuses NaN. The round trip through qint64 refuses fractions, so 2.5
    // is refused and 3.0 gives 3.
    if (!(number >= 0 && number <= std::numeric_limits<int>::max()) ||
        number != static_cast<double>(static_cast<qint64>(number)))
        return false;
    *pages = static_cast<qint64>(number);
    return true;
}

// A value of a line for a message, cut short.
QString ValueText(const QJsonValue& value)
{
    if (value.isUndefined())
        return QStringLiteral("no");
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    // Any other value is written as compact JSON inside a one-element array, and the brackets are
    // then cut off, so a string keeps its quotes and escapes.
    const QByteArray json = QJsonDocument(QJsonArray {value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2)).left(40);
}

}  // namespace

MergeOutcome MergeReports(const QString& dir)
{
    MergeOutcome merged;
    const auto problem = [&merged](const QString& text) {
        merged.err += QStringLiteral("quillmark-batch: ") + text + u'\n';
        // Any problem sets the exit status to 1; the cases with nothing to merge set 2 themselves.
        merged.exitStatus = 1;
    };

    QDir folder(dir);
    if (!folder.exists()) {
        merged.err =
            QStringLiteral("quillmark-batch: cannot read the report folder \"%1\"\n").arg(dir);
        merged.exitStatus = 2;
        return merged;
    }
    // Shard K writes report-K.jsonl, K without leading zeros: any other name of that form
    // (report-01.jsonl beside report-1.jsonl) is a file the merge cannot place, never one of
    // two read as the same shard.
    static const QRegularExpression reportName(QStringLiteral("^report-(0|[1-9]\\d{0,6})\\.jsonl$"));
    std::map<int, QString> files;  // shard -> file, in shard order
    for (const QString& name : folder.entryList({QStringLiteral("report-*.jsonl")}, QDir::Files)) {
        const QRegularExpressionMatch match = reportName.match(name);
        // The filter's wildcard also lets through names such as "report-x.jsonl". These fail the
        // stricter pattern and get -1, as does a number of the right form that reaches kMaxShards.
        const int shard = match.hasMatch() ? match.captured(1).toInt() : -1;
        if (shard < 0 || shard >= kMaxShards) {
            problem(QStringLiteral("\"%1\" is not the name of a shard's report (report-K.jsonl, "
                                   "K from 0 to %2 without leading zeros); it was not merged: "
                                   "rename or remove it")
                        .arg(folder.filePath(name))
                        .arg(kMaxShards - 1));
            continue;
        }
        files.emplace(shard, folder.filePath(name));
    }
    if (files.empty()) {
        merged.err += QStringLiteral(
                          "quillmark-batch: no report-K.jsonl in \"%1\"; the shards "
                          "write them with --report-dir\n")
                          .arg(dir);
        merged.exitStatus = 2;
        return merged;
    }

    QHash<QString, DocumentState> documents;
    QStringList order;     // inputs as first seen, for a stable list of failures
    std::set<int> counts;  // the N of every line's "K/N"
    // Counts only the lines that passed every check.
    qint64 lines = 0;
    for (const auto& [shard, path] : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            problem(QStringLiteral("cannot read \"%1\": %2").arg(path, file.errorString()));
            continue;
        }
        qint64 number = 0;
        int fileProblems = 0;
        const auto lineProblem = [&](const QString& text) {
            if (++fileProblems <= kNamedProblemsPerFile)
                problem(QStringLiteral("line %1 of \"%2\" %3").arg(number).arg(path, text));
        };
        while (!file.atEnd()) {
            ++number;
            // The limit keeps a long line from being read whole. A piece that ends without a line
            // feed and reaches the limit is a long line; a shorter one is the file's last line,
            // lacking its line feed.
            QByteArray line = file.readLine(kMaxLineBytes + 1);
            if (line.endsWith('\n')) {
                line.chop(1);
            } else if (line.size() >= kMaxLineBytes) {
                lineProblem(QStringLiteral("is longer than %1 bytes: not a document's line")
                                .arg(kMaxLineBytes));
                // The rest of the long line is read and dropped up to its line feed, so its tail
                // is not taken as lines of its own.
                while (!file.atEnd() && !file.readLine(kMaxLineBytes + 1).endsWith('\n')) {
                }
                continue;
            }
            if (line.isEmpty())
                continue;
            // A line that is not a JSON object gives an empty object, so it fails the input check
            // below.
            const QJsonObject object = QJsonDocument::fromJson(line).object();
            const QString input = object.value(QStringLiteral("input")).toString();
            const QString status = object.value(QStringLiteral("status")).toString();
            if (input.isEmpty() ||
                (status != QStringLiteral("converted") && status != QStringLiteral("skipped") &&
                 status != QStringLiteral("failed"))) {
                lineProblem(QStringLiteral("is not a document's line"));
                continue;
            }
            qint64 linePages = 0;
            if (!ValidPages(object.value(QStringLiteral("pages")), &linePages)) {
                lineProblem(QStringLiteral("gives %1 pages; expected a whole number from 0 to %2")
                                .arg(ValueText(object.value(QStringLiteral("pages"))))
                                .arg(std::numeric_limits<int>::max()));
                continue;
            }
            const QJsonValue labelValue = object.value(QStringLiteral("shard"));
            // The label is optional, but a line that gives one must name the shard of the file it
            // is in.
            if (!labelValue.isUndefined()) {
                const QString label = labelValue.toString();
                int index = 0, count = 0;
                if (!ParseShardLabel(label, &index, &count)) {
                    lineProblem(QStringLiteral("gives the shard \"%1\"; expected K/N with K from "
                                               "0 to N - 1 and N from 1 to %2")
                                    .arg(label.left(40))
                                    .arg(kMaxShards));
                    continue;
                }
                if (index != shard) {
                    lineProblem(QStringLiteral("is from shard %1").arg(label));
                    continue;
                }
                counts.insert(count);
            }
            ++lines;
            auto it = documents.find(input);
            if (it == documents.end()) {
                order << input;
                it = documents.insert(input, {});
            }
            it->status = status;
            it->message = object.value(QStringLiteral("message")).toString();
            // Pages change only on a converted line, so a later skipped or failed line keeps the
            // pages of the conversion before it.
            if (status == QStringLiteral("converted"))
                it->pages = linePages;
        }
        if (fileProblems > kNamedProblemsPerFile)
            problem(QStringLiteral("%1 more lines of \"%2\" are not a document's line")
                        .arg(fileProblems - kNamedProblemsPerFile)
                        .arg(path));
    }

    if (counts.size() > 1) {
        QStringList values;
        for (const int n : counts)
            values << QString::number(n);
        problem(QStringLiteral("the reports come from runs with different numbers of shards "
                               "(%1); merge the reports of one run")
                    .arg(values.join(QStringLiteral(", "))));
    }
    // With mixed counts the largest N is taken, so missing files are named for the largest run;
    // with no labels, N is 0.
    const int shardCount = counts.empty() ? 0 : *counts.rbegin();
    // Both bounded by kMaxShards; only the first few missing ones are named.
    QStringList missing;
    int missingCount = 0;
    // Shards run up to the larger of N and the highest file found, so a gap is named even without
    // labels: with files 0 and 2, report-1.jsonl is missing.
    for (int k = 0; k < std::max(shardCount, files.rbegin()->first + 1); ++k)
        if (!files.count(k) && ++missingCount <= kNamedMissingShards)
            missing << QStringLiteral("report-%1.jsonl").arg(k);
    if (missingCount > kNamedMissingShards)
        missing << QStringLiteral("%1 more").arg(missingCount - kNamedMissingShards);
    if (missingCount > 0)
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
            // The line's message names the failure; when it is empty, the input path stands in for
            // it.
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
