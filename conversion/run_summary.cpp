#include "run_summary.h"

QString DoneMessage(const std::vector<DocumentFailure>& failures, int documentCount)
{
    QString text = QStringLiteral("Done.");
    if (failures.empty())
        return text;
    const int failed = static_cast<int>(failures.size());
    text += QStringLiteral("\n\n%1 of %2 %3 could not be converted:")
                .arg(failed)
                .arg(documentCount)
                .arg(documentCount == 1 ? QStringLiteral("document") : QStringLiteral("documents"));
    for (int k = 0; k < failed && k < kFailuresNamed; ++k)
        text += QStringLiteral("\n") + failures[k].name + QStringLiteral(": ") + failures[k].reason;
    if (failed > kFailuresNamed)
        text += QStringLiteral("\n... and %1 more.").arg(failed - kFailuresNamed);
    return text;
}
