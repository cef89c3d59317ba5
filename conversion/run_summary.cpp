/*
 * Builds the end-of-run texts: a short message that names at most kFailuresNamed failures and
 * renamed outputs and counts the rest, and a details text that lists every one by full path.
 * EndMessage reuses FailureLines for stopped runs, so stopped and finished runs word failures
 * alike.
 */
#include "run_summary.h"

#include <QFileInfo>

namespace {

// Singular only for exactly one; zero gives "documents".
QString Documents(int count)
{
    return count == 1 ? QStringLiteral("document") : QStringLiteral("documents");
}

// The failures after the first line of the message: how many, and the first few by name.
QString FailureLines(const std::vector<DocumentFailure>& failures, int documentCount)
{
    const int failed = static_cast<int>(failures.size());
    QString text = QStringLiteral("\n\n%1 of %2 %3 could not be converted:")
                       .arg(failed)
                       .arg(documentCount)
                       .arg(Documents(documentCount));
    // With 7 failures of 10 documents: the header "7 of 10 documents could not be converted:",
    // five named lines, then "... and 2 more."
    for (int k = 0; k < failed && k < kFailuresNamed; ++k)
        text += QStringLiteral("\n") + failures[k].name + QStringLiteral(": ") + failures[k].reason;
    if (failed > kFailuresNamed)
        text += QStringLiteral("\n... and %1 more.").arg(failed - kFailuresNamed);
    return text;
}

}  // namespace

QString DoneMessage(const std::vector<DocumentFailure>& failures, int documentCount)
{
    QString text = QStringLiteral("Done.");
    if (!failures.empty())
        text += FailureLines(failures, documentCount);
    return text;
}

QString EndMessage(const RunOutcome& outcome)
{
    QString text;
    // A stopped run states how many were converted; its failure lines follow only when there are
    // any.
    if (outcome.stopped) {
        text = QStringLiteral("Stopped.\n\nThe run was stopped: %1 of %2 %3 converted.")
                   .arg(outcome.converted)
                   .arg(outcome.documents)
                   .arg(Documents(outcome.documents));
        if (!outcome.failures.empty())
            text += FailureLines(outcome.failures, outcome.documents);
    } else {
        text = DoneMessage(outcome.failures, outcome.documents);
    }
    const int renamed = static_cast<int>(outcome.renamed.size());
    if (renamed > 0) {
        text += QStringLiteral(
                    "\n\n%1 %2 had the same name as another of this run and %3 "
                    "saved under a new name:")
                    .arg(renamed)
                    .arg(Documents(renamed))
                    .arg(renamed == 1 ? QStringLiteral("was") : QStringLiteral("were"));
        // The message shows bare file names; EndDetails carries the full paths.
        for (int k = 0; k < renamed && k < kFailuresNamed; ++k)
            text += QStringLiteral("\n") + QFileInfo(outcome.renamed[k].input).fileName() +
                    QStringLiteral(" -> ") + QFileInfo(outcome.renamed[k].output).fileName();
        if (renamed > kFailuresNamed)
            text += QStringLiteral("\n... and %1 more.").arg(renamed - kFailuresNamed);
    }
    return text;
}

QString EndDetails(const RunOutcome& outcome)
{
    QStringList lines;
    if (!outcome.failures.empty())
        lines << QStringLiteral("Not converted:");
    for (const DocumentFailure& f : outcome.failures)
        lines << (f.path.isEmpty() ? f.name : f.path) + QStringLiteral(": ") + f.reason;
    if (!outcome.renamed.empty()) {
        // The blank line separates the renamed block only when failure lines came before it.
        if (!lines.isEmpty())
            lines << QString();
        lines << QStringLiteral("Saved under a new name:");
    }
    for (const RenamedOutput& r : outcome.renamed)
        lines << r.input + QStringLiteral(" -> ") + r.output;
    // Empty when there are neither failures nor renames, since no line was added.
    return lines.join(u'\n');
}
